/*
 * Keeps, per movie, a JSON-lines journal of the files it loaded, in a folder named from a hash of
 * the movie's name under a folder the caller gives. Append writes one compact line per load. Once
 * the journal passes its bound, Append rewrites it through Kept, so only the latest line per
 * address remains. Kept reads the tail of the journal, skips lines without an HTTP address, keeps
 * the last line of each address and clears copies that are gone or lie outside the movie's folder.
 * LoadFailure and LoadsAnswered judge a load from its refusal and its status.
 */
#include "logic/LoadJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <optional>

#include "logic/AddressResolution.h"
#include "platform/Digest.h"
#include "platform/UserFolders.h"

namespace {
const char* const kJournal = "loads.jsonl";
// The longest line read at once; readLine splits a longer line, and the rest of it is read as a
// line of its own.
constexpr qint64 kLineBytes = 64 * 1024;
constexpr qint64 kReadBytes = 4 * 1024 * 1024;  // read from the end of a longer journal
constexpr qint64 kCompactAtBytes = 2 * 1024 * 1024;

// These field names must match the ones Read looks up. sha256 is stored as Latin-1 text because it
// holds hex.
QJsonObject Written(const TLoadedFile& file) {
    return {{"address", file.address},
            {"status", static_cast<qint64>(file.status)},
            {"type", file.type},
            {"size", file.size},
            {"sha256", QString::fromLatin1(file.sha256)},
            {"localFile", file.localFile},
            {"refused", file.refused},
            {"finalAddress", file.finalAddress}};
}

// A missing or wrongly typed field comes back as an empty string or 0 rather than failing the
// read.
TLoadedFile Read(const QJsonObject& line) {
    TLoadedFile file;
    file.address = line["address"].toString();
    file.status = line["status"].toInteger();
    file.type = line["type"].toString();
    file.size = line["size"].toInteger();
    file.sha256 = line["sha256"].toString().toLatin1();
    file.localFile = line["localFile"].toString();
    file.refused = line["refused"].toString();
    file.finalAddress = line["finalAddress"].toString();
    return file;
}
}  // namespace

// A refusal wins over the status, and a status of 0 means no answer came. Otherwise only 2xx
// counts as success, so 204 gives an empty string and 301 gives "HTTP 301".
QString LoadFailure(const TLoadedFile& file) {
    if (!file.refused.isEmpty()) {
        return file.refused;
    }
    if (file.status == 0) {
        return "no answer";
    }
    return file.status >= 200 && file.status < 300 ? QString()
                                                   : QString("HTTP %1").arg(file.status);
}

int LoadsAnswered(const std::vector<TLoadedFile>& loads) {
    return static_cast<int>(std::count_if(loads.begin(), loads.end(), [](const TLoadedFile& file) {
        return LoadFailure(file).isEmpty();
    }));
}

QString TLoadJournal::MovieFolder(const QString& folder, const QString& movie) {
    // Only the first 16 hex digits of the SHA-1 of the name's UTF-8 bytes are used, so the folder
    // name has the same length whatever the movie's address or path.
    return folder + "/" + TDigest::Of(TDigest::Kind::Sha1, movie.toUtf8()).toHex().left(16);
}

QString TLoadJournal::CopyPath(const QString& folder, const QString& movie,
                               const QString& address) {
    // Uses the same scheme per address inside the movie's folder, so two plays that fetch one
    // address write the same file.
    return MovieFolder(folder, movie) + "/" +
           TDigest::Of(TDigest::Kind::Sha1, address.toUtf8()).toHex().left(16);
}

void TLoadJournal::Append(const QString& folder, const QString& movie, const TLoadedFile& file) {
    const QString copies = MovieFolder(folder, movie);
    QDir().mkpath(copies);
    QFile journal(copies + "/" + kJournal);
    if (!journal.open(QIODevice::Append)) {
        return;
    }
    journal.write(QJsonDocument(Written(file)).toJson(QJsonDocument::Compact) + "\n");
    journal.close();
    // Each play appends its loads again: past its bound the journal keeps only the latest.
    if (journal.size() > kCompactAtBytes) {
        // QSaveFile writes to a temporary file and replaces the journal only on commit. Kept below
        // can therefore still read the old journal while the new one is written, and a failed
        // write leaves the old one in place.
        QSaveFile compacted(journal.fileName());
        if (compacted.open(QIODevice::WriteOnly)) {
            // Kept runs with its default limits here, so compaction also keeps only the latest 500
            // addresses. It also writes back an empty localFile for each copy that is gone.
            for (const TLoadedFile& kept : Kept(folder, movie)) {
                compacted.write(QJsonDocument(Written(kept)).toJson(QJsonDocument::Compact) + "\n");
            }
            compacted.commit();
        }
    }
}

std::vector<TLoadedFile> TLoadJournal::Kept(const QString& folder, const QString& movie,
                                            const TLoadLimits& limits) {
    QFile journal(MovieFolder(folder, movie) + "/" + kJournal);
    std::vector<TLoadedFile> loads;
    if (!journal.open(QIODevice::ReadOnly)) {
        return loads;
    }
    if (journal.size() > kReadBytes) {
        // Only the last kReadBytes are read, so the earlier lines of a longer journal are never
        // seen.
        journal.seek(journal.size() - kReadBytes);
        journal.readLine(kReadBytes);  // the rest of a line cut by the seek
    }
    // The trailing slash makes the prefix test below match only paths inside this folder, not a
    // sibling folder whose name starts the same way.
    const QString copies = QDir::cleanPath(MovieFolder(folder, movie)) + "/";
    // The latest line of each address, in the order of the latest loads.
    QHash<QString, qsizetype> latest;
    std::vector<std::optional<TLoadedFile>> lines;
    while (!journal.atEnd()) {
        TLoadedFile file = Read(QJsonDocument::fromJson(journal.readLine(kLineBytes)).object());
        if (!IsHttpAddress(file.address)) {
            continue;  // a torn or foreign line
        }
        // Only a copy of this movie's, still there, counts as kept.
        if (!QDir::cleanPath(file.localFile).startsWith(copies) ||
            !QFileInfo::exists(file.localFile)) {
            file.localFile.clear();
        }
        // An address seen again blanks its earlier entry and takes a new place at the end, so the
        // order follows each address's latest load: lines A, B, A yield B, then A.
        const auto earlier = latest.constFind(file.address);
        if (earlier != latest.constEnd()) {
            lines[*earlier].reset();
        }
        latest.insert(file.address, lines.size());
        lines.push_back(std::move(file));
    }
    for (auto& line : lines) {
        if (line) {
            loads.push_back(std::move(*line));
        }
    }
    // At most a movie's budget of files: the latest.
    if (loads.size() > static_cast<size_t>(limits.files)) {
        // Drops entries from the front and keeps the last limits.files; with 600 addresses and the
        // default 500, the first 100 are dropped.
        loads.erase(loads.begin(), loads.end() - limits.files);
    }
    return loads;
}

QString PreviewLoadsFolder() {
    return ProgramFolders().cacheHome + "/vimbrel/loads";
}

QString PageLoadsFolder() {
    return ProgramFolders().cacheHome + "/vimbrel/page-loads";
}
