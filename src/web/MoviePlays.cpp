#include "web/MoviePlays.h"

#include <QTimer>
#include <algorithm>

#include "web/FlashPlayer.h"
#include "web/MoviePictures.h"

namespace {
// The size movies play at: their stage scales to it, as in the preview pane.
constexpr int kPlayerWidth = 550;
constexpr int kPlayerHeight = 400;
// How long a movie may take to be fetched and handed to its player.
constexpr int kMostStartMs = 60000;
// How long the loads under way when a movie's time is up may take to end.
constexpr int kMostFinishMs = 10000;

}  // namespace

TMoviePlays::TMoviePlays(int playMs, std::shared_ptr<TWarcWriter> archive, QObject* parent)
    : QObject(parent), playMs_(playMs), archive_(std::move(archive)) {}

TMoviePlays::~TMoviePlays() {
    for (TFlashPlayer* player : playing_) {
        delete player;
    }
}

void TMoviePlays::Play(const std::vector<Movie>& movies, std::function<void(const Results&)> done) {
    done_ = std::move(done);
    results_.clear();
    waiting_.assign(movies.begin(), movies.end());
    StartNext();
}

void TMoviePlays::StartNext() {
    while (playing_.size() < kMostAtOnce && !waiting_.empty()) {
        const Movie next = waiting_.front();
        waiting_.pop_front();
        const QString& movie = next.address;
        if (results_.count(movie) > 0) {
            continue;  // one play for each address
        }
        results_[movie] = Played();
        auto* player = new TFlashPlayer();
        playing_.push_back(player);
        movieOf_[player] = movie;
        // Drawn as if on screen, so the movie runs, but never shown.
        player->setAttribute(Qt::WA_DontShowOnScreen);
        player->resize(kPlayerWidth, kPlayerHeight);
        player->show();
        player->SetArchive(archive_);
        connect(player, &TFlashPlayer::FileLoaded, this,
                [this](const QString& played, const TLoadedFile& file, bool limitReached) {
                    Played& result = results_[played];
                    result.loads.push_back(file);
                    result.limitReached = result.limitReached || limitReached;
                });
        connect(player, &TFlashPlayer::MovieFailed, this,
                [this, player](const QString& played, const QString& reason) {
                    results_[played].failed = reason;
                    Stop(player);
                });
        // Each plays its time from when its player starts it; one that never starts is given up,
        // and says so.
        auto started = std::make_shared<bool>(false);
        // What it is still loading when its time is up is let finish, for a while.
        auto fetching = std::make_shared<int>(0);
        auto timeUp = std::make_shared<bool>(false);
        connect(player, &TFlashPlayer::FetchesChanged, this,
                [this, player, fetching, timeUp](int running) {
                    *fetching = running;
                    if (*timeUp && running == 0) {
                        Stop(player);
                    }
                });
        connect(player, &TFlashPlayer::MovieStarted, this,
                [this, player, movie, started, fetching, timeUp] {
                    *started = true;
                    QTimer::singleShot(kFirstFrameMs, player, [this, player, movie] {
                        results_[movie].logoPng = LogoPng(player);
                    });
                    QTimer::singleShot(playMs_, player, [this, player, fetching, timeUp] {
                        *timeUp = true;
                        if (*fetching == 0) {
                            Stop(player);
                        } else {
                            QTimer::singleShot(kMostFinishMs, player,
                                               [this, player] { Stop(player); });
                        }
                    });
                });
        QTimer::singleShot(kMostStartMs, player, [this, player, movie, started] {
            if (!*started) {
                Played& result = results_[movie];
                if (result.failed.isEmpty()) {
                    result.failed =
                        QString("its player did not start within %1 s").arg(kMostStartMs / 1000);
                }
                Stop(player);
            }
        });
        player->SetMovie(movie, TReach::Anywhere, next.page, next.parameters);
    }
    if (playing_.empty() && waiting_.empty() && done_) {
        std::exchange(done_, nullptr)(results_);
    }
}

void TMoviePlays::Stop(TFlashPlayer* player) {
    const auto it = std::find(playing_.begin(), playing_.end(), player);
    if (it == playing_.end()) {
        return;
    }
    playing_.erase(it);
    Played& played = results_[movieOf_[player]];
    if (!played.logoPng.isEmpty() && played.failed.isEmpty()) {
        played.screenshotPng = ScreenshotPng(player);
    }
    movieOf_.erase(player);
    player->disconnect(this);
    player->deleteLater();  // it may be delivering the signal that stopped it
    QTimer::singleShot(0, this, [this] { StartNext(); });
}
