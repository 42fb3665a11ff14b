// The players of a page share nothing a slow host or a hostile page can take from the others.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>

#include "TestUtil.h"
#include "logic/PlayerService.h"
#include "support/HangingServer.h"
#include "support/PagePlayersWindow.h"
#include "web/Players.h"
#include "widgets/LbSpeedButton.h"

namespace {
const SwfColour kGreen{30, 180, 30};
const char* const kFlash = "application/x-shockwave-flash";

class FairPlayers : public PagePlayersWindow {
  protected:
    // Milliseconds from now until the good movie has been asked of its server (-1: never,
    // within timeoutMs).
    qint64 UntilAsked(const std::string& path, int timeoutMs = 10000) {
        QElapsedTimer took;
        took.start();
        const bool asked = WaitUntil(
            [&] {
                const auto all = site.pagesB.Asked();
                return std::find(all.begin(), all.end(), path) != all.end();
            },
            timeoutMs);
        return asked ? took.elapsed() : -1;
    }
    std::string Embeds(const HangingServer& server, int count) {
        std::string embeds;
        for (int i = 0; i < count; ++i) {
            embeds += "<embed src='" + server.Url("/m" + std::to_string(i) + ".swf") +
                      "' width=40 height=40>";
        }
        return embeds;
    }
    std::string GoodMovie() const {
        return "http://localhost:" + std::to_string(site.pagesB.Port()) + "/good.swf";
    }
};
}  // namespace

// Sixteen movies on a host that never answers and one from another host: the good one is asked
// for at once and plays; Stop ends every fetch left, and the hanging host sees them all end.
TEST_F(FairPlayers, MoviesOnAHangingHostHoldUpNoOther) {
    HangingServer hanging;
    site.pagesB.Add("/good.swf", SolidColourSwf(kGreen).toStdString(), kFlash);
    site.pagesA.Add("/hang.html",
                    Embeds(hanging, 16) + "<embed src='" + GoodMovie() + "' width=300 height=300>");
    ASSERT_TRUE(Open(site.A("/hang.html")));
    const qint64 asked = UntilAsked("/good.swf");
    EXPECT_GE(asked, 0);
    EXPECT_LT(asked, 2000);
    EXPECT_TRUE(WaitUntil([&] { return PaneShows(kGreen); }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return hanging.Open() > 0; }));
    EXPECT_TRUE(frm.StopButton->isEnabled());

    frm.StopClick();
    EXPECT_TRUE(WaitUntil([&] { return hanging.Open() == 0; }, 1000)) << hanging.Open();
    EXPECT_TRUE(WaitUntil([&] { return !frm.StopButton->isEnabled(); }, 2000));
}

// Twelve movies that trickle in take none of the engine's connections from a movie the page
// adds later: it is asked for at once.
TEST_F(FairPlayers, TricklingMoviesHoldUpNoMovieAddedLater) {
    HangingServer trickle("127.0.0.1", 0, HangingServer::Way::Trickle);
    site.pagesB.Add("/good.swf", SolidColourSwf(kGreen).toStdString(), kFlash);
    site.pagesA.Add("/trickle.html", Embeds(trickle, 12));
    ASSERT_TRUE(Open(site.A("/trickle.html")));
    ASSERT_TRUE(WaitUntil([&] { return trickle.Open() >= 6; }));
    frm.WebBrowser1->page()->runJavaScript(
        "const e = document.createElement('embed'); e.src = '" +
        QString::fromStdString(GoodMovie()) +
        "'; e.width = 300; e.height = 300; document.body.appendChild(e);");
    const qint64 asked = UntilAsked("/good.swf");
    EXPECT_GE(asked, 0);
    EXPECT_LT(asked, 2000);
    EXPECT_TRUE(WaitUntil([&] { return PaneShows(kGreen); }, 20000));
}

// A page that reads its players' frame addresses and makes 400 players of its own gets no more
// than the cap: the service makes no more, and no more movies are fetched.
TEST_F(FairPlayers, APageMakingItsOwnPlayersGetsNoMoreThanTheCap) {
    site.pagesA.Add("/m.swf", SolidColourSwf(kGreen, 20, 20).toStdString(), kFlash);
    std::string page = "<title>wait</title>";
    for (int i = 0; i < 64; ++i) {
        page += "<embed src='m.swf?" + std::to_string(i) +
                "' allowScriptAccess='never' width=20 height=20>";
    }
    page += R"(<script>
const wait = setInterval(() => {
  const frame = document.querySelector("iframe[data-flash-movie]");
  if (!frame) {
    return;
  }
  clearInterval(wait);
  const base = frame.src.slice(0, frame.src.indexOf("?"));
  for (let i = 0; i < 400; ++i) {
    const own = document.createElement("iframe");
    own.src = base + "?movie=" + encodeURIComponent(location.origin + "/m.swf?own" + i);
    document.body.appendChild(own);
  }
  document.title = "made";
}, 10);
</script>)";
    site.pagesA.Add("/greedy.html", page);
    ASSERT_TRUE(Open(site.A("/greedy.html")));
    ASSERT_TRUE(WaitUntil([&] { return frm.WebBrowser1->page()->title() == "made"; }, 30000));
    QTest::qWait(3000);  // the page's frames have asked by now
    int movies = 0;
    for (const std::string& path : site.pagesA.Asked()) {
        movies += path == "/m.swf" ? 1 : 0;
    }
    EXPECT_LE(movies, TPlayerLimits().playersPerPage);
    EXPECT_LE(SharedPlayerService().CountsNow().players, TPlayerLimits().playersPerPage);
}
