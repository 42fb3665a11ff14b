/*
 * Receives answers for the player service and caches each origin's crossdomain.xml. TServiceBody
 * is the sink a transfer feeds: Head resets it for each answer, and Body charges the spend budget,
 * keeps sniffing bytes and a SHA-256, and sends 2xx bytes to the file and others to a short memory
 * buffer. End archives a complete in-memory answer. TServiceFetch keeps a request with its guard,
 * file and body alive for the transfer; TPolicyCache starts one per origin and passes its result
 * to every waiter, and ArchiveKeptAnswer archives a file-kept answer on a job thread.
 */
#include "logic/ServiceFetches.h"

#include "logic/EngineExchange.h"
#include "logic/Job.h"
#include "logic/MediaSignature.h"
#include "logic/WarcWriter.h"

namespace {
constexpr int kPolicyMs = 10000;
}  // namespace

TServiceBody::TServiceBody(TAtomicFile* file, std::shared_ptr<TWarcWriter> archive,
                           std::function<bool(qint64)> spend)
    : file_(file), archive_(std::move(archive)), spend_(std::move(spend)) {}

bool TServiceBody::Head(const THttpHead& head) {
    answer_ = head;
    // A 2xx answer goes to the file only when there is one; a redirect or error answer goes to
    // memory.
    toFile_ = file_ && head.status >= 200 && head.status < 300;
    received_ = 0;
    firstBytes_.clear();
    memory_.clear();
    sha_.Reset();
    // Each 2xx answer rewinds the file before its bytes arrive, and a failed rewind stops the
    // transfer with the file's error.
    if (toFile_ && !file_->Rewind()) {
        fault_ = file_->Error();
        return false;
    }
    return true;
}

bool TServiceBody::Body(const char* data, size_t size) {
    const qint64 length = static_cast<qint64>(size);
    // The budget is charged before the bytes are counted or stored; a refusal stops the transfer
    // and sets overSpent_.
    if (spend_ && !spend_(length)) {
        overSpent_ = true;
        return false;
    }
    received_ += length;
    // Only the first kMediaSniffBytes are kept: when 10 are already held, a larger piece adds just
    // kMediaSniffBytes - 10.
    if (firstBytes_.size() < kMediaSniffBytes) {
        firstBytes_.append(data, std::min<qint64>(length, kMediaSniffBytes - firstBytes_.size()));
    }
    sha_.Add(QByteArrayView(data, length));
    if (toFile_) {
        if (!file_->Write(data, size)) {
            fault_ = file_->Error().isEmpty() ? QString("no copy could be kept") : file_->Error();
            return false;
        }
        return true;
    }
    const bool success = answer_.status >= 200 && answer_.status < 300;
    // A 2xx body with no file fails once it would pass 64 KiB, while a non-2xx body is cut at 64
    // KiB without failing.
    if (success && memory_.size() + length > kMostInMemory) {
        fault_ = QString("more than %1 kB").arg(kMostInMemory / 1024);
        return false;
    }
    // An error page is only ever shown short.
    memory_.append(data, std::min(length, kMostInMemory - memory_.size()));
    return true;
}

void TServiceBody::End(bool complete) {
    // The answer is archived only when every received byte is in memory, so an error page that was
    // cut short is never recorded as whole.
    if (archive_ && complete && !toFile_ && received_ == memory_.size()) {
        archive_->Record({answer_.url, answer_.request,
                          ArchivedResponseHead({}, answer_.head, received_, false), memory_});
    }
}

TServiceFetch::TServiceFetch(const QString& url, bool allowPrivate, const QString& target,
                             std::shared_ptr<TWarcWriter> archive,
                             std::function<bool(qint64)> spend)
    : guard(allowPrivate),
      file(target.isEmpty() ? nullptr : std::make_unique<TAtomicFile>(target)),
      body(file.get(), archive, std::move(spend)) {
    request.url = url;
    request.guard = &guard;
    request.everyAnswer = archive != nullptr;
    took.start();
}

void TPolicyCache::Get(const QString& origin, bool allowPrivate, Ready ready) {
    auto it = entries_.find(origin);
    if (it != entries_.end()) {
        // A finished entry answers at once on the caller's thread, and an unfinished one queues
        // the callback.
        if (it->second.done) {
            ready(it->second.text);
        } else {
            it->second.waiting.push_back(std::move(ready));
        }
        return;
    }
    // Only a finished entry can be evicted; if every kept entry is still fetching, nothing is
    // removed before the new one is added.
    if (order_.size() >= kMostKept) {
        // The oldest answered policy goes; one still being fetched stays.
        for (auto old = order_.begin(); old != order_.end(); ++old) {
            const auto entry = entries_.find(*old);
            if (entry != entries_.end() && entry->second.done) {
                entries_.erase(entry);
                order_.erase(old);
                break;
            }
        }
    }
    Entry& entry = entries_[origin];
    order_.push_back(origin);
    entry.waiting.push_back(std::move(ready));
    // Fetched as the load was, through the same guard, but never redirected; its bytes count
    // against no movie.
    entry.fetch = std::make_unique<TServiceFetch>(origin + "/crossdomain.xml", allowPrivate,
                                                  QString(), nullptr, nullptr);
    TServiceFetch& fetch = *entry.fetch;
    fetch.request.redirects = 0;
    fetch.request.timeoutMs = kPolicyMs;
    fetch.request.connectTimeoutMs = kPolicyMs;
    fetch.id = pool_.Start(fetch.request, fetch.body, [this, origin](const TTransferEnd& end) {
        // The callback looks the origin up again instead of holding a reference to the entry, and
        // does nothing if the entry is gone.
        const auto found = entries_.find(origin);
        if (found == entries_.end()) {
            return;
        }
        Entry& e = found->second;
        const bool whole = ClassifyTransfer(end).kind == TTransferResult::Kind::Complete;
        // Only a complete transfer with status 200 gives policy text; anything else gives empty
        // text, which waiters read as no policy.
        e.text = whole && end.status == 200 ? e.fetch->body.Memory() : QByteArray();
        e.done = true;
        // The fetch goes once its transfer has let it go.
        std::shared_ptr<TServiceFetch> gone(e.fetch.release());
        // The waiting list is taken out before the calls, so a waiter that asks Get for the same
        // origin is answered directly, as the entry is done.
        for (const Ready& waiter : std::exchange(e.waiting, {})) {
            waiter(e.text);
        }
    });
}

void ArchiveKeptAnswer(TJobThread& thread, std::shared_ptr<TWarcWriter> archive,
                       const THttpHead& answer, qint64 size, const QString& file) {
    if (!archive) {
        return;
    }
    // archive, answer, size and file are captured by value, so they stay valid when the job runs
    // after this function returns.
    thread.Run([archive, answer, size, file, coming = TWarcWriter::RecordComing(archive)] {
        archive->RecordFile(answer.url, answer.request,
                            ArchivedResponseHead({}, answer.head, size, false), file);
    });
}
