/*
 * Hands a network reply's body to a reader on another thread. Take copies what the reply has into
 * a locked buffer holding at most limit bytes. readData drains that buffer and then queues Take
 * back onto this object's thread to refill it. The reply's own read buffer is held to the same
 * limit, so the network side slows whenever the reader does.
 */
#include "web/RelayedBody.h"

#include <QNetworkReply>

TRelayedBody::TRelayedBody(QNetworkReply* reply, qint64 limit, QObject* parent)
    : QIODevice(parent), reply_(reply), limit_(limit) {
    // Unbuffered: the device's own buffer would be touched from both threads.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // With the reply's buffer capped at limit, at most about twice limit bytes wait between the
    // reply and this buffer.
    reply->setReadBufferSize(limit);
    connect(reply, &QIODevice::readyRead, this, &TRelayedBody::Take);
    connect(reply, &QNetworkReply::finished, this, &TRelayedBody::Take);
    // Picks up data that came before the connections were made, and a reply that has already
    // finished.
    Take();
}

void TRelayedBody::Take() {
    bool more = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (reply_ && waiting_.size() < limit_) {
            waiting_ += reply_->read(limit_ - waiting_.size());
        }
        // A reply that has been deleted, so the QPointer is null, counts as ended.
        const bool replyDone = !reply_ || (reply_->isFinished() && reply_->bytesAvailable() == 0);
        ended_ = replyDone;
        more = !waiting_.isEmpty() || ended_;
    }
    if (more) {
        emit readyRead();
    }
}

bool TRelayedBody::atEnd() const {
    std::lock_guard<std::mutex> hold(lock_);
    return ended_ && waiting_.isEmpty();
}

qint64 TRelayedBody::bytesAvailable() const {
    std::lock_guard<std::mutex> hold(lock_);
    return waiting_.size();
}

qint64 TRelayedBody::Waiting() const {
    std::lock_guard<std::mutex> hold(lock_);
    return waiting_.size() + (reply_ ? reply_->bytesAvailable() : 0);
}

qint64 TRelayedBody::readData(char* data, qint64 most) {
    qint64 given = 0;
    bool refill = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (waiting_.isEmpty()) {
            // -1 tells the reader the body is over; 0 means nothing has come yet.
            return ended_ ? -1 : 0;
        }
        given = std::min<qint64>(most, waiting_.size());
        std::memcpy(data, waiting_.constData(), static_cast<size_t>(given));
        waiting_.remove(0, given);
        refill = !ended_;
    }
    if (refill) {
        // Room again: the reply is read on its own thread.
        QMetaObject::invokeMethod(this, &TRelayedBody::Take, Qt::QueuedConnection);
    }
    return given;
}
