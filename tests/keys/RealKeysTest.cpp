// The window's keyboard, with keys pressed through a real X server (XTEST) as a user presses
// them: Tab and F6 go round named controls, out of a playing movie too, and the lists are played
// and ticked from the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTabBar>
#include <QTest>

#include "TestUtil.h"
#include "app/MainFrm.h"
#include "logic/Core.h"
#include "support/Colours.h"
#include "support/ListRows.h"
#include "support/PageServer.h"
#include "support/TestEnvironment.h"
#include "support/TestSwf.h"
#include "support/XDisplay.h"
#include "web/FlashPlayer.h"
#include "web/WebBrowser.h"
#include "widgets/LbSpeedButton.h"

namespace {
class RealKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_X_DISPLAY();
        site.Add("/red.swf", SolidColourSwf({200, 30, 40}).toStdString(),
                 "application/x-shockwave-flash");
        site.Add("/blue.swf", SolidColourSwf({30, 40, 200}).toStdString(),
                 "application/x-shockwave-flash");
        frm = std::make_unique<TMainFrm>(TestFolders());
        frm->show();
        frm->activateWindow();
        // Without a window manager the X server may take a while to give the window the focus
        // on a busy machine; xdotool asks it as a user's click does.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get(), 20000));
        Activate();
        ASSERT_TRUE(frm->isActiveWindow());
        ASSERT_TRUE(WaitUntil(
            [&] { return frm->ShockwaveFlash1->isVisible() && frm->WebBrowser1->isVisible(); }));
        QObject::connect(frm->ShockwaveFlash1, &TFlashPlayer::MovieStarted, [this] { ++started; });
    }
    QString Movie(const char* name) const {
        return QString("http://127.0.0.1:%1/%2").arg(site.Port()).arg(name);
    }
    // The window has the X server's keyboard focus, as a window the user clicked has.
    void Activate() {
        if (!frm->isActiveWindow()) {
            QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(frm->winId())});
            frm->activateWindow();
            [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(frm.get(), 20000);
        }
    }
    // Presses key and waits for the focus to move; what a screen reader then hears.
    QString Press(const QString& key) {
        Activate();
        QWidget* before = QApplication::focusWidget();
        PressKeys({key});
        WaitUntil([&] { return QApplication::focusWidget() != before; }, 3000);
        return HeardName(QApplication::focusWidget());
    }

    // Whether the widget shows mostly this colour.
    static bool Shows(QWidget* widget, const SwfColour& c) {
        return ShareOfColour(widget->grab().toImage(), c) > 0.25;
    }

    PageServer site;
    std::unique_ptr<TMainFrm> frm;
    int started = 0;
};
}  // namespace

// From a playing movie, Tab goes round the window in the order of its layout and back, Shift+Tab
// the other way, and F6 round the panes; every stop is a control a screen reader names.
TEST_F(RealKeys, TabAndF6GoRoundNamedStopsFromAPlayingMovie) {
    ListMovies(*frm, {Movie("red.swf"), Movie("blue.swf")});
    SelectRow(frm->ListView1, 0);
    ASSERT_TRUE(WaitUntil([&] { return started > 0; }, 30000));
    Activate();
    frm->ShockwaveFlash1->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(WaitUntil([&] { return HeardName(QApplication::focusWidget()) == "Preview"; }));

    QStringList round;
    for (int i = 0; i < 20 && (round.isEmpty() || round.last() != "Preview"); ++i) {
        round << Press("Tab");
    }
    // The tab bar is heard by its tab's name, the list after it by its own.
    EXPECT_EQ(round, QStringList({"Web page", "Select All", "Deselect All", "Download Flash",
                                  "Address :", "Address", "GO!", "Internet Flash Movies",
                                  "Internet Flash Movies", "Preview"}));
    QStringList back;
    for (int i = 0; i < 3; ++i) {
        back << Press("shift+Tab");
    }
    EXPECT_EQ(back, QStringList({"Internet Flash Movies", "Internet Flash Movies", "GO!"}));

    QStringList panes;
    for (int i = 0; i < 3; ++i) {
        panes << Press("F6");
    }
    EXPECT_EQ(panes, QStringList({"Address", "Internet Flash Movies", "Preview"}));
}

// Coming into the list by Tab plays its current row, Enter plays the focused row again, the
// arrows play the next, and Space ticks it; a row is heard by what it is.
TEST_F(RealKeys, TheListIsPlayedAndTickedFromTheKeyboard) {
    ListMovies(*frm, {Movie("red.swf"), Movie("blue.swf")});
    Activate();
    frm->LbSpeedButton6->setFocus(Qt::OtherFocusReason);  // "GO!"
    EXPECT_EQ(Press("Tab"), "Internet Flash Movies");     // the tab
    EXPECT_EQ(Press("Tab"), "Internet Flash Movies");     // the list
    EXPECT_TRUE(WaitUntil([&] { return started == 1; }, 30000));
    EXPECT_EQ(Cell(frm->ListView1, 0, 2), "Preview");
    Activate();
    PressKeys({"Return"});
    EXPECT_TRUE(WaitUntil([&] { return started == 2; }, 30000));
    Activate();
    PressKeys({"Down"});
    EXPECT_TRUE(WaitUntil([&] { return started == 3; }, 30000));
    EXPECT_EQ(frm->ShockwaveFlash1->Movie(), Movie("blue.swf"));
    const bool ticked = Ticked(frm->ListView1, 1);
    Activate();
    PressKeys({"space"});
    EXPECT_TRUE(WaitUntil([&] { return Ticked(frm->ListView1, 1) != ticked; }));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(frm->ListView1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->tableInterface()->cellAt(1, 0)->text(QAccessible::Name),
              "blue.swf, Preview, " + Movie("blue.swf"));
}

// Keys typed into a playing movie reach it, as they reached the plugin; Tab still leaves it.
TEST_F(RealKeys, KeysTypedIntoAPlayingMovieReachIt) {
    const SwfColour before{200, 30, 40};
    const SwfColour after{30, 40, 200};
    site.Add("/keys.swf", KeyPressSwf(before, after, 'k').toStdString(),
             "application/x-shockwave-flash");
    ListMovies(*frm, {Movie("keys.swf")});
    SelectRow(frm->ListView1, 0);
    ASSERT_TRUE(WaitUntil([&] { return started > 0; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return Shows(frm->ShockwaveFlash1, before); }, 10000));
    Activate();
    frm->ShockwaveFlash1->setFocus(Qt::TabFocusReason);
    PressKeys({"k"});
    EXPECT_TRUE(WaitUntil([&] { return Shows(frm->ShockwaveFlash1, after); }, 10000));
    EXPECT_EQ(Press("Tab"), "Web page");
}

// What a screen reader hears of each row, asked through AT-SPI as a screen reader asks: the
// movie's file name first, then its status, its loads and its address.
TEST_F(RealKeys, AScreenReaderHearsEachRowsMovieAndStatus) {
    const QString atspi = qEnvironmentVariable("VIMBREL_ATSPI");
    if (atspi != "1") {
        GTEST_SKIP() << "no screen reader's client: " << atspi.toStdString();
    }
    ListMovies(*frm, {Movie("red.swf"), Movie("blue.swf"), "http://h/gone.swf"});
    frm->Core().WebMovies().SetStatus(2, TMovieStatus::Failed, "HTTP 404 Not Found");
    SelectRow(frm->ListView1, 0);
    ASSERT_TRUE(WaitUntil([&] { return started > 0; }, 30000));
    QProcess reader;
    reader.start("/usr/bin/python3",
                 {VIMBREL_SOURCE_DIR "/tests/keys/atspi-rows.py",
                  QString::number(QCoreApplication::applicationPid()), "Internet Flash Movies"});
    // The program answers the reader's questions while it waits.
    ASSERT_TRUE(WaitUntil([&] { return reader.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_EQ(
        QString::fromUtf8(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
        QStringList({"red.swf, Preview, " + Movie("red.swf"), "blue.swf, New, " + Movie("blue.swf"),
                     "gone.swf, Failed, http://h/gone.swf"}));
}
