#include "logic/LoadJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "logic/AddressResolution.h"
#include "platform/Digest.h"
#include "platform/UserFolders.h"

namespace {
const char* const kJournal = "loads.jsonl";

QJsonObject Written(const TLoadedFile& file) {
    return {{"address", file.address},
            {"status", static_cast<qint64>(file.status)},
            {"type", file.type},
            {"size", file.size},
            {"sha256", QString::fromLatin1(file.sha256)},
            {"localFile", file.localFile},
            {"refused", file.refused}};
}

TLoadedFile Read(const QJsonObject& line) {
    TLoadedFile file;
    file.address = line["address"].toString();
    file.status = line["status"].toInteger();
    file.type = line["type"].toString();
    file.size = line["size"].toInteger();
    file.sha256 = line["sha256"].toString().toLatin1();
    file.localFile = line["localFile"].toString();
    file.refused = line["refused"].toString();
    return file;
}
}  // namespace

QString TLoadJournal::MovieFolder(const QString& folder, const QString& movie) {
    return folder + "/" + TDigest::Of(TDigest::Kind::Sha1, movie.toUtf8()).toHex().left(16);
}

void TLoadJournal::Append(const QString& folder, const QString& movie, const TLoadedFile& file) {
    const QString copies = MovieFolder(folder, movie);
    QDir().mkpath(copies);
    QFile journal(copies + "/" + kJournal);
    if (journal.open(QIODevice::Append)) {
        journal.write(QJsonDocument(Written(file)).toJson(QJsonDocument::Compact) + "\n");
    }
}

std::vector<TLoadedFile> TLoadJournal::Kept(const QString& folder, const QString& movie,
                                            const TLoadLimits& limits) {
    QFile journal(MovieFolder(folder, movie) + "/" + kJournal);
    std::vector<TLoadedFile> loads;
    if (!journal.open(QIODevice::ReadOnly)) {
        return loads;
    }
    const QString copies = QDir::cleanPath(MovieFolder(folder, movie)) + "/";
    for (int lines = 0; lines < limits.files && !journal.atEnd(); ++lines) {
        const QJsonObject line = QJsonDocument::fromJson(journal.readLine(64 * 1024)).object();
        TLoadedFile file = Read(line);
        if (!IsHttpAddress(file.address)) {
            continue;  // a torn or foreign line
        }
        // Only a copy of this movie's, still there, counts as kept.
        if (!QDir::cleanPath(file.localFile).startsWith(copies) ||
            !QFileInfo::exists(file.localFile)) {
            file.localFile.clear();
        }
        const auto same = std::find_if(loads.begin(), loads.end(), [&](const TLoadedFile& f) {
            return f.address == file.address;
        });
        if (same != loads.end()) {
            *same = file;
        } else {
            loads.push_back(file);
        }
    }
    return loads;
}

QString PreviewLoadsFolder() {
    return ProgramFolders().cacheHome + "/vimbrel/loads";
}

QString PageLoadsFolder() {
    return ProgramFolders().cacheHome + "/vimbrel/page-loads";
}
