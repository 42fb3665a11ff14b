#pragma once

#include <httplib.h>

#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "logic/PlayerService.h"

// What reached a player of the service: an answer's status and body.
struct PlayerAnswer {
    int status = 0;  // 0: no answer
    std::string body;
};

// A player of the player service without a browser: the test asks for its movie and its loads
// as the player's page would, and hears what the service tells of them.
class ServicePlayer {
  public:
    // movie: its name and address; reach, loads folder and the rest as given.
    ServicePlayer(TPlayerService& service, TMovieToPlay movie)
        : client_(service.NewClient(nullptr)) {
        if (movie.loadsFolder.isEmpty()) {
            movie.loadsFolder = copies_.path();
        }
        if (movie.name.isEmpty()) {
            movie.name = movie.address;
        }
        QObject::connect(client_.get(), &TPlayerClient::FileLoaded,
                         [this](const QString&, const TLoadedFile& file, bool limitReached) {
                             told.push_back(file);
                             limitsReached += limitReached ? 1 : 0;
                         });
        QObject::connect(client_.get(), &TPlayerClient::MovieFailed,
                         [this](const QString&, const QString& why) { failed = why; });
        const QUrl page(client_->Play(movie));
        port_ = page.port();
        base_ = page.path().section('/', 0, 1).toStdString() + "/";  // "/<secret>/"
    }

    bool IsMade() const { return port_ > 0; }
    TPlayerClient& Client() { return *client_; }
    // The player's own address for path ("movie", "player.html", "load/http/host/path").
    std::string Path(const std::string& path) const { return base_ + path; }
    int Port() const { return port_; }

    // What a GET of the player's path answers, within timeoutMs.
    PlayerAnswer Get(const std::string& path, int timeoutMs = 30000) const {
        httplib::Client http("127.0.0.1", port_);
        http.set_read_timeout(timeoutMs / 1000, (timeoutMs % 1000) * 1000);
        const auto got = http.Get(Path(path));
        return got ? PlayerAnswer{got->status, got->body} : PlayerAnswer{};
    }
    PlayerAnswer Movie(int timeoutMs = 30000) const { return Get("movie", timeoutMs); }
    // What reaches the movie when it loads url ("http://host:port/path").
    PlayerAnswer Load(const std::string& url, int timeoutMs = 30000) const {
        const size_t scheme = url.find("://");
        return Get("load/" + url.substr(0, scheme) + "/" + url.substr(scheme + 3), timeoutMs);
    }
    // The loads told so far, once the events have come.
    const std::vector<TLoadedFile>& Told(size_t atLeast) {
        WaitUntil([&] { return told.size() >= atLeast; }, 10000);
        return told;
    }

    std::vector<TLoadedFile> told;
    int limitsReached = 0;
    QString failed;

  private:
    QTemporaryDir copies_;
    std::unique_ptr<TPlayerClient> client_;
    int port_ = 0;
    std::string base_;
};

// A service for tests: no runtime, a page that is only the player's settings.
inline std::unique_ptr<TPlayerService> TestPlayerService(TPlayerLimits limits = {}) {
    return std::make_unique<TPlayerService>(QString(), "CONFIG", limits);
}
