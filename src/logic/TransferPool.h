#pragma once

#include <poll.h>

#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "logic/HttpClient.h"

// Transfers running beside one another on one thread, the one that calls Poll: each follows its
// redirects and tells its sink as THttpClient does, and no thread waits for any of them. The
// connections to one host are limited, so a host that never answers holds up only its own
// transfers. Start and Cancel may be called from the sinks' callbacks and the ends; everything
// runs on the Poll thread, which an extra descriptor wakes.
class TTransferPool {
  public:
    struct Limits {
        int perHost = 6;  // connections to one host (and port) at once; more wait their turn
    };
    using Id = quint64;
    using Ended = std::function<void(const TTransferEnd& end)>;

    explicit TTransferPool(Limits limits);
    TTransferPool() : TTransferPool(Limits{}) {}
    ~TTransferPool();  // ends every transfer, telling none
    TTransferPool(const TTransferPool&) = delete;
    TTransferPool& operator=(const TTransferPool&) = delete;

    // Starts a transfer; ended runs once, on the Poll thread, when it is over. The request and
    // the sink must outlive it (until ended has run, or Cancel).
    Id Start(const TFetchRequest& request, THttpSink& sink, Ended ended);
    // Ends a transfer at once; ended runs (at the next Poll) with cancelled set.
    void Cancel(Id id);
    // Waits at most timeoutMs for the transfers or for the extra descriptors (their revents are
    // set), moves every transfer on and runs the ends of those that are over.
    void Poll(std::vector<pollfd>& extra, int timeoutMs);
    size_t Running() const { return transfers_.size(); }

  private:
    struct Transfer;
    bool Ready();
    void Finish(Id id, bool cancelled);
    void Drain();

    const Limits limits_;
    void* multi_ = nullptr;
    bool tried_ = false;
    Id next_ = 1;
    std::map<Id, std::unique_ptr<Transfer>> transfers_;
    std::vector<Id> toAdd_;
    std::vector<Id> toCancel_;
};
