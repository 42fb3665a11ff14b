/*
 * Front end of the player service for the program's own thread. TPlayerService owns the core,
 * which runs on a thread of its own, and gives each view a TPlayerClient known by a number. Every
 * client call is wrapped as a function and queued through Run, so the core runs them in the order
 * they were asked. The core answers through the events object, which posts to the clients' thread
 * and looks each client up by its number at that time. When the core failed to start, Run does
 * nothing and the addresses come back empty.
 */
#include "logic/PlayerService.h"

#include <QUrl>
#include <future>

#include "logic/AddressGuard.h"
#include "logic/PlayerServiceCore.h"
#include "platform/Secrets.h"

TPlayerService::TPlayerService(const QString& runtimeFolder, QString playerPage,
                               TPlayerLimits limits)
    : events_(new TPlayerServiceEvents) {
    core_ =
        std::make_unique<TPlayerServiceCore>(events_, runtimeFolder, std::move(playerPage), limits);
    // On failure Start fills error_ and no thread runs, so every Run afterwards returns at once.
    running_ = core_->Start(&error_);
}

// Detach clears service_ in the clients still alive, so their destructors skip Forget and Ask does
// nothing once the service is gone.
TPlayerService::~TPlayerService() {
    core_.reset();  // its thread ends before the events it posts lose their receiver
    events_->Detach();
    delete events_;
}

// Never call this with wait from a command already running on the core's thread: it would wait for
// itself. The promise lives on this stack frame, which is only safe because the caller blocks
// until set_value.
void TPlayerService::Run(std::function<void(TPlayerServiceCore&)> fn, bool wait) {
    if (!running_) {
        return;
    }
    if (!wait) {
        core_->Post(std::move(fn));
        return;
    }
    std::promise<void> done;
    core_->Post([&](TPlayerServiceCore& core) {
        fn(core);
        done.set_value();
    });
    done.get_future().wait();
}

TPlayerClient* TPlayerService::NewClient(QObject* parent) {
    // Ids start at 1 and only grow within one service, so no two clients share one.
    const quint64 id = nextClient_++;
    const QString token = RandomHex(2);
    // The frame address carries the main port, the service's secret and this client's token;
    // without all three the core answers 404.
    const QString frameUrl = running_ ? QString("http://127.0.0.1:%1/%2/frame/%3")
                                            .arg(core_->MainPort())
                                            .arg(core_->Secret(), token)
                                      : QString();
    auto* client = new TPlayerClient(this, id, frameUrl, parent);
    // Registered with the events object before the core learns of it, so nothing the core posts
    // for this id can miss it.
    events_->Add(id, client);
    Run([id, token](TPlayerServiceCore& core) { core.AddClient(id, token); });
    return client;
}

// Removed from events first, so posts already queued for this client find nobody instead of a
// deleted object.
void TPlayerService::Forget(quint64 client) {
    events_->Remove(client);
    // Waited for: what its players were writing is gone when it is.
    Run([client](TPlayerServiceCore& core) { core.RemoveClient(client); }, true);
}

// Checks only the scheme, the host and whether IsOwnPort holds for the port; an address without a
// port gives -1.
bool TPlayerService::Serves(const QString& address) {
    const QUrl url(address);
    return url.scheme() == "http" && url.host() == "127.0.0.1" && IsOwnPort(url.port());
}

QString TPlayerService::RuntimeUrl() const {
    return running_ ? QString("http://127.0.0.1:%1/%2/ruffle/")
                          .arg(core_->MainPort())
                          .arg(core_->Secret())
                    : QString();
}

TPlayerService::Counts TPlayerService::CountsNow() {
    Counts counts;
    Run([&counts](TPlayerServiceCore& core) { counts = core.CountsNow(); }, true);
    return counts;
}

TPlayerClient::TPlayerClient(TPlayerService* service, quint64 id, QString frameUrl, QObject* parent)
    : QObject(parent), service_(service), id_(id), frameUrl_(std::move(frameUrl)) {}

TPlayerClient::~TPlayerClient() {
    if (service_) {
        service_->Forget(id_);
    }
}

void TPlayerClient::Ask(std::function<void(TPlayerServiceCore&)> fn, bool wait) {
    if (service_) {
        service_->Run(std::move(fn), wait);
    }
}

void TPlayerClient::NewDocument() {
    Ask([id = id_](TPlayerServiceCore& core) { core.NewDocument(id); });
}

void TPlayerClient::SetPrivateOrigin(bool privateOrigin) {
    Ask([id = id_, privateOrigin](TPlayerServiceCore& core) {
        core.SetPrivateOrigin(id, privateOrigin);
    });
}

// movie is captured by reference, which is valid only because this call waits for the core to
// finish.
QString TPlayerClient::Play(const TMovieToPlay& movie) {
    QString page;
    Ask([&page, id = id_, &movie](TPlayerServiceCore& core) { page = core.Play(id, movie); }, true);
    return page;
}

void TPlayerClient::EndPlayers() {
    Ask([id = id_](TPlayerServiceCore& core) { core.EndPlayers(id, false); });
}

void TPlayerClient::StopFetches() {
    Ask([id = id_](TPlayerServiceCore& core) { core.StopFetches(id); });
}

void TPlayerClient::SetArchive(std::shared_ptr<TWarcWriter> archive) {
    Ask([id = id_, archive](TPlayerServiceCore& core) { core.SetArchive(id, archive); });
}
