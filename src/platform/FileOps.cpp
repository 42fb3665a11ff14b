/*
 * File helpers on raw descriptors: whole writes, copies done in the kernel with a buffered
 * fallback, unnamed spool files, and TAtomicFile. TAtomicFile writes into a hidden temporary
 * ".name.vimbrel-XXXXXX" beside its target, renames it into place on commit, and unlinks it on
 * cancel. CopyFileAtomic and LinkOrCopyFileAtomic use the same naming, so a target holds either
 * its old content or the whole new one. MakeFolderInside walks a relative path one folder at a
 * time through descriptors. Failures come back as TOutcome texts or as errno values.
 */
#include "platform/FileOps.h"

#include <dirent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {
// Each copy step moves at most this much, so a stop request is seen after no more than 8 MiB.
constexpr size_t kChunk = 8 * 1024 * 1024;  // between two looks at keepGoing

// error holds errno for the two failed states and stays 0 for Copied and Stopped.
struct CopyResult {
    enum State { Copied, Stopped, ReadFailed, WriteFailed } state;
    int error = 0;
};

// Copies in to out in the kernel where it can, through a buffer where it cannot.
CopyResult CopyContents(int in, int out, const std::function<bool()>& keepGoing) {
    bool kernel = true;
    std::vector<char> buffer;
    for (;;) {
        if (keepGoing && !keepGoing()) {
            return {CopyResult::Stopped};
        }
        if (kernel) {
            // Null offsets use and advance both descriptors' file positions, so a switch to the
            // buffered path carries on where the kernel copy stopped.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (n > 0) {
                continue;
            }
            if (n == 0) {
                return {CopyResult::Copied};
            }
            if (errno == EINTR) {
                continue;
            }
            // These four errors mean the kernel copy is not offered for this pair of files; any
            // other error is a real failure.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                // Which side failed is not said: a full disk or a quota is the writer's.
                const bool writer = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
                return {writer ? CopyResult::WriteFailed : CopyResult::ReadFailed, errno};
            }
            kernel = false;  // not between these two file systems: copy it ourselves
            buffer.resize(1024 * 1024);
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return {CopyResult::ReadFailed, errno};
        }
        if (n == 0) {
            return {CopyResult::Copied};
        }
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
            return {CopyResult::WriteFailed, errno};
        }
    }
}
}  // namespace

// Loops over partial writes and retries on EINTR. A write of 0 bytes is turned into EIO, so a
// false return always leaves a meaningful errno.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// O_TMPFILE gives a file with no name that is gone once closed. Where that flag is not supported,
// a file named with mkostemp is unlinked at once, which ends the same way. A failure returns -1
// with errno set.
int OpenUnnamedFile(const QString& folder) {
    const QByteArray place = QFile::encodeName(folder);
    int fd = ::open(place.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        QByteArray name = place + "/.vimbrel-spool-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            ::unlink(name.constData());
        }
    }
    return fd;
}

bool IsAtomicFileTemporary(const QString& fileName) {
    // Matches the hidden temporaries of TAtomicFile and LinkOrCopyFileAtomic: a leading dot, the
    // name, ".vimbrel-", then six letters or digits.
    static const QRegularExpression temporary(R"(^\..*\.vimbrel-[A-Za-z0-9]{6}$)");
    return temporary.match(fileName).hasMatch();
}

TAtomicFile::TAtomicFile(const QString& target)
    : targetName_(target), target_(QFile::encodeName(target)) {
    const QFileInfo to(target);
    temp_ = QFile::encodeName(to.absolutePath() + "/." + to.fileName() + ".vimbrel-XXXXXX");
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    // An empty temp_ makes every later Write and Commit fail and makes Cancel unlink nothing.
    if (fd_ < 0) {
        error_ = QString("cannot create %1: %2").arg(target, ErrnoText(errno));
        temp_.clear();
        return;
    }
    // The temporary takes the permission bits of the file it will replace, or 0644 for a new file,
    // so committing does not change them.
    struct stat existing {};
    const bool replaces = ::stat(target_.constData(), &existing) == 0;
    ::fchmod(fd_, replaces ? (existing.st_mode & 07777) : 0644);
}

TAtomicFile::~TAtomicFile() {
    Cancel();
}

void TAtomicFile::SetWriteError(int error) {
    error_ = QString("cannot write %1: %2").arg(targetName_, ErrnoText(error));
}

bool TAtomicFile::Write(const char* data, size_t size) {
    if (fd_ < 0) {
        return false;
    }
    if (!WriteAll(fd_, data, size)) {
        SetWriteError(errno);
        return false;
    }
    return true;
}

// Empties the temporary and returns to its start so it can be written anew; a file that never
// opened reports EBADF.
bool TAtomicFile::Rewind() {
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        SetWriteError(fd_ < 0 ? EBADF : errno);
        return false;
    }
    return true;
}

bool TAtomicFile::Commit(Replace replace) {
    return CommitAs(targetName_, replace);
}

bool TAtomicFile::CommitAs(const QString& target, Replace replace) {
    // Reset on each call and set again only when a no-replace rename finds the name in use.
    // Because fd_ is already closed by then, a retry under another name skips the close.
    taken_ = false;
    if (fd_ >= 0) {
        // Closing reports a write the kernel could not finish (a full disk on some file systems).
        if (::close(fd_) != 0) {
            fd_ = -1;
            SetWriteError(errno);
            Cancel();
            return false;
        }
        fd_ = -1;
    }
    // Empty when the temporary was never made, or was already committed or canceled.
    if (temp_.isEmpty()) {
        return false;
    }
    const QByteArray to = QFile::encodeName(target);
    // rename overwrites the target in one step; renameat2 with RENAME_NOREPLACE fails with EEXIST
    // instead of replacing.
    const int renamed =
        replace == Replace::Always
            ? ::rename(temp_.constData(), to.constData())
            : ::renameat2(AT_FDCWD, temp_.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (renamed != 0) {
        const int error = errno;
        if (error == EEXIST && replace == Replace::Never) {
            taken_ = true;  // the temporary stays for another name
            return false;
        }
        error_ = QString("cannot save %1: %2").arg(target, ErrnoText(error));
        Cancel();
        return false;
    }
    // Clearing the name keeps the destructor's Cancel from unlinking the committed file.
    temp_.clear();
    return true;
}

// Each step clears what it undid, so repeated calls, including the one from the destructor, do
// nothing more.
void TAtomicFile::Cancel() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(temp_.constData());
        temp_.clear();
    }
}

// Each component is made and then opened relative to the previous folder's descriptor with
// O_NOFOLLOW, so no link on the path is followed. A folder that already exists is used as it is.
// For "a/b", it makes a in root, opens it, then makes b inside that descriptor.
TOutcome MakeFolderInside(const QString& root, const QString& relative) {
    int at = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) {
        return TOutcome::Failed(QString("cannot open %1: %2").arg(root, ErrnoText(errno)));
    }
    for (const QString& name : relative.split('/', Qt::SkipEmptyParts)) {
        const QByteArray raw = QFile::encodeName(name);
        if (::mkdirat(at, raw.constData(), 0755) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(at);
            return TOutcome::Failed(
                QString("cannot make %1 in %2: %3").arg(name, root, ErrnoText(error)));
        }
        const int next =
            ::openat(at, raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved before close can change it.
        const int error = errno;
        ::close(at);
        if (next < 0) {
            return TOutcome::Failed(
                error == ELOOP || error == ENOTDIR
                    ? QString("%1 in %2 is a link or a file, not a folder: nothing is saved "
                              "through it")
                          .arg(name, root)
                    : QString("cannot open %1 in %2: %3").arg(name, root, ErrnoText(error)));
        }
        at = next;
    }
    ::close(at);
    return TOutcome::Done();
}

TOutcome CopyFileAtomic(const QString& source, const QString& target,
                        const std::function<bool()>& keepGoing) {
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return TOutcome::Failed(QString("cannot read %1: %2").arg(source, ErrnoText(errno)));
    }
    TAtomicFile out(target);
    if (!out.IsOpen()) {
        ::close(in);
        return TOutcome::Failed(out.Error());
    }
    const CopyResult copied = CopyContents(in, out.Handle(), keepGoing);
    ::close(in);
    // On every early return, out's destructor unlinks the temporary, so the target keeps its old
    // content.
    switch (copied.state) {
        case CopyResult::Stopped:
            return TOutcome::Stopped();
        case CopyResult::ReadFailed:
            return TOutcome::Failed(
                QString("cannot read %1: %2").arg(source, ErrnoText(copied.error)));
        case CopyResult::WriteFailed:
            out.SetWriteError(copied.error);
            return TOutcome::Failed(out.Error());
        case CopyResult::Copied:
            break;
    }
    return out.Commit() ? TOutcome::Done() : TOutcome::Failed(out.Error());
}

// Copies size bytes from offset in "in" without moving in's file position, appending at out's
// position. Kernel calls take up to 1 GiB each and the buffered path 8 MiB. A source that ends
// early returns false with errno 0, which tells it apart from a failure.
bool CopyFileRange(int in, qint64 offset, qint64 size, int out) {
    loff_t from = offset;
    bool kernel = true;
    std::vector<char> buffer;
    while (size > 0) {
        const size_t most = static_cast<size_t>(std::min<qint64>(size, kernel ? 1 << 30 : kChunk));
        ssize_t n = -1;
        if (kernel) {
            n = ::copy_file_range(in, &from, out, nullptr, most, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;  // not between these two file systems
                buffer.resize(kChunk);
                continue;
            }
        } else {
            n = ::pread(in, buffer.data(), most, from);
            if (n > 0 && !WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
                return false;
            }
            // pread leaves from unchanged, so it is advanced here; copy_file_range advances it
            // itself.
            from += n > 0 ? n : 0;
        }
        // EINTR is retried on both the kernel and the buffered path.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            errno = n == 0 ? 0 : errno;
            return false;
        }
        size -= n;
    }
    return true;
}

// Tries a hard link under a fresh hidden name and renames it over target, so no bytes are copied,
// and the target then shares its data with source. Up to 8 random names are tried while names
// clash; any other link failure, or eight clashes, falls back to CopyFileAtomic.
TOutcome LinkOrCopyFileAtomic(const QString& source, const QString& target,
                              const std::function<bool()>& keepGoing) {
    const QFileInfo to(target);
    const QByteArray from = QFile::encodeName(source);
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Named as TAtomicFile names its temporaries, so that a leftover is known for one.
        QString suffix;
        for (int i = 0; i < 6; ++i) {
            static const char kLetters[] =
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
            suffix += QChar(kLetters[QRandomGenerator::global()->bounded(62)]);
        }
        const QByteArray temporary =
            QFile::encodeName(to.absolutePath() + "/." + to.fileName() + ".vimbrel-" + suffix);
        // A link followed, as a copy reads through it.
        if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, temporary.constData(),
                     AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            break;  // another file system, or links not allowed: a copy
        }
        // rename replaces an existing target in one step; on failure the link is removed and
        // nothing is copied.
        if (::rename(temporary.constData(), QFile::encodeName(target).constData()) == 0) {
            return TOutcome::Done();
        }
        const int error = errno;
        ::unlink(temporary.constData());
        return TOutcome::Failed(QString("cannot write %1: %2").arg(target, ErrnoText(error)));
    }
    return CopyFileAtomic(source, target, keepGoing);
}

// Returns 0 on success, otherwise the errno, which is EEXIST when to already exists.
int RenameNoReplace(const QString& from, const QString& to) {
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                       QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0
               ? 0
               : errno;
}

// Includes "." and ".." as readdir gives them. A folder that cannot be opened gives an empty set,
// the same as an empty folder.
QSet<QString> NamesInFolder(const QString& folder) {
    QSet<QString> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        names.insert(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}
