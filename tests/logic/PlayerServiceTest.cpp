// The player service on loopback: what it fetches for a movie and keeps, what it refuses, what
// a movie's loads may spend, and that no slow host, slow client or other program holds it up.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <thread>

#include "TestUtil.h"
#include "logic/LoadJournal.h"
#include "logic/PlayerService.h"
#include "platform/UrlCacheStore.h"
#include "support/Files.h"
#include "support/HangingServer.h"
#include "support/PageServer.h"
#include "support/ServicePlayer.h"
#include "support/TestEnvironment.h"
#include "support/TestSwf.h"

namespace {
const std::string kSwf = SolidColourSwf({200, 30, 40}).toStdString();

// A site with a movie at /m.swf.
struct MovieSite : PageServer {
    MovieSite() { Add("/m.swf", kSwf, "application/x-shockwave-flash"); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }
    QString Movie() const { return QString::fromStdString(Url("/m.swf")); }
    int Asked(const std::string& prefix) {
        int n = 0;
        for (const std::string& path : PageServer::Asked()) {
            n += path.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};

// The bytes of the files under folders.
qint64 BytesUnder(const QStringList& folders) {
    qint64 bytes = 0;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            bytes += QFileInfo(it.next()).size();
        }
    }
    return bytes;
}

TMovieToPlay MovieAt(const QString& address) {
    TMovieToPlay movie;
    movie.address = address;
    return movie;
}
}  // namespace

// What a movie loads is fetched for it, http and https only, and kept; an error page reaches
// it but is not kept; past the limit of files loads are refused and the limit told once; and
// the movie's journal gives its loads again later, as far as their copies are still there.
TEST(PlayerService, LoadsAreFetchedKeptRefusedAndRememberedPerMovie) {
    MovieSite site;
    site.Add("/vars.txt", "data", "text/plain");
    TPlayerLimits limits;
    limits.loads.files = 20;
    const auto service = TestPlayerService(limits);
    ServicePlayer player(*service, MovieAt(site.Movie()));
    ASSERT_EQ(player.Movie().body, kSwf);

    const PlayerAnswer ok = player.Load(site.Url("/vars.txt"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "data");
    EXPECT_EQ(player.Told(1).back().type, "text/plain");
    EXPECT_EQ(ReadAll(player.told.back().localFile), "data");
    EXPECT_EQ(player.Load(site.Url("/missing")).status, 404);
    EXPECT_TRUE(player.Told(2).back().localFile.isEmpty());
    const PlayerAnswer file = player.Load("file:///etc/passwd");
    EXPECT_EQ(file.status, 403);
    EXPECT_EQ(file.body, "not an http or https address");
    for (int i = 2; i < limits.loads.files; ++i) {
        player.Load(site.Url("/vars.txt?" + std::to_string(i)));
    }
    const PlayerAnswer over = player.Load(site.Url("/one-too-many.txt"));
    EXPECT_EQ(over.status, 403);
    EXPECT_EQ(over.body, "more than 20 files loaded");
    EXPECT_EQ(player.Load(site.Url("/and-another.txt")).status, 403);
    EXPECT_EQ(site.Asked("/one-too-many.txt") + site.Asked("/and-another.txt"), 0);
    player.Told(static_cast<size_t>(limits.loads.files) + 2);
    EXPECT_EQ(player.limitsReached, 1);

    // Another movie has a budget of its own.
    ServicePlayer other(*service, MovieAt(site.Movie() + "?other"));
    ASSERT_EQ(other.Movie().status, 200);
    EXPECT_EQ(other.Load(site.Url("/vars.txt")).status, 200);

    // Read again later, one per address, those kept with their copies.
    const QString folder = QFileInfo(player.told.front().localFile).dir().absolutePath();
    const QString journalFolder = QFileInfo(folder).absolutePath();
    const auto kept = TLoadJournal::Kept(journalFolder, site.Movie(), limits.loads);
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(ReadAll(kept[0].localFile), "data");
    EXPECT_EQ(kept[1].status, 404);
    QFile::remove(kept[0].localFile);  // pruned meanwhile: no longer kept
    EXPECT_TRUE(
        TLoadJournal::Kept(journalFolder, site.Movie(), limits.loads)[0].localFile.isEmpty());
}

// Played again, a movie's copies still each hold what their own address gave, and its journal
// gives the latest play's loads, however many plays came before.
TEST(PlayerService, EachCopyHoldsItsOwnAddressAfterEveryPlay) {
    MovieSite site;
    for (const char* name : {"a", "b", "c", "d"}) {
        site.Add(std::string("/") + name + ".txt", std::string(3, name[0]), "text/plain");
    }
    TPlayerLimits limits;
    limits.loads.files = 2;
    const auto service = TestPlayerService(limits);
    QTemporaryDir copies;
    const QString journalFolder = copies.path();
    for (const auto& play : {std::vector<std::string>{"a", "b"}, {"b", "c"}, {"d", "c"}}) {
        TMovieToPlay movie = MovieAt(site.Movie());
        movie.loadsFolder = journalFolder;
        ServicePlayer player(*service, movie);
        ASSERT_EQ(player.Movie().status, 200);
        for (const std::string& name : play) {
            ASSERT_EQ(player.Load(site.Url("/" + name + ".txt")).status, 200);
        }
        player.Told(play.size());
    }
    const auto kept = TLoadJournal::Kept(journalFolder, site.Movie(), limits.loads);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].address, QString::fromStdString(site.Url("/d.txt")));
    EXPECT_EQ(kept[1].address, QString::fromStdString(site.Url("/c.txt")));
    for (const TLoadedFile& file : TLoadJournal::Kept(journalFolder, site.Movie())) {
        const QString name = QUrl(file.address).fileName();
        EXPECT_EQ(ReadAll(file.localFile), QByteArray(3, name[0].toLatin1())) << name.toStdString();
    }
}

// The movies and the copies of their loads stay within one limit together once each movie's
// player is gone, never a movie's worth over, however recently they came.
TEST(PlayerService, TheCopiesStayWithinTheirLimitAfterEveryMovie) {
    QSettings(TestFolders().configHome + "/vimbrel/vimbrel.conf", QSettings::IniFormat)
        .setValue("StoreLimitMB", 1);
    MovieSite site;
    const std::string big(700 * 1024, 'x');
    site.Add("/big.bin", big, "application/octet-stream");
    TPlayerLimits limits;
    limits.pruneDelayMs = 0;
    const auto service = TestPlayerService(limits);
    const QStringList folders = {TUrlCacheStore::Shared().Folder(), PreviewLoadsFolder(),
                                 PageLoadsFolder()};
    for (int page = 0; page < 4; ++page) {
        {
            TMovieToPlay movie = MovieAt(site.Movie() + "?" + QString::number(page));
            movie.loadsFolder = PageLoadsFolder();
            ServicePlayer player(*service, movie);
            ASSERT_EQ(player.Movie().status, 200);
            ASSERT_EQ(player.Load(site.Url("/big.bin?" + std::to_string(page))).body, big);
        }
        EXPECT_TRUE(WaitUntil([&] { return BytesUnder(folders) <= 1024 * 1024; }, 10000))
            << "page " << page << ": " << BytesUnder(folders) << " bytes kept";
    }
    QSettings(TestFolders().configHome + "/vimbrel/vimbrel.conf", QSettings::IniFormat)
        .remove("StoreLimitMB");
}

// Every byte a movie's loads receive counts against its budget, error pages and bodies its
// policy withholds included, and bytes are reserved before a load starts: with 3 MB to spend,
// loads of 1 MB reach their server at most three or four times, one after another or at once.
TEST(PlayerService, BytesOfErrorsAndRefusalsCountAgainstTheBudget) {
    MovieSite site;
    const std::string megabyte(1 << 20, 'x');
    site.Handle("/error", [&](httplib::Response& res) {
        res.status = 404;
        res.set_content(megabyte, "text/plain");
    });
    PageServer otherOrigin;  // no policy: its text is never the movie's
    otherOrigin.Handle("/text",
                       [&](httplib::Response& res) { res.set_content(megabyte, "text/plain"); });
    const std::string other = "http://localhost:" + std::to_string(otherOrigin.Port()) + "/text";
    TPlayerLimits limits;
    limits.loads.bytes = 3 << 20;
    const auto service = TestPlayerService(limits);
    const struct {
        std::string url;
        bool atOnce;
    } cases[] = {
        {site.Url("/error"), false}, {other, false}, {site.Url("/error"), true}, {other, true}};
    for (const auto& c : cases) {
        const QString key = QString::fromStdString(c.url + (c.atOnce ? "&at-once" : ""));
        ServicePlayer player(*service, MovieAt(site.Movie() + "?" + key));
        ASSERT_EQ(player.Movie().status, 200);
        const int before = site.Asked("/error") + static_cast<int>(otherOrigin.Asked().size());
        std::vector<std::thread> loads;
        for (int i = 0; i < 8; ++i) {
            const std::string url = c.url + "?" + std::to_string(i);
            if (c.atOnce) {
                loads.emplace_back([&player, url] { player.Load(url); });
            } else {
                EXPECT_LT(player.Load(url).body.size(), megabyte.size());  // never whole
            }
        }
        for (std::thread& load : loads) {
            load.join();
        }
        int asked = site.Asked("/error") + static_cast<int>(otherOrigin.Asked().size()) - before;
        for (const std::string& path : otherOrigin.Asked()) {
            asked -= path == "/crossdomain.xml" ? 1 : 0;
        }
        EXPECT_LE(asked, 4) << c.url << (c.atOnce ? " at once" : " in turn");
        EXPECT_GE(asked, 2) << c.url;
    }
}

// Sixteen movies on a host that never answers and one from another: the other arrives at once,
// the hanging host gets a few connections at a time, and stopping ends them all at once.
TEST(PlayerService, AHangingHostHoldsUpOnlyItsOwnMovies) {
    HangingServer hanging;
    MovieSite good;
    const auto service = TestPlayerService();
    std::vector<std::unique_ptr<ServicePlayer>> stuck;
    for (int i = 0; i < 16; ++i) {
        stuck.push_back(std::make_unique<ServicePlayer>(
            *service,
            MovieAt(QString::fromStdString(hanging.Url("/m" + std::to_string(i) + ".swf")))));
    }
    ASSERT_TRUE(WaitUntil([&] { return hanging.Open() > 0; }, 5000));
    QElapsedTimer took;
    took.start();
    ServicePlayer player(*service, MovieAt(good.Movie()));
    EXPECT_EQ(player.Movie(2000).body, kSwf);
    EXPECT_LT(took.elapsed(), 2000);
    EXPECT_LE(hanging.Accepted(), 6);  // the rest wait their turn, holding nothing

    // Stop ends the fetches of half, the other half go with their players.
    for (size_t i = 0; i < stuck.size() / 2; ++i) {
        stuck[i]->Client().StopFetches();
    }
    stuck.resize(stuck.size() / 2);
    took.restart();
    EXPECT_TRUE(WaitUntil([&] { return hanging.Open() == 0; }, 1000)) << hanging.Open();
    EXPECT_TRUE(WaitUntil([&] { return service->CountsNow().fetches == 0; }, 1000));
    EXPECT_EQ(WaitUntil([&] { return stuck[0]->failed == "stopped"; }, 2000), true)
        << stuck[0]->failed.toStdString();
}

// A guess at a secret one character off finds nothing, on the service's own port and on a
// player's; and another program that connects is turned away at once, holding nothing.
TEST(PlayerService, OnlyItsOwnPlayersAndNoOtherProgramReachIt) {
    MovieSite site;
    const auto service = TestPlayerService();
    ServicePlayer player(*service, MovieAt(site.Movie()));
    ASSERT_EQ(player.Movie().status, 200);
    auto offByOne = [](std::string path) {
        path[1] = path[1] == 'a' ? 'b' : 'a';
        return path;
    };
    const std::string movie = player.Path("movie");
    httplib::Client http("127.0.0.1", player.Port());
    EXPECT_EQ(http.Get(movie)->status, 200);
    EXPECT_EQ(http.Get(offByOne(movie))->status, 404);
    EXPECT_EQ(http.Get(movie.substr(0, movie.size() - 6) + "x/movie")->status, 404);
    const QUrl runtime(service->RuntimeUrl());
    httplib::Client main("127.0.0.1", runtime.port());
    const std::string frame = runtime.path().toStdString() + "../frame/0";
    EXPECT_EQ(main.Get(offByOne(runtime.path().toStdString()) + "ruffle.js")->status, 404);
    EXPECT_EQ(main.Get(frame)->status, 404);
    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
        httplib::Request request;
        request.method = method;
        request.path = movie;
        const auto answer = http.send(request);
        ASSERT_TRUE(answer) << method;
        EXPECT_EQ(answer->status, 405) << method;
    }

    // Forty programs connect and wait for an answer: each is disconnected at once.
    std::vector<std::unique_ptr<QProcess>> others;
    for (int i = 0; i < 40; ++i) {
        others.push_back(std::make_unique<QProcess>());
        others.back()->start("bash", {"-c", QString("exec 3<>/dev/tcp/127.0.0.1/%1; "
                                                    "printf 'GET %2 HTTP/1.1\\r\\n' >&3; cat <&3")
                                                .arg(player.Port())
                                                .arg(QString::fromStdString(movie))});
    }
    for (auto& other : others) {
        EXPECT_TRUE(other->waitForFinished(5000));
        EXPECT_TRUE(other->readAllStandardOutput().isEmpty());
    }
    EXPECT_EQ(service->CountsNow().connections, 0);
    EXPECT_EQ(player.Movie().status, 200);
}

// Heads that trickle hold up no one and end at their deadline; heads too large are refused.
TEST(PlayerService, SlowAndOversizedHeadsStarveNoOne) {
    MovieSite site;
    TPlayerLimits limits;
    limits.server.headMs = 1500;
    const auto service = TestPlayerService(limits);
    ServicePlayer player(*service, MovieAt(site.Movie()));
    std::vector<int> slow;
    for (int i = 0; i < 12; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(player.Port()));
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::send(fd, "GE", 2, MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(player.Movie(1000).status, 200);
    EXPECT_LT(took.elapsed(), 1000);  // before the slow heads' deadline

    httplib::Client http("127.0.0.1", player.Port());
    httplib::Headers huge{{"X-Flood", std::string(20 * 1024, 'a')}};
    EXPECT_EQ(http.Get(player.Path("movie"), huge)->status, 431);
    httplib::Headers many;
    for (int i = 0; i < 200; ++i) {
        many.emplace("A" + std::to_string(i), "b");
    }
    EXPECT_EQ(http.Get(player.Path("movie"), many)->status, 431);
    for (const int fd : slow) {
        char answer[64] = {};
        timeval wait{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::recv(fd, answer, sizeof answer - 1, 0);
        EXPECT_EQ(std::string(answer).rfind("HTTP/1.1 408", 0), 0u) << answer;
        ::close(fd);
    }
}
