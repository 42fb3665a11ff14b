#include "web/FlashPlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "logic/AddressResolution.h"
#include "logic/LoadJournal.h"
#include "web/Players.h"
#include "web/WebResources.h"
#include "web/WindowShown.h"

namespace {
// "1.5 MB", "640 kB": a size as a person reads it.
QString SizeText(qint64 bytes) {
    return bytes >= 1024 * 1024 ? QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + " MB"
                                : QString::number(bytes / 1024) + " kB";
}

// The profile of every player view: off the record, so the players keep nothing on disk, and
// one for all, so that the players of a process share their renderer and its runtime.
QWebEngineProfile* PlayersProfile() {
    static QWebEngineProfile* profile = new QWebEngineProfile(QCoreApplication::instance());
    return profile;
}

// A page that says text and nothing else.
QString TextPage(const QString& text) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:0;padding:12px;"
           "font:13px sans-serif;color:#222;background:#fff;overflow-wrap:anywhere}</style>"
           "</head><body><div role=\"status\">" +
           text.toHtmlEscaped() + "</div></body></html>";
}
}  // namespace

TFlashPlayer::TFlashPlayer(QWidget* parent) : QWebEngineView(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);
    // The browser engine starts with the first page made, which takes a while: a window holding
    // the player is up first, and its page is made when it first shows something, so that an
    // idle window holds no renderer for it.
    const bool inWindow = parent != nullptr;
    const auto ready = [this] {
        ready_ = true;
        if (!pending_.isEmpty()) {
            Show(std::exchange(pending_, QUrl()));
        }
    };
    if (inWindow) {
        WhenWindowShown(this, ready);
    } else {
        QTimer::singleShot(0, this, ready);
    }
}

void TFlashPlayer::showEvent(QShowEvent* event) {
    // A web view shown without a page makes one of its own, with a renderer: till it has shown
    // something the pane is an empty widget.
    if (page_) {
        QWebEngineView::showEvent(event);
    } else {
        QWidget::showEvent(event);
    }
}

// The pane's share of the player service, taken when it first plays: the service, and the
// network library with it, start no sooner.
TPlayerClient* TFlashPlayer::Client() {
    if (client_) {
        return client_;
    }
    client_ = SharedPlayerService().NewClient(this);
    client_->SetArchive(archive_);
    connect(client_, &TPlayerClient::FileLoaded, this, &TFlashPlayer::FileLoaded);
    connect(client_, &TPlayerClient::FetchesChanged, this, &TFlashPlayer::FetchesChanged);
    connect(client_, &TPlayerClient::MovieFailed, this,
            [this](const QString& movie, const QString& reason) {
                if (movie == movie_) {
                    emit MovieFailed(movie, reason);  // the player's page says it too
                }
            });
    connect(client_, &TPlayerClient::MovieStarted, this, [this](const QString& movie) {
        if (movie == movie_) {
            emit MovieStarted(movie);
        }
    });
    connect(client_, &TPlayerClient::MovieProgress, this,
            [this](const QString& movie, qint64 bytes, qint64 total) {
                if (movie == movie_ && bytes >= kShowBytesFrom && page_) {
                    const QString text = "Loading the movie… " + SizeText(bytes) +
                                         (total > 0 ? " of " + SizeText(total) : QString());
                    page_->runJavaScript(
                        QString("window.vimbrelTell && vimbrelTell(%1);").arg(JsString(text)));
                }
            });
    return client_;
}

TFlashPlayer::~TFlashPlayer() {
    delete client_;  // its players and fetches end with it
}

void TFlashPlayer::Show(const QUrl& page) {
    if (!ready_) {
        pending_ = page;
        return;
    }
    if (!page_) {
        page_ = new QWebEnginePage(PlayersProfile(), this);
        setPage(page_);
    }
    page_->load(page);
}

void TFlashPlayer::Tell(const QString& text) {
    Show(QUrl("data:text/html;charset=utf-8," + QUrl::toPercentEncoding(TextPage(text))));
}

void TFlashPlayer::Play(const TMovieToPlay& movie) {
    Client()->EndPlayers();  // the movie playing goes at once
    const QString page = client_->Play(movie);
    if (page.isEmpty()) {
        const QString why = SharedPlayerService().Error();
        Tell("The movie cannot be played: " + why);
        emit MovieFailed(movie.name, why);
        return;
    }
    Show(QUrl(page));
}

void TFlashPlayer::SetMovie(const QString& movie, TReach reach, const QString& page,
                            const TMovieParameters& parameters) {
    movie_ = movie;
    if (!IsHttpAddress(movie)) {
        // Addresses come from web pages: another scheme is neither fetched nor read.
        Client()->EndPlayers();
        Tell("The movie cannot be played: not an http or https address");
        emit MovieFailed(movie, "not an http or https address");
        return;
    }
    TMovieToPlay play;
    play.name = movie;
    play.address = movie;
    play.reach = reach;
    play.base = IsHttpAddress(page) ? page : movie;
    if (parameters.contains("base")) {
        // Its base parameter, resolved against the page, as the page's player has it.
        const QString base = QUrl(play.base).resolved(QUrl(parameters.value("base"))).toString();
        play.base = IsHttpAddress(base) ? base : play.base;
    }
    play.flashVars = parameters.value("flashvars");
    play.parameters = parameters;
    play.autoplay = parameters.value("play").trimmed().toLower() != "false";
    play.loadsFolder = PreviewLoadsFolder();
    Play(play);
}

void TFlashPlayer::SetMovieFile(const QString& path, const QString& address) {
    movie_ = path;
    TMovieToPlay play;
    play.name = path;
    play.localFile = path;
    play.address = IsHttpAddress(address) ? address : QString();
    play.base = IsHttpAddress(address)
                    ? address
                    : QUrl::fromLocalFile(QFileInfo(path).absolutePath() + "/").toString();
    play.loadsFolder = PreviewLoadsFolder();
    Play(play);
}

void TFlashPlayer::Clear() {
    movie_.clear();
    if (client_) {
        client_->EndPlayers();
    }
    if (page_ || !pending_.isEmpty()) {
        Tell(QString());  // nothing shown yet: nothing to take away
    }
}

void TFlashPlayer::SetPaused(bool paused) {
    if (page_) {
        page_->runJavaScript(
            QString("window.vimbrelPause && vimbrelPause(%1);").arg(paused ? "true" : "false"));
    }
}

void TFlashPlayer::StopFetches() {
    if (client_) {
        client_->StopFetches();
    }
}

void TFlashPlayer::SetArchive(std::shared_ptr<TWarcWriter> archive) {
    archive_ = archive;
    if (client_) {
        client_->SetArchive(std::move(archive));
    }
}
