/*
 * Runs one HTTP GET through libcurl, hop by hop: the constructor sets up a reused easy handle, and
 * then, for each hop, Begin points it at an address and Next reads the result and decides whether
 * a redirect follows. End sums up the last hop. The libcurl callbacks all write into one Answer,
 * which is reset at each Begin; they hand its head and body to the sink and count bytes per second
 * for the low-speed verdict. Exceptions thrown by the sink are caught inside the callbacks and
 * kept as text, so libcurl only ever sees a refused write.
 */
#include "logic/HttpTransfer.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <deque>
#include <exception>

#include "logic/AddressGuard.h"
#include "logic/AddressResolution.h"

namespace {
constexpr long kReadSize = 512 * 1024;  // what libcurl hands over at once: sized for speed

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// The statuses that a hop treats as redirects; any other 3xx is handed to the sink as a final
// answer.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// 404 from "HTTP/1.1 404 Not Found"; 0 when the line is no status line.
long StatusOf(const QByteArray& statusLine) {
    // simplified() collapses runs of whitespace and strips the CRLF, so "HTTP/1.1  404 Not
    // Found\r\n" splits into "HTTP/1.1", "404", …; a non-numeric second word gives 0 through
    // toLong.
    const QList<QByteArray> parts = statusLine.simplified().split(' ');
    return parts.size() > 1 && parts[0].startsWith("HTTP/") ? parts[1].toLong() : 0;
}
}  // namespace

void InitCurl() {
    // A function-local static is built once even when several threads call at the same moment, and
    // it is torn down, calling curl_global_cleanup, at program exit.
    static CurlGlobal curlGlobal;  // before any thread uses libcurl
}

// One answer being received, as libcurl's callbacks see it.
struct THopTransfer::Answer {
    // Holds references only: the request and sink must outlive the Answer, and so the THopTransfer
    // too.
    Answer(const TFetchRequest& request, THttpSink& sink, CURL* easy)
        : request(request), sink(sink), easy(easy) {}
    // The header list stays alive as long as the Answer, because the handle's CURLOPT_HTTPHEADER
    // points into it and libcurl does not copy lists.
    ~Answer() { curl_slist_free_all(headers); }
    const TFetchRequest& request;
    THttpSink& sink;
    CURL* easy;
    curl_slist* headers = nullptr;
    // libcurl writes its detailed message here (CURLOPT_ERRORBUFFER); Reset empties it so that a
    // hop never reports an earlier hop's text.
    char error[CURL_ERROR_SIZE] = {};
    THttpHead head;
    // headDone: a final (non-1xx) head reached its blank line. told: the sink got Head, so it is
    // owed End. refused: the sink's Head returned false.
    bool headDone = false;
    bool told = false;  // the sink has its head
    bool refused = false;
    qint64 received = 0;
    QString thrown;  // what a sink threw: nothing may cross libcurl
    // The bytes received in each second of the transfer lately, for the speed rule's words.
    QElapsedTimer since;
    std::deque<std::pair<qint64, qint64>> recent;  // second, bytes

    // Adds bytes to the current second's bucket and drops buckets older than the window; the
    // newest bucket is never dropped, so front() is always valid.
    void Count(qint64 bytes) {
        const qint64 second = since.elapsed() / 1000;
        if (recent.empty() || recent.back().first != second) {
            recent.emplace_back(second, 0);
        }
        recent.back().second += bytes;
        while (recent.front().first < second - request.lowSpeedSeconds) {
            recent.pop_front();
        }
    }
    // Pruning happens only when bytes arrive, so the window is filtered again against now. For
    // example, with lowSpeedSeconds 30 and 15360 bytes in the last 30 s, the result is 512 bytes a
    // second; a zero window gives 0.
    qint64 RecentSpeed() const {
        const qint64 now = since.elapsed() / 1000;
        qint64 bytes = 0;
        for (const auto& [second, count] : recent) {
            bytes += second >= now - request.lowSpeedSeconds ? count : 0;
        }
        return request.lowSpeedSeconds > 0 ? bytes / request.lowSpeedSeconds : 0;
    }

    // Called at every Begin; hop-wide values outside the Answer (received bytes history in recent,
    // since) carry on across hops.
    void Reset(const QString& url) {
        head = THttpHead();
        head.url = url;
        headDone = told = refused = false;
        received = 0;
        error[0] = '\0';
    }

    // libcurl calls this for each header line, the status line and the closing blank line
    // included; returning anything other than size*count makes libcurl abort the transfer with a
    // write error.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* a = static_cast<Answer*>(self);
        try {
            return a->ReceiveHeader(QByteArray(data, static_cast<qsizetype>(size * count)))
                       ? size * count
                       : 0;
        } catch (const std::exception& e) {
            a->thrown = QString::fromLocal8Bit(e.what());
            return 0;
        }
    }

    bool ReceiveHeader(const QByteArray& line) {
        // Each status line starts a new head, so a 1xx interim answer's lines are dropped from
        // head.head.
        if (line.startsWith("HTTP/")) {
            head.head.clear();  // an interim answer (100 Continue) is replaced by the real one
            head.statusLine = line.trimmed();
            head.status = StatusOf(line);
        }
        head.head += line;
        if (line != "\r\n" && line != "\n") {
            return true;
        }
        if (head.status < 200) {
            return true;  // an interim answer's end: the real one follows
        }
        headDone = true;
        // Content length is -1 when unknown; that and 0 both become announced 0, which means no
        // length.
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        head.announced = length > 0 ? length : 0;
        // A redirect that Next will follow is kept from the sink; OnBody then drains its body
        // without passing it on. With asSent or everyAnswer, every answer, redirects included,
        // reaches the sink.
        if (IsRedirect(head.status) && !request.asSent && !request.everyAnswer &&
            request.redirects > 0) {
            return true;  // followed here; its body only keeps the connection
        }
        told = true;
        // A false from the sink makes this callback return 0, which ends the transfer; End reports
        // it as refused.
        refused = !sink.Head(head);
        return !refused;
    }

    // Only runs when CURLOPT_VERBOSE is set (asSent or everyAnswer); it keeps the request headers
    // exactly as sent, for the sink's head. libcurl requires 0 as the return value.
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        if (type == CURLINFO_HEADER_OUT) {
            static_cast<Answer*>(self)->head.request =
                QByteArray(data, static_cast<qsizetype>(size));
        }
        return 0;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* a = static_cast<Answer*>(self);
        const size_t length = size * count;
        // Every body byte is counted, bodies not passed on included, so received and the speed
        // figure cover redirect bodies too.
        a->received += static_cast<qint64>(length);
        a->Count(static_cast<qint64>(length));
        if (!a->told) {
            return length;
        }
        try {
            // Returning less than length makes libcurl stop with a write error; the sink's reason
            // comes back through Fault in End.
            return a->sink.Body(data, length) ? length : 0;
        } catch (const std::exception& e) {
            a->thrown = QString::fromLocal8Bit(e.what());
            return 0;
        }
    }
};

THopTransfer::THopTransfer(void* handle, const TFetchRequest& request, THttpSink& sink)
    : easy_(handle), request_(request), sink_(sink), url_(request.url) {
    CURL* easy = static_cast<CURL*>(easy_);
    answer_ = std::make_unique<Answer>(request, sink, easy);
    answer_->since.start();
    // The handle is reused across requests; resetting it clears an earlier request's options,
    // including redirect following, which is left off so that Next handles each hop.
    curl_easy_reset(easy);
    answer_->headers = curl_slist_append(nullptr, "Accept: */*");
    if (request.fresh) {
        answer_->headers = curl_slist_append(answer_->headers, "Cache-Control: no-cache");
        answer_->headers = curl_slist_append(answer_->headers, "Pragma: no-cache");
    }
    // libcurl keeps its own copies of the strings.
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.toUtf8().constData());
    if (!request.referer.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_REFERER, request.referer.toUtf8().constData());
    }
    if (!request.caFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile.toUtf8().constData());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, answer_->headers);
    // Restricts every hop, redirect targets included, to http and https at the libcurl level, in
    // addition to the check in Begin.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which multithreaded use needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.lowSpeedBytes));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedSeconds));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadSize);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, answer_->error);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Answer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, answer_.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Answer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, answer_.get());
    if (request.asSent) {
        // Leaves chunked transfer encoding undone, so the sink receives the body bytes as they
        // came over the wire.
        curl_easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 0L);
    }
    if (request.asSent || request.everyAnswer) {
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Answer::OnDebug);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, answer_.get());
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    }
    if (request.guard) {
        request.guard->Guard(easy);
    }
}

THopTransfer::~THopTransfer() = default;

bool THopTransfer::Begin() {
    // Checked again on every hop, so a redirect to another scheme ends the transfer; the message
    // depends on hop_ (0 for the first address).
    if (!IsHttpAddress(url_)) {
        code_ = CURLE_UNSUPPORTED_PROTOCOL;
        snprintf(answer_->error, CURL_ERROR_SIZE, "%s",
                 hop_ == 0 ? "not an http or https address"
                           : "redirected to an address that is not http or https");
        return false;
    }
    answer_->Reset(url_);
    // A guard's refusal looks to callers like a failed connection; its reason reaches End through
    // Refused().
    if (request_.guard && !request_.guard->Admits(easy_, url_)) {
        code_ = CURLE_COULDNT_CONNECT;
        return false;
    }
    curl_easy_setopt(static_cast<CURL*>(easy_), CURLOPT_URL, url_.toUtf8().constData());
    code_ = CURLE_OK;
    return true;
}

bool THopTransfer::Next(int code, bool cancelled) {
    CURL* easy = static_cast<CURL*>(easy_);
    code_ = code;
    // When the head never completed (for example, a cut-off connection), the status comes from
    // libcurl instead.
    if (!answer_->headDone) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer_->head.status);
    }
    char* ip = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip && *ip) {
        connectedIp_ = QString::fromLatin1(ip);
    }
    curl_off_t connectTime = 0;
    connected_ = curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK &&
                 connectTime > 0;
    const bool whole = code == CURLE_OK && !cancelled;
    char* next = nullptr;
    // libcurl computes REDIRECT_URL itself when it is not following redirects; a redirect is
    // followed only after a whole, uncancelled answer.
    const bool redirected = whole && IsRedirect(answer_->head.status) && request_.redirects > 0 &&
                            curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next) == CURLE_OK &&
                            next;
    if (answer_->told) {
        sink_.End(whole);
    }
    if (!redirected) {
        return false;
    }
    // With redirects = 5, hops 0–5 may run; a redirect answered at hop 5 ends the transfer as too
    // many.
    if (hop_ == request_.redirects) {
        code_ = CURLE_TOO_MANY_REDIRECTS;
        return false;
    }
    ++hop_;
    url_ = QString::fromUtf8(next);
    return true;
}

TTransferEnd THopTransfer::End(bool cancelled) const {
    TTransferEnd end;
    const Answer& answer = *answer_;
    end.timeoutMs = request_.timeoutMs;
    end.code = code_;
    // Prefers libcurl's detailed message and falls back to the generic text for the code.
    end.error = answer.error[0]
                    ? QString::fromLocal8Bit(answer.error)
                    : QString::fromLatin1(curl_easy_strerror(static_cast<CURLcode>(code_)));
    end.cancelled = cancelled;
    end.refused = answer.refused;
    // An exception thrown by the sink outranks the sink's own Fault.
    end.fault = !answer.thrown.isEmpty() ? answer.thrown : sink_.Fault();
    end.blocked = request_.guard ? request_.guard->Refused() : QString();
    end.status = answer.head.status;
    end.statusLine = answer.head.statusLine;
    end.head = answer.head.head;
    end.announced = answer.head.announced;
    end.received = answer.received;
    end.finalUrl = url_;
    end.connectedIp = connectedIp_;
    // Connected, timed out, and slower than the speed rule lately: the rule ended it (a body
    // that came fast enough lately was ended by its deadline).
    end.recentSpeed = answer.RecentSpeed();
    // With no deadline (timeoutMs 0), any timeout after connecting is the speed rule's. With
    // timeoutMs 60000 and lowSpeedBytes 1024, a recent 300 bytes a second counts as too slow, and
    // 5000 counts as the deadline.
    end.tooSlow = code_ == CURLE_OPERATION_TIMEDOUT && connected_ &&
                  (request_.timeoutMs <= 0 || end.recentSpeed < request_.lowSpeedBytes);
    end.lowSpeedSeconds = request_.lowSpeedSeconds;
    return end;
}
