#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "logic/AddressGuard.h"
#include "logic/LoadJournal.h"
#include "logic/MovieParameters.h"
#include "logic/ServiceServer.h"

class TWarcWriter;
class TPlayerService;
class TPlayerServiceCore;
class TPlayerServiceEvents;

// A movie to play, and how.
struct TMovieToPlay {
    QString name;       // what its events say: its address, or its file's path
    QString address;    // where it is fetched from (http or https), or where its file came from
    QString localFile;  // a file on this machine to play instead of fetching the address
    TReach reach = TReach::Anywhere;
    QString base;                 // what its relative addresses resolve against
    QString flashVars;            // its parameters, as a query string
    TMovieParameters parameters;  // what its page's element told its player
    bool autoplay = true;
    QString loadsFolder;  // where the copies of its loads are kept
    // The origin of the page whose own world it plays in, its scripts and the movie talking to
    // each other; empty for a player apart from any page's scripts. The page can read what such
    // a player is given: the movie must come from the page's origin, and another origin's bytes
    // reach it only where that origin's policy allows.
    QString pageOrigin;
};

// The header in which the program's relay names the origin of the page asking for a player in
// its own world. Pages cannot send it: they reach the service only through the relay.
constexpr const char* kPageOriginHeader = "Vimbrel-Page-Origin";

// What the service's players may spend.
struct TPlayerLimits {
    int playersPerPage = 64;                  // made for a page and its frames together
    qint64 movieBytes = 256LL * 1024 * 1024;  // the largest movie fetched
    int movieConnectMs = 30000;               // to connect to a movie's server
    int stallSeconds = 60;                    // a movie or load receiving nothing this long
    TLoadLimits loads;                        // of each movie
    int connectionsPerHost = 6;               // the service's fetches to one host at once
    int pruneDelayMs = 5000;                  // after fetches end, the copies are pruned
    TServiceServer::Limits server;            // of the connections of the players' pages
};

// One view's share of the player service: a browser page whose Flash elements get players (by
// asking FrameUrl() from the page), the preview pane, or an off-screen player. Its players and
// their fetches end with it, with a new document of its page, or when stopped. Lives on the
// thread that made it; its signals arrive there.
class TPlayerClient : public QObject {
    Q_OBJECT
  public:
    ~TPlayerClient() override;

    // A new document in the page: the players made for the last end, their fetches with them,
    // and the page's players are counted afresh. Their movies wait (a few seconds at most) to
    // learn where the page came from.
    void NewDocument();
    // Where the page came from, once the engine tells: a page from a private address has its
    // movies fetched there, one from elsewhere does not.
    void SetPrivateOrigin(bool privateOrigin);
    // Where the page's scripts ask for a player: "…/frame/<token>", asked with "?movie=…".
    QString FrameUrl() const { return frameUrl_; }
    // Plays a movie in a player of the client's own; returns the address of the player's page,
    // to be shown in a view, or an empty address when the service does not run.
    QString Play(const TMovieToPlay& movie);
    // Ends the players Play made, and their fetches.
    void EndPlayers();
    // Stops every fetch of the client's players at once; the players stay.
    void StopFetches();
    // Records the movies fetched from now on, and what they load, in archive (none: null).
    void SetArchive(std::shared_ptr<TWarcWriter> archive);
    // Fetches of its players under way.
    int RunningFetches() const { return running_; }

  signals:
    // A movie loaded a file (movie: its name); limitReached the first time its loads passed a
    // limit.
    void FileLoaded(const QString& movie, const TLoadedFile& file, bool limitReached);
    // A movie could not be fetched or played, and why.
    void MovieFailed(const QString& movie, const QString& reason);
    // So much of a movie has arrived, of total (0: unknown).
    void MovieProgress(const QString& movie, qint64 bytes, qint64 total);
    // A movie's player has it and plays it.
    void MovieStarted(const QString& movie);
    // The number of fetches under way changed.
    void FetchesChanged(int running);

  private:
    friend class TPlayerService;
    friend class TPlayerServiceCore;
    friend class TPlayerServiceEvents;
    void Ask(std::function<void(TPlayerServiceCore&)> fn, bool wait = false);
    TPlayerClient(TPlayerService* service, quint64 id, QString frameUrl, QObject* parent);
    TPlayerService* service_;  // none once the service has ended
    const quint64 id_;
    const QString frameUrl_;
    int running_ = 0;
};

// The program's one service for every player: the preview's, those of the pages' Flash elements,
// and the off-screen ones. It serves the players' pages and runtime from 127.0.0.1 (each player
// on a port of its own, so no player waits for another's connections), fetches their movies and
// what the movies load on one thread of its own, beside one another and a few at a time per host,
// and records the loads. Every fetch is guarded: no private address unless the page (for a movie)
// or the movie (for its loads) came from one, never the program's own servers, another origin's
// data only where its crossdomain.xml allows the movie's. No page script learns anything through
// it it could not by embedding movies: a page's players are counted, and each player answers
// only at its own unguessable address.
class TPlayerService {
  public:
    // runtimeFolder: the player runtime's files; playerPage: the player's page, where RUNTIME
    // stands for the runtime's address and CONFIG for the player's settings (JSON).
    TPlayerService(const QString& runtimeFolder, QString playerPage, TPlayerLimits limits = {});
    ~TPlayerService();
    TPlayerService(const TPlayerService&) = delete;
    TPlayerService& operator=(const TPlayerService&) = delete;

    bool IsRunning() const { return running_; }
    // Why it does not run, when it does not.
    const QString& Error() const { return error_; }
    // A client for a view, owned by parent.
    TPlayerClient* NewClient(QObject* parent);
    // Whether the address is one the service answers at.
    static bool Serves(const QString& address);
    // The address of the runtime's files, "http://127.0.0.1:port/secret/ruffle/".
    QString RuntimeUrl() const;
    // The service's threads' work, for tests: fetches and connections under way.
    struct Counts {
        int fetches = 0;
        int connections = 0;
        int players = 0;
    };
    Counts CountsNow();

  private:
    friend class TPlayerClient;
    // Runs fn on the service's thread, after what was asked before; waits for it when wait.
    void Run(std::function<void(TPlayerServiceCore&)> fn, bool wait = false);
    void Forget(quint64 client);

    std::unique_ptr<TPlayerServiceCore> core_;
    TPlayerServiceEvents* events_;
    bool running_ = false;
    QString error_;
    quint64 nextClient_ = 1;
};
