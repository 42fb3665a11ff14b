/*
 * Trims a set of folders to a byte limit by removing their least recently modified files first.
 * Kept files and fresh writer temporaries still count toward the total.
 */
#include "platform/Pruning.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <vector>

#include "platform/FileOps.h"

namespace {
// A temporary untouched this long was left by a writer that died.
constexpr qint64 kWritingMs = 60 * 60 * 1000;

struct Found {
    QString path;
    qint64 size;
    qint64 modifiedMs;
};
}  // namespace

qint64 PruneFolders(const QStringList& folders, qint64 maxBytes, const TPruneKeep& keep) {
    std::vector<Found> files;
    qint64 total = 0;
    // A temporary modified after this cutoff (now minus an hour) counts as still being written.
    const qint64 writing = QDateTime::currentMSecsSinceEpoch() - kWritingMs;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const qint64 modifiedMs = info.lastModified().toMSecsSinceEpoch();
            // Every file counts toward the total, kept or not, so kept files use up part of
            // maxBytes.
            total += info.size();
            const bool beingWritten =
                IsAtomicFileTemporary(info.fileName()) && modifiedMs > writing;
            if (!beingWritten && !keep.names.contains(info.fileName()) &&
                !keep.paths.contains(QDir::cleanPath(info.filePath()))) {
                files.push_back({info.filePath(), info.size(), modifiedMs});
            }
        }
    }
    std::sort(files.begin(), files.end(),
              [](const Found& a, const Found& b) { return a.modifiedMs < b.modifiedMs; });
    qint64 removed = 0;
    for (const Found& file : files) {
        // Take total 150 MB and maxBytes 100 MB, with the oldest files at 30 and 40 MB. After
        // removing the first, 120 MB remain, so the loop goes on. After the second, 80 MB remain,
        // so it stops.
        if (total - removed <= maxBytes) {
            break;
        }
        // A file that cannot be removed is not counted, and the next oldest is tried.
        if (QFile::remove(file.path)) {
            removed += file.size;
        }
    }
    return removed;
}

// Null times set both access and modification to now, which puts the file last in pruning's order.
// Failures are ignored.
void TouchFile(const QString& path) {
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}
