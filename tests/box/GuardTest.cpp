// Where the fetches made for pages and movies may go, tried in the web in a box: public hosts,
// an intranet, a name with a public and a private address.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include "TestUtil.h"
#include "app/MainFrm.h"
#include "support/CliRun.h"
#include "support/ListRows.h"
#include "support/PageServer.h"
#include "support/ServicePlayer.h"
#include "support/TestEnvironment.h"
#include "support/TestSwf.h"
#include "support/WebInABox.h"
#include "web/FlashPlayer.h"
#include "web/Players.h"
#include "web/WebBrowser.h"
#include "widgets/StatusBar.h"

namespace {
const std::string kSwf = SolidColourSwf({200, 30, 40}).toStdString();
const char* const kFlash = "application/x-shockwave-flash";

// The box's web: a public site with a game, other public hosts, and an intranet that must never
// be asked by anything a public page or movie does.
class BoxWeb : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_OUTSIDE_THE_BOX();
        www_ = std::make_unique<PageServer>(Box::kWww, 80);
        wwwOtherPort_ = std::make_unique<PageServer>(Box::kWww, 8080);
        other_ = std::make_unique<PageServer>(Box::kOther, 80);
        friend_ = std::make_unique<PageServer>(Box::kFriend, 80);
        dual_ = std::make_unique<PageServer>(Box::kDualPublic, 80);
        intranet_ = std::make_unique<PageServer>(Box::kIntranet, 80);
        intranetOtherPort_ = std::make_unique<PageServer>(Box::kIntranet, 8080);
        www_->Add("/game/m.swf", kSwf, kFlash);
        www_->Add("/game/vars.txt", "score=1", "text/plain");
        Redirect(*www_, "/to-intranet", "http://intranet.example.test/secret");
        Redirect(*www_, "/to-other", "http://other.example.test/data.txt");
        wwwOtherPort_->Add("/data.txt", "another port's data", "text/plain");
        other_->Add("/data.txt", "other's data", "text/plain");
        other_->Add("/child.swf", kSwf, kFlash);
        other_->Handle("/missing", [](httplib::Response& res) {
            res.status = 404;
            res.set_content("other's error page", "text/html");
        });
        other_->Add("/utf16.txt",
                    std::string("\xff\xfe", 2) + std::string("s\0e\0c\0r\0e\0t\0", 12),
                    "text/plain");
        friend_->Add("/crossdomain.xml",
                     "<cross-domain-policy><allow-access-from domain=\"www.example.test\"/>"
                     "</cross-domain-policy>",
                     "text/xml");
        friend_->Add("/data.txt", "friend's data", "text/plain");
        dual_->Add("/m.swf", kSwf, kFlash);
        for (PageServer* intranet : {intranet_.get(), intranetOtherPort_.get()}) {
            intranet->Add("/secret", "the intranet's secret", "text/plain");
            intranet->Add("/red.swf", kSwf, kFlash);
            intranet->Add("/games.html",
                          "<title>games</title><embed src='red.swf' width=200 "
                          "height=200>");
        }
    }
    void TearDown() override {
        if (intranet_ && !intranetAllowed_) {
            for (const PageServer* intranet : {intranet_.get(), intranetOtherPort_.get()}) {
                for (const std::string& asked : const_cast<PageServer*>(intranet)->Asked()) {
                    ADD_FAILURE() << "the intranet was asked for " << asked;
                }
            }
        }
    }
    static void Redirect(PageServer& server, const std::string& path, const std::string& to) {
        server.Handle(path, [to](httplib::Response& res) { res.set_redirect(to); });
    }

    std::unique_ptr<PageServer> www_, wwwOtherPort_, other_, friend_, dual_, intranet_,
        intranetOtherPort_;
    bool intranetAllowed_ = false;
};

TMovieToPlay PublicPagesMovie(const QString& address) {
    TMovieToPlay movie;
    movie.address = address;
    movie.reach = TReach::PublicOnly;  // found on a page from the internet
    return movie;
}
}  // namespace

// A movie from the internet reaches neither the intranet (by name, by number, by a redirect, by
// a name with a private address besides its public one) nor this machine, and of another origin
// only media and what that origin's policy allows: its error pages, its text and another port
// of the movie's own host give the movie their status and nothing more.
TEST_F(BoxWeb, NothingPrivateOrOfAnotherOriginReachesAPublicMovie) {
    const auto service = TestPlayerService();
    ServicePlayer movie(*service, PublicPagesMovie("http://www.example.test/game/m.swf"));
    ASSERT_EQ(movie.Movie().body, kSwf);
    const struct {
        std::string load;
        int status;
        std::string body;  // what reaches the movie
    } loads[] = {
        {"http://www.example.test/game/vars.txt", 200, "score=1"},
        {"http://intranet.example.test/secret", 403,
         "a private network address (10.20.30.40) is not fetched"},
        {"http://10.20.30.40:8080/secret", 403,
         "a private network address (10.20.30.40) is not fetched"},
        {"http://localhost:8080/secret", 403,
         "a private network address (localhost) is not fetched"},
        {"http://www.example.test/to-intranet", 403,
         "a private network address (10.20.30.40) is not fetched"},
        {"http://www.example.test/to-other", 403,
         "not allowed by http://other.example.test/crossdomain.xml"},
        {"http://www.example.test:8080/data.txt", 403,
         "not allowed by http://www.example.test:8080/crossdomain.xml"},
        {"http://other.example.test/missing", 404, ""},
        {"http://other.example.test/utf16.txt", 403,
         "not allowed by http://other.example.test/crossdomain.xml"},
        {"http://other.example.test/child.swf", 200, kSwf},
        {"http://friend.example.test/data.txt", 200, "friend's data"},
    };
    for (const auto& load : loads) {
        const PlayerAnswer answer = movie.Load(load.load);
        EXPECT_EQ(answer.status, load.status) << load.load;
        EXPECT_EQ(answer.body, load.body) << load.load;
    }
    // A movie playing in its page's world, whose page reads what it gets, gets another origin's
    // media only where that origin's policy allows: the plugin never handed them to pages.
    TMovieToPlay inPage = PublicPagesMovie("http://www.example.test/game/m.swf");
    inPage.pageOrigin = "http://www.example.test";
    ServicePlayer pages(*service, inPage);
    ASSERT_EQ(pages.Movie().body, kSwf);
    EXPECT_EQ(pages.Load("http://other.example.test/child.swf").body,
              "not allowed by http://other.example.test/crossdomain.xml");
    EXPECT_EQ(pages.Load("http://friend.example.test/data.txt").body, "friend's data");
    // The name with two addresses: the movie comes from its public one, and so may its loads,
    // never from its private one.
    ServicePlayer dual(*service, PublicPagesMovie("http://dual.example.test/m.swf"));
    ASSERT_EQ(dual.Movie().body, kSwf);
    EXPECT_EQ(dual.Load("http://dual.example.test:8080/secret").status, 403);
    EXPECT_EQ(dual.Load("http://dual.example.test/m.swf").body, kSwf);
}

// A public page and its own movie talk to each other: the program's relay reaches their player
// where the page itself may not ask this machine.
TEST_F(BoxWeb, APublicPageTalksWithItsOwnMovie) {
    www_->Add("/talk/m.swf", TalkingSwf().toStdString(), kFlash);
    www_->Add("/talk/index.html", R"(<embed id="m" src="m.swf" width="100" height="100">
<script>
  function add(a, b) { return a + b; }
  function told(sum) {
    setTimeout(() => { document.title = sum + " " + document.getElementById("m").echo("hi"); });
  }
</script>)");
    TMainFrm frm(TestFolders());
    frm.show();
    frm.OpenAddress("http://www.example.test/talk/index.html");
    EXPECT_TRUE(WaitUntil([&] { return frm.WebBrowser1->title() == "5 hi from the movie"; }, 30000))
        << frm.WebBrowser1->title().toStdString();
}

// A movie that came from the intranet may load from there, even by a name that has a public
// address too; another origin's data still only where its policy allows.
TEST_F(BoxWeb, AMovieFromTheIntranetLoadsFromIt) {
    intranetAllowed_ = true;
    const auto service = TestPlayerService();
    TMovieToPlay given;
    given.address = "http://intranet.example.test/red.swf";  // the user's own address
    ServicePlayer movie(*service, given);
    ASSERT_EQ(movie.Movie().body, kSwf);
    EXPECT_EQ(movie.Load("http://intranet.example.test/secret").body, "the intranet's secret");
    EXPECT_EQ(movie.Load("http://dual.example.test:8080/secret").body,
              "not allowed by http://dual.example.test:8080/crossdomain.xml");
    const auto asked = intranetOtherPort_->Asked();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "/secret"), asked.end());
}

// A public page that lists movies on the intranet: the preview, "Download Flash" and scan --get
// refuse them, each saying why.
TEST_F(BoxWeb, APublicPagesPrivateMoviesAreRefusedEverywhere) {
    www_->Add("/list.html",
              "<title>list</title>"
              "<embed src='http://intranet.example.test/red.swf' width=100 height=100>"
              "<embed src='http://10.20.30.40:8080/red.swf' width=100 height=100>");
    const QString why = "a private network address (10.20.30.40) is not fetched";
    {
        TMainFrm frm(TestFolders());
        frm.show();
        frm.OpenAddress("http://www.example.test/list.html");
        ASSERT_TRUE(WaitUntil([&] { return Rows(frm.ListView1) == 2; }, 30000));
        // The page's scan may end after the preview has said why, and say "Done" over it.
        QStringList shown;
        QObject::connect(frm.StatusBar1, &TStatusBar::TextChanged,
                         [&](const QString& text) { shown << text; });
        SelectRow(frm.ListView1, 1);
        EXPECT_TRUE(
            WaitUntil([&] { return shown.contains("The movie cannot be played: " + why); }, 10000))
            << shown.join('\n').toStdString();
        QTemporaryDir target;
        frm.SetAllChecked(true);
        ASSERT_TRUE(frm.Core().Chain().Start(target.path() + "/"));
        ASSERT_TRUE(WaitUntil([&] { return !frm.Busy(); }, 30000));
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(Cell(frm.ListView1, row, 2), "Failed");
            EXPECT_EQ(frm.Core().WebMovies().Row(row).reason, why);
        }
        EXPECT_TRUE(QDir(target.path()).isEmpty());
    }
    QTemporaryDir folder;
    const Ran scan = Vimbrel({"scan", "--get", folder.path(), "http://www.example.test/list.html"});
    EXPECT_EQ(scan.status, 1) << scan.err.toStdString();
    EXPECT_TRUE(scan.err.contains(why)) << scan.err.toStdString();
}

// A page on the intranet plays its intranet movies in place, in the preview, and saves them.
TEST_F(BoxWeb, AnIntranetPagePlaysAndSavesItsIntranetMovies) {
    intranetAllowed_ = true;
    TMainFrm frm(TestFolders());
    frm.show();
    frm.OpenAddress("http://intranet.example.test/games.html");
    ASSERT_TRUE(WaitUntil([&] { return Rows(frm.ListView1) == 1; }, 30000));
    // The page's own player fetched it.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const std::string& asked : intranet_->Asked()) {
                if (asked == "/red.swf") {
                    return true;
                }
            }
            return false;
        },
        30000));
    QString failed;
    QObject::connect(frm.ShockwaveFlash1, &TFlashPlayer::MovieFailed,
                     [&](const QString&, const QString& why) { failed = why; });
    bool started = false;
    QObject::connect(frm.ShockwaveFlash1, &TFlashPlayer::MovieStarted, [&] { started = true; });
    SelectRow(frm.ListView1, 0);
    EXPECT_TRUE(WaitUntil([&] { return started; }, 30000)) << failed.toStdString();
    QTemporaryDir target;
    frm.SetAllChecked(true);
    ASSERT_TRUE(frm.Core().Chain().Start(target.path() + "/"));
    ASSERT_TRUE(WaitUntil([&] { return !frm.Busy(); }, 30000));
    EXPECT_EQ(Cell(frm.ListView1, 0, 2), "Saved");
}
