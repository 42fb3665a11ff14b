/*
 * Records the answers the browser engine receives for one page into a web archive, speaking the
 * engine's debugging protocol through a hidden tools page in this process. The tools page's
 * injected hook turns each protocol message into a marked console line; Message then sends replies
 * to Reply by id and events to Event by method. Once the tools page loads, a timer resends
 * Network.enable until a reply shows it took effect; then the top frame's id is fetched and Ready
 * is emitted. Events build one Answer per request id, loadingFinished asks for the body, and the
 * body's reply hands request, head and body to Keep, which writes them within the page's limits.
 * Finish sends a marker command, then runs its callback once the marker's reply, the body requests
 * and the answers under way are all through, or once its timer runs out.
 */
#include "web/EngineRecorder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <algorithm>

#include "logic/EngineExchange.h"
#include "logic/PlayerService.h"
#include "logic/WarcWriter.h"
#include "web/WebResources.h"

namespace {
// Marks the protocol's messages among what the tools page writes to its console.
constexpr char kMark[] = "vimbrel-protocol:";
// Network.enable is sent again at this interval until a reply shows the tools page is attached.
constexpr int kAttachRetryMs = 20;
// Upper bound on Finish: when it runs out, pending body requests and unfinished answers are
// dropped and the callback runs.
constexpr int kFinishLimitMs = 5000;

// Takes the messages the engine hands the tools page (whole or in chunks) before the page's
// own code can, and passes each on through the console, marked.
QString ProtocolHook() {
    // The hook defines window.DevToolsAPI before the tools page's own code and makes it
    // unwritable, so that code cannot put its own back. Text starting with {"id" is a reply and
    // passes unfiltered, so Reply sees every id, the flush marker included. A chunk that comes
    // with a size starts a new buffer, and the buffer is dispatched once its length reaches that
    // size. %1 becomes the mark as a script string literal.
    return QString(R"JS((() => {
  const wanted = new Set(["Network.requestWillBeSent", "Network.requestWillBeSentExtraInfo",
    "Network.responseReceived", "Network.responseReceivedExtraInfo", "Network.dataReceived",
    "Network.loadingFinished", "Network.loadingFailed"]);
  let buffer = "", expected = 0;
  const api = {
    dispatchMessage(message) {
      const text = typeof message === "string" ? message : JSON.stringify(message);
      // Replies pass whole; of the events, only those about answers, without their stacks.
      if (!text.startsWith('{"id"')) {
        const parsed = JSON.parse(text);
        if (!wanted.has(parsed.method)) return;
        if (parsed.params) delete parsed.params.initiator;
        console.debug(%1 + JSON.stringify(parsed));
        return;
      }
      console.debug(%1 + text);
    },
    dispatchMessageChunk(chunk, size) {
      if (size) { buffer = ""; expected = size; }
      buffer += chunk;
      if (buffer.length >= expected) { api.dispatchMessage(buffer); buffer = ""; expected = 0; }
    },
  };
  Object.defineProperty(window, "DevToolsAPI", { value: api, writable: false });
})();)JS")
        .arg(JsString(kMark));
}

// An empty or any other scheme gives false, so such addresses are neither archived nor reported as
// document addresses.
bool Recordable(const QString& url) {
    const QString scheme = QUrl(url).scheme();
    return scheme == "http" || scheme == "https";
}

}  // namespace

// The developer-tools page the recorder speaks through; the messages reach it on its console.
// Blocks every request of the tools page but its document: the developer tools' own
// application is not needed to hear the engine, and would cost each page its start.
class TOnlyTheDocument : public QWebEngineUrlRequestInterceptor {
  public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Only the main-frame request passes: the tools page's document loads, and everything it would
    // load after that is blocked.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
            info.block(true);
        }
    }
};

// Hidden page that hosts the developer tools for the recorded page; it is never shown and only
// relays protocol messages.
class TProtocolPage : public QWebEnginePage {
  public:
    TProtocolPage(QWebEngineProfile* profile, QObject* parent,
                  std::function<void(const QByteArray&)> message)
        : QWebEnginePage(profile, parent), message_(std::move(message)) {
        // Injected at document creation in the main world, so DevToolsAPI exists before the tools
        // page's scripts run and in the same world as them.
        QWebEngineScript hook;
        hook.setInjectionPoint(QWebEngineScript::DocumentCreation);
        hook.setWorldId(QWebEngineScript::MainWorld);
        hook.setSourceCode(ProtocolHook());
        scripts().insert(hook);
        // The interceptor is parented to the page, so it goes with it.
        setUrlRequestInterceptor(new TOnlyTheDocument(this));
    }

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        // Console lines without the mark come from the tools page itself and are dropped.
        if (message.startsWith(kMark)) {
            // The mark is cut off by its byte length; what remains is one protocol message's JSON.
            message_(message.mid(int(qstrlen(kMark))).toUtf8());
        }
    }

  private:
    const std::function<void(const QByteArray&)> message_;
};

// Attach, called last, installs the tools page on the recorded page; that starts its load, and
// loadFinished then starts the attach timer.
TEngineRecorder::TEngineRecorder(QWebEnginePage* page, TWarcWriter* archive, Limits limits,
                                 QObject* parent)
    : QObject(parent), archive_(archive), limits_(limits) {
    tools_ =
        new TProtocolPage(page->profile(), this, [this](const QByteArray& json) { Message(json); });
    attach_.setInterval(kAttachRetryMs);
    connect(&attach_, &QTimer::timeout, this, [this] {
        // Each attempt moves enableId_ to its own id, so only a reply to the latest attempt or a
        // later command counts. Example: attempts with ids 1, 2 and 3 were sent; a late reply to 1
        // is ignored, while a reply to 3 makes the recorder ready.
        enableId_ = nextId_;
        // Bodies are kept by the engine until asked for; these bound what it keeps (nothing
        // when no archive wants them).
        const qint64 total = archive_ ? 512 * 1024 * 1024 : 0;
        // 512 MB in all and 256 MB per answer while archiving; zero otherwise, since no body is
        // asked for then.
        const qint64 each = archive_ ? 256 * 1024 * 1024 : 0;
        Send("Network.enable", {{"maxTotalBufferSize", total}, {"maxResourceBufferSize", each}});
    });
    // This fires on every load of the tools page, including the one that follows Attach to another
    // page.
    connect(tools_, &QWebEnginePage::loadFinished, this, [this] { attach_.start(); });
    finishLimit_.setSingleShot(true);
    finishLimit_.setInterval(kFinishLimitMs);
    // Forgets what is still awaited and marks the flush done, so EndIfDone stops waiting; late
    // body replies then find no entry and are ignored.
    connect(&finishLimit_, &QTimer::timeout, this, [this] {
        bodiesAsked_.clear();
        answers_.clear();
        flushed_ = true;
        EndIfDone();
    });
    Attach(page);
}

// Detaches the tools page from the previous page only if that page still uses it, then resets
// every per-page state. A pending Finish callback is dropped without running. enableId_ 0 keeps
// Reply from taking any reply as readiness until the timer sends again.
void TEngineRecorder::Attach(QWebEnginePage* page) {
    if (page_ && page_->devToolsPage() == tools_) {
        page_->setDevToolsPage(nullptr);
    }
    page_ = page;
    ready_ = false;
    enableId_ = 0;
    topFrame_.clear();
    answers_.clear();
    bodiesAsked_.clear();
    finished_ = nullptr;
    finishLimit_.stop();
    flushId_ = 0;
    flushed_ = false;
    records_ = 0;
    bytes_ = 0;
    full_ = false;
    // The tools page loads again for it, and attaches to it once loaded.
    page_->setDevToolsPage(tools_);
}

// page_ is a QPointer, so a page already gone is skipped.
TEngineRecorder::~TEngineRecorder() {
    if (page_ && page_->devToolsPage() == tools_) {
        page_->setDevToolsPage(nullptr);
    }
}

// A command is wrapped twice: first as compact JSON with the next id, then as the single string
// argument of an embedder call, which DevToolsHost passes on to the engine. nextId_ grows by one
// per command, so callers read it before Send to learn the id of the coming reply.
void TEngineRecorder::Send(const QString& method, const QJsonObject& params) {
    const QJsonObject message{{"id", nextId_++}, {"method", method}, {"params", params}};
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    const QJsonObject embedder{
        {"id", 0}, {"method", "dispatchProtocolMessage"}, {"params", QJsonArray{text}}};
    const QString call = QString::fromUtf8(QJsonDocument(embedder).toJson(QJsonDocument::Compact));
    tools_->runJavaScript("DevToolsHost.sendMessageToEmbedder(" + JsString(call) + ")");
}

void TEngineRecorder::Message(const QByteArray& json) {
    // Malformed JSON gives an empty object; it goes to Event with an empty method, which matches
    // no branch there.
    const QJsonObject message = QJsonDocument::fromJson(json).object();
    if (message.contains("id")) {
        Reply(message["id"].toInt(), message);
    } else {
        Event(message["method"].toString(), message["params"].toObject());
    }
}

void TEngineRecorder::Reply(int id, const QJsonObject& message) {
    // enableId_ > 0 rules out the state just after Attach, before any enable has been sent.
    if (!ready_ && id >= enableId_ && enableId_ > 0) {
        attach_.stop();
        ready_ = true;
        frameTreeId_ = nextId_;
        Send("Page.getFrameTree");
        emit Ready();
        return;
    }
    if (id == frameTreeId_) {
        topFrame_ = message["result"]["frameTree"]["frame"]["id"].toString();
        return;
    }
    // flushId_ is 0 outside Finish, and ids start at 1, so this matches only the marker.
    if (id == flushId_) {
        // Every event sent before this reply has arrived.
        flushed_ = true;
        EndIfDone();
        return;
    }
    // take removes the entry, so EndIfDone sees the body requests drain; replies to anything not
    // listed are dropped here.
    const QString requestId = bodiesAsked_.take(id);
    if (requestId.isEmpty()) {
        return;
    }
    const Answer answer = answers_.take(requestId);
    const QJsonObject result = message["result"].toObject();
    // Binary bodies come base64-encoded; text bodies come as a string and are turned back into
    // UTF-8 bytes.
    const QByteArray body = result["base64Encoded"].toBool()
                                ? QByteArray::fromBase64(result["body"].toString().toLatin1())
                                : result["body"].toString().toUtf8();
    if (body.isEmpty() && answer.received > 0) {
        // An empty body would be a false copy of what was received.
        emit Note(answer.response["url"].toString() +
                  ": not archived, the engine kept no copy of its body");
    } else {
        Keep(answer, answer.response, body);
    }
    // This body may have been the last thing a pending Finish was waiting for.
    EndIfDone();
}

void TEngineRecorder::Event(const QString& method, const QJsonObject& params) {
    const QString id = params["requestId"].toString();
    // A new top navigation is a Document request of the known top frame whose loader id equals its
    // request id, and not a redirect hop.
    const bool topDocument = method == "Network.requestWillBeSent" &&
                             params["type"] == "Document" && params["frameId"] == topFrame_ &&
                             params["loaderId"] == id && !topFrame_.isEmpty() &&
                             !params.contains("redirectResponse");
    if (topDocument) {
        // Its owner may start a new recording here, the limits afresh.
        emit DocumentStarted(params["request"]["url"].toString());
    }
    // Answers already tracked are still followed, so their entries end and leave answers_.
    if (full_ && !answers_.contains(id)) {
        return;  // a page past its limit: what it asks for from now on is not followed
    }
    if (method == "Network.requestWillBeSent") {
        Answer& answer = answers_[id];
        // A redirect arrives under the same request id: the previous hop is kept with its response
        // and no body, and the entry starts over for the new request.
        if (params.contains("redirectResponse")) {
            Keep(answer, params["redirectResponse"].toObject(), {});
            answer = Answer();
        }
        answer.request = params["request"].toObject();
    } else if (method == "Network.requestWillBeSentExtraInfo") {
        answers_[id].sentHeaders = params["headers"].toObject();
    } else if (method == "Network.responseReceivedExtraInfo") {
        Answer& answer = answers_[id];
        answer.headersText = params["headersText"].toString().toUtf8();
        answer.headersStatus = params["statusCode"].toInt();
    } else if (method == "Network.responseReceived") {
        answers_[id].response = params["response"].toObject();
        // Before the top frame's id is known, any document whose loader id equals its request id
        // counts as the top one.
        const bool top = params["type"] == "Document" && params["loaderId"] == id &&
                         (topFrame_.isEmpty() || params["frameId"] == topFrame_);
        const QString url = params["response"]["url"].toString();
        if (top && Recordable(url)) {
            emit DocumentAddress(url, params["response"]["remoteIPAddress"].toString());
        }
    } else if (method == "Network.dataReceived") {
        answers_[id].received += params["dataLength"].toInteger();
    } else if (method == "Network.loadingFinished") {
        // Only answers whose response arrived get a body request; the id it will use is recorded
        // before Send takes it.
        if (archive_ && answers_.value(id).response.contains("status")) {
            bodiesAsked_.insert(nextId_, id);
            Send("Network.getResponseBody", {{"requestId", id}});
        } else {
            answers_.remove(id);
        }
    } else if (method == "Network.loadingFailed") {
        // A failed answer is never archived.
        const Answer failed = answers_.take(id);
        if (params["errorText"] == "net::ERR_RESPONSE_HEADERS_TOO_BIG") {
            // A refusal the page never sees: the user learns why the archive lacks it.
            emit Note(failed.request["url"].toString() +
                      ": not archived, the engine refused an answer whose head is too large");
        }
        EndIfDone();
    }
}

// The extra-info head belongs to one hop. After a 301 redirect to a 200, the 301's head text is
// stored with 301 and the 200 response does not match, so it gets an empty head text.
QByteArray TEngineRecorder::HeadText(const Answer& answer, const QJsonObject& response) const {
    // The head as received, when the engine told it for this very answer.
    return answer.headersStatus == response["status"].toInt() ? answer.headersText : QByteArray();
}

void TEngineRecorder::Keep(const Answer& answer, const QJsonObject& response,
                           const QByteArray& body) {
    // The response's address, or the request's when the response has none, as for a redirect hop
    // kept with no response url.
    const QString url = response["url"].toString(answer.request["url"].toString());
    // What the program serves itself (its players, their runtime) is no part of the web.
    if (!Recordable(url) || TPlayerService::Serves(url) || full_ || !archive_) {
        return;
    }
    TEngineExchange exchange;
    exchange.url = url;
    exchange.request = EngineRequestMessage(answer.request, answer.sentHeaders);
    exchange.head = ArchivedResponseHead(response, HeadText(answer, response), body.size());
    exchange.body = body;
    const qint64 size = exchange.head.size() + body.size();
    // With the default limits and 2000 answers already kept, 2001 > 2000 sets full_; from then on
    // the early return skips everything, so the note is written once.
    if (records_ + 1 > limits_.records || bytes_ + size > limits_.bytes) {
        full_ = true;
        const QString text =
            QString(
                "the archive holds no more of %1: %2 answers or %3 MB are the most kept "
                "for one page")
                .arg(PageUrl())
                .arg(limits_.records)
                .arg(limits_.bytes / (1024 * 1024));
        archive_->Note(PageUrl(), text.toUtf8());
        emit Note(text);
        return;
    }
    // The counters grow only when the archive reports the record written.
    if (archive_->Record(exchange)) {
        ++records_;
        bytes_ += size;
    }
}

// Answers under way are kept and go into the new archive when they end.
void TEngineRecorder::SetArchive(TWarcWriter* archive) {
    archive_ = archive;
    records_ = 0;
    bytes_ = 0;
    full_ = false;
}

QString TEngineRecorder::PageUrl() const {
    return page_ ? page_->url().toString() : QString();
}

// A second call replaces the first callback, which then never runs. When not ready there is
// nothing to flush, and done may run at once if nothing is pending.
void TEngineRecorder::Finish(std::function<void()> done) {
    finished_ = std::move(done);
    attach_.stop();
    finishLimit_.start();
    flushed_ = !ready_;
    if (ready_) {
        flushId_ = nextId_;
        Send("Page.getFrameTree");
    }
    EndIfDone();
}

void TEngineRecorder::EndIfDone() {
    // The answers whose head has come end (or the time is up) before the recording does.
    const bool arriving = std::any_of(answers_.begin(), answers_.end(), [](const Answer& answer) {
        return answer.response.contains("status");
    });
    if (!finished_ || !flushed_ || !bodiesAsked_.isEmpty() || arriving) {
        return;
    }
    finishLimit_.stop();
    if (page_ && page_->devToolsPage() == tools_) {
        page_->setDevToolsPage(nullptr);
    }
    // Moved out and cleared before it runs, so done may call Finish again without its new callback
    // being wiped afterwards.
    const auto done = std::move(finished_);
    finished_ = nullptr;
    done();
}
