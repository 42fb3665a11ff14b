/*
 * Tests a movie player widget: each test sizes and shows a TFlashPlayer, gives it a movie by web
 * address or local file, and reads the colour in the middle of the widget. ShowsColour checks that
 * colour repeatedly until it matches or the time runs out. The servers are RawHttpServer instances
 * that send either a fixed response or a slow body. The last test destroys the player during a
 * fetch and checks that this is quick and that nothing named after the movie stays in the shared
 * cache store folder.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <thread>

#include "TestUtil.h"
#include "platform/UrlCacheStore.h"
#include "support/RawHttpServer.h"
#include "support/TestSwf.h"
#include "web/FlashPlayer.h"

namespace {
// The colour in the middle of the player, once the movie shows there.
bool ShowsColour(TFlashPlayer& player, const QColor& want, int timeoutMs = 60000) {
    // Each check takes a fresh grab of the widget, so the player must be shown and given a size
    // first. Each channel must be within 7 of the wanted value: 195 against 200 passes, 192 fails.
    return WaitUntil(
        [&] {
            const QImage shot = player.grab().toImage();
            const QColor got = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            return std::abs(got.red() - want.red()) < 8 &&
                   std::abs(got.green() - want.green()) < 8 &&
                   std::abs(got.blue() - want.blue()) < 8;
        },
        timeoutMs);
}

}  // namespace

TEST(FlashPlayer, PlaysAMovieFromAnotherOriginWithoutCorsHeaders) {
    const QByteArray swf = SolidColourSwf({200, 30, 40});
    // The response carries only a content type and no cross-origin headers, which is the case this
    // test names.
    RawHttpServer server([&](const std::string&) {
        return RawHttpServer::Response(200, swf.toStdString(),
                                       "Content-Type: application/x-shockwave-flash\r\n");
    });
    TFlashPlayer player;
    player.resize(240, 240);
    player.show();
    const QString address = QString("http://localhost:%1/red.swf").arg(server.Port());
    player.SetMovie(address);
    EXPECT_EQ(player.Movie(), address);
    EXPECT_TRUE(ShowsColour(player, QColor(200, 30, 40)));
}

TEST(FlashPlayer, PlaysALocalFileAndTheLastMovieWins) {
    QTemporaryDir dir;
    QFile blue(dir.filePath("blue[1].swf"));
    ASSERT_TRUE(blue.open(QIODevice::WriteOnly));
    blue.write(SolidColourSwf({20, 60, 220}));
    blue.close();
    TFlashPlayer player;
    player.resize(240, 240);
    player.show();
    player.SetMovieFile(dir.filePath("missing.swf"));  // still handed over, nothing reported
    player.SetMovieFile(blue.fileName());
    EXPECT_TRUE(ShowsColour(player, QColor(20, 60, 220)));
}

TEST(FlashPlayer, AWebAddressOfAnotherSchemePlaysNothing) {
    QTemporaryDir dir;
    for (const auto& [name, colour] : {std::pair{"red.swf", SwfColour{200, 30, 40}},
                                       std::pair{"blue.swf", SwfColour{20, 60, 220}}}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SolidColourSwf(colour));
    }
    TFlashPlayer player;
    player.resize(240, 240);
    player.show();
    player.SetMovieFile(dir.filePath("red.swf"));
    ASSERT_TRUE(ShowsColour(player, QColor(200, 30, 40)));
    // A page named a local file: the red movie stops and the file is not read.
    player.SetMovie(QUrl::fromLocalFile(dir.filePath("blue.swf")).toString());
    // Clearing to white is the sign that the red movie was stopped instead of left on screen.
    EXPECT_TRUE(ShowsColour(player, QColor(255, 255, 255)));
    QTest::qWait(2000);
    // After two more seconds, the blue of the local file must still not show.
    EXPECT_FALSE(ShowsColour(player, QColor(20, 60, 220), 0));
}

TEST(FlashPlayer, QuittingDuringAFetchEndsCleanly) {
    std::atomic<bool> sending{false};
    std::atomic<bool> stop{false};
    // The flag sending becomes true once the body has begun, and that is what the wait below
    // needs.
    RawHttpServer slow(SlowBody(50000000, 16 * 1024, sending, stop));
    const QString address = QString::fromStdString(slow.Url("/slow.swf"));
    QElapsedTimer timer;
    {
        TFlashPlayer player;
        player.SetMovie(address);
        ASSERT_TRUE(WaitUntil([&] { return sending.load(); }));
        timer.start();
    }  // the window goes, as when the program is closed: its fetch stops with it
    // Destroying the player, counted from a fetch already under way, must take less than 1.5
    // seconds.
    EXPECT_LT(timer.elapsed(), 1500);
    stop = true;
    const QString store = TUrlCacheStore::Shared().Folder();
    // Hidden files are also searched, so a fetch cut short must leave no file with "slow" in its
    // name in the cache folder.
    EXPECT_TRUE(QDir(store).entryList({"*slow*"}, QDir::Files | QDir::Hidden).isEmpty());
}
