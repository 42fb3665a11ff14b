/*
 * Runs GETs on libcurl's multi interface so that another thread can wake and cancel a transfer,
 * and turns how a transfer ended into a kind and a reason. A client holds one easy handle and,
 * made when first needed, its own multi handle; Get uses a pool's multi handle instead when the
 * request names one. THopTransfer drives the hops: Begin readies each, the loop performs and polls
 * it, Next decides whether another follows, End gives the facts. Handles::active, under the mutex,
 * names the multi handle being waited in, for Cancel to wake.
 */
#include "logic/HttpClient.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QLocale>
#include <exception>
#include <mutex>

#include "logic/AddressGuard.h"
#include "logic/AddressResolution.h"
#include "logic/CurlOnDemand.h"
#include "logic/HttpTransfer.h"

namespace {
constexpr int kPollMs = 1000;  // a cancel wakes the poll at once

bool IsSuccess(long status) {
    return status >= 200 && status < 300;
}

// "HTTP 404 Not Found" from "HTTP/1.1 404 Not Found".
QString StatusText(const QByteArray& statusLine, long status) {
    // "HTTP/1.1 404 Not Found" splits into four parts; mid(8 + 3 + 2) leaves "Not Found". With
    // only two parts, just "HTTP 404" is given.
    const QList<QByteArray> parts = statusLine.trimmed().split(' ');
    QString text = QString("HTTP %1").arg(status);
    if (parts.size() > 2) {
        text += " " + QString::fromLatin1(
                          statusLine.trimmed().mid(parts[0].size() + parts[1].size() + 2));
    }
    return text;
}
}  // namespace

// The order decides which reason wins: a cancel comes before any fault, and the speed rule comes
// before the plain timeout.
TTransferResult ClassifyTransfer(const TTransferEnd& end) {
    using Kind = TTransferResult::Kind;
    if (end.cancelled) {
        return {Kind::Stopped, "stopped"};
    }
    if (!end.fault.isEmpty()) {
        return {Kind::Failed, end.fault};
    }
    // A refused connection fails the transfer only when no other address of the host answered.
    if (!end.blocked.isEmpty() && end.code != CURLE_OK) {
        return {Kind::Failed, end.blocked};
    }
    // The sink turned down the body, as it does for a non-2xx head, so the answer's status is the
    // reason.
    if (end.refused) {
        return {Kind::HttpError, StatusText(end.statusLine, end.status)};
    }
    if (end.code == CURLE_OPERATION_TIMEDOUT && end.tooSlow) {
        return {Kind::Failed, QString("too slow: %1 B/s for %2 s")
                                  .arg(QLocale(QLocale::English).toString(end.recentSpeed))
                                  .arg(end.lowSpeedSeconds)};
    }
    if (end.code == CURLE_OPERATION_TIMEDOUT && end.timeoutMs > 0) {
        // Whole seconds by integer division: 8000 ms gives "took more than 8 s".
        return {Kind::Failed, QString("took more than %1 s").arg(end.timeoutMs / 1000)};
    }
    if (end.code != CURLE_OK) {
        return {Kind::Failed, end.error};
    }
    if (!IsSuccess(end.status)) {
        return {Kind::HttpError, StatusText(end.statusLine, end.status)};
    }
    // An announced length of 0 means no Content-Length was sent, so a short body is not checked.
    if (end.announced > 0 && end.received < end.announced) {
        return {Kind::Failed,
                QString("the server sent %1 of %2 bytes").arg(end.received).arg(end.announced)};
    }
    return {Kind::Complete, QString()};
}

bool IsCutOff(const TTransferEnd& end) {
    return end.code == CURLE_RECV_ERROR || end.code == CURLE_SEND_ERROR ||
           end.code == CURLE_GOT_NOTHING || end.code == CURLE_PARTIAL_FILE;
}

struct THttpClient::Handles {
    // curl_easy_init may give null; Get checks for it before any transfer.
    Handles() : easy(curl_easy_init()) {}
    ~Handles() {
        curl_easy_cleanup(easy);
        if (own) {
            curl_multi_cleanup(own);
        }
    }
    // The multi handle of this client's own, made when first needed (a transfer in a pool never
    // needs it); only the thread that runs the transfers asks.
    CURLM* Own() {
        // A failed init leaves own null, so the next call tries again.
        if (!own) {
            own = curl_multi_init();
        }
        return own;
    }
    // The multi handle the transfer waits in, for Cancel() to wake.
    void SetActive(CURLM* multi) {
        // Cancel reads active from another thread, hence the lock.
        std::lock_guard<std::mutex> lock(mutex);
        active = multi;
    }
    CURL* const easy;
    CURLM* own = nullptr;
    std::mutex mutex;
    CURLM* active = nullptr;
};

THttpClient::THttpClient() {
    InitCurl();
    handles_ = new Handles;
}

THttpClient::~THttpClient() {
    delete handles_;
}

void THttpClient::Cancel() {
    // The flag is set before the wake, so the woken loop sees it and stops.
    cancelled_ = true;
    std::lock_guard<std::mutex> lock(handles_->mutex);
    if (handles_->active) {
        curl_multi_wakeup(handles_->active);
    }
}

void THttpClient::Wait(int ms) {
    CURLM* const own = handles_->Own();
    if (!own) {
        return;  // no network library: no transfer to wait for either
    }
    handles_->SetActive(own);
    QElapsedTimer waited;
    waited.start();
    // curl_multi_poll may return early (on activity or a wake), so the loop waits again for the
    // time left.
    while (!cancelled_ && waited.elapsed() < ms) {
        curl_multi_poll(own, nullptr, 0, static_cast<int>(ms - waited.elapsed()), nullptr);
    }
    handles_->SetActive(nullptr);
}

TTransferEnd THttpClient::Get(const TFetchRequest& request, THttpSink& sink) {
    CURL* easy = handles_->easy;
    CURLM* multi =
        request.connections ? static_cast<CURLM*>(request.connections->Handle()) : handles_->Own();
    if (!easy || !multi) {
        TTransferEnd end;
        end.timeoutMs = request.timeoutMs;
        end.code = CURLE_FAILED_INIT;
        const QString problem = NetworkLibraryProblem();
        end.error = "the network library cannot start" + (problem.isEmpty() ? "" : ": " + problem);
        return end;
    }
    THopTransfer transfer(easy, request, sink);
    handles_->SetActive(multi);
    // Each hop, redirects included, adds the easy handle again and removes it after.
    while (transfer.Begin()) {
        curl_multi_add_handle(multi, easy);
        int running = 1;
        CURLcode code = CURLE_OK;
        while (running > 0 && !cancelled_) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
            if (running > 0) {
                curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
            }
        }
        int queued = 0;
        // Every queued message is drained; a DONE message carries the hop's libcurl result.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
            }
        }
        // The handle must leave the multi handle before it can be added again for the next hop or
        // transfer.
        curl_multi_remove_handle(multi, easy);
        if (!transfer.Next(code, cancelled_)) {
            break;
        }
    }
    // Cleared so that a later Cancel wakes no multi handle this client no longer waits in, such as
    // a pool's.
    handles_->SetActive(nullptr);
    return transfer.End(cancelled_);
}

void* TConnectionPool::Handle() {
    // std::call_once makes the multi handle once even when several transfers ask first at the same
    // time.
    std::call_once(made_, [this] {
        InitCurl();
        multi_ = curl_multi_init();
    });
    return multi_;
}

TConnectionPool::~TConnectionPool() {
    if (multi_) {
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
    }
}
