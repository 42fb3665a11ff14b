/*
 * Drives THttpGetThread through a job wrapper against local servers, a scripted raw socket server
 * or an httplib TLS server, then checks the saved file, the failure reason, the progress values
 * and every file left in the test's folder. Download runs one fetch to its end and gathers what it
 * reports into an Outcome. The fixture gives each test a fresh temporary folder and lists all its
 * files, hidden ones too. The cases cover the request's headers, error statuses, refused
 * connections, short, slow, endless and oversized bodies, redirects, certificate trust and targets
 * that cannot be created.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>

#include "TestUtil.h"
#include "logic/HttpGetThread.h"
#include "support/Files.h"
#include "support/Jobs.h"
#include "support/RawHttpServer.h"
#include "support/TestCert.h"

namespace {
// What one run leaves: whether RunToEnd saw it end, the result's saved flag and reason, and each
// Progress value in the order it was emitted.
struct Outcome {
    bool finished = false;
    bool saved = false;
    QString reason;
    std::vector<int> progress;
};

// Builds the job from the address, target and options, records every Progress signal, runs it to
// its end and copies the result out; a run that does not finish fails the current test through
// EXPECT_TRUE but still returns its Outcome.
Outcome Download(const std::string& url, const QString& file,
                 THttpGetThread::Options options = {}) {
    Outcome out;
    TJobInstance<THttpGetThread> download(QString::fromStdString(url), file, options);
    QObject::connect(&download, &THttpGetThread::Progress,
                     [&](int p) { out.progress.push_back(p); });
    out.finished = RunToEnd(download);
    EXPECT_TRUE(out.finished);
    out.saved = download.Result().saved;
    out.reason = download.Result().reason;
    return out;
}

// A movie's body: its signature, then letters.
std::string Body(size_t n) {
    // Cycles A to Z, so Body(5) is "ABCDE" before the signature goes in and "FWSDE" after it.
    std::string body(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        body[i] = static_cast<char>('A' + i % 26);
    }
    // The min keeps a body shorter than three bytes from growing: Body(2) is "FW".
    body.replace(0, std::min<size_t>(3, n), std::string("FWS").substr(0, std::min<size_t>(3, n)));
    return body;
}

// A loopback port with nothing listening on it.
int ClosedPort() {
    // Binding to port 0, the zero left by value-initialising addr, lets the system pick a free
    // loopback port; reading it back and closing the socket leaves that port with nothing
    // listening.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

class HttpGetThreadTest : public ::testing::Test {
  protected:
    QString Target(const QString& name) { return dir.filePath(name); }
    // Hidden files are listed too, so a leftover temporary file is counted whatever its name.
    QStringList Leftovers() { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir;
};
}  // namespace

TEST_F(HttpGetThreadTest, SendsOneGetAndSavesTheBodyWithProgressPerBlock) {
    const std::string body = Body(3000);
    RawHttpServer server([&](const std::string&) { return RawHttpServer::Response(200, body); });
    const Outcome out = Download(server.Url("/dir/movie.swf"), Target("movie.swf"));
    EXPECT_TRUE(out.saved);
    // Three values for a 3000-byte body, ending at 100; 35 and 69 equal 1024 and 2048 of 3000
    // bytes rounded up (34.1 and 68.3).
    EXPECT_EQ(out.progress, (std::vector<int>{35, 69, 100}));
    EXPECT_EQ(ReadAll(Target("movie.swf")).toStdString(), body);
    EXPECT_EQ(Leftovers(), QStringList{"movie.swf"});  // no temporary file left behind

    // Exactly one request: the fetch sends nothing before its GET and does not repeat it.
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(RequestLine(request), "GET /dir/movie.swf HTTP/1.1");
    EXPECT_NE(request.find("User-Agent: HTTPGET\r\n"), std::string::npos);
    EXPECT_NE(request.find("Accept: */*\r\n"), std::string::npos);
    // The server listens on a non-default port, so the Host header must carry the port as well.
    EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(server.Port())), std::string::npos);
    EXPECT_NE(request.find("Cache-Control: no-cache\r\n"), std::string::npos);
}

TEST_F(HttpGetThreadTest, AnErrorStatusIsAFailureAndLeavesAnExistingFileAlone) {
    RawHttpServer server(
        [](const std::string&) { return RawHttpServer::Response(404, "<h1>Not Found</h1>"); });
    // An existing file with other contents shows whether a failed fetch touches it.
    WriteFile(Target("movie.swf"), "OLD");
    const Outcome out = Download(server.Url("/movie.swf"), Target("movie.swf"));
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(out.reason, "HTTP 404 Not Found");
    EXPECT_EQ(ReadAll(Target("movie.swf")), "OLD");
    EXPECT_EQ(Leftovers(), QStringList{"movie.swf"});

    // With no file there beforehand, a failed fetch must not create one.
    const Outcome fresh = Download(server.Url("/other.swf"), Target("other.swf"));
    EXPECT_FALSE(fresh.saved);
    EXPECT_FALSE(QFile::exists(Target("other.swf")));
}

TEST_F(HttpGetThreadTest, RefusedConnectionAndShortBodyAreFailuresLeavingNoFile) {
    const Outcome refused =
        Download("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/m.swf", Target("m.swf"));
    EXPECT_TRUE(refused.finished);
    EXPECT_FALSE(refused.saved);
    // Only part of the reason is checked, since the connection error text comes from the transfer
    // library.
    EXPECT_TRUE(refused.reason.contains("Couldn't connect to server"))
        << refused.reason.toStdString();

    // The header announces 3000 bytes but only 1000 arrive before the connection closes, so the
    // transfer must fail and the partial file must go.
    RawHttpServer shortBody([](const std::string&) {
        return "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nConnection: close\r\n\r\n" + Body(1000);
    });
    const Outcome truncated = Download(shortBody.Url("/m.swf"), Target("m.swf"));
    EXPECT_FALSE(truncated.saved);
    EXPECT_FALSE(truncated.reason.isEmpty());
    EXPECT_TRUE(Leftovers().isEmpty());
}

// What is no movie, or never ends, fails with its reason and leaves nothing: a page sent where
// the movie was asked for, a body that trickles, one that takes longer than allowed.
TEST_F(HttpGetThreadTest, NoMovieAndNoEndAreFailuresWithTheirReason) {
    RawHttpServer page([](const std::string&) {
        return RawHttpServer::Response(200, "<h1>Sorry, this game has moved</h1>",
                                       "Content-Type: text/html; charset=utf-8\r\n");
    });
    std::atomic<bool> sending{false};
    std::atomic<bool> stop{false};
    RawHttpServer trickle(SlowBody(1000000, 1, sending, stop));           // 20 bytes a second
    RawHttpServer lasting(SlowBody(100 << 20, 64 << 10, sending, stop));  // 1.3 MB a second
    // Two seconds below the allowed speed or three seconds in all end a fetch; both limits show up
    // in the expected reasons.
    THttpGetThread::Options strict;
    strict.speedTime = 2;
    strict.maxTimeMs = 3000;
    const struct {
        std::string url;
        QRegularExpression reason;
    } cases[] = {
        {page.Url("/fake.swf"),
         QRegularExpression("^not a Flash movie \\(text/html, 35 bytes\\)$")},
        {trickle.Url("/slow.swf"), QRegularExpression("^too slow: \\d+ B/s for 2 s$")},
        {lasting.Url("/long.swf"), QRegularExpression("^took more than 3 s$")},
    };
    // Each case starts from an "OLD" file that must survive unchanged, with no second file beside
    // it.
    for (const auto& c : cases) {
        WriteFile(Target("m.swf"), "OLD");
        const Outcome out = Download(c.url, Target("m.swf"), strict);
        EXPECT_FALSE(out.saved) << c.url;
        EXPECT_TRUE(c.reason.match(out.reason).hasMatch()) << out.reason.toStdString();
        EXPECT_EQ(ReadAll(Target("m.swf")), "OLD");
        EXPECT_EQ(Leftovers(), QStringList{"m.swf"});
    }
    stop = true;
}

TEST_F(HttpGetThreadTest, FollowsRedirectsAndSavesBodiesOfUnknownLength) {
    const std::string body = Body(5000);
    RawHttpServer server([&](const std::string& request) -> std::string {
        if (RequestLine(request).find("/old.swf") != std::string::npos) {
            // The Location is relative, so it has to be resolved against the first address; the
            // second request line checks that it was.
            return "HTTP/1.1 302 Found\r\nLocation: /new/real.swf\r\nContent-Length: 0\r\n\r\n";
        }
        // No Content-Length: the body ends when the connection closes.
        return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
    });
    const Outcome out = Download(server.Url("/old.swf"), Target("old.swf"));
    EXPECT_TRUE(out.saved);
    EXPECT_TRUE(out.progress.empty());  // nothing announced: the bar is left alone
    EXPECT_EQ(ReadAll(Target("old.swf")).size(), 5000);
    // One redirect gives exactly two requests, the second one for the new path.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(RequestLine(server.Requests()[1]), "GET /new/real.swf HTTP/1.1");
}

// A body larger than the fetch takes fails with the limit named, whether its length is
// announced or not, and leaves nothing.
TEST_F(HttpGetThreadTest, ABodyOverTheLimitIsRefusedWithTheLimitNamed) {
    // A 3 MiB body against a 2 MiB cap (2 << 20 = 2097152 bytes), which the reason names as "2
    // MB".
    const std::string body = Body(3 << 20);
    RawHttpServer server([&](const std::string& request) -> std::string {
        if (RequestLine(request).find("/unannounced") != std::string::npos) {
            return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
        }
        return RawHttpServer::Response(200, body);
    });
    THttpGetOptions capped;
    capped.maxBytes = 2 << 20;
    // The announced case can be refused from its Content-Length; the unannounced one is only
    // caught while it is read, and neither may leave big.swf.
    for (const char* path : {"/announced.swf", "/unannounced.swf"}) {
        const Outcome out = Download(server.Url(path), Target("big.swf"), capped);
        EXPECT_FALSE(out.saved) << path;
        EXPECT_EQ(out.reason, "larger than 2 MB, the most this fetch takes") << path;
        EXPECT_FALSE(QFile::exists(Target("big.swf")));
    }
}

TEST_F(HttpGetThreadTest, HttpsWithATrustedSelfSignedCertificate) {
    QString cert, key;
    // The certificate is self-signed, so the first fetch must fail; passing the same file as
    // caFile is what lets the second one through.
    ASSERT_TRUE(MakeSelfSignedCert(dir.path(), &cert, &key));
    httplib::SSLServer server(cert.toUtf8().constData(), key.toUtf8().constData());
    server.Get("/secure.swf", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("FWS" + std::string(1997, 'S'), "application/x-shockwave-flash");
    });
    // listen_after_bind blocks, so it runs on its own thread, which is stopped and joined at the
    // end.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/secure.swf";

    const Outcome untrusted = Download(url, Target("secure.swf"));
    EXPECT_FALSE(untrusted.saved);
    THttpGetOptions trusting;
    trusting.caFile = cert;
    const Outcome trusted = Download(url, Target("secure.swf"), trusting);
    EXPECT_TRUE(trusted.saved);
    // "FWS" plus 1997 letters is 2000 bytes.
    EXPECT_EQ(ReadAll(Target("secure.swf")).size(), 2000);
    server.stop();
    serving.join();
}

TEST_F(HttpGetThreadTest, AFileThatCannotBeCreatedIsAFailure) {
    RawHttpServer server([](const std::string&) { return RawHttpServer::Response(200, "FWS"); });
    // The parent folder does not exist, so the file cannot be opened and the reason names the path
    // with the system's error text.
    const Outcome missing = Download(server.Url("/m.swf"), dir.filePath("missing/m.swf"));
    EXPECT_FALSE(missing.saved);
    EXPECT_EQ(missing.reason,
              "cannot create " + dir.filePath("missing/m.swf") + ": No such file or directory");
    // A name of 304 characters is over the 255-byte name limit of common file systems.
    const QString tooLong = Target(QString(300, 'n') + ".swf");
    EXPECT_FALSE(Download(server.Url("/m.swf"), tooLong).saved);
}
