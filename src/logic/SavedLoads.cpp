/*
 * Plans where a saved movie's loaded files go and copies them there. SafeName turns one address
 * path segment into a file name. PlaceOf places a load relative to the movie's folder, and
 * LoadPaths makes each place unique, ignoring letter case, against the movie file, manifest.json
 * and every other load. SaveLoadsBeside copies each load to its path and writes the manifest. The
 * paths line up index by index with the loads, and TSaveLoadsJob runs SaveLoadsBeside with its
 * stored arguments and its cancellation check.
 */
#include "logic/SavedLoads.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include "logic/AddressResolution.h"
#include "logic/TargetNames.h"
#include "platform/FileOps.h"

namespace {
constexpr int kMaxNameBytes = 120;
constexpr int kMostDepth = 16;  // folders below the movie's
}  // namespace

QString SafeName(const QString& segment) {
    // Decoding comes first, so an encoded "%2F" becomes '/' here and is then replaced like a
    // literal one.
    QString name = WithoutBidiControls(QUrl::fromPercentEncoding(segment.toUtf8()));
    for (QChar& c : name) {
        // Both separators, control characters below 0x20 and DEL all become '_'.
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = '_';
        }
    }
    // Device names match in any letter case, with or without an extension: "CON", "nul.txt" and
    // "Com1.log" get a leading underscore, while "console" does not.
    static const QRegularExpression device("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$",
                                           QRegularExpression::CaseInsensitiveOption);
    if (name == "." || name == ".." || device.match(name).hasMatch()) {
        name.prepend('_');
    }
    return DiskFileName(name, kMaxNameBytes);
}

namespace {
// The path of a load relative to the movie's folder, before it is made unique.
QString PlaceOf(const QUrl& base, const QUrl& load) {
    // The folder is the base path up to its last '/': a base of "/site/play/movie.swf" gives
    // "/site/play/".
    const QString folder = base.path(QUrl::FullyEncoded).section('/', 0, -2) + "/";
    const QString path = load.path(QUrl::FullyEncoded);
    const bool sameSite =
        load.scheme() == base.scheme() && load.host() == base.host() && load.port() == base.port();
    QString relative;
    if (sameSite && path.startsWith(folder)) {
        relative = path.mid(folder.size());
    } else {
        // A load from another site at port 8080 goes under "host_8080/" followed by its path.
        const QString host =
            load.port() < 0 ? load.host() : QString("%1_%2").arg(load.host()).arg(load.port());
        relative = host + path;
    }
    QStringList names;
    // Empty segments from leading or doubled slashes are dropped, so no path starts with '/' or
    // holds an empty name.
    for (const QString& segment : relative.split('/')) {
        if (!segment.isEmpty()) {
            names << SafeName(segment);
        }
    }
    // With 20 names, the first 15 are kept, names 16 to 19 are joined with '_' into one, and the
    // last follows, giving 17 names.
    if (names.size() > kMostDepth) {
        // Deeper folders are folded into one name, so the path stays short.
        const QString folded =
            SafeName(names.mid(kMostDepth - 1, names.size() - kMostDepth).join('_'));
        names = names.mid(0, kMostDepth - 1) + QStringList{folded, names.last()};
    }
    if (names.isEmpty() || relative.endsWith('/')) {
        // A path ending in '/' names a folder, so it is saved as a file called "index" inside it;
        // an empty path becomes just "index".
        names << "index";
    }
    return names.join('/');
}
}  // namespace

QStringList LoadPaths(const QString& base, const QString& movieFile,
                      const std::vector<TLoadedFile>& loads) {
    const QUrl movie(base);
    // Taken paths and folders, in lower case: a file system may not tell letter cases apart.
    QSet<QString> files = {movieFile.toLower(), "manifest.json"};
    QSet<QString> folders;
    QStringList out;
    for (const TLoadedFile& load : loads) {
        const QUrl url(load.address);
        // An empty string keeps the output aligned with loads when nothing of a load was kept or
        // its address is invalid.
        if (load.localFile.isEmpty() || !url.isValid()) {
            out << QString();
            continue;
        }
        QString path = PlaceOf(movie, url);
        // A folder the path needs that is a file already (a load of that name, the manifest)
        // takes the next free name instead.
        for (qsizetype slash = path.indexOf('/'); slash >= 0;
             slash = path.indexOf('/', slash + 1)) {
            const QString folder = path.left(slash);
            QString free = folder;
            for (int k = 2; files.contains(free.toLower()); ++k) {
                free = folder.section('/', 0, -2);
                free += (free.isEmpty() ? "" : "/") + NumberedPath(folder.section('/', -1), k);
            }
            if (free != folder) {
                path = free + path.mid(slash);
                slash = free.size();
            }
        }
        const QString wanted = path;
        // The whole path must clash with neither a file nor a folder already used; each try
        // numbers the path as first wanted, not the previous try.
        for (int k = 2; files.contains(path.toLower()) || folders.contains(path.toLower()); ++k) {
            path = NumberedPath(wanted, k);
        }
        files.insert(path.toLower());
        for (qsizetype slash = path.indexOf('/'); slash >= 0;
             slash = path.indexOf('/', slash + 1)) {
            // Every folder of the chosen path is recorded, so a later load cannot take one of
            // those names as a file.
            folders.insert(path.left(slash).toLower());
        }
        out << path;
    }
    return out;
}

TSaveLoadsJob::TSaveLoadsJob(QString folder, QString movieAddress, QString base,
                             TDownloadResult movie, std::vector<TLoadedFile> loads, QObject* owner)
    : TJob(owner),
      folder_(std::move(folder)),
      movieAddress_(std::move(movieAddress)),
      base_(std::move(base)),
      movie_(std::move(movie)),
      loads_(std::move(loads)) {}

TOutcome TSaveLoadsJob::Execute() {
    return SaveLoadsBeside(
        folder_, movieAddress_, movie_, loads_, [this] { return IsCancelled(); }, base_);
}

TOutcome SaveLoadsBeside(const QString& folder, const QString& movieAddress,
                         const TDownloadResult& movie, const std::vector<TLoadedFile>& loads,
                         const std::function<bool()>& cancelled, const QString& base) {
    const QString movieFile = LastPathPart(movie.file);
    // An empty base means relative loads were resolved against the movie's own address.
    const QString resolvedAgainst = base.isEmpty() ? movieAddress : base;
    const QStringList paths = LoadPaths(resolvedAgainst, movieFile, loads);
    QJsonArray manifest;
    // "base": the page its loads were asked from; they lie from the movie's folder as they did
    // from that page's folder, so the movie finds them when played from its folder.
    manifest.append(QJsonObject{{"address", ShownAddress(movieAddress)},
                                {"saved", movieFile},
                                {"size", movie.bytes},
                                {"sha256", QString::fromLatin1(movie.sha256)},
                                {"status", static_cast<int>(movie.httpStatus)},
                                {"base", ShownAddress(resolvedAgainst)}});
    QString failure;
    // cleanPath drops the trailing '/', so root + "/" is the prefix every target must start with.
    const QString root = QDir::cleanPath(folder);
    for (size_t i = 0; i < loads.size(); ++i) {
        // Cancellation is checked before each load; stopping keeps the copies made so far but
        // writes no manifest.
        if (cancelled()) {
            return TOutcome::Stopped();
        }
        const TLoadedFile& load = loads[i];
        QString saved = paths[static_cast<int>(i)];
        // The cleaned target is checked again to stay inside the folder, whatever LoadPaths gave;
        // an empty or outside path is listed without a saved path.
        const QString target = QDir::cleanPath(folder + saved);
        // Why a load is not beside the movie, when it is not.
        QString notSaved = load.localFile.isEmpty() ? QString("nothing of it was kept") : QString();
        if (!saved.isEmpty() && target.startsWith(root + "/")) {
            TOutcome copied = MakeFolderInside(root, saved.section('/', 0, -2));
            // The copy runs only if its folder could be made.
            if (copied) {
                copied = CopyFileAtomic(load.localFile, target);
            }
            if (!copied) {
                // Only the first failure is kept for the returned message, and later loads are
                // still tried.
                failure = failure.isEmpty() ? copied.reason : failure;
                notSaved = copied.reason;
                saved.clear();
            }
        } else {
            saved.clear();
        }
        QJsonObject entry{{"address", ShownAddress(load.address)},
                          {"saved", saved.isEmpty() ? QJsonValue() : QJsonValue(saved)},
                          {"size", load.size},
                          {"sha256", QString::fromLatin1(load.sha256)},
                          {"status", static_cast<int>(load.status)}};
        const QString failed = LoadFailure(load);
        if (!failed.isEmpty()) {
            entry["failed"] = failed;
        }
        if (saved.isEmpty()) {
            // A transfer failure is given as the reason for a missing copy before any local one.
            entry["notSaved"] = failed.isEmpty() ? notSaved : failed;
        }
        manifest.append(entry);
    }
    TAtomicFile file(folder + "manifest.json");
    const QByteArray json = QJsonDocument(manifest).toJson();
    // A manifest that cannot be written or committed is reported instead of any copy failure.
    if (!file.Write(json.constData(), static_cast<size_t>(json.size())) || !file.Commit()) {
        return TOutcome::Failed(file.Error());
    }
    // Copy failures still leave a manifest, then return a failed outcome naming the first of them.
    return failure.isEmpty() ? TOutcome::Done()
                             : TOutcome::Failed(
                                   "the movie was saved, but not every file it "
                                   "loads: " +
                                   failure);
}
