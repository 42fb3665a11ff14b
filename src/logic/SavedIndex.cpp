/*
 * Keeps a folder's index of saved movies as JSON lines. The constructor reads the existing lines
 * under a shared flock into entries_. Find trusts an entry only after checking its file on disk
 * (lstat, size, SHA-256). Record queues new lines, and Flush appends them in one write under an
 * exclusive flock. A later line or Record for the same address replaces the earlier entry, and the
 * destructor flushes whatever is still queued.
 */
#include "logic/SavedIndex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/Digest.h"

namespace {
constexpr qint64 kMostRead = 64 * 1024 * 1024;  // a larger index is not ours to trust whole

// Holds a shared lock on an open file for as long as it lives.
class FileLock {
  public:
    // The lock counts as held only if the open and the flock both succeeded; a failed open passes
    // -1, and Ok stays false.
    FileLock(int fd, int how) : fd_(fd) { ok_ = fd_ >= 0 && ::flock(fd_, how) == 0; }
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // drops the lock
        }
    }
    bool Ok() const { return ok_; }

  private:
    int fd_;
    bool ok_ = false;
};
}  // namespace

TSavedIndex::TSavedIndex(QString folder) : folder_(std::move(folder)) {
    const QByteArray path = QFile::encodeName(folder_ + kFileName);
    // O_NOFOLLOW makes the open fail when the index name is a symbolic link, so no index is read
    // through one.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    FileLock lock(fd, LOCK_SH);
    QFile file;
    // DontCloseHandle leaves the descriptor to FileLock; file is destroyed before lock, so the
    // descriptor outlives the QFile. A missing or unlockable index leaves entries_ empty.
    if (!lock.Ok() || !file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        return;
    }
    // Reading stops after kMostRead bytes. Pieces of an overlong line lack a trailing newline and
    // are skipped; a final piece that does end in one fails to parse and is rejected below.
    for (qint64 read = 0; !file.atEnd() && read < kMostRead;) {
        const QByteArray line = file.readLine(64 * 1024);
        read += line.size();
        if (!line.endsWith('\n')) {
            continue;  // cut short, or longer than any entry of ours
        }
        // Invalid JSON yields an empty object, so address and file are empty and the check below
        // drops the line; a missing size reads as -1.
        const QJsonObject json = QJsonDocument::fromJson(line).object();
        TSavedEntry entry{json["address"].toString(), json["file"].toString(),
                          json["size"].toInteger(-1), json["sha256"].toString().toLatin1()};
        // A name within the folder, never a way out of it.
        if (!entry.address.isEmpty() && !entry.file.isEmpty() && !entry.file.contains('/') &&
            entry.file != "." && entry.file != "..") {
            // insert replaces any earlier entry, so the last line for an address wins.
            entries_.insert(entry.address, entry);
        }
    }
}

TSavedIndex::Lookup TSavedIndex::Find(const QString& address) const {
    const auto found = entries_.constFind(address);
    if (found == entries_.constEnd()) {
        return {};
    }
    // The record says what should be there; only the file itself can say that it is.
    const QByteArray path = QFile::encodeName(folder_ + found->file);
    struct stat info {};
    // lstat reports a link as itself rather than following it, so a link can be refused.
    if (::lstat(path.constData(), &info) != 0) {
        return {std::nullopt, "its file " + found->file + " is gone"};
    }
    if (S_ISLNK(info.st_mode)) {
        return {std::nullopt, "its file " + found->file + " is a link"};
    }
    if (!S_ISREG(info.st_mode)) {
        return {std::nullopt, found->file + " is not a file"};
    }
    if (info.st_size != found->size) {
        return {std::nullopt, "its file " + found->file + " is not the size recorded"};
    }
    // The whole file is hashed on every lookup, and the lowercase hex from toHex must match the
    // recorded string exactly.
    if (TDigest::OfFile(TDigest::Kind::Sha256, folder_ + found->file).toHex() != found->sha256) {
        return {std::nullopt, "its file " + found->file + " does not hold what was saved"};
    }
    // Only here is saved set; distrusted is empty both on success and when there is no entry at
    // all.
    return {*found, QString()};
}

TSavedIndex::~TSavedIndex() {
    [[maybe_unused]] const TOutcome written = Flush();  // its failure was the caller's to ask
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

TOutcome TSavedIndex::Record(const QString& address, const QString& file, qint64 size,
                             const QByteArray& sha256) {
    // Only the last path segment is kept: "/movies/a.mp4" is recorded as "a.mp4".
    const TSavedEntry entry{address, file.section('/', -1), size, sha256};
    waiting_ += QJsonDocument(QJsonObject{{"address", entry.address},
                                          {"file", entry.file},
                                          {"size", entry.size},
                                          {"sha256", QString::fromLatin1(sha256)}})
                    .toJson(QJsonDocument::Compact) +
                '\n';
    waitingFiles_ << entry.file;
    // Find sees the entry at once, before its line reaches the disk.
    entries_.insert(entry.address, entry);
    // The first Record flushes at once because sinceWritten_ has not been started yet. After that,
    // a batch goes out at 64 lines or on the first Record after 250 ms have passed.
    if (waitingFiles_.size() >= kBatchLines || !sinceWritten_.isValid() ||
        sinceWritten_.hasExpired(kBatchMs)) {
        return Flush();
    }
    return TOutcome::Done();
}

TOutcome TSavedIndex::Flush() {
    if (waiting_.isEmpty()) {
        return TOutcome::Done();
    }
    // The queues are emptied before writing, so a batch that fails is not written again by a later
    // Flush; its entries remain in entries_ only.
    const QByteArray lines = std::exchange(waiting_, QByteArray());
    const QStringList files = std::exchange(waitingFiles_, QStringList());
    sinceWritten_.start();
    // The message names a single file, or counts the files: a batch of a, b and c gives "3 movies
    // (a, …)".
    const auto failed = [&files](int error) {
        const QString what =
            files.size() == 1 ? files.first()
                              : QString("%1 movies (%2, …)").arg(files.size()).arg(files.first());
        return TOutcome::Failed(
            QString("cannot record %1 in %2: %3").arg(what, kFileName, ErrnoText(error)));
    };
    if (fd_ < 0) {
        const QByteArray path = QFile::encodeName(folder_ + kFileName);
        fd_ =
            ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0) {
            return failed(errno);
        }
    }
    if (::flock(fd_, LOCK_EX) != 0) {
        return failed(errno);
    }
    const ssize_t written = ::write(fd_, lines.constData(), static_cast<size_t>(lines.size()));
    // A short write sets no errno, so ENOSPC is given as the reason when fewer bytes than asked
    // were written.
    const int error = written < 0 ? errno : ENOSPC;
    if (written > 0 && written != lines.size()) {
        // Part of a batch would spoil the next line: it is taken back.
        struct stat info {};
        if (::fstat(fd_, &info) == 0) {
            // With the exclusive lock held, nothing else has moved the end. If 120 bytes of a
            // 300-byte batch landed, truncating to the size minus 120 removes exactly those bytes.
            [[maybe_unused]] const int cut = ::ftruncate(fd_, info.st_size - written);
        }
    }
    ::flock(fd_, LOCK_UN);
    // A partial write still counts as failed after its bytes are cut back.
    return written == lines.size() ? TOutcome::Done() : failed(error);
}
