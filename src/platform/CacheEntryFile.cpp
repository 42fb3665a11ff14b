/*
 * Serves reads of one cache entry from two in-memory edges where it can. Open sizes the file with
 * fstat and reads its head, which is the whole file when it is at most 2 * kEdge bytes. readData
 * then answers from the head, from a tail loaded on the first read near the end, or with a pread
 * at the current position for anything between. The size is fixed at Open, so reads never go past
 * it even if the file grows later.
 */
#include "platform/CacheEntryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cstring>

namespace {
// Reads count bytes at offset into data, as many as the file gives.
qint64 ReadInto(int fd, char* data, qint64 offset, qint64 count) {
    qint64 got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, data + got, static_cast<size_t>(count - got),
                                  static_cast<off_t>(offset + got));
        if (n <= 0) {
            // An error after some bytes still returns those bytes; -1 comes only when the first
            // read failed, and a return of 0 means end of file.
            return got > 0 || n == 0 ? got : -1;
        }
        got += n;
    }
    return got;
}

QByteArray ReadAtOffset(int fd, qint64 offset, qint64 count) {
    QByteArray bytes(count, Qt::Uninitialized);
    // A failed read (-1) leaves an empty array, and a short read keeps only the bytes that came.
    bytes.truncate(std::max<qint64>(0, ReadInto(fd, bytes.data(), offset, count)));
    return bytes;
}
}  // namespace

TCacheEntryFile::TCacheEntryFile(const QString& path) : path_(path) {}

TCacheEntryFile::~TCacheEntryFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool TCacheEntryFile::Open() {
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    size_ = info.st_size;
    // A file that fits in both edges is read whole now.
    head_ = ReadAtOffset(fd_, 0, size_ <= 2 * kEdge ? size_ : kEdge);
    if (size_ <= 2 * kEdge) {
        size_ = head_.size();  // cut short meanwhile: what was read is the file
    }
    // tailStart_ equal to size_ marks the tail as not yet read; readData loads it on demand.
    tailStart_ = size_;
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool TCacheEntryFile::FromEdge(const QByteArray& edge, qint64 start, qint64 at, qint64 count,
                               char* data) {
    if (at < start || at + count > start + edge.size()) {
        return false;
    }
    std::memcpy(data, edge.constData() + (at - start), static_cast<size_t>(count));
    return true;
}

qint64 TCacheEntryFile::readData(char* data, qint64 most) {
    const qint64 at = pos();
    const qint64 count = std::min(most, size_ - at);
    if (count <= 0) {
        return 0;
    }
    if (FromEdge(head_, 0, at, count, data)) {
        return count;
    }
    // For example, with kEdge at 16384 and a 102400-byte file, a read at 92160 loads bytes 86016
    // to the end once. tailStart_ is never put before the head's end, so the two edges do not
    // overlap.
    if (at >= size_ - kEdge && tailStart_ == size_) {
        tailStart_ = std::max(size_ - kEdge, qint64(head_.size()));
        tail_ = ReadAtOffset(fd_, tailStart_, size_ - tailStart_);
    }
    if (FromEdge(tail_, tailStart_, at, count, data)) {
        return count;
    }
    // Middle reads, and edge reads that straddle an edge's boundary, go straight to the file;
    // pread leaves the descriptor's offset alone.
    return ReadInto(fd_, data, at, count);
}
