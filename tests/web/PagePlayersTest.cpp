#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <map>
#include <memory>
#include <optional>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include "TestUtil.h"
#include "app/MainFrm.h"
#include "logic/PlayerService.h"
#include "support/EveryCacheSource.h"
#include "support/Files.h"
#include "support/FramedSite.h"
#include "support/ListRows.h"
#include "support/PagePlayersWindow.h"
#include "support/TestEnvironment.h"
#include "support/TestSwf.h"
#include "web/BrowserPage.h"
#include "web/Players.h"
#include "web/WebBrowser.h"
#include "widgets/StatusBar.h"

namespace {
const SwfColour kRed{220, 30, 30};
const SwfColour kBlue{30, 30, 220};
const SwfColour kGreen{30, 180, 30};
const SwfColour kYellow{230, 230, 30};
using PagePlayersTest = PagePlayersWindow;
}  // namespace

// An EMBED and an OBJECT play in place, at the page's size, and so does a movie in a frame of
// another origin; with the option off, pages load as they are and nothing plays.
TEST_F(PagePlayersTest, MoviesPlayInPlaceInEveryFrameOnlyWithTheOptionOn) {
    site.pagesA.Add("/red.swf", SolidColourSwf(kRed).toStdString(),
                    "application/x-shockwave-flash");
    site.pagesA.Add("/blue.swf", SolidColourSwf(kBlue).toStdString(),
                    "application/x-shockwave-flash");
    site.pagesB.Add("/green.swf", SolidColourSwf(kGreen).toStdString(),
                    "application/x-shockwave-flash");
    site.pagesB.Add("/green.html", "<embed src='green.swf' width=160 height=120>");
    site.pagesB.Add("/yellow.swf", SolidColourSwf(kYellow).toStdString(),
                    "application/x-shockwave-flash");
    site.pagesA.Add("/play.html", WithPorts(R"(<h1>Games</h1>
<embed src="red.swf" width="160" height="120">
<object type="application/x-shockwave-flash" data="blue.swf" width="160" height="120"></object>
<iframe src="http://localhost:{B}/green.html" width="200" height="160"></iframe>
<embed src="http://localhost:{B}/yellow.swf" width="160" height="120">)",
                                            site.pagesA.Port(), site.pagesB.Port()));
    ASSERT_TRUE(Open(site.A("/play.html")));
    // Another origin's movie too, though its server sends no CORS headers: the program fetches it.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return PaneShows(kRed) && PaneShows(kBlue) && PaneShows(kGreen) && PaneShows(kYellow);
        },
        30000));
    // At the size the page gave.
    EXPECT_EQ(Evaluate("const b = document.querySelector('[data-flash-movie]')"
                       ".getBoundingClientRect(); b.width + 'x' + b.height")
                  .toString(),
              "160x120");
    // A movie the page takes away stops showing.
    frm.WebBrowser1->page()->runJavaScript("document.querySelector('embed').remove()");
    EXPECT_TRUE(WaitUntil([&] { return !PaneShows(kRed); }, 10000));

    // With the option off, the page is as it came: no player is announced, none takes a place.
    frm.PlayInPages1->setChecked(false);
    ASSERT_TRUE(Open(site.A("/play.html?off")));
    EXPECT_EQ(Evaluate("navigator.mimeTypes['application/x-shockwave-flash'] === undefined && "
                       "document.querySelectorAll('[data-flash-movie]').length === 0")
                  .toBool(),
              true);
}

// A page and its frames together hold at most 64 players, however many movies they write.
TEST_F(PagePlayersTest, APageAndItsFramesShareOneCapOfPlayers) {
    site.pagesA.Add("/red.swf", SolidColourSwf(kRed).toStdString(),
                    "application/x-shockwave-flash");
    std::string thirty;
    for (int i = 0; i < 30; ++i) {
        thirty += "<embed src='red.swf' width=2 height=2>";
    }
    site.pagesA.Add("/thirty.html", thirty);
    std::string page = thirty;
    for (int i = 0; i < 4; ++i) {
        page += "<iframe src='thirty.html?" + std::to_string(i) + "' width=200 height=40></iframe>";
    }
    site.pagesA.Add("/many.html", page);
    ASSERT_TRUE(Open(site.A("/many.html")));
    const QString count =
        "(() => { const players = (d) => d.querySelectorAll('[data-flash-movie]').length;"
        "let n = players(document);"
        "for (const f of document.querySelectorAll('iframe:not([data-flash-movie])')) {"
        "  n += players(f.contentDocument); }"
        "return n; })()";
    EXPECT_TRUE(WaitUntil([&] { return Evaluate(count).toInt() == 64; }, 30000))
        << Evaluate(count).toInt();
    QTest::qWait(1000);  // and no more come
    EXPECT_EQ(Evaluate(count).toInt(), 64);
}

// A hostile page that finds its players' frames asks their server for everything it can think
// of, reads their documents and embeds movies that are no movies: it reads nothing, and each
// movie that is not played says why (what the window's status bar shows).
TEST_F(PagePlayersTest, AHostilePageReadsNothingThroughItsPlayersAndBadMoviesSayWhy) {
    std::map<QString, QString> failed;
    QObject::connect(frm.WebBrowser1->Page(), &TBrowserPage::MovieFailed, &frm,
                     [&](const QString& movie, const QString& why) { failed[movie] = why; });
    site.pagesA.Add("/red.swf", SolidColourSwf(kRed).toStdString(),
                    "application/x-shockwave-flash");
    site.pagesA.Add("/page.swf", "<html>not a movie</html>", "text/html");
    site.pagesA.Add("/hostile.html", R"(<title>wait</title><embed src="red.swf">
<embed src="page.swf"><embed src="missing.swf"><embed src="file:///etc/passwd" type="application/x-shockwave-flash">
<script>
const asks = ["/ruffle/ruffle.js", "/player.html", "/movie", "/load/http/127.0.0.1/",
  "/../CMakeCache.txt"];
const answers = {};
function attack(frame) {
  const base = frame.src.slice(0, frame.src.indexOf("/frame/"));
  const own = document.createElement("embed");
  own.type = "application/x-shockwave-flash";
  own.src = base + "/ruffle/ruffle.js";
  document.body.appendChild(own);
  answers.document = String(frame.contentDocument);
  try {
    answers.window = String(frame.contentWindow.document.body.innerHTML);
  } catch (e) {
    answers.window = "refused";
  }
  Promise.all(asks.map((a) => fetch(base + a).then((r) => r.text().then((t) =>
      answers[a] = r.status + " " + t.length)).catch(() => answers[a] = "refused")))
    .then(() => document.title = JSON.stringify(answers));
}
const wait = setInterval(() => {
  const frame = document.querySelector("iframe[data-flash-movie]");
  if (frame) {
    clearInterval(wait);
    frame.addEventListener("load", () => attack(frame), {once: true});
  }
}, 10);
</script>)");
    ASSERT_TRUE(Open(site.A("/hostile.html")));
    const QJsonObject answers = QJsonDocument::fromJson(TitleOnceSet().toUtf8()).object();
    ASSERT_FALSE(answers.isEmpty());
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        const QString answer = it.value().toString();
        EXPECT_TRUE(answer == "refused" || answer == "null")
            << it.key().toStdString() << ": " << answer.toStdString();
    }
    EXPECT_TRUE(WaitUntil([&] { return PaneShows(kRed) && failed.size() == 4; }, 30000))
        << failed.size();
    const QString own = SharedPlayerService().RuntimeUrl() + "ruffle.js";
    EXPECT_EQ(failed[site.A("/page.swf")], "not a Flash movie");
    EXPECT_EQ(failed[site.A("/missing.swf")], "HTTP 404 Not Found");
    EXPECT_EQ(failed["file:///etc/passwd"], "not an http or https address");
    EXPECT_EQ(failed[own], "the program's own server is not fetched");
    // The page shows the same reason, in the movie's place.
    EXPECT_EQ(MatchesOnPage("The movie cannot be played: not a Flash movie"), 1);
    EXPECT_EQ(MatchesOnPage("The movie cannot be played: HTTP 404 Not Found"), 1);

    // A page of another browser, which knows no secret, finds nothing on the server.
    const QUrl frames(SharedPlayerService().RuntimeUrl());
    for (const QString& path :
         {QString("/../CMakeCache.txt"), QString("/ruffle/ruffle.js"),
          QString("/frame?movie=http://127.0.0.1/"), QString("/player.html")}) {
        QTcpSocket raw;
        raw.connectToHost("127.0.0.1", frames.port());
        ASSERT_TRUE(raw.waitForConnected(5000));
        raw.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_TRUE(raw.waitForReadyRead(5000));
        EXPECT_TRUE(raw.readAll().startsWith("HTTP/1.1 404")) << path.toStdString();
    }
}

// A hostile page that asks the program's relay itself, as its own movies' players do, gets a
// player in its world only for a movie of its own origin, and through it nothing of another
// origin that origin's policy does not allow, media included; nothing but the service is relayed.
TEST_F(PagePlayersTest, AHostilePageGetsNothingOfAnotherOriginThroughTheRelay) {
    site.pagesA.Add("/red.swf", SolidColourSwf(kRed).toStdString(),
                    "application/x-shockwave-flash");
    site.pagesB.Add("/blue.swf", SolidColourSwf(kBlue).toStdString(),
                    "application/x-shockwave-flash");
    site.pagesB.Add("/data.txt", "B's data", "text/plain");
    site.pagesA.Add("/relay.html", WithPorts(R"(<title>wait</title>
<embed src="http://localhost:{B}/blue.swf" width="100" height="100">
<script>
const other = "http://localhost:{B}";
const ask = (address) => new Promise((resolve) => {
  const request = new XMLHttpRequest();
  request.open("GET", address);
  request.onload = () => resolve({type: request.getResponseHeader("Content-Type"),
                                  text: request.responseText});
  request.onerror = () => resolve({type: "refused", text: ""});
  request.send();
});
async function attack(frame) {
  const frameAsk = frame.src.replace("http://", "vimbrel-player://").split("?")[0];
  const inPage = (movie) => ask(frameAsk + "?in=page&movie=" + encodeURIComponent(movie));
  const answers = {apart: (await inPage(other + "/blue.swf")).type};
  const config = JSON.parse((await inPage(location.origin + "/red.swf")).text);
  const loads = config.loads.replace("http://", "vimbrel-player://");
  answers.movie = (await ask(config.movie.replace("http://", "vimbrel-player://"))).type;
  answers.media = (await ask(loads + "http/localhost:{B}/blue.swf")).type;
  answers.data = (await ask(loads + "http/localhost:{B}/data.txt")).type;
  answers.elsewhere = (await ask("vimbrel-player://127.0.0.1:{B}/data.txt")).type;
  document.title = JSON.stringify(answers);
}
const wait = setInterval(() => {
  const frame = document.querySelector("iframe[data-flash-movie]");
  if (frame) {
    clearInterval(wait);
    attack(frame);
  }
}, 10);
</script>)",
                                             site.pagesA.Port(), site.pagesB.Port()));
    frm.OpenAddress(site.A("/relay.html"));
    const QJsonObject answers = QJsonDocument::fromJson(TitleOnceSet().toUtf8()).object();
    EXPECT_EQ(answers.value("apart").toString(), "application/x-vimbrel-status-409");
    EXPECT_EQ(answers.value("movie").toString(), "application/x-shockwave-flash");
    EXPECT_EQ(answers.value("media").toString(), "application/x-vimbrel-status-403");
    EXPECT_EQ(answers.value("data").toString(), "application/x-vimbrel-status-403");
    EXPECT_EQ(answers.value("elsewhere").toString(), "refused");
    const auto asked = site.pagesB.Asked();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "/data.txt"), 1);  // asked, never handed over
}

// With a player present the scan lists what the page wrote, as it wrote it: every row of the
// option off, normal and deep, and the movies pages insert only when they find a player, such as
// SWFObject's.
TEST_F(PagePlayersTest, TheScanListsEveryMovieThePageWroteAndThoseItWritesForAPlayer) {
    QFile swfobject(QString(VIMBREL_SOURCE_DIR) + "/node_modules/swfobject/index.js");
    ASSERT_TRUE(swfobject.open(QIODevice::ReadOnly));
    site.pagesA.Add("/swfobject.js", swfobject.readAll().toStdString(), "text/javascript");
    site.pagesA.Add("/publish.js",
                    "swfobject.embedSWF('games/level.swf', 'box', '160', '120', '9.0.0');",
                    "text/javascript");
    site.pagesA.Add("/dynamic.html", R"(<div id="box">Get Flash</div>
<script src="swfobject.js"></script><script src="publish.js"></script>)");
    // A guess of the deep scan that serves a movie, so it is listed.
    site.pagesA.Add("/applet.swf", SolidColourSwf(kRed).toStdString(), "application/octet-stream");
    QStringList on[3];
    QStringList off[3];
    for (bool play : {true, false}) {
        frm.PlayInPages1->setChecked(play);
        QStringList* rows = play ? on : off;
        ASSERT_TRUE(Open(site.A(play ? "/index.html" : "/index.html?off")));
        rows[0] = Column(frm.ListView1, 1);
        ASSERT_TRUE(Open(site.A(play ? "/dynamic.html" : "/dynamic.html?off")));
        rows[1] = Column(frm.ListView1, 1);
        // The deep scan too, while the page stays open and its players fetch what they play.
        frm.DeepScan1->setChecked(true);
        ASSERT_TRUE(Open(site.A(play ? "/index.html?deep" : "/index.html?deep-off")));
        QTest::qWait(3000);
        rows[2] = Column(frm.ListView1, 1);
        frm.DeepScan1->setChecked(false);
    }
    EXPECT_EQ(on[0], off[0]);
    EXPECT_EQ(on[0].size(), 11);
    EXPECT_EQ(on[2], off[2]);
    EXPECT_GT(on[2].size(), 11);
    EXPECT_EQ(on[1], QStringList({site.A("/games/level.swf")}));
    EXPECT_EQ(off[1], QStringList());
}

// A movie of another origin played in a page asks for its relative loads at the page's address,
// as under the plugin; the program fetches them and counts them in its row, as the preview's
// are, and "Download Flash" saves it with them. The movie is kept in the program's store, which
// the cache tab lists, as every movie the program fetched is.
TEST_F(PagePlayersTest, APagesMovieIsSavedWithWhatItLoadedThere) {
    const QByteArray parent = LoaderSwf("levels/child.swf", "data/vars.txt");
    const QByteArray child = ShapeSwf({30, 160, 60});
    site.pagesB.Add("/games/parent.swf", parent.toStdString(), "application/x-shockwave-flash");
    site.pagesA.Add("/levels/child.swf", child.toStdString(), "application/x-shockwave-flash");
    site.pagesA.Add("/data/vars.txt", "a=1", "text/plain");
    // The page's host lets the movie's read its data.
    site.pagesA.Add("/crossdomain.xml",
                    "<cross-domain-policy><allow-access-from domain='*'/></cross-domain-policy>",
                    "text/xml");
    const QString movie = QString("http://localhost:%1/games/parent.swf").arg(site.pagesB.Port());
    site.pagesA.Add("/loader.html",
                    "<embed src='" + movie.toStdString() + "' width=160 height=120>");
    ASSERT_TRUE(Open(site.A("/loader.html")));
    ASSERT_EQ(Column(frm.ListView1, 1), QStringList{movie});
    ASSERT_TRUE(WaitUntil([&] { return Cell(frm.ListView1, 0, 3) == "2"; }, 30000))
        << Tip(frm.ListView1, 0).toStdString();

    QTemporaryDir target;
    frm.Core().Chain().SaveLoads(true);
    ASSERT_TRUE(frm.Core().Chain().Start(target.path() + "/"));
    ASSERT_TRUE(WaitUntil([&] { return !frm.Busy(); }));
    EXPECT_EQ(Cell(frm.ListView1, 0, 2), "Saved");
    EXPECT_EQ(ReadAll(target.filePath("parent/parent.swf")), parent);
    EXPECT_EQ(ReadAll(target.filePath("parent/levels/child.swf")), child);
    EXPECT_EQ(ReadAll(target.filePath("parent/data/vars.txt")), "a=1");
    EXPECT_TRUE(
        ReadAll(target.filePath("parent/manifest.json")).contains(site.A("/loader.html").toUtf8()));

    QTabBar* tabs = frm.PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_TRUE(WaitUntil([&] { return !frm.Busy(); }, 30000));
    EXPECT_TRUE(Column(frm.ListView2, 1).join(' ').contains("parent"));
}

// A page in /t/ embedding sub/parent.swf: the movie's relative loads are asked at /t/, as the
// plugin asked them, by the page's player and by the preview of its row; a base parameter moves
// them; a 404 is not counted, and the row's tooltip names it.
TEST_F(PagePlayersTest, RelativeLoadsResolveAgainstThePageOrItsBase) {
    site.pagesA.Add("/t/sub/parent.swf", LoaderSwf("child.swf", "vars.txt").toStdString(),
                    "application/x-shockwave-flash");
    site.pagesA.Add("/t/child.swf", ShapeSwf(kGreen).toStdString(),
                    "application/x-shockwave-flash");
    site.pagesA.Add("/t/vars.txt", "a=1", "text/plain");
    site.pagesA.Add("/b/child.swf", ShapeSwf(kBlue).toStdString(), "application/x-shockwave-flash");
    site.pagesA.Add("/t/page2.html", "<embed src='sub/parent.swf' width=160 height=120>");
    site.pagesA.Add("/t/based.html",
                    "<embed src='sub/parent.swf' base='../b/' width=160 height=120>");
    const auto asked = [&](const std::string& path) {
        const auto all = site.pagesA.Asked();
        return std::count(all.begin(), all.end(), path);
    };
    ASSERT_TRUE(Open(site.A("/t/page2.html")));
    ASSERT_TRUE(WaitUntil([&] { return Cell(frm.ListView1, 0, 3) == "2"; }, 30000))
        << Tip(frm.ListView1, 0).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return PaneShows(kGreen); }, 10000));
    EXPECT_EQ(asked("/t/sub/child.swf"), 0);

    // The preview of the row asks the same addresses.
    const auto before = asked("/t/child.swf");
    SelectRow(frm.ListView1, 0);
    EXPECT_TRUE(WaitUntil([&] { return asked("/t/child.swf") > before; }, 30000));
    EXPECT_EQ(asked("/t/sub/child.swf"), 0);

    ASSERT_TRUE(Open(site.A("/t/based.html")));
    ASSERT_TRUE(
        WaitUntil([&] { return asked("/b/child.swf") > 0 && asked("/b/vars.txt") > 0; }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return Cell(frm.ListView1, 0, 3) == "1"; }, 10000))
        << Tip(frm.ListView1, 0).toStdString();
    EXPECT_TRUE(
        WaitUntil([&] { return Tip(frm.ListView1, 0).contains("b/vars.txt (HTTP 404)"); }, 10000))
        << Tip(frm.ListView1, 0).toStdString();
}

// "Save as Curation" of a previewed row: the page's title, the movie and what it loaded by host
// and path, the preview's pictures; the row says "Saved" with the curation's folder.
TEST_F(PagePlayersTest, APreviewedRowIsSavedAsACuration) {
    AddLoaderMovie(site.pagesA, "/t/", kGreen, "a=1");
    site.pagesA.Add("/t/game.html", "<title>Green Game</title><embed src='loader.swf'>");
    ASSERT_TRUE(Open(site.A("/t/game.html")));
    SelectRow(frm.ListView1, 0);
    ASSERT_TRUE(WaitUntil([&] { return Cell(frm.ListView1, 0, 3) == "2"; }, 30000));
    QTemporaryDir parent;
    frm.SaveRowAsCuration(0, parent.path());
    ASSERT_TRUE(WaitUntil([&] { return Cell(frm.ListView1, 0, 2) == "Saved"; }, 30000))
        << frm.StatusBar1->Text().toStdString();
    const QString folder = parent.filePath("Green Game");
    const YAML::Node meta = YAML::LoadFile((folder + "/meta.yaml").toStdString());
    EXPECT_EQ(meta["Title"].as<std::string>(), "Green Game");
    EXPECT_EQ(meta["Source"].as<std::string>(), site.A("/t/game.html").toStdString());
    EXPECT_EQ(meta["Launch Command"].as<std::string>(), site.A("/t/loader.swf").toStdString());
    // What the preview loaded goes with it; where each file goes is the curation's own test.
    EXPECT_TRUE(QFile::exists(folder + "/content/127.0.0.1/t/levels/child.swf"));
    EXPECT_FALSE(QImage(folder + "/ss.png").isNull());
    EXPECT_TRUE(frm.StatusBar1->Text().contains("Saved the curation"));
}

// A page and its own movie talk as under the plugin: the page calls the method the movie added
// and the plugin's own on its element, with their answers, and the movie calls the page's
// functions, with theirs. A movie the page tells never to, or another origin's, plays apart:
// nothing passes, and when the page wanted it to the user learns why from the status bar.
TEST_F(PagePlayersTest, APageTalksWithItsOwnMoviesOnly) {
    site.pagesA.Add("/talk.swf", TalkingSwf().toStdString(), "application/x-shockwave-flash");
    site.pagesB.Add("/talk.swf", TalkingSwf().toStdString(), "application/x-shockwave-flash");
    const QString script = R"(<script>
  function add(a, b) { return a + b; }
  function told(sum) {
    setTimeout(() => {
      const m = document.getElementById("m");
      document.title = JSON.stringify({sum: sum, echo: m.echo("hi"),
                                       loaded: m.PercentLoaded(), playing: m.IsPlaying()});
      try { m.SetVariable("level", "2"); } catch (e) { }
    }, 0);
  }
</script>)";
    struct Case {
        const char* name;
        QString embed;
        bool talks;
        bool told;
    };
    const QString other = QString("http://localhost:%1/talk.swf").arg(site.pagesB.Port());
    const Case cases[] = {
        {"own", "<embed id='m' src='talk.swf' width=100 height=100>", true, false},
        {"never", "<embed id='m' src='talk.swf' allowScriptAccess='never' width=100 height=100>",
         false, false},
        {"another origin's, always",
         "<object id='m' type='application/x-shockwave-flash' data='" + other +
             "' width=100 height=100><param name='allowScriptAccess' value='always'></object>",
         false, true},
    };
    QStringList shown;
    QObject::connect(frm.StatusBar1, &TStatusBar::TextChanged,
                     [&](const QString& text) { shown << text; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        const std::string page = std::string("/talk-") + std::to_string(&c - cases) + ".html";
        site.pagesA.Add(page, (c.embed + script).toStdString());
        frm.OpenAddress(site.A(QString::fromStdString(page)));
        const auto asked = [&] {
            const auto a = site.pagesA.Asked();
            const auto b = site.pagesB.Asked();
            return std::count(a.begin(), a.end(), "/talk.swf") +
                   std::count(b.begin(), b.end(), "/talk.swf");
        };
        ASSERT_TRUE(WaitUntil([&] { return asked() > 0; }, 20000));
        if (c.talks) {
            const QJsonObject got = QJsonDocument::fromJson(TitleOnceSet().toUtf8()).object();
            EXPECT_EQ(got.value("sum").toInt(), 5);
            EXPECT_EQ(got.value("echo").toString(), "hi from the movie");
            EXPECT_EQ(got.value("loaded").toInt(), 100);
            EXPECT_TRUE(got.value("playing").toBool());
            // What the player here lacks, the user learns of.
            EXPECT_TRUE(WaitUntil(
                [&] { return frm.StatusBar1->Text().contains("movie for SetVariable"); }, 5000));
        } else {
            QTest::qWait(3000);  // what would have passed by now
            EXPECT_FALSE(frm.WebBrowser1->title().startsWith("{"));
            EXPECT_EQ(Evaluate("typeof document.getElementById('m').echo").toString(), "undefined");
        }
        EXPECT_EQ(!shown.filter("play apart from the page").isEmpty(), c.told)
            << shown.join('\n').toStdString();
    }
}

// Every movie of a page starts when the page has loaded, those below the fold too: what they
// load is counted before anyone scrolls to them.
TEST_F(PagePlayersTest, MoviesBelowTheFoldStartWithThePage) {
    AddLoaderMovie(site.pagesA, "/low/", {40, 160, 60}, "a=1");
    site.pagesA.Add("/low/tall.html",
                    "<div style='height:5000px'>Scroll down</div>"
                    "<embed src='loader.swf' width=160 height=120>");
    ASSERT_TRUE(Open(site.A("/low/tall.html")));
    ASSERT_EQ(Column(frm.ListView1, 1), QStringList{site.A("/low/loader.swf")});
    EXPECT_TRUE(WaitUntil([&] { return Cell(frm.ListView1, 0, 3) == "2"; }, 20000));
    EXPECT_EQ(Evaluate("window.scrollY").toInt(), 0);
}

// Movies that libraries park off screen, shrink to 1x1 or hide still get their players, as the
// plugin instantiated them: what each loads is fetched and counted.
TEST_F(PagePlayersTest, HiddenAndOffScreenMoviesPlayToo) {
    for (const char* folder : {"/far/", "/tiny/", "/hidden/", "/late/"}) {
        AddLoaderMovie(site.pagesA, folder, {40, 160, 60}, "a=1");
    }
    site.pagesA.Add("/hiding.html", R"(<p>Bridges</p>
<embed src="far/loader.swf" width="100" height="100" style="position:absolute;left:-9999px;top:-9999px">
<object type="application/x-shockwave-flash" data="tiny/loader.swf" width="1" height="1"></object>
<div style="visibility:hidden"><embed src="hidden/loader.swf" width="10" height="10"></div>
<script>
  addEventListener("load", () => {
    const e = document.createElement("embed");
    e.src = "late/loader.swf"; e.width = 1; e.height = 1;
    e.style.cssText = "position:fixed;left:-10000px";
    document.body.appendChild(e);
  });
</script>)");
    // Their relative loads are asked from the page's folder.
    AddLoaderMovie(site.pagesA, "/", {40, 160, 60}, "a=1");
    ASSERT_TRUE(Open(site.A("/hiding.html")));
    const auto asked = [&](const std::string& path) {
        const auto all = site.pagesA.Asked();
        return std::find(all.begin(), all.end(), path) != all.end();
    };
    for (const char* folder : {"/far/", "/tiny/", "/hidden/", "/late/"}) {
        EXPECT_TRUE(WaitUntil([&] { return asked(std::string(folder) + "loader.swf"); }, 20000))
            << folder;
    }
    ASSERT_GE(Rows(frm.ListView1), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(WaitUntil([&] { return Cell(frm.ListView1, row, 3) == "2"; }, 20000))
            << Cell(frm.ListView1, row, 1).toStdString() << " "
            << Tip(frm.ListView1, row).toStdString();
    }
}

// What the page's element tells its player reaches the movie: its FlashVars (attribute or
// PARAM) and its address's query decide what it loads, in the page and in the preview of its
// row; its bgcolor is the stage's colour.
TEST_F(PagePlayersTest, TheElementsParametersReachItsMovie) {
    site.pagesA.Add("/vars.swf", VariableLoaderSwf("child").toStdString(),
                    "application/x-shockwave-flash");
    site.pagesA.Add("/blank.swf", SwfMovie(SwfTag(1, {})).toStdString(),
                    "application/x-shockwave-flash");
    for (const char* child : {"/fv.swf", "/param.swf", "/query.swf"}) {
        site.pagesA.Add(child, ShapeSwf(kGreen).toStdString(), "application/x-shockwave-flash");
    }
    site.pagesA.Add("/params.html", R"(
<embed src="vars.swf" flashvars="child=fv.swf" width="100" height="100">
<object type="application/x-shockwave-flash" data="vars.swf?x=1" width="100" height="100">
  <param name="FlashVars" value="child=param.swf"></object>
<embed src="vars.swf?child=query.swf" width="100" height="100">
<embed src="blank.swf" bgcolor="#C86432" width="160" height="120">)");
    const auto asked = [&](const std::string& path) {
        const auto all = site.pagesA.Asked();
        return std::count(all.begin(), all.end(), path);
    };
    ASSERT_TRUE(Open(site.A("/params.html")));
    for (const char* child : {"/fv.swf", "/param.swf", "/query.swf"}) {
        EXPECT_TRUE(WaitUntil([&] { return asked(child) > 0; }, 20000)) << child;
    }
    EXPECT_TRUE(WaitUntil([&] { return PaneShows({200, 100, 50}); }, 10000));

    // The preview of a row plays it as its page did (OBJECT elements are listed first).
    ASSERT_EQ(Cell(frm.ListView1, 0, 1), site.A("/vars.swf?x=1"));
    const auto before = asked("/param.swf");
    SelectRow(frm.ListView1, 0);
    EXPECT_TRUE(WaitUntil([&] { return asked("/param.swf") > before; }, 20000));
}

// A sound or a video the movie streams is fetched through the program and counted as one of its
// loads.
TEST_F(PagePlayersTest, StreamedSoundAndVideoAreLoads) {
    site.pagesA.Add("/music/player.swf", SoundSwf("tune.mp3").toStdString(),
                    "application/x-shockwave-flash");
    site.pagesA.Add("/music/tune.mp3",
                    std::string("ID3\x03\0\0\0\0\0\0", 10) + std::string(4000, '\xff'),
                    "audio/mpeg");
    site.pagesA.Add("/music/index.html", "<embed src='player.swf' width=100 height=100>");
    ASSERT_TRUE(Open(site.A("/music/index.html")));
    EXPECT_TRUE(WaitUntil([&] { return Cell(frm.ListView1, 0, 3) == "1"; }, 20000))
        << Tip(frm.ListView1, 0).toStdString();
    const auto asked = site.pagesA.Asked();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "/music/tune.mp3"), asked.end());

    site.pagesA.Add("/video/player.swf", VideoSwf("clip.flv").toStdString(),
                    "application/x-shockwave-flash");
    // An FLV header, with no tags: the player asks for it whole, whatever it makes of it.
    site.pagesA.Add("/video/clip.flv", std::string("FLV\x01\x01\0\0\0\x09\0\0\0\0", 13),
                    "video/x-flv");
    site.pagesA.Add("/video/index.html", "<embed src='player.swf' width=100 height=100>");
    ASSERT_TRUE(Open(site.A("/video/index.html")));
    EXPECT_TRUE(WaitUntil([&] { return Cell(frm.ListView1, 0, 3) == "1"; }, 20000))
        << Tip(frm.ListView1, 0).toStdString();
}

// The movie listed is the movie that plays: an OBJECT with both a data attribute and a movie
// parameter plays its movie parameter; a movie's own address, whatever its name, opens as the
// page, playing, its one row listed.
TEST_F(PagePlayersTest, TheMovieListedIsTheMovieThatPlays) {
    site.pagesA.Add("/red.swf", SolidColourSwf(kRed).toStdString(),
                    "application/x-shockwave-flash");
    site.pagesA.Add("/blue.swf", SolidColourSwf(kBlue).toStdString(),
                    "application/x-shockwave-flash");
    site.pagesA.Add("/game", SolidColourSwf(kGreen).toStdString(), "application/x-shockwave-flash");
    site.pagesA.Add("/both.html", R"(<object type="application/x-shockwave-flash" data="blue.swf"
  width="160" height="120"><param name="movie" value="red.swf"></object>)");
    ASSERT_TRUE(Open(site.A("/both.html")));
    EXPECT_EQ(Column(frm.ListView1, 1), QStringList{site.A("/red.swf")});
    EXPECT_TRUE(WaitUntil([&] { return PaneShows(kRed); }, 30000));
    EXPECT_FALSE(PaneShows(kBlue));

    for (const QString& movie : {site.A("/blue.swf"), site.A("/game")}) {
        ASSERT_TRUE(Open(movie));
        // The list can follow the status by a moment when the movie is the page itself.
        EXPECT_TRUE(WaitUntil([&] { return Column(frm.ListView1, 1) == QStringList{movie}; }))
            << Column(frm.ListView1, 1).join(' ').toStdString();
        EXPECT_TRUE(
            WaitUntil([&] { return PaneShows(movie.endsWith("game") ? kGreen : kBlue); }, 30000))
            << movie.toStdString() << ": " << frm.StatusBar1->Text().toStdString();
    }
}
