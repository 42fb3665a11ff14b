/*
 * Runs many curl transfers on one multi handle from the thread calling Poll; each Transfer owns
 * its easy handle and a THopTransfer that makes its hops. Start and Cancel only queue ids, and
 * Drain applies them before and after each Poll round, so the multi handle and the transfer list
 * change only there. Finish takes a transfer out before calling its ended.
 */
#include "logic/TransferPool.h"

#include <curl/curl.h>

#include "logic/CurlOnDemand.h"
#include "logic/HttpTransfer.h"

struct TTransferPool::Transfer {
    // When curl_easy_init fails, hops stays null and begun false; Drain then finishes it, and
    // Finish reports that the library cannot start.
    Transfer(const TFetchRequest& request, THttpSink& sink, Ended ended)
        : easy(curl_easy_init()), ended(std::move(ended)) {
        if (easy) {
            hops = std::make_unique<THopTransfer>(easy, request, sink);
            begun = hops->Begin();
        }
    }
    ~Transfer() {
        curl_easy_cleanup(easy);  // which may still tell the hop's callbacks
        hops.reset();
    }
    CURL* const easy;
    std::unique_ptr<THopTransfer> hops;
    Ended ended;
    bool begun = false;
    bool added = false;
};

TTransferPool::TTransferPool(Limits limits) : limits_(limits) {}

// The network library is loaded by the first transfer: most of the program's starts fetch
// nothing at once.
bool TTransferPool::Ready() {
    // Tried once only: if no multi handle can be made, every later transfer ends with the start
    // failure and Poll falls back to a plain poll.
    if (!multi_ && !tried_) {
        tried_ = true;
        InitCurl();
        multi_ = curl_multi_init();
        if (multi_) {
            curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS,
                              static_cast<long>(limits_.perHost));
        }
    }
    return multi_ != nullptr;
}

TTransferPool::~TTransferPool() {
    for (auto& [id, transfer] : transfers_) {
        if (transfer->added) {
            curl_multi_remove_handle(multi_, transfer->easy);
        }
    }
    transfers_.clear();
    if (multi_) {
        curl_multi_cleanup(multi_);
    }
}

TTransferPool::Id TTransferPool::Start(const TFetchRequest& request, THttpSink& sink, Ended ended) {
    Ready();
    const Id id = next_++;
    transfers_.emplace(id, std::make_unique<Transfer>(request, sink, std::move(ended)));
    toAdd_.push_back(id);
    return id;
}

void TTransferPool::Cancel(Id id) {
    if (transfers_.count(id) > 0) {
        toCancel_.push_back(id);
    }
}

void TTransferPool::Finish(Id id, bool cancelled) {
    const auto it = transfers_.find(id);
    if (it == transfers_.end()) {
        return;
    }
    // Removed from the map before ended runs, so ended may Start or Cancel freely and Running() no
    // longer counts it.
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    transfers_.erase(it);
    if (transfer->added) {
        curl_multi_remove_handle(multi_, transfer->easy);
    }
    TTransferEnd end;
    if (transfer->hops) {
        end = transfer->hops->End(cancelled);
    } else {
        end.code = CURLE_FAILED_INIT;
        const QString problem = NetworkLibraryProblem();
        end.error = "the network library cannot start" + (problem.isEmpty() ? "" : ": " + problem);
    }
    transfer->ended(end);
}

// Takes in the transfers started and ends those cancelled since the last round; what their ends
// start or cancel is taken in too.
void TTransferPool::Drain() {
    while (!toAdd_.empty() || !toCancel_.empty()) {
        // Cancels go first, so a transfer started and cancelled in the same round ends as
        // cancelled and the add loop skips it.
        const std::vector<Id> cancel = std::exchange(toCancel_, {});
        for (const Id id : cancel) {
            Finish(id, true);
        }
        const std::vector<Id> add = std::exchange(toAdd_, {});
        for (const Id id : add) {
            const auto it = transfers_.find(id);
            if (it == transfers_.end()) {
                continue;
            }
            Transfer& transfer = *it->second;
            if (!transfer.begun || !multi_ ||
                curl_multi_add_handle(multi_, transfer.easy) != CURLM_OK) {
                Finish(id, false);
                continue;
            }
            transfer.added = true;
        }
    }
}

void TTransferPool::Poll(std::vector<pollfd>& extra, int timeoutMs) {
    Drain();
    if (!multi_) {
        ::poll(extra.data(), extra.size(), timeoutMs);
        return;
    }
    // pollfd and curl_waitfd are laid out alike, but are not the same type.
    std::vector<curl_waitfd> waits(extra.size());
    for (size_t i = 0; i < extra.size(); ++i) {
        waits[i] = {extra[i].fd, extra[i].events, 0};
    }
    // Waits on curl's sockets and the extra descriptors together, returning when any of them is
    // ready.
    curl_multi_poll(multi_, waits.data(), static_cast<unsigned>(waits.size()), timeoutMs, nullptr);
    for (size_t i = 0; i < extra.size(); ++i) {
        extra[i].revents = waits[i].revents;
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    std::vector<std::pair<CURL*, CURLcode>> done;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            done.emplace_back(message->easy_handle, message->data.result);
        }
    }
    for (const auto& [easy, code] : done) {
        for (auto& [id, transfer] : transfers_) {
            if (transfer->easy != easy) {
                continue;
            }
            curl_multi_remove_handle(multi_, easy);
            transfer->added = false;
            // When the hop object has another hop to make, it begins on the same easy handle and
            // the next Drain adds it again; otherwise the transfer ends.
            if (transfer->hops->Next(code, false)) {
                transfer->begun = transfer->hops->Begin();
                toAdd_.push_back(id);
            } else {
                Finish(id, false);
            }
            break;
        }
    }
    // Takes in re-added hops and whatever the ends started or cancelled, so they join the next
    // round.
    Drain();
}
