// scan --curate: each movie of each page played, then written as a curation the archive's
// curators take as it is, which plays offline from its content/ folder alone.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "TestUtil.h"
#include "support/CliRun.h"
#include "support/Colours.h"
#include "support/Files.h"
#include "support/PageServer.h"
#include "support/TestSwf.h"
#include "web/FlashPlayer.h"

namespace {
// Colours of the test movies, told apart in screenshots by MostlyOf: green marks the child movie,
// red the solid movie.
const SwfColour kGreen{30, 180, 30};
const SwfColour kRed{220, 30, 30};

// Whether most of a picture is this colour.
bool MostlyOf(const QImage& image, const SwfColour& c) {
    // True only when ShareOfColour, given 30, reports more than half of the picture; a share of
    // exactly 0.5 fails.
    return ShareOfColour(image, c, 30) > 0.5;
}

// Serves every file under folder at its path there, as a web server rooted at it does.
void ServeFolder(PageServer& server, const QString& folder) {
    // Walks every file in folder and in all its subfolders, so folder/t/vars.txt is answered at
    // /t/vars.txt; each is served as octet-stream, since the offline check needs only the bytes.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        server.Add(("/" + QDir(folder).relativeFilePath(file)).toStdString(),
                   ReadAll(file).toStdString(), "application/octet-stream");
    }
}
}  // namespace

TEST(CurationCommand, ThreePagesGiveThreeCurationsThatPlayOffline) {
    QTemporaryDir out;
    // The ports outlive the servers' scope so that the offline servers can later listen on the
    // same ones, and the addresses written into the curation reach them again.
    int portA = 0;
    int portB = 0;
    QString loaderPage;
    {
        PageServer site;   // 127.0.0.1
        PageServer other;  // the child's host, named localhost
        portA = site.Port();
        portB = other.Port();
        const QByteArray child = "http://localhost:" + QByteArray::number(portB) + "/c/child.swf";
        site.Add("/t/sub/loader.swf", LoaderSwf(child, "vars.txt").toStdString(),
                 "application/x-shockwave-flash");
        site.Add("/t/vars.txt", "level=2", "text/plain");
        other.Add("/c/child.swf", ShapeSwf(kGreen).toStdString(), "application/x-shockwave-flash");
        site.Add("/t/page.html",
                 "<title>Loader: The Game</title><embed src='sub/loader.swf' width=200 "
                 "height=200>");
        site.Add("/red.swf", SolidColourSwf(kRed).toStdString(), "application/x-shockwave-flash");
        site.Add("/red.html", "<title>Red</title><embed src='red.swf'>");
        // Same title and the same movie with a query added: it still gets its own curation,
        // numbered "Red (2)".
        site.Add("/again.html", "<title>Red</title><embed src='red.swf?again=1'>");
        const QString a = QString("http://127.0.0.1:%1").arg(portA);
        loaderPage = a + "/t/page.html";
        // Three pages in one run, each movie played; every row must name a curation folder inside
        // out.
        const Ran scan = Vimbrel({"scan", "--json", "--curate", out.path(), "--play", "3",
                                  loaderPage, a + "/red.html", a + "/again.html"});
        ASSERT_EQ(scan.status, 0) << scan.err.toStdString();
        const std::vector<QJsonObject> rows = MovieLines(scan.out);
        ASSERT_EQ(rows.size(), 3u) << scan.out.toStdString();
        for (const QJsonObject& row : rows) {
            EXPECT_TRUE(row["curation"].toString().startsWith(out.path()))
                << scan.out.toStdString();
        }
    }
    // Three curations, the second of the same title numbered, nothing else left.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Loader_ The Game", "Red", "Red (2)"}));
    // The colon of the title becomes an underscore in the folder name, while meta.yaml keeps the
    // title as written.
    const QString game = out.filePath("Loader_ The Game");
    const YAML::Node meta = YAML::LoadFile((game + "/meta.yaml").toStdString());
    EXPECT_EQ(meta["Title"].as<std::string>(), "Loader: The Game");
    EXPECT_EQ(meta["Source"].as<std::string>(), loaderPage.toStdString());
    // The launch command is the movie's own address, not the page's.
    EXPECT_EQ(meta["Launch Command"].as<std::string>(),
              QString("http://127.0.0.1:%1/t/sub/loader.swf").arg(portA).toStdString());
    EXPECT_EQ(meta["Status"].as<std::string>(), "Playable");
    for (const char* path : {"content/127.0.0.1/t/sub/loader.swf", "content/127.0.0.1/t/vars.txt",
                             "content/localhost/c/child.swf"}) {
        EXPECT_TRUE(QFile::exists(game + "/" + path)) << path;
    }
    EXPECT_TRUE(MostlyOf(QImage(out.filePath("Red/logo.png")), kRed));
    const QImage logo(game + "/logo.png");
    // Only the logo's shape is checked for the loader: square, whatever the movie's size.
    EXPECT_EQ(logo.width(), logo.height());
    EXPECT_TRUE(MostlyOf(QImage(game + "/ss.png"), kGreen));

    // Offline: servers on the same addresses serve only what the curation holds.
    PageServer offlineA("127.0.0.1", portA);
    PageServer offlineB("127.0.0.1", portB);
    ServeFolder(offlineA, game + "/content/127.0.0.1");
    ServeFolder(offlineB, game + "/content/localhost");
    TFlashPlayer player;
    player.setAttribute(Qt::WA_DontShowOnScreen);
    player.resize(200, 200);
    player.show();
    // Green can only appear once the loader has fetched the child from offlineB's copy of
    // content/localhost, so it proves the curation plays from its own files.
    player.SetMovie(QString::fromStdString(meta["Launch Command"].as<std::string>()),
                    TReach::Anywhere, loaderPage);
    EXPECT_TRUE(WaitUntil([&] { return MostlyOf(player.grab().toImage(), kGreen); }, 30000));
}

// get --curate: a movie given by its address, played, then curated under its own name.
TEST(CurationCommand, AGivenMovieIsCuratedUnderItsName) {
    PageServer site;
    site.Add("/games/red.swf", SolidColourSwf(kRed).toStdString(), "application/x-shockwave-flash");
    QTemporaryDir out;
    const QString movie = QString("http://127.0.0.1:%1/games/red.swf").arg(site.Port());
    // --curate-zip adds a zip beside the folder; both are named after the movie's file name.
    const Ran get = Vimbrel({"get", "--json", "--curate", out.path(), "--curate-zip", movie});
    ASSERT_EQ(get.status, 0) << get.err.toStdString();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"red.swf", "red.swf.zip"}));
    const YAML::Node meta = YAML::LoadFile(out.filePath("red.swf/meta.yaml").toStdString());
    EXPECT_EQ(meta["Source"].as<std::string>(), movie.toStdString());
    // The stored movie is byte for byte what was served, under its host and then its path.
    EXPECT_EQ(ReadAll(out.filePath("red.swf/content/127.0.0.1/games/red.swf")),
              SolidColourSwf(kRed));
    EXPECT_TRUE(MostlyOf(QImage(out.filePath("red.swf/logo.png")), kRed));
}
