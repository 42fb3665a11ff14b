#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "logic/AddressGuard.h"
#include "logic/HttpClient.h"
#include "logic/LoadBudget.h"
#include "logic/TransferPool.h"
#include "platform/Digest.h"
#include "platform/FileOps.h"

class TWarcWriter;
class TJobThread;

// A body received for the player service: a 2xx body goes to a file as it arrives (when there
// is one), any other into memory (an error page, kept short), with its first bytes kept to tell
// what it is and its digest taken. Each answer afresh (a redirect's body is not the fetch's).
// Every answer that is not kept in the file is recorded in the archive, if there is one, as it
// ends.
class TServiceBody : public THttpSink {
  public:
    static constexpr qint64 kMostInMemory = 64 * 1024;

    // file: where a 2xx body goes (none: a 2xx body longer than kMostInMemory fails); spend:
    // asked before each piece is taken (false stops the transfer).
    TServiceBody(TAtomicFile* file, std::shared_ptr<TWarcWriter> archive,
                 std::function<bool(qint64)> spend);

    bool Head(const THttpHead& head) override;
    bool Body(const char* data, size_t size) override;
    void End(bool complete) override;
    QString Fault() const override { return fault_; }

    bool ToFile() const { return toFile_; }
    bool OverSpent() const { return overSpent_; }
    qint64 Received() const { return received_; }
    const QByteArray& FirstBytes() const { return firstBytes_; }
    const QByteArray& Memory() const { return memory_; }
    const THttpHead& Answer() const { return answer_; }
    QByteArray Sha256() { return sha_.Result().toHex(); }

  private:
    TAtomicFile* const file_;
    const std::shared_ptr<TWarcWriter> archive_;
    const std::function<bool(qint64)> spend_;
    THttpHead answer_;
    bool toFile_ = false;
    bool overSpent_ = false;
    qint64 received_ = 0;
    QByteArray firstBytes_;
    QByteArray memory_;
    TDigest sha_{TDigest::Kind::Sha256};
    QString fault_;
};

// One fetch of the service: its request, guard, body and where it goes, kept together for as
// long as the transfer runs.
struct TServiceFetch {
    // target: the file a 2xx body goes to (empty: memory only).
    TServiceFetch(const QString& url, bool allowPrivate, const QString& target,
                  std::shared_ptr<TWarcWriter> archive, std::function<bool(qint64)> spend);
    TConnectionGuard guard;
    TFetchRequest request;
    std::unique_ptr<TAtomicFile> file;
    TServiceBody body;
    QElapsedTimer took;
    TTransferPool::Id id = 0;
};

// The crossdomain.xml of each origin, fetched once (later askers wait for the first), kept for
// the service's life, at most so many.
class TPolicyCache {
  public:
    static constexpr size_t kMostKept = 1024;
    using Ready = std::function<void(const QByteArray& policy)>;

    explicit TPolicyCache(TTransferPool& pool) : pool_(pool) {}
    // Calls ready (now or later, on the pool's thread) with origin's policy (empty when it has
    // none); allowPrivate: whether origin may be reached at a private address.
    void Get(const QString& origin, bool allowPrivate, Ready ready);

  private:
    struct Entry {
        bool done = false;
        QByteArray text;
        std::vector<Ready> waiting;
        std::unique_ptr<TServiceFetch> fetch;
    };
    TTransferPool& pool_;
    std::map<QString, Entry> entries_;
    std::vector<QString> order_;
};

// Records an answer kept in a file into archive, on thread (the service's own thread never
// waits for the disk that long).
void ArchiveKeptAnswer(TJobThread& thread, std::shared_ptr<TWarcWriter> archive,
                       const THttpHead& answer, qint64 size, const QString& file);
