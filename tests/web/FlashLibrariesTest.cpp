// Real third-party Flash libraries, unchanged from their npm packages, on pages that use them as
// their documentation shows (tests/web/libraries): each gets as far in the window as under the
// plugin. tests/support/RuntimeInPage.mjs runs the same pages with the runtime loaded into them
// in a headless browser, for comparison.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestUtil.h"
#include "support/ListRows.h"
#include "support/PagePlayersWindow.h"

namespace {
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FlashLibraries : public PagePlayersWindow {
  protected:
    void SetUp() override {
        PagePlayersWindow::SetUp();
        const QString source(VIMBREL_SOURCE_DIR);
        const QJsonObject files =
            QJsonDocument::fromJson(Read(source + "/tests/web/libraries/files.json"))
                .object()
                .value("files")
                .toObject();
        for (auto file = files.begin(); file != files.end(); ++file) {
            const QByteArray body = Read(source + "/node_modules/" + file.value().toString());
            ASSERT_FALSE(body.isEmpty()) << file.value().toString().toStdString();
            site.pagesA.Add(
                file.key().toStdString(), body.toStdString(),
                file.key().endsWith(".swf") ? "application/x-shockwave-flash" : "text/javascript");
        }
        // An MP3 frame header after an ID3 tag, and an FLV header: what players ask for whole.
        site.pagesA.Add("/media/tune.mp3",
                        std::string("ID3\x03\0\0\0\0\0\0", 10) + std::string(4000, '\xff'),
                        "audio/mpeg");
        site.pagesA.Add("/media/clip.flv", std::string("FLV\x01\x01\0\0\0\x09\0\0\0\0", 13),
                        "video/x-flv");
    }
    // Opens the library's page; what its script wrote in the title once it heard from its movie.
    QString Outcome(const QString& page) {
        const QByteArray html = Read(QString(VIMBREL_SOURCE_DIR) + "/tests/web/libraries/" + page);
        site.pagesA.Add("/" + page.toStdString(), html.toStdString());
        frm.OpenAddress(site.A("/" + page));
        WaitUntil(
            [&] {
                const QString title = frm.WebBrowser1->title();
                return title.startsWith("ready") || title.startsWith("error");
            },
            40000);
        return frm.WebBrowser1->title();
    }
    bool Fetched(const std::string& path) {
        return WaitUntil(
            [&] {
                const auto asked = site.pagesA.Asked();
                return std::find(asked.begin(), asked.end(), path) != asked.end();
            },
            20000);
    }
    // The loads counted for the listed movie whose address ends so, once there are any.
    QString LoadsOf(const QString& movieEnd) {
        QString loads;
        WaitUntil(
            [&] {
                for (int row = 0; row < Rows(frm.ListView1); ++row) {
                    if (Cell(frm.ListView1, row, 1).endsWith(movieEnd)) {
                        loads = Cell(frm.ListView1, row, 3);
                    }
                }
                return !loads.isEmpty() && loads != "0";
            },
            20000);
        return loads;
    }
};
}  // namespace

// A clipboard bridge: its movie, parked out of sight, tells the page it is ready.
TEST_F(FlashLibraries, AClipboardBridgeBecomesReady) {
    EXPECT_EQ(Outcome("copy.html"), "ready");
}

// An audio library plays a sound from the page's script: the sound is fetched and counted as a
// load of the library's movie.
TEST_F(FlashLibraries, AnAudioLibraryPlaysASoundThePageAsksFor) {
    EXPECT_EQ(Outcome("sound.html"), "ready");
    EXPECT_TRUE(Fetched("/media/tune.mp3"));
    EXPECT_EQ(LoadsOf("soundmanager2_flash9.swf"), "1");
}

// A media player in its Flash mode says it is ready and asks for its video when the page plays
// it.
TEST_F(FlashLibraries, AMediaPlayerBecomesReadyAndAsksForItsMedia) {
    EXPECT_EQ(Outcome("player.html"), "ready");
    EXPECT_TRUE(Fetched("/media/clip.flv"));
}

// A video player given its video by the page's FlashVars fetches it, counted as a load.
TEST_F(FlashLibraries, AVideoPlayerFetchesTheVideoItsPageNames) {
    EXPECT_EQ(Outcome("video.html"), "ready");
    EXPECT_TRUE(Fetched("/media/clip.flv"));
    EXPECT_EQ(LoadsOf("video-js.swf"), "1");
}
