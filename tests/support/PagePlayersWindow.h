#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QVariant>
#include <QWebEngineFindTextResult>
#include <memory>
#include <optional>

#include "TestUtil.h"
#include "app/MainFrm.h"
#include "support/FramedSite.h"
#include "support/TestEnvironment.h"
#include "support/TestSwf.h"
#include "web/WebBrowser.h"
#include "widgets/StatusBar.h"

// A window browsing pages with Flash in pages on or off.
class PagePlayersWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        frm.show();
        frm.SetOuterSize(1400, 1000);  // room for a row of players in the browser pane
    }
    void TearDown() override { frm.PlayInPages1->setChecked(true); }

    bool Open(const QString& address) {
        bool done = false;
        auto watch = QObject::connect(frm.StatusBar1, &TStatusBar::TextChanged,
                                      [&](const QString& text) { done = done || text == "Done"; });
        frm.OpenAddress(address);
        const bool scanned = WaitUntil([&] { return done; }, 30000);
        QObject::disconnect(watch);
        return scanned;
    }
    // Whether the browser pane shows a patch of this colour.
    bool PaneShows(const SwfColour& c) {
        const QImage shot = frm.WebBrowser1->grab().toImage();
        int near = 0;
        for (int y = 0; y < shot.height(); y += 4) {
            for (int x = 0; x < shot.width(); x += 4) {
                const QColor got = shot.pixelColor(x, y);
                const int distance = std::abs(got.red() - c.red) + std::abs(got.green() - c.green) +
                                     std::abs(got.blue() - c.blue);
                near += distance < 20 ? 1 : 0;
            }
        }
        return near > 100;  // a few thousand pixels
    }
    // What a script of the page gives.
    // An answer that comes after the wait (a busy page) lands in state that is still there.
    QVariant Evaluate(const QString& script) {
        auto answer = std::make_shared<std::optional<QVariant>>();
        frm.WebBrowser1->page()->runJavaScript(script,
                                               [answer](const QVariant& v) { *answer = v; });
        WaitUntil([&] { return answer->has_value(); }, 30000);
        return answer->value_or(QVariant());
    }
    // How often text shows on the page, in its frames too.
    int MatchesOnPage(const QString& text) {
        int matches = -1;
        frm.WebBrowser1->page()->findText(text, {}, [&](const QWebEngineFindTextResult& found) {
            matches = found.numberOfMatches();
        });
        WaitUntil([&] { return matches >= 0; }, 10000);
        frm.WebBrowser1->page()->findText({});
        return matches;
    }
    // The page's title once its script has set it to something other than "wait".
    QString TitleOnceSet() {
        WaitUntil([&] { return frm.WebBrowser1->page()->title().startsWith("{"); }, 30000);
        return frm.WebBrowser1->page()->title();
    }

    TFramedSite site;
    TMainFrm frm{TestFolders()};
};
