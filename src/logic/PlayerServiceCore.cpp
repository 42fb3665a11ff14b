#include "logic/PlayerServiceCore.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include "logic/AddressGuard.h"
#include "logic/AddressResolution.h"
#include "logic/CrossDomainPolicy.h"
#include "logic/MediaSignature.h"
#include "logic/RetryRule.h"
#include "platform/Outcome.h"
#include "platform/Pruning.h"
#include "platform/Secrets.h"
#include "platform/Settings.h"
#include "platform/UrlCacheStore.h"
#include "platform/UserFolders.h"

namespace {
// How long a page's movies wait at most to learn where the page came from (the engine tells as
// the page loads); then it counts as public.
constexpr int kOriginWaitMs = 10000;
// Progress for a movie is posted at most once in this many milliseconds, however many chunks
// arrive.
constexpr int kProgressEveryMs = 200;

using Connection = TServiceServer::Connection;

// Chosen by a case-sensitive suffix match; any other name is served as plain bytes.
const char* RuntimeType(const QString& name) {
    if (name.endsWith(".wasm")) {
        return "application/wasm";
    }
    if (name.endsWith(".js")) {
        return "text/javascript";
    }
    if (name.endsWith(".map") || name.endsWith(".json")) {
        return "application/json";
    }
    return "application/octet-stream";
}

// The runtime's files, by name, fixed at start: a request can only ever name one of these.
std::map<QString, QString> RuntimeFilesIn(const QString& folder) {
    std::map<QString, QString> files;
    if (folder.isEmpty()) {
        return files;
    }
    // Only plain files directly in the folder are listed, never subfolders, so a request naming
    // "sub/x.js" finds nothing.
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) {
        files[f.fileName()] = f.absoluteFilePath();
    }
    return files;
}

// Whether path starts with "/<secret>/", compared in a time that does not tell how much of a
// guess was right.
bool UnderSecret(const std::string& path, const QString& secret) {
    // Example: with the secret "ab" the prefix is "/ab/"; "/ab/ruffle/x.js" passes, while "/ab"
    // fails on its length before any byte is compared. The OR of XORs stays zero only when every
    // byte matches.
    const std::string prefix = "/" + secret.toStdString() + "/";
    if (path.size() < prefix.size()) {
        return false;
    }
    unsigned char differ = 0;
    for (size_t i = 0; i < prefix.size(); ++i) {
        differ |= static_cast<unsigned char>(path[i] ^ prefix[i]);
    }
    return differ == 0;
}

// No content type is set, so the status and text alone tell the player what went wrong.
THttpResponse Text(int status, const QString& text) {
    THttpResponse response;
    response.status = status;
    response.body = text.toStdString();
    return response;
}

QString OriginOf(const QString& url) {
    const QUrl u(url);
    return u.scheme().toLower() + "://" + u.authority(QUrl::FullyEncoded).section('@', -1);
}

bool IsSecure(const QString& url) {
    return QUrl(url).scheme().compare("https", Qt::CaseInsensitive) == 0;
}
}  // namespace

// The lambda runs on the events object's thread, and the client is looked up there, so a client
// removed after the post gets nothing.
void TPlayerServiceEvents::Post(quint64 id, std::function<void(TPlayerClient&)> tell) {
    QMetaObject::invokeMethod(
        this,
        [this, id, tell = std::move(tell)] {
            const auto it = clients_.find(id);
            if (it != clients_.end()) {
                tell(*it->second);
            }
        },
        Qt::QueuedConnection);
}

void TPlayerServiceEvents::Detach() {
    for (auto& [id, client] : clients_) {
        client->service_ = nullptr;
    }
    clients_.clear();
}

// pool_ is built before policies_, which is handed a reference to it. The second server callback
// runs when a connection closes: it drops that connection from every player's queue of waiting
// movie requests and sets it to 0 in every fetch, where 0 means there is nobody to answer.
TPlayerServiceCore::TPlayerServiceCore(TPlayerServiceEvents* events, const QString& runtimeFolder,
                                       QString playerPage, TPlayerLimits limits)
    : events_(events),
      playerPage_(std::move(playerPage)),
      limits_(limits),
      runtimeFiles_(RuntimeFilesIn(runtimeFolder)),
      secret_(RandomHex(2)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      pool_(std::make_unique<TTransferPool>(TTransferPool::Limits{limits.connectionsPerHost})),
      policies_(std::make_unique<TPolicyCache>(*pool_)),
      server_(
          limits.server,
          [this](Connection connection, int port, const THttpRequest& request) {
              Handle(connection, port, request);
          },
          [this](Connection gone) {
              for (auto& [id, player] : players_) {
                  auto& waiting = player.waiting;
                  waiting.erase(std::remove(waiting.begin(), waiting.end(), gone), waiting.end());
              }
              for (auto& [key, fetch] : fetches_) {
                  if (fetch.connection == gone) {
                      fetch.connection = 0;
                  }
              }
          }) {}

// The loop is stopped and woken so that poll returns, and the thread is joined before the eventfd
// closes. The pruner, which writes pruning_, is joined before the object goes away, and every port
// forbidden on listening is allowed again.
TPlayerServiceCore::~TPlayerServiceCore() {
    stopping_ = true;
    if (thread_.joinable()) {
        Wake();
        thread_.join();
    }
    ::close(wake_);
    if (pruner_.joinable()) {
        pruner_.join();
    }
    for (const auto& [port, id] : byPort_) {
        AllowOwnPort(port);
    }
    AllowOwnPort(mainPort_);
    // The transfers go before what they write into.
    policies_.reset();
    pool_.reset();
}

// The thread starts only when the eventfd and the main port both succeed. After a failure thread_
// is not joinable, so the destructor does not join it.
bool TPlayerServiceCore::Start(QString* error) {
    if (wake_ < 0) {
        *error = "the player service cannot start: " + ErrnoText(errno);
        return false;
    }
    mainPort_ = server_.Listen();
    if (mainPort_ == 0) {
        *error = server_.Error();
        return false;
    }
    // Forbidden so that no fetch the service makes can reach the service itself.
    ForbidOwnPort(mainPort_);
    thread_ = std::thread([this] { Loop(); });
    return true;
}

// Callable from any thread: the lock covers only the push, and Wake then makes the loop's poll
// return.
void TPlayerServiceCore::Post(std::function<void(TPlayerServiceCore&)> fn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(std::move(fn));
    }
    Wake();
}

// Adds one to the eventfd counter; several wakes before a read collapse into one. The descriptor
// is non-blocking, and a failed write is ignored.
void TPlayerServiceCore::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

// The poll timeout is the soonest of the server's own wait, the pending prune and the end of each
// player's origin wait, capped at 1000 ms; a negative server wait means none. Example: server -1,
// prune due 5000 ms after 4200 have passed, nobody waiting for an origin: 800.
int TPlayerServiceCore::WaitMs() const {
    int wait = server_.WaitMs();
    auto sooner = [&wait](qint64 left) {
        const int ms = static_cast<int>(std::max<qint64>(0, left));
        wait = wait < 0 ? ms : std::min(wait, ms);
    };
    if (pruneDue_.isValid()) {
        sooner(limits_.pruneDelayMs - pruneDue_.elapsed());
    }
    for (const auto& [id, player] : players_) {
        if (player.awaitingOrigin) {
            sooner(kOriginWaitMs - clients_.at(player.client).documentStart.elapsed());
        }
    }
    return wait < 0 ? 1000 : std::min(wait, 1000);
}

// Each turn polls the eventfd, the server and the pool, then drains the eventfd, serves the
// server's descriptors from index 1 (0 is the eventfd), runs the queued commands, starts the
// movies whose origin wait has run out, and prunes when due.
void TPlayerServiceCore::Loop() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        fds.assign({{wake_, POLLIN, 0}});
        server_.Fds(fds);
        pool_->Poll(fds, WaitMs());
        // Reading resets the counter; without it, poll would return at once on every turn.
        if (fds[0].revents & POLLIN) {
            uint64_t woken = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &woken, sizeof woken);
        }
        server_.Serve(fds, 1);
        // Swapped out under the lock, so Post never waits for a running command, and commands
        // posted meanwhile run on the next turn.
        std::deque<std::function<void(TPlayerServiceCore&)>> commands;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            commands.swap(commands_);
        }
        for (auto& command : commands) {
            command(*this);
        }
        // Movies that waited long enough to learn where their page came from start now.
        for (auto& [id, player] : players_) {
            if (player.awaitingOrigin &&
                clients_.at(player.client).documentStart.elapsed() >= kOriginWaitMs) {
                player.awaitingOrigin = false;
                StartMovie(player);
            }
        }
        if (pruneDue_.isValid() && pruneDue_.elapsed() >= limits_.pruneDelayMs) {
            Prune();
        }
    }
}

// ---- Clients ----

void TPlayerServiceCore::AddClient(quint64 id, const QString& token) {
    // The token maps frame requests to this client. documentStart starts here, so the first page's
    // movies also wait up to kOriginWaitMs for their origin.
    Client& client = clients_[id];
    client.token = token;
    client.documentStart.start();
    byToken_[token] = id;
}

// Iterates a copy, because EndPlayer erases from client.players.
void TPlayerServiceCore::RemoveClient(quint64 id) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) {
        return;
    }
    for (const quint64 player : std::set<quint64>(it->second.players)) {
        EndPlayer(player);
    }
    byToken_.erase(it->second.token);
    clients_.erase(it);
}

// Ends only the players the page made; those from Play stay. The origin is reset, so the new
// document's movies wait for it again.
void TPlayerServiceCore::NewDocument(quint64 id) {
    EndPlayers(id, true);
    const auto it = clients_.find(id);
    if (it == clients_.end()) {
        return;
    }
    Client& client = it->second;
    client.pagePlayers = 0;
    client.privateOrigin = false;
    client.originKnown = false;
    client.documentStart.start();
}

// Every player that was waiting for this answer starts now, with its reach taken from
// privateOrigin.
void TPlayerServiceCore::SetPrivateOrigin(quint64 id, bool privateOrigin) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) {
        return;
    }
    it->second.privateOrigin = privateOrigin;
    it->second.originKnown = true;
    for (const quint64 player : it->second.players) {
        Player& p = players_.at(player);
        if (p.awaitingOrigin) {
            p.awaitingOrigin = false;
            StartMovie(p);
        }
    }
}

// madeByPage picks which players end: NewDocument passes true, and the client's EndPlayers passes
// false.
void TPlayerServiceCore::EndPlayers(quint64 id, bool madeByPage) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) {
        return;
    }
    for (const quint64 player : std::set<quint64>(it->second.players)) {
        if (players_.at(player).madeByPage == madeByPage) {
            EndPlayer(player);
        }
    }
}

// Running fetches are cancelled in the pool, and their ends still arrive through FetchEnded, which
// counts them down. A fetch that is not running is a load waiting for its policy and is refused
// here. Players still waiting for their origin stop waiting, and neither the loop nor
// SetPrivateOrigin starts them later.
void TPlayerServiceCore::StopFetches(quint64 id) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) {
        return;
    }
    for (const quint64 player : it->second.players) {
        Player& p = players_.at(player);
        p.awaitingOrigin = false;
        // Copied, because RefuseLoad drops keys from loadFetches through DropFetch.
        std::set<quint64> keys = p.loadFetches;
        if (p.movieFetch) {
            keys.insert(p.movieFetch);
        }
        for (const quint64 key : keys) {
            const auto fetch = fetches_.find(key);
            if (fetch != fetches_.end() && fetch->second.running) {
                pool_->Cancel(fetch->second.fetch->id);
                if (fetch->second.fetch->file) {
                    fetch->second.fetch->file->Cancel();
                }
            } else {
                RefuseLoad(p, key, "stopped", false);  // one waiting for its policy
            }
        }
    }
}

void TPlayerServiceCore::SetArchive(quint64 id, std::shared_ptr<TWarcWriter> archive) {
    const auto it = clients_.find(id);
    if (it != clients_.end()) {
        it->second.archive = std::move(archive);
    }
}

TPlayerService::Counts TPlayerServiceCore::CountsNow() const {
    return {static_cast<int>(pool_->Running()), static_cast<int>(server_.OpenConnections()),
            static_cast<int>(players_.size())};
}

// The count is kept here and posted by value; the client's running_ is written only on the
// client's thread, inside the posted lambda.
void TPlayerServiceCore::CountFetches(quint64 id, int change) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) {
        return;
    }
    const int running = it->second.fetches += change;
    events_->Post(id, [running](TPlayerClient& client) {
        client.running_ = running;
        emit client.FetchesChanged(running);
    });
}

// ---- Players ----

TPlayerServiceCore::Player* TPlayerServiceCore::MakePlayer(quint64 clientId,
                                                           const TMovieToPlay& movie,
                                                           bool madeByPage) {
    // Returns null when the client is unknown or no port could be opened; ServeFrame then answers
    // 503 with the server's error.
    const auto client = clients_.find(clientId);
    if (client == clients_.end()) {
        return nullptr;
    }
    // A port of its own: the engine's connections to one server are few, and no player waits
    // for another's.
    const int port = server_.Listen();
    if (port == 0) {
        return nullptr;
    }
    // Each player port is forbidden like the main port, so no fetch can reach it, and EndPlayer
    // allows it again.
    ForbidOwnPort(port);
    const quint64 id = nextPlayer_++;
    Player& player = players_[id];
    player.id = id;
    player.client = clientId;
    player.port = port;
    player.secret = RandomHex(2);
    player.movie = movie;
    player.madeByPage = madeByPage;
    // Each player gets its own load budget, so one movie's loads never use up another's.
    player.budget = std::make_unique<TLoadBudget>(limits_.loads);
    player.sinceTold.start();
    byPort_[port] = id;
    client->second.players.insert(id);
    // The movie may be deferred here: StartMovie can leave the player waiting for its page's
    // origin.
    StartMovie(player);
    return &player;
}

// Running fetches stay in fetches_ with no player and are counted down here, because FetchEnded
// will find nobody and only erase them; idle fetches are erased at once. The port closes and is
// allowed again, and a prune is scheduled.
void TPlayerServiceCore::EndPlayer(quint64 id) {
    const auto it = players_.find(id);
    if (it == players_.end()) {
        return;
    }
    Player& player = it->second;
    std::set<quint64> keys = player.loadFetches;
    if (player.movieFetch) {
        keys.insert(player.movieFetch);
    }
    for (const quint64 key : keys) {
        // at() relies on every key in loadFetches and movieFetch being in fetches_, which
        // DropFetch and FetchEnded keep true.
        Fetch& fetch = fetches_.at(key);
        fetch.player = 0;  // its end finds nobody
        if (fetch.running) {
            pool_->Cancel(fetch.fetch->id);
            if (fetch.fetch->file) {
                fetch.fetch->file->Cancel();  // nothing of it is left, from now on
            }
            CountFetches(player.client, -1);
        } else {
            fetches_.erase(key);
        }
    }
    server_.Close(player.port);
    AllowOwnPort(player.port);
    byPort_.erase(player.port);
    const auto client = clients_.find(player.client);
    if (client != clients_.end()) {
        client->second.players.erase(id);
    }
    players_.erase(it);
    SchedulePrune();  // what it played may go now
}

// madeByPage is false, so this player neither waits for an origin nor counts toward the page's
// limit, and its reach comes from the movie.
QString TPlayerServiceCore::Play(quint64 client, const TMovieToPlay& movie) {
    const Player* player = MakePlayer(client, movie, false);
    return player
               ? QString("http://127.0.0.1:%1/%2/player.html").arg(player->port).arg(player->secret)
               : QString();
}

QJsonObject TPlayerServiceCore::PlayerConfig(const Player& player) const {
    const QString base = QString("http://127.0.0.1:%1/%2/").arg(player.port).arg(player.secret);
    // The runtime takes its base as a folder: the folder of the page (or file) given.
    const QString folder = QUrl(player.movie.base).resolved(QUrl(".")).toString();
    return QJsonObject{
        {"movie", base + "movie"},
        {"address", player.movie.address},
        {"base", folder},
        {"parameters", MovieVariables(player.movie.address, player.movie.flashVars)},
        {"options", RuntimeOptions(player.movie.parameters)},
        {"autoplay", player.movie.autoplay},
        {"loads", base + "load/"},
        {"started", base + "started"},
        {"runtime", QString("http://127.0.0.1:%1/%2/ruffle/").arg(mainPort_).arg(secret_)},
    };
}

QString TPlayerServiceCore::PlayerPage(const Player& player) const {
    const QJsonObject config = PlayerConfig(player);
    // Inside a script element: no "<" may end it early.
    const QString json = QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))
                             .replace("<", "\\u003c");
    return QString(playerPage_)
        .replace("RUNTIME/", config.value("runtime").toString())
        .replace("CONFIG", json);
}

// Example: with the secret "ab", the path "/ab/ruffle/x.js" passes and substr(4) leaves
// "ruffle/x.js" for ServeMain. Ports that are neither the main port nor a player's get 404.
void TPlayerServiceCore::Handle(Connection connection, int port, const THttpRequest& request) {
    // The players only read.
    if (request.method != "GET") {
        server_.Answer(connection, Text(405, QString()));
        return;
    }
    if (port == mainPort_) {
        if (!UnderSecret(request.path, secret_)) {
            server_.Answer(connection, Text(404, QString()));
            return;
        }
        ServeMain(connection, request.path.substr(secret_.size() + 2), request);
        return;
    }
    const auto it = byPort_.find(port);
    if (it == byPort_.end()) {
        server_.Answer(connection, Text(404, QString()));
        return;
    }
    // at() is safe because byPort_ holds only live players: EndPlayer erases the port with the
    // player.
    Player& player = players_.at(it->second);
    if (!UnderSecret(request.path, player.secret)) {
        server_.Answer(connection, Text(404, QString()));
        return;
    }
    ServePlayer(player, connection, request.path.substr(player.secret.size() + 2), request);
}

void TPlayerServiceCore::ServeMain(Connection connection, const std::string& rest,
                                   const THttpRequest& request) {
    const QString path = QString::fromStdString(rest);
    if (path.startsWith("ruffle/")) {
        const auto file = runtimeFiles_.find(path.mid(7));
        if (file == runtimeFiles_.end()) {
            server_.Answer(connection, Text(404, QString()));
            return;
        }
        // The same for the whole run, and read by the players of every port, but by nobody else.
        THttpResponse response;
        response.status = 200;
        response.file = file->second;
        response.contentType = RuntimeType(file->first);
        response.SetHeader("Cache-Control", "max-age=86400");
        response.SetHeader("Vary", "Origin");
        const QUrl origin(QString::fromStdString(request.Header("Origin")));
        if (origin.scheme() == "http" && origin.host() == "127.0.0.1" &&
            byPort_.count(origin.port()) > 0 && origin.path().isEmpty()) {
            response.SetHeader("Access-Control-Allow-Origin", origin.toString().toStdString());
        }
        server_.Answer(connection, std::move(response));
        return;
    }
    if (path.startsWith("frame/")) {
        ServeFrame(connection, path.mid(6), request);
        return;
    }
    server_.Answer(connection, Text(404, QString()));
}

void TPlayerServiceCore::ServeFrame(Connection connection, const QString& token,
                                    const THttpRequest& request) {
    const auto found = byToken_.find(token);
    if (found == byToken_.end()) {
        server_.Answer(connection, Text(404, QString()));
        return;
    }
    Client& client = clients_.at(found->second);
    // The limit is checked before anything else. The count rises after the in-page check but
    // before the player is made, so a request later answered 503 still counts.
    if (client.pagePlayers >= limits_.playersPerPage) {
        THttpResponse response = Text(429, QString("This page has more Flash movies than are "
                                                   "played at once (%1).")
                                               .arg(limits_.playersPerPage));
        server_.Answer(connection, std::move(response));
        return;
    }
    // The query is taken from the raw target after its first "?".
    const QUrlQuery ask(QString::fromStdString(request.target).section('?', 1));
    TMovieToPlay movie;
    movie.address = ask.queryItemValue("movie", QUrl::FullyDecoded);
    movie.name = movie.address;
    // A player in the page's own world, asked through the program's relay, which names the
    // page's origin: only for a movie of that origin; any other plays apart, in a frame.
    const bool inPage = ask.queryItemValue("in") == "page";
    if (inPage) {
        movie.pageOrigin = QString::fromStdString(request.Header(kPageOriginHeader));
        if (!IsHttpAddress(movie.pageOrigin) || !SameOrigin(movie.address, movie.pageOrigin)) {
            server_.Answer(connection, Text(409, "The movie plays apart from the page."));
            return;
        }
    }
    ++client.pagePlayers;
    const QString base = ask.queryItemValue("base", QUrl::FullyDecoded);
    // Sent by the page: its own address, or its base parameter resolved against it.
    movie.base = IsHttpAddress(base) ? base : movie.address;
    movie.flashVars = ask.queryItemValue("vars", QUrl::FullyDecoded);
    // Only names that IsPlayerParameter accepts are kept; "movie", "vars" and "in" are read
    // separately above.
    for (const auto& [name, value] : ask.queryItems(QUrl::FullyDecoded)) {
        if (IsPlayerParameter(name)) {
            movie.parameters.insert(name, value);
        }
    }
    // Autoplay is on unless "play" is exactly "false".
    movie.autoplay = ask.queryItemValue("play") != "false";
    movie.loadsFolder = PageLoadsFolder();
    const Player* player = MakePlayer(found->second, movie, true);
    if (!player) {
        server_.Answer(connection, Text(503, server_.Error()));
        return;
    }
    THttpResponse response;
    // In the page's own world the page gets the player's settings as JSON; otherwise it is
    // redirected to the player's page, which is served only once.
    if (inPage) {
        response.status = 200;
        response.contentType = "application/json";
        response.body =
            QJsonDocument(PlayerConfig(*player)).toJson(QJsonDocument::Compact).toStdString();
        server_.Answer(connection, std::move(response));
        return;
    }
    response.status = 302;
    response.SetHeader("Location", QString("http://127.0.0.1:%1/%2/player.html")
                                       .arg(player->port)
                                       .arg(player->secret)
                                       .toStdString());
    server_.Answer(connection, std::move(response));
}

void TPlayerServiceCore::ServePlayer(Player& player, Connection connection, const std::string& rest,
                                     const THttpRequest& request) {
    // Routes on the text after the player's secret: "player.html", "movie", "load/…" or "started";
    // anything else gets 404.
    if (rest == "player.html") {
        // Once: a page that copies its player's address gets no second player from it.
        if (player.pageServed) {
            server_.Answer(connection, Text(404, QString()));
            return;
        }
        player.pageServed = true;
        THttpResponse response;
        response.status = 200;
        response.contentType = "text/html; charset=utf-8";
        response.body = PlayerPage(player).toStdString();
        server_.Answer(connection, std::move(response));
    } else if (rest == "movie") {
        AnswerMovie(player, connection);
    } else if (rest.rfind("load/", 0) == 0) {
        StartLoad(player, connection, request);
    } else if (rest == "started") {
        // MovieStarted is posted only once per player, however often the runtime pings.
        if (!player.started) {
            player.started = true;
            events_->Post(player.client, [name = player.movie.name](TPlayerClient& client) {
                emit client.MovieStarted(name);
            });
        }
        server_.Answer(connection, Text(204, QString()));
    } else {
        server_.Answer(connection, Text(404, QString()));
    }
}

// ---- The movie ----

void TPlayerServiceCore::StartMovie(Player& player) {
    // A page's player waits while its page's origin is unknown and less than kOriginWaitMs has
    // passed since the document began; the loop or SetPrivateOrigin calls this again later.
    const Client& client = clients_.at(player.client);
    if (player.madeByPage && !client.originKnown &&
        client.documentStart.elapsed() < kOriginWaitMs) {
        player.awaitingOrigin = true;
        return;
    }
    const TMovieToPlay& movie = player.movie;
    // A local file is ready at once, and its address serves as its origin for the loads.
    if (!movie.localFile.isEmpty()) {
        player.file = movie.localFile;
        player.origin = movie.address;
        player.state = Player::State::Ready;
        return;
    }
    // Example: a page player on a page from a public address gets PublicOnly, so the fetch below
    // may not reach private addresses; players from Play use the movie's own reach.
    const TReach reach = player.madeByPage
                             ? (client.privateOrigin ? TReach::Anywhere : TReach::PublicOnly)
                             : movie.reach;
    if (!IsHttpAddress(movie.address)) {
        FailMovie(player, "not an http or https address");  // addresses come from web pages
        return;
    }
    if (reach == TReach::PublicOnly && !QUrl(movie.address).userInfo().isEmpty()) {
        FailMovie(player, "an address with a user name or password is not fetched");
        return;
    }
    // Every movie fetched is kept in the store, where the cache tab lists it.
    TUrlCacheStore& store = TUrlCacheStore::Shared();
    QDir().mkpath(store.Folder());
    // Private destinations are allowed only with Anywhere. The bytes go straight to the store's
    // path for the address, counted by MovieBytes.
    auto fetch = std::make_unique<TServiceFetch>(
        movie.address, reach == TReach::Anywhere, store.PathFor(movie.address), client.archive,
        [this, id = player.id](qint64 bytes) { return MovieBytes(id, bytes); });
    fetch->request.fresh = true;
    fetch->request.connectTimeoutMs = limits_.movieConnectMs;
    fetch->request.lowSpeedSeconds = limits_.stallSeconds;
    // Movie and load keys share nextFetch_, so they never collide in fetches_.
    player.movieFetch = nextFetch_++;
    StartFetch(player, player.movieFetch, std::move(fetch), true);
}

// Returns false once the player is gone or its bytes pass movieBytes. Progress is posted with the
// size the answer announced, 0 when none was given.
bool TPlayerServiceCore::MovieBytes(quint64 id, qint64 bytes) {
    const auto it = players_.find(id);
    if (it == players_.end()) {
        return false;
    }
    Player& player = it->second;
    player.bytes += bytes;
    if (player.bytes > limits_.movieBytes) {
        return false;
    }
    if (player.sinceTold.elapsed() >= kProgressEveryMs) {
        player.sinceTold.start();
        const qint64 total = fetches_.at(player.movieFetch).fetch->body.Answer().announced;
        events_->Post(player.client,
                      [name = player.movie.name, got = player.bytes, total](TPlayerClient& client) {
                          emit client.MovieProgress(name, got, total);
                      });
    }
    return true;
}

// The checks run in order: size, transfer result, file signature, commit. Only a movie that passes
// all four becomes Ready or Apart.
void TPlayerServiceCore::MovieEnded(Player& player, Fetch& fetch, const TTransferEnd& end) {
    TServiceFetch& got = *fetch.fetch;
    const TTransferResult result = ClassifyTransfer(end);
    if (got.body.OverSpent()) {
        // Example: the default 268435456 bytes shifted right by 20 reads "larger than 256 MB".
        FailMovie(player, QString("the movie is larger than %1 MB").arg(limits_.movieBytes >> 20));
    } else if (result.kind != TTransferResult::Kind::Complete) {
        FailMovie(player, result.reason);
    } else if (MediaKindOf(got.body.FirstBytes(), got.body.Received()) != TMediaKind::Movie) {
        // An error page sent as a success, an empty body: nothing for the player or the store.
        FailMovie(player, "not a Flash movie");
    } else if (!got.file->Commit()) {
        FailMovie(player, got.file->Error());
    } else {
        const QString file = TUrlCacheStore::Shared().PathFor(player.movie.address);
        TUrlCacheStore::Shared().Record(player.movie.address, "preview");
        ArchiveKeptAnswer(archiveThread_, clients_.at(player.client).archive, got.body.Answer(),
                          got.body.Received(), file);
        player.file = file;
        // The final address after any redirects becomes the origin, which decides which loads
        // count as the movie's own in LoadEnded.
        player.origin = end.finalUrl;
        // Its loads may reach a private network only where it came from one itself.
        player.allowPrivateLoads = IsPrivateDestination(end.connectedIp);
        // Sent to another origin, it no longer is the page's own: the page plays it apart.
        const bool apart = !player.movie.pageOrigin.isEmpty() &&
                           !SameOrigin(end.finalUrl, player.movie.pageOrigin);
        player.state = apart ? Player::State::Apart : Player::State::Ready;
        // Requests that arrived while the movie was fetching are answered now and the waiting list
        // is emptied.
        for (const Connection waiting : std::exchange(player.waiting, {})) {
            AnswerMovie(player, waiting);
        }
        SchedulePrune();
    }
}

void TPlayerServiceCore::FailMovie(Player& player, const QString& why) {
    player.state = Player::State::Failed;
    player.why = why;
    // Waiting requests get the failure at once instead of hanging; later ones get the same 502
    // through AnswerMovie.
    for (const Connection waiting : std::exchange(player.waiting, {})) {
        AnswerMovie(player, waiting);
    }
    events_->Post(player.client, [name = player.movie.name, why](TPlayerClient& client) {
        emit client.MovieFailed(name, why);
    });
}

// A request in Fetching is held and answered from MovieEnded or FailMovie, unless its connection
// closes first and the server callback drops it.
void TPlayerServiceCore::AnswerMovie(Player& player, Connection connection) {
    switch (player.state) {
        case Player::State::Fetching:
            player.waiting.push_back(connection);  // answered once it is here
            return;
        case Player::State::Failed:
            server_.Answer(connection, Text(502, player.why));
            return;
        case Player::State::Apart:
            server_.Answer(connection, Text(409, "The movie plays apart from the page."));
            return;
        case Player::State::Ready: {
            TouchFile(player.file);  // the store keeps what was played last longest
            THttpResponse response;
            response.status = 200;
            response.file = player.file;
            response.contentType = "application/x-shockwave-flash";
            server_.Answer(connection, std::move(response));
            return;
        }
    }
}

// ---- Fetches ----

void TPlayerServiceCore::StartFetch(Player& player, quint64 key,
                                    std::unique_ptr<TServiceFetch> fetch, bool movie) {
    // The entry is filled before the pool starts the transfer, and FetchEnded finds it by key
    // alone.
    Fetch& entry = fetches_[key];
    entry.fetch = std::move(fetch);
    entry.player = player.id;
    entry.movie = movie;
    entry.fetch->id = pool_->Start(entry.fetch->request, entry.fetch->body,
                                   [this, key](const TTransferEnd& end) { FetchEnded(key, end); });
    CountFetches(player.client, 1);
}

// A movie's entry is erased once MovieEnded has run. A load's entry is left to LoadEnded, which
// drops it or keeps it while the load's policy is fetched.
void TPlayerServiceCore::FetchEnded(quint64 key, const TTransferEnd& end) {
    const auto it = fetches_.find(key);
    if (it == fetches_.end()) {
        return;
    }
    Fetch& fetch = it->second;
    fetch.running = false;
    const auto player = players_.find(fetch.player);
    if (player == players_.end()) {
        fetches_.erase(it);  // its player has gone
        return;
    }
    CountFetches(player->second.client, -1);
    if (fetch.movie) {
        MovieEnded(player->second, fetch, end);
        player->second.movieFetch = 0;
        fetches_.erase(it);
        return;
    }
    LoadEnded(player->second, key, end);
}

// Also removes the key from its player's loadFetches, keeping the rule EndPlayer relies on.
void TPlayerServiceCore::DropFetch(quint64 key) {
    const auto it = fetches_.find(key);
    if (it == fetches_.end()) {
        return;
    }
    const auto player = players_.find(it->second.player);
    if (player != players_.end()) {
        player->second.loadFetches.erase(key);
    }
    fetches_.erase(it);
}

// ---- Loads ----

void TPlayerServiceCore::StartLoad(Player& player, Connection connection,
                                   const THttpRequest& request) {
    // "…/load/<scheme>/<host and path>", the raw target keeping the movie's own encoding.
    const QString target = QString::fromStdString(request.target);
    const QString address = target.mid(int(player.secret.size()) + 7);
    const int schemeEnd = address.indexOf('/');
    TLoadedFile file;
    file.address = address.left(schemeEnd) + "://" + address.mid(schemeEnd + 1);
    if (!target.startsWith("/" + player.secret + "/load/") || schemeEnd < 0 ||
        !IsHttpAddress(file.address)) {
        // Refusals at once have no fetch entry and are not written to the journal.
        RefuseAtOnce(player, connection, file, "not an http or https address", false);
        return;
    }
    if (!QUrl(file.address).userInfo().isEmpty()) {
        RefuseAtOnce(player, connection, file,
                     "an address with a user name or password is not fetched", false);
        return;
    }
    // A ticket numbered 0 is the budget's refusal, and ticket.refused carries its reason.
    TLoadBudget::Ticket ticket = player.budget->Begin();
    if (ticket.number == 0) {
        RefuseAtOnce(player, connection, file, ticket.refused, ticket.limitReached);
        return;
    }
    const QString copy =
        TLoadJournal::CopyPath(player.movie.loadsFolder, player.movie.name, file.address);
    QDir().mkpath(QFileInfo(copy).path());
    const quint64 key = nextFetch_++;
    auto fetch = std::make_unique<TServiceFetch>(
        file.address, player.allowPrivateLoads, copy, clients_.at(player.client).archive,
        [this, key](qint64 bytes) {
            Fetch& f = fetches_.at(key);
            const auto owner = players_.find(f.player);
            return owner != players_.end() && owner->second.budget->Spend(f.ticket, bytes);
        });
    // Both the connection and the whole load are held to loadMs.
    fetch->request.connectTimeoutMs = limits_.loads.loadMs;
    fetch->request.timeoutMs = limits_.loads.loadMs;
    fetch->request.lowSpeedSeconds = limits_.stallSeconds;
    StartFetch(player, key, std::move(fetch), false);
    // The connection, file, ticket and copy path are stored after StartFetch; LoadEnded and the
    // refusals read them from this entry.
    Fetch& entry = fetches_.at(key);
    entry.connection = connection;
    entry.file = file;
    entry.ticket = ticket;
    entry.copy = copy;
    player.loadFetches.insert(key);
}

void TPlayerServiceCore::LoadEnded(Player& player, quint64 key, const TTransferEnd& end) {
    Fetch& fetch = fetches_.at(key);
    TServiceBody& body = fetch.fetch->body;
    // The budget hears of every end, including refused ones, together with how long the load took.
    player.budget->End(fetch.ticket, fetch.fetch->took.elapsed());
    fetch.file.status = end.status;
    fetch.file.finalAddress = end.finalUrl;
    fetch.file.type = QString::fromLatin1(HeaderValue(end.head, "Content-Type"));
    fetch.file.size = body.Received();
    if (body.OverSpent()) {
        RefuseLoad(player, key, player.budget->TooManyBytes(), fetch.ticket.limitReached);
        return;
    }
    const TTransferResult got = ClassifyTransfer(end);
    if (got.kind == TTransferResult::Kind::Stopped || got.kind == TTransferResult::Kind::Failed) {
        RefuseLoad(player, key, got.reason, false);
        return;
    }
    fetch.file.sha256 = body.Sha256();
    // The movie's own origin's answers reach it as they came; another's as the plugin let them.
    const bool own = SameOrigin(end.finalUrl, player.origin);
    // The movie's own origin always gets the body. Another origin's rule depends on the status,
    // the kind of media that arrived and whether the player lives in the page's world.
    const TCrossOriginRule rule =
        own ? TCrossOriginRule::Body
            : CrossOriginRule(end.status, MediaKindOf(body.FirstBytes(), body.Received()),
                              !player.movie.pageOrigin.isEmpty());
    // An answer held in memory is passed on at once with its status, with its body only when the
    // rule allows it; no copy is kept.
    if (!body.ToFile()) {
        TellLoad(player, fetch.file, false, true);
        THttpResponse response;
        response.status = static_cast<int>(end.status);
        if (rule == TCrossOriginRule::Body) {
            response.body = body.Memory().toStdString();
            response.contentType = fetch.file.type.isEmpty() ? "application/octet-stream"
                                                             : fetch.file.type.toStdString();
        }
        if (fetch.connection) {
            server_.Answer(fetch.connection, std::move(response));
        }
        DropFetch(key);
        return;
    }
    if (rule == TCrossOriginRule::Body) {
        KeepLoad(player, key, end);
        return;
    }
    if (rule == TCrossOriginRule::StatusOnly) {
        RefuseLoad(player, key, "not allowed by " + OriginOf(end.finalUrl) + "/crossdomain.xml",
                   false);
        return;
    }
    // Another origin's data: what its policy says of the movie's host.
    const QString origin = OriginOf(end.finalUrl);
    const QString movieHost = QUrl(player.origin).host();
    const bool movieSecure = IsSecure(player.origin);
    const bool dataSecure = IsSecure(end.finalUrl);
    const quint64 id = player.id;
    // The policy arrives later, so the callback looks up the player and the fetch again. Either
    // may have gone meanwhile through EndPlayer or StopFetches. A movie origin without a host is
    // always refused.
    policies_->Get(
        origin, player.allowPrivateLoads,
        [this, id, key, end, origin, movieHost, movieSecure, dataSecure](const QByteArray& policy) {
            const auto p = players_.find(id);
            if (p == players_.end() || fetches_.count(key) == 0) {
                return;
            }
            if (!movieHost.isEmpty() && PolicyAllows(policy, movieHost, movieSecure, dataSecure)) {
                KeepLoad(p->second, key, end);
            } else {
                RefuseLoad(p->second, key, "not allowed by " + origin + "/crossdomain.xml", false);
            }
        });
}

// A copy that cannot be committed gives 502 and the reason; a kept one is served from the copy
// with the remote status.
void TPlayerServiceCore::KeepLoad(Player& player, quint64 key, const TTransferEnd& end) {
    Fetch& fetch = fetches_.at(key);
    TServiceFetch& got = *fetch.fetch;
    if (got.file->Commit()) {
        fetch.file.localFile = fetch.copy;
        ArchiveKeptAnswer(archiveThread_, clients_.at(player.client).archive, got.body.Answer(),
                          fetch.file.size, fetch.copy);
    } else {
        fetch.file.refused = "no copy could be kept";
    }
    TellLoad(player, fetch.file, false, true);
    if (fetch.connection) {
        THttpResponse response;
        if (fetch.file.localFile.isEmpty()) {
            response = Text(502, fetch.file.refused);
        } else {
            response.status = static_cast<int>(end.status);
            response.file = fetch.copy;
            response.contentType = fetch.file.type.isEmpty() ? "application/octet-stream"
                                                             : fetch.file.type.toStdString();
        }
        server_.Answer(fetch.connection, std::move(response));
    }
    DropFetch(key);
    SchedulePrune();
}

// Journals and reports the refusal, answers 403 if the connection is still open, and drops the
// fetch. An unknown key does nothing.
void TPlayerServiceCore::RefuseLoad(Player& player, quint64 key, const QString& why,
                                    bool limitReached) {
    const auto it = fetches_.find(key);
    if (it == fetches_.end()) {
        return;
    }
    Fetch& fetch = it->second;
    fetch.file.refused = why;
    fetch.file.localFile.clear();
    TellLoad(player, fetch.file, limitReached, true);
    if (fetch.connection) {
        server_.Answer(fetch.connection, Text(403, why));
    }
    DropFetch(key);
}

void TPlayerServiceCore::RefuseAtOnce(Player& player, Connection connection, TLoadedFile file,
                                      const QString& why, bool limitReached) {
    file.refused = why;
    TellLoad(player, file, limitReached, false);
    server_.Answer(connection, Text(403, why));
}

void TPlayerServiceCore::TellLoad(Player& player, const TLoadedFile& file, bool limitReached,
                                  bool journal) {
    // Writes to the journal only for loads that reached a fetch; refusals at once pass false.
    if (journal) {
        // Kept with the movie's copies, so that a list read again knows what it loaded.
        TLoadJournal::Append(player.movie.loadsFolder, player.movie.name, file);
    }
    events_->Post(player.client,
                  [name = player.movie.name, file, limitReached](TPlayerClient& client) {
                      emit client.FileLoaded(name, file, limitReached);
                  });
}

// ---- Keeping the copies within their limit ----

void TPlayerServiceCore::SchedulePrune() {
    // The timer starts only when none is running, so a burst of ends gives one prune, pruneDelayMs
    // after the first of them.
    if (!pruneDue_.isValid()) {
        pruneDue_.start();
    }
}

// Runs on a thread of its own so the loop never waits for the disk. A prune asked while one still
// runs is tried again after the delay, and the finished thread is joined before a new one starts.
void TPlayerServiceCore::Prune() {
    if (pruning_) {
        pruneDue_.start();  // the last one is still at work: tried again after the delay
        return;
    }
    pruneDue_.invalidate();
    if (pruner_.joinable()) {
        pruner_.join();
    }
    pruning_ = true;
    // One limit for all the copies together; the movies players are playing stay.
    TPruneKeep keep{{".index", ".lock"}, {}};
    for (const auto& [id, player] : players_) {
        if (!player.file.isEmpty()) {
            keep.paths.insert(QDir::cleanPath(player.file));
        }
    }
    pruner_ = std::thread([this, keep] {
        PruneFolders({TUrlCacheStore::Shared().Folder(), PreviewLoadsFolder(), PageLoadsFolder()},
                     TSettings(ProgramFolders()).StoreLimitBytes(), keep);
        pruning_ = false;
    });
}
