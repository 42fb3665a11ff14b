#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// One browser cache entry read with few system calls: opened once, sized by one fstat, its
// first and last bytes read once each (a small file whole, in one read) and served from memory.
// Reads elsewhere go straight to the file at their offset, never through a seek.
class TCacheEntryFile final : public QIODevice {
  public:
    static constexpr qint64 kEdge = 16 * 1024;  // bytes read at once from each end

    explicit TCacheEntryFile(const QString& path);
    ~TCacheEntryFile() override;

    // Opens the file, if it is a regular file (never a link), and reads its head.
    bool Open();
    qint64 size() const override { return size_; }
    bool isSequential() const override { return false; }
    int Handle() const { return fd_; }

  protected:
    qint64 readData(char* data, qint64 most) override;
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    // Copies [at, at + count) from edge, which holds the file's bytes from start, if it can.
    static bool FromEdge(const QByteArray& edge, qint64 start, qint64 at, qint64 count, char* data);

    const QString path_;
    int fd_ = -1;
    qint64 size_ = 0;
    QByteArray head_;
    QByteArray tail_;  // read when first needed
    qint64 tailStart_ = 0;
};
