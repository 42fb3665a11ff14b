// A batch that is right and says so: no transfer without end, no page saved as a movie, no
// password written out, no record trusted blindly, partial results told, re-runs that keep
// what earlier runs made.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>

#include "TestUtil.h"
#include "support/CliRun.h"
#include "support/Files.h"
#include "support/HangingServer.h"
#include "support/PageServer.h"
#include "support/RawHttpServer.h"
#include "support/TestSwf.h"

namespace {
const std::string kMovie = "FWS a movie";

std::string ServeMovie(const std::string& request) {
    if (RequestPath(request) == "/fake.swf") {
        return RawHttpServer::Response(200, "<h1>Sorry, this game has moved</h1>",
                                       "Content-Type: text/html\r\n");
    }
    return RawHttpServer::Response(200, kMovie, "Content-Type: application/x-shockwave-flash\r\n");
}

QString Gunzipped(const QString& path) {
    QProcess gzip;
    gzip.start("gzip", {"-dc", path});
    gzip.waitForFinished(30000);
    return QString::fromLatin1(gzip.readAllStandardOutput());
}
}  // namespace

// A page sent where the movie was, a body that trickles and one that takes too long are failures
// with their reasons, and nothing of them is left in the folder.
TEST(HonestBatch, OnlyWholeMoviesAreSavedAndEveryFailureSaysWhy) {
    RawHttpServer site(ServeMovie);
    std::atomic<bool> sending{false};
    std::atomic<bool> stop{false};
    RawHttpServer trickle(SlowBody(1000000, 1, sending, stop));
    RawHttpServer lasting(SlowBody(100 << 20, 64 << 10, sending, stop));
    QTemporaryDir folder;
    const Ran get = Vimbrel({"get", "--json", "--to", folder.path(), "--speed-time", "2",
                             "--max-time", "3", QString::fromStdString(site.Url("/fake.swf")),
                             QString::fromStdString(trickle.Url("/slow.swf")),
                             QString::fromStdString(lasting.Url("/long.swf")),
                             QString::fromStdString(site.Url("/good.swf"))});
    stop = true;
    EXPECT_EQ(get.status, 1);
    const auto rows = MovieLines(get.out);
    ASSERT_EQ(rows.size(), 4u) << get.out.toStdString();
    const QRegularExpression reasons[] = {
        QRegularExpression("^not a Flash movie \\(text/html, 35 bytes\\)$"),
        QRegularExpression("^too slow: \\d+ B/s for 2 s$"),
        QRegularExpression("^took more than 3 s$"),
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]["status"].toString(), "Failed");
        EXPECT_TRUE(reasons[i].match(rows[i]["reason"].toString()).hasMatch())
            << rows[i]["reason"].toString().toStdString();
    }
    EXPECT_EQ(rows[3]["status"].toString(), "Saved");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({".vimbrel-saved.jsonl", "good.swf"}));
}

// A user name and password in an address are used for its request and written nowhere: not in
// the archive (its target, its request record), the folder's record, nor any output.
TEST(HonestBatch, APasswordGivenIsUsedButNeverWrittenOut) {
    std::string authorization;
    RawHttpServer site([&](const std::string& request) {
        const size_t at = request.find("Authorization: ");
        authorization =
            at == std::string::npos ? "" : request.substr(at, request.find('\r', at) - at);
        return ServeMovie(request);
    });
    QTemporaryDir folder;
    const QString warc = folder.filePath("run.warc.gz");
    const QString address = QString("http://user:s3cretpw@127.0.0.1:%1/m.swf").arg(site.Port());
    const Ran get = Vimbrel({"get", "--json", "--to", folder.path(), "--warc", warc, address,
                             address + "?missing-scheme", "ftp://user:s3cretpw@host/x.swf"});
    EXPECT_EQ(authorization, "Authorization: Basic dXNlcjpzM2NyZXRwdw==");  // used
    const QString record = QString::fromUtf8(ReadAll(folder.filePath(".vimbrel-saved.jsonl")));
    const QString archived = Gunzipped(warc);
    for (const QString& written : {get.out, get.err, record, archived}) {
        EXPECT_FALSE(written.contains("s3cretpw")) << written.toStdString();
        EXPECT_FALSE(written.contains("dXNlcjpzM2NyZXRwdw")) << written.toStdString();
    }
    EXPECT_FALSE(archived.contains("Authorization"));
    EXPECT_TRUE(
        archived.contains(QString("WARC-Target-URI: http://127.0.0.1:%1/m.swf").arg(site.Port())));
    QStringList addresses;
    for (const QJsonObject& row : MovieLines(get.out)) {
        addresses << row["address"].toString();
    }
    EXPECT_TRUE(addresses.contains(QString("http://user:***@127.0.0.1:%1/m.swf").arg(site.Port())))
        << addresses.join(' ').toStdString();
    const WarcRecords read = ReadWarc(warc);
    EXPECT_TRUE(read.ok) << read.error.toStdString();
}

// --skip-existing passes over a record that holds without a request, and fetches a movie again,
// saying why, when its file no longer holds what was saved (each way a record can fail to hold
// is the saved record's own test).
TEST(HonestBatch, ARecordThatDoesNotHoldIsFetchedAgain) {
    RawHttpServer site(ServeMovie);
    QTemporaryDir folder;
    const QString address = QString::fromStdString(site.Url("/m.swf"));
    ASSERT_EQ(Vimbrel({"get", "--to", folder.path(), address}).status, 0);
    size_t asked = site.Requests().size();
    EXPECT_EQ(Vimbrel({"get", "--skip-existing", "--to", folder.path(), address}).status, 0);
    EXPECT_EQ(site.Requests().size(), asked);

    ASSERT_TRUE(WriteFile(folder.filePath("m.swf"), QByteArray(int(kMovie.size()), '\0')));
    asked = site.Requests().size();
    const Ran again = Vimbrel({"get", "--skip-existing", "--to", folder.path(), address});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(address +
                                   ": saved before, but its file m.swf does not hold what was "
                                   "saved: fetched again"))
        << again.err.toStdString();
    EXPECT_EQ(site.Requests().size(), asked + 1);
}

// A folder that is not there yet is made, an address given twice is fetched once, a line of
// megabytes is told back short, and tabs says so when no browser is open.
TEST(HonestBatch, GivenAddressesAndFoldersAreTakenAsMeant) {
    RawHttpServer site(ServeMovie);
    QTemporaryDir folder;
    const QString to = folder.filePath("new/nested");
    const QString address = QString::fromStdString(site.Url("/m.swf"));
    const QString huge = "x" + QString(5000, 'y');
    const Ran get = Vimbrel({"get", "--json", "--to", to, address, huge, address});
    EXPECT_EQ(get.status, 1);  // the line that is no address
    EXPECT_EQ(ReadAll(to + "/m.swf"), QByteArray::fromStdString(kMovie));
    EXPECT_EQ(site.Requests().size(), 1u);
    EXPECT_TRUE(get.err.contains(address + ": duplicate of line 1")) << get.err.toStdString();
    EXPECT_TRUE(get.err.contains("x" + QString(199, 'y') + "…: not an http or https address"));
    EXPECT_FALSE(get.err.contains(QString(201, 'y')));
    EXPECT_FALSE(get.out.contains(QString(201, 'y')));

    const Ran tabs = Vimbrel({"tabs"});
    EXPECT_EQ(tabs.status, 0);
    EXPECT_TRUE(tabs.out.isEmpty());
    EXPECT_TRUE(tabs.err.contains("no web page is open in a desktop browser"))
        << tabs.err.toStdString();
}

// Stopped with Ctrl+C, a batch still ends with its summary, leaving no partial file.
TEST(HonestBatch, ABatchStoppedEndsWithItsSummary) {
    std::atomic<bool> sending{false};
    std::atomic<bool> stop{false};
    RawHttpServer slow(SlowBody(50 << 20, 16 << 10, sending, stop));
    QTemporaryDir folder;
    QProcess* get =
        StartVimbrel({"get", "--to", folder.path(), QString::fromStdString(slow.Url("/s.swf"))});
    ASSERT_TRUE(WaitUntil([&] { return sending.load(); }, 20000));
    ::kill(static_cast<pid_t>(get->processId()), SIGINT);
    const Ran stopped = FinishVimbrel(get);
    stop = true;
    const QStringList lines = Lines(stopped.err);
    ASSERT_GE(lines.size(), 2) << stopped.err.toStdString();
    EXPECT_EQ(lines[lines.size() - 2], "vimbrel: stopped");
    EXPECT_TRUE(lines.last().startsWith("vimbrel: 1 movies, 0 saved"))
        << lines.last().toStdString();
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A page whose frames never end their load still lists the movies of the frames that had loaded,
// and its line says how far it got.
TEST(HonestBatch, APageOutOfTimeListsWhatItsLoadedFramesHold) {
    HangingServer hanging;
    PageServer site;
    constexpr int kDepth = 12;
    for (int n = 0; n < kDepth; ++n) {
        const std::string next =
            n + 1 < kDepth ? "/nest" + std::to_string(n + 1) + ".html" : hanging.Url("/never.html");
        site.Add(
            "/nest" + std::to_string(n) + ".html",
            "<embed src='m" + std::to_string(n) + ".swf'><iframe src='" + next + "'></iframe>");
    }
    const Ran scan = Vimbrel({"scan", "--json", "--timeout", "5",
                              QString("http://127.0.0.1:%1/nest0.html").arg(site.Port())});
    EXPECT_EQ(scan.status, 1);
    const auto lines = JsonLines(scan.out);
    ASSERT_FALSE(lines.empty());
    const QJsonObject page = lines.back();
    EXPECT_EQ(page["status"].toString(), "Failed");
    EXPECT_EQ(page["reason"].toString(),
              QString("timed out after 5 s (%1 frames read)").arg(kDepth));
    EXPECT_EQ(page["movies"].toInt(), kDepth);
    EXPECT_EQ(MovieLines(scan.out).size(), static_cast<size_t>(kDepth));
}

// The README's and the manual's synopses name every option the commands take.
TEST(HonestBatch, TheSynopsesNameEveryOption) {
    const QString readme = QString::fromUtf8(ReadAll(VIMBREL_SOURCE_DIR "/README.md"));
    const QString manual = QString::fromUtf8(ReadAll(VIMBREL_SOURCE_DIR "/resources/vimbrel.1.in"));
    const QString manualSynopsis =
        manual
            .mid(manual.indexOf(".SH SYNOPSIS"),
                 manual.indexOf(".SH DESCRIPTION") - manual.indexOf(".SH SYNOPSIS"))
            .replace("\\-", "-");
    const QRegularExpression option("(--[a-z-]+|(?<![a-z-])-[a-z])\\b");
    for (const QString command : {"scan", "get", "cache", "tabs"}) {
        // Each option of the help, by its names ("-i, --input <FILE>": -i and --input).
        std::vector<QStringList> offered;
        const Ran help = Vimbrel({command, "--help"});
        for (const QString& line : Lines(help.out)) {
            QStringList names;
            if (line.trimmed().startsWith('-')) {
                for (const auto& match : option.globalMatch(line.section("  ", 1, 1))) {
                    names << match.captured(1);
                }
            }
            if (!names.isEmpty() && !names.contains("--help")) {
                offered.push_back(names);
            }
        }
        ASSERT_FALSE(offered.empty()) << command.toStdString();
        // The README: the lines of its synopsis that begin with the command, and what follows.
        const int at = readme.indexOf("vimbrel " + command + " [");
        const QString readmeSynopsis = readme.mid(at, readme.indexOf("\nvimbrel ", at + 1) - at);
        const int manualAt = manualSynopsis.indexOf(".B vimbrel " + command);
        const QString manualPart =
            manualSynopsis.mid(manualAt, manualSynopsis.indexOf(".br", manualAt) - manualAt);
        for (const QStringList& names : offered) {
            const auto named = [&](const QString& text) {
                return std::any_of(names.begin(), names.end(), [&](const QString& name) {
                    return text.contains(name + " ") || text.contains(name + "]") ||
                           text.contains(name + "\n");
                });
            };
            EXPECT_TRUE(named(readmeSynopsis)) << command.toStdString() << " "
                                               << names.join(' ').toStdString() << " in the README";
            EXPECT_TRUE(named(manualPart)) << command.toStdString() << " "
                                           << names.join(' ').toStdString() << " in the manual";
        }
    }
}
