#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "logic/Job.h"
#include "logic/LoadBudget.h"
#include "logic/PlayerService.h"
#include "logic/ServiceFetches.h"
#include "logic/ServiceServer.h"
#include "logic/TransferPool.h"

// Tells the clients, on their thread, what the service's thread has to say to them.
class TPlayerServiceEvents : public QObject {
  public:
    explicit TPlayerServiceEvents(QObject* parent = nullptr) : QObject(parent) {}
    void Add(quint64 id, TPlayerClient* client) { clients_[id] = client; }
    void Remove(quint64 id) { clients_.erase(id); }
    // The service ends: its clients are told it is gone.
    void Detach();
    // From any thread: runs tell with the client, later, if it is still there.
    void Post(quint64 id, std::function<void(TPlayerClient&)> tell);

  private:
    std::map<quint64, TPlayerClient*> clients_;  // touched on this object's thread only
};

// Everything the service does, on its own thread: its server, its fetches, its players.
class TPlayerServiceCore {
  public:
    TPlayerServiceCore(TPlayerServiceEvents* events, const QString& runtimeFolder,
                       QString playerPage, TPlayerLimits limits);
    ~TPlayerServiceCore();  // stops the thread

    // Starts the thread once the main port listens; false with the reason otherwise.
    bool Start(QString* error);
    // Runs fn on the service's thread.
    void Post(std::function<void(TPlayerServiceCore&)> fn);
    int MainPort() const { return mainPort_; }
    const QString& Secret() const { return secret_; }

    // On the service's thread:
    void AddClient(quint64 id, const QString& token);
    void RemoveClient(quint64 id);
    void NewDocument(quint64 client);
    void SetPrivateOrigin(quint64 client, bool privateOrigin);
    // A player of the client's own; the address of its page (empty when none could be made).
    QString Play(quint64 client, const TMovieToPlay& movie);
    void EndPlayers(quint64 client, bool madeByPage);
    void StopFetches(quint64 client);
    void SetArchive(quint64 client, std::shared_ptr<TWarcWriter> archive);
    TPlayerService::Counts CountsNow() const;

  private:
    struct Client {
        QString token;
        bool privateOrigin = false;
        bool originKnown = false;
        QElapsedTimer documentStart;
        int pagePlayers = 0;  // made by the page since its document started
        std::shared_ptr<TWarcWriter> archive;
        std::set<quint64> players;
        int fetches = 0;
    };
    struct Player {
        quint64 id = 0;
        quint64 client = 0;
        int port = 0;
        QString secret;
        TMovieToPlay movie;
        bool madeByPage = false;
        bool pageServed = false;
        bool started = false;
        bool awaitingOrigin = false;  // a page's movie waits to learn where the page came from
        // Apart: a movie that was to play in its page's world came from another origin.
        enum class State { Fetching, Ready, Failed, Apart } state = State::Fetching;
        QString file;    // the movie, once here
        QString origin;  // the address it finally came from
        bool allowPrivateLoads = false;
        QString why;  // it failed
        quint64 movieFetch = 0;
        std::set<quint64> loadFetches;
        qint64 bytes = 0;
        QElapsedTimer sinceTold;
        std::vector<TServiceServer::Connection> waiting;  // for the movie
        std::unique_ptr<TLoadBudget> budget;
    };
    // A fetch under way (or, for a load, waiting for a policy), and whose it is.
    struct Fetch {
        std::unique_ptr<TServiceFetch> fetch;
        quint64 player = 0;
        bool movie = false;
        bool running = true;
        TServiceServer::Connection connection = 0;  // a load's asker; 0 once gone
        TLoadedFile file;
        TLoadBudget::Ticket ticket;
        QString copy;  // where a load's body is kept
    };

    void Loop();
    void Handle(TServiceServer::Connection connection, int port, const THttpRequest& request);
    void ServeMain(TServiceServer::Connection connection, const std::string& rest,
                   const THttpRequest& request);
    void ServePlayer(Player& player, TServiceServer::Connection connection, const std::string& rest,
                     const THttpRequest& request);
    void ServeFrame(TServiceServer::Connection connection, const QString& token,
                    const THttpRequest& request);
    Player* MakePlayer(quint64 client, const TMovieToPlay& movie, bool madeByPage);
    void EndPlayer(quint64 id);
    void StartMovie(Player& player);
    bool MovieBytes(quint64 player, qint64 bytes);
    void MovieEnded(Player& player, Fetch& fetch, const TTransferEnd& end);
    void FailMovie(Player& player, const QString& why);
    void AnswerMovie(Player& player, TServiceServer::Connection connection);
    void StartLoad(Player& player, TServiceServer::Connection connection,
                   const THttpRequest& request);
    void LoadEnded(Player& player, quint64 key, const TTransferEnd& end);
    void KeepLoad(Player& player, quint64 key, const TTransferEnd& end);
    void RefuseLoad(Player& player, quint64 key, const QString& why, bool limitReached);
    void RefuseAtOnce(Player& player, TServiceServer::Connection connection, TLoadedFile file,
                      const QString& why, bool limitReached);
    void TellLoad(Player& player, const TLoadedFile& file, bool limitReached, bool journal);
    void StartFetch(Player& player, quint64 key, std::unique_ptr<TServiceFetch> fetch, bool movie);
    void FetchEnded(quint64 key, const TTransferEnd& end);
    void DropFetch(quint64 key);
    void CountFetches(quint64 client, int change);
    void SchedulePrune();
    void Prune();
    QJsonObject PlayerConfig(const Player& player) const;
    QString PlayerPage(const Player& player) const;
    int WaitMs() const;
    void Wake();

    TPlayerServiceEvents* const events_;
    const QString playerPage_;
    const TPlayerLimits limits_;
    const std::map<QString, QString> runtimeFiles_;  // name -> path
    const QString secret_;
    const int wake_;                    // an event that wakes the service's thread
    std::map<quint64, Fetch> fetches_;  // outlives the pool, whose transfers use them
    quint64 nextFetch_ = 1;
    std::unique_ptr<TTransferPool> pool_;
    std::unique_ptr<TPolicyCache> policies_;
    TServiceServer server_;
    TJobThread archiveThread_;  // archives whole files without holding up the service
    int mainPort_ = 0;

    std::map<quint64, Client> clients_;
    std::map<QString, quint64> byToken_;
    std::map<quint64, Player> players_;
    std::map<int, quint64> byPort_;
    quint64 nextPlayer_ = 1;
    QElapsedTimer pruneDue_;  // running while a prune waits
    std::atomic<bool> pruning_{false};
    std::thread pruner_;

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::deque<std::function<void(TPlayerServiceCore&)>> commands_;
};
