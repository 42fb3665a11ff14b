#include "platform/UrlCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/BodyDecoding.h"
#include "platform/CacheEntryFile.h"
#include "platform/CacheEntryReaders.h"
#include "platform/Digest.h"
#include "platform/FileOps.h"
#include "platform/KnownCacheEntries.h"

namespace {

// Where a decoded movie ends: its header gives its length (bytes 4 to 7), which a compressed
// movie's file stays within, give or take its compressor's framing. A body that says more is
// cut there, so a small body that decodes to gigabytes costs no more than its movie.
qint64 MovieEnd(const QByteArray& decoded) {
    if (decoded.size() < 8 || !HasMovieSignature(decoded)) {
        return kMaxDecodedBody + 1;
    }
    const qint64 declared = qFromLittleEndian<quint32>(decoded.constData() + 4);
    return decoded.startsWith("FWS") ? declared : declared + declared / 64 + 1024;
}

// "<16 hex>_0" for Chromium's entries, "<40 hex>" for Firefox's.
bool IsEntryName(const char* name, TBrowserFamily kind) {
    const size_t hex = kind == TBrowserFamily::Chromium ? 16 : 40;
    for (size_t i = 0; i < hex; ++i) {
        if (!isxdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return kind == TBrowserFamily::Chromium ? std::strcmp(name + hex, "_0") == 0
                                            : name[hex] == '\0';
}

// A cache file as the folder walk found it. Its origin names it with its size and time, so a
// file rewritten under the same name is a new origin.
struct EntryFile {
    QString path;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QString Origin() const {
        return path + '|' + QString::number(size) + '|' + QString::number(modifiedNs);
    }
};

// Entries already found not to be movies, by path with their size and time: unchanged files
// are not read again. Kept from one scan to the next for the entries that are still there, so
// memory follows the caches' size, and in the store's folder from one run to the next. Scans run
// one at a time; the mutex guards the hand-over.
std::mutex notMoviesMutex;
TKnownCacheEntries notMovies;
QString notMoviesFile;  // where notMovies was read from
int scans = 0;

struct ScanMemo {
    TKnownFolder& entries;  // of the folder being scanned
    int scan;
    bool& changed;
};

QString KnownEntriesFile(const TUrlCacheStore& store) {
    return store.Folder() + "/.known-entries";
}

// Copies the movie of one cache entry into the store; the store path, or empty when the entry
// is no movie or not whole. address gets the movie's address when it is read.
QString CopyOut(TUrlCacheStore& store, TBrowserFamily kind, const EntryFile& entry,
                const QByteArray& name, ScanMemo& memo, QString* address) {
    auto notAMovie = [&] {
        memo.entries.insert(name, {entry.size, entry.modifiedNs, memo.scan});
        memo.changed = true;
        return QString();
    };
    const QString origin = entry.Origin();
    if (const QString done = store.PathFromOrigin(origin, address); !done.isEmpty()) {
        return done;
    }
    TCacheEntryFile file(entry.path);
    if (!file.Open()) {
        return QString();  // gone meanwhile: perhaps back later
    }
    const auto response =
        kind == TBrowserFamily::Chromium ? ReadSimpleCacheEntry(file) : ReadCache2Entry(file);
    if (!response) {
        return QString();  // being written, or damaged: perhaps whole later
    }
    // A movie stored as it was sent goes from the entry to the store in the kernel.
    const bool plain = IsStoredPlainMovie(file, *response);
    const auto body = plain ? std::optional<QByteArray>() : ReadMovieBody(file, *response);
    if (!plain && !body) {
        return notAMovie();
    }
    *address = response->url;
    QString target = store.PathFor(response->url);
    QDir().mkpath(store.Folder());
    // A new file never replaces one that another process stored under the name meanwhile.
    const auto replace =
        QFileInfo::exists(target) ? TAtomicFile::Replace::Always : TAtomicFile::Replace::Never;
    TAtomicFile out(target);
    const bool written =
        plain ? CopyFileRange(file.Handle(), response->bodyOffset, response->bodySize, out.Handle())
              : out.Write(body->constData(), static_cast<size_t>(body->size()));
    if (!written) {
        return QString();  // cut short meanwhile, or the store cannot be written
    }
    bool committed = out.Commit(replace);
    while (!committed && out.Taken()) {
        target = store.PathElsewhere(response->url);
        committed = out.CommitAs(target, replace);
    }
    if (!committed) {
        return QString();
    }
    store.Record(response->url, origin, TUrlCacheStore::Writing::Batched);
    return target;
}

// Walks the folder with the system's own calls: a cache holds tens of thousands of files and
// most are passed over on their name, size and time alone.
void ScanFolder(TUrlCacheStore& store, const TCacheFolder& folder, ScanMemo& memo,
                std::vector<TUrlCacheEntry>& out, QSet<QString>& listed) {
    DIR* dir = opendir(QFile::encodeName(folder.path).constData());
    if (!dir) {
        return;
    }
    const QString prefix = folder.path + '/';
    while (const dirent* d = readdir(dir)) {
        if (!IsEntryName(d->d_name, folder.kind)) {
            continue;
        }
        struct stat info {};
        if (fstatat(dirfd(dir), d->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        const qint64 modifiedNs =
            static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        // Most entries of a cache are known, unchanged, not to be movies.
        const QByteArray name = QByteArray::fromRawData(d->d_name, qsizetype(strlen(d->d_name)));
        const auto known = memo.entries.find(name);
        if (known != memo.entries.end() && known->size == info.st_size &&
            known->modifiedNs == modifiedNs) {
            known->scan = memo.scan;
            continue;
        }
        const EntryFile entry{prefix + QLatin1String(d->d_name), static_cast<qint64>(info.st_size),
                              modifiedNs};
        QString address;
        const QString path =
            CopyOut(store, folder.kind, entry, QByteArray(d->d_name), memo, &address);
        if (!path.isEmpty() && !listed.contains(path)) {
            listed.insert(path);
            out.push_back(
                {path, static_cast<quint64>(QFileInfo(path).size()), address, folder.browser});
        }
    }
    closedir(dir);
}
// Whether a cached answer can hold a whole movie: a 200 answer stored whole, of a size a movie
// may have, and as long as its Content-Length said.
bool IsWholeAnswer(const TCachedResponse& response) {
    bool lengthOk = false;
    const qint64 announced = response.Header("Content-Length").toLongLong(&lengthOk);
    return response.status == 200 && response.complete && response.bodySize > 0 &&
           response.bodySize <= kMaxDecodedBody && (!lengthOk || announced == response.bodySize);
}

// Whether its address or its type says it is a movie, so that no signature needs to.
bool NamedAsMovie(const TCachedResponse& response) {
    return IsMovieAddress(response.url) || IsFlashType(response.Header("Content-Type"));
}
}  // namespace

bool IsStoredPlainMovie(QIODevice& file, const TCachedResponse& response) {
    const QByteArray encoding = response.Header("Content-Encoding").trimmed().toLower();
    if (!IsWholeAnswer(response) || (!encoding.isEmpty() && encoding != "identity")) {
        return false;
    }
    if (NamedAsMovie(response)) {
        return true;
    }
    file.seek(response.bodyOffset);
    return HasMovieSignature(file.read(3));
}

std::optional<QByteArray> ReadMovieBody(QIODevice& file, const TCachedResponse& response) {
    if (!IsWholeAnswer(response)) {
        return std::nullopt;
    }
    const QByteArray encoding = response.Header("Content-Encoding");
    const bool named = NamedAsMovie(response);
    if (!named && encoding.isEmpty()) {
        // Only the signature can tell: read three bytes, not the body.
        file.seek(response.bodyOffset);
        if (!HasMovieSignature(file.read(3))) {
            return std::nullopt;
        }
    }
    file.seek(response.bodyOffset);
    const QByteArray stored = file.read(response.bodySize);
    if (stored.size() != response.bodySize) {
        return std::nullopt;  // cut short: never taken for a movie
    }
    if (!named) {
        // Only the signature can tell: the first bytes decoded, not the body.
        const auto start = DecodeBody(stored, encoding, [](const QByteArray&) { return 3; });
        if (!start || !HasMovieSignature(*start)) {
            return std::nullopt;
        }
    }
    auto body = DecodeBody(stored, encoding, MovieEnd);
    if (!body || body->isEmpty() || (!named && !HasMovieSignature(*body))) {
        return std::nullopt;
    }
    return body;
}

// Every whole entry of a Chromium cache folder whose address is wanted, read from its header
// and key first so that the others cost little.
void ForEachWantedEntry(const QString& folder, const QSet<QString>& wanted,
                        const std::function<void(QFile&, const TCachedResponse&)>& take) {
    for (const QFileInfo& f : QDir(folder).entryInfoList({"*_0"}, QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (!IsEntryName(QFile::encodeName(f.fileName()).constData(), TBrowserFamily::Chromium) ||
            !file.open(QIODevice::ReadOnly) || !wanted.contains(ReadSimpleCacheUrl(file))) {
            continue;
        }
        if (const auto response = ReadSimpleCacheEntry(file)) {  // else still being written
            take(file, *response);
        }
    }
}

QStringList MovieResponsesAmong(const QString& folder, const QStringList& urls, QStringList* seen) {
    QStringList movies;
    ForEachWantedEntry(folder, QSet<QString>(urls.begin(), urls.end()),
                       [&](QFile& file, const TCachedResponse& response) {
                           seen->append(response.url);
                           if (ReadMovieBody(file, response)) {
                               movies << response.url;
                           }
                       });
    return movies;
}

QHash<QString, QByteArray> CachedBodies(const QString& folder, const QSet<QString>& urls) {
    QHash<QString, QByteArray> bodies;
    ForEachWantedEntry(folder, urls, [&](QFile& file, const TCachedResponse& response) {
        if (response.status != 200 || !response.complete || response.bodySize > kMaxDecodedBody ||
            !file.seek(response.bodyOffset)) {
            return;
        }
        const QByteArray stored = file.read(response.bodySize);
        if (stored.size() == response.bodySize) {
            if (auto body = DecodeBody(stored, response.Header("Content-Encoding"))) {
                bodies.insert(response.url, *body);
            }
        }
    });
    return bodies;
}

bool IsMovieAddress(const QString& address) {
    return WithoutQuery(address).endsWith(".swf", Qt::CaseInsensitive);
}

bool IsFlashType(const QByteArray& contentType) {
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/x-shockwave-flash" || type == "application/vnd.adobe.flash.movie";
}

bool HasMovieSignature(const QByteArray& body) {
    return body.startsWith("FWS") || body.startsWith("CWS") || body.startsWith("ZWS");
}

bool IsMovieFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && HasMovieSignature(file.read(3));
}

namespace {
// The SHA-256 of a file, read again only when its size or time has changed.
QByteArray ContentKey(const QString& path) {
    static std::mutex mutex;
    static QHash<QString, std::pair<QString, QByteArray>> known;  // path -> size:time, digest
    const QFileInfo info(path);
    const QString stamp =
        QString("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = known.constFind(path);
        if (it != known.constEnd() && it->first == stamp) {
            return it->second;
        }
    }
    const QByteArray digest = TDigest::OfFile(TDigest::Kind::Sha256, path);
    std::lock_guard<std::mutex> lock(mutex);
    known.insert(path, {stamp, digest});
    return digest;
}
}  // namespace

std::vector<TUrlCacheEntry> OncePerMovie(std::vector<TUrlCacheEntry> entries) {
    std::vector<TUrlCacheEntry> once;
    QSet<QByteArray> seen;
    for (TUrlCacheEntry& entry : entries) {
        // A browser's cache is listed as it is: the same movie there is another entry.
        const bool fetchedHere = entry.browser.isEmpty() || entry.browser == kPreviewSource;
        const QByteArray key = fetchedHere ? ContentKey(entry.localFileName) : QByteArray();
        if (key.isEmpty() || !seen.contains(key)) {
            seen.insert(key);
            once.push_back(std::move(entry));
        }
    }
    return once;
}

std::vector<TUrlCacheEntry> EnumerateUrlCache(TUrlCacheStore& store,
                                              const std::vector<TCacheFolder>& folders,
                                              TOutcome* indexKept) {
    std::vector<TUrlCacheEntry> out;
    QSet<QString> listed;
    auto list = [&](const TUrlCacheStore::Item& item, const QString& browser) {
        const QString path = store.Folder() + "/" + item.file;
        if (!listed.contains(path)) {
            listed.insert(path);
            out.push_back(
                {path, static_cast<quint64>(QFileInfo(path).size()), item.address, browser});
        }
    };
    const auto items = store.Items();
    for (const auto& item : items) {
        if (item.origins.contains("preview")) {
            list(item, kPreviewSource);
        }
    }
    {
        std::lock_guard<std::mutex> lock(notMoviesMutex);
        const QString knownFile = KnownEntriesFile(store);
        if (notMoviesFile != knownFile) {
            notMoviesFile = knownFile;
            notMovies = ReadKnownCacheEntries(knownFile);
        }
        const int scan = ++scans;
        bool changed = false;
        for (const TCacheFolder& folder : folders) {
            ScanMemo memo{notMovies[folder.path], scan, changed};
            ScanFolder(store, folder, memo, out, listed);
        }
        const TOutcome kept = store.Flush();
        // Entries gone since are forgotten, and folders gone with them.
        for (TKnownFolder& known : notMovies) {
            const auto gone =
                known.removeIf([scan](const auto& e) { return e.value().scan != scan; });
            changed = changed || gone > 0;
        }
        notMovies.removeIf([](const auto& folder) { return folder.value().isEmpty(); });
        // Only saves reading again: a run that cannot keep it reads the entries next time.
        if (changed && QDir().mkpath(store.Folder())) {
            WriteKnownCacheEntries(knownFile, notMovies);
        }
        if (indexKept) {
            *indexKept = kept;
        }
    }
    for (const auto& item : store.Items()) {
        list(item, QString());
    }
    return OncePerMovie(std::move(out));
}
