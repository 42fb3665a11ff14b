#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <mutex>

class QNetworkReply;

// A relayed answer's body as the web engine reads it: the engine reads on a thread of its own
// while the reply fills on this one, so what has come waits here, behind a lock, and at most
// `limit` bytes of it (the reply is read no faster than the engine takes it). Its end is the
// reply's end, once everything has been taken.
class TRelayedBody : public QIODevice {
    Q_OBJECT
  public:
    TRelayedBody(QNetworkReply* reply, qint64 limit, QObject* parent);

    bool isSequential() const override { return true; }
    bool atEnd() const override;
    qint64 bytesAvailable() const override;
    // What waits here and in the reply for the engine, for tests.
    qint64 Waiting() const;

  protected:
    qint64 readData(char* data, qint64 most) override;
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    // On this object's thread: takes what the reply has, up to the limit.
    void Take();

    QPointer<QNetworkReply> reply_;
    const qint64 limit_;
    mutable std::mutex lock_;
    QByteArray waiting_;  // under lock_
    bool ended_ = false;  // under lock_: the reply has ended and given everything
};
