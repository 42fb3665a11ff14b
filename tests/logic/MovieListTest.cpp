// The two movie lists as the views read them: each its own columns, what a cleared web list
// still knows, and row numbers that no longer name a row.
#include <gtest/gtest.h>

#include "logic/MovieList.h"

namespace {
QStringList Headers(const TMovieListModel& list) {
    QStringList names;
    for (int c = 0; c < list.columnCount(); ++c) {
        // Reads every column's horizontal header as text, in column order.
        names << list.headerData(c, Qt::Horizontal).toString();
    }
    return names;
}

QStringList Cells(const TMovieListModel& list, int row) {
    QStringList cells;
    for (int c = 0; c < list.columnCount(); ++c) {
        // An index's display data as text; a cell with no data gives an empty string.
        cells << list.index(row, c).data().toString();
    }
    return cells;
}
}  // namespace

TEST(MovieLists, EachListShowsItsOwnColumns) {
    TWebMovieModel web;
    web.SetFound({{"http://site/a.swf", TMovieSource::Page, "http://site/"}});
    TLoadedFile level;
    level.address = "http://site/level.swf";
    level.status = 200;
    // Loads are recorded against the movie's address, the same text the found row was given.
    web.RecordLoad("http://site/a.swf", level);
    web.SetStatus(0, TMovieStatus::Failed, "HTTP 404 Not Found");
    EXPECT_EQ(Headers(web), QStringList({"Index", "Flash", "Status", "Loads"}));
    // Index is the row's place counted from 1; Loads is the number of recorded loads, here the one
    // answered with 200.
    EXPECT_EQ(Cells(web, 0), QStringList({"1", "http://site/a.swf", "Failed", "1"}));
    EXPECT_EQ(web.index(0, TWebMovieModel::StatusColumn).data().toString(), "Failed");

    TCacheMovieModel cache;
    TMovieRow cached;
    cached.index = 7;
    cached.localFile = "/cache/game[1].swf";
    cached.size = 5000000000;  // shown as the original showed it: its low 32 bits
    cached.address = "http://site/game.swf";
    cache.Append(cached);
    // The cache list keys its loads by local file rather than by address.
    cache.RecordLoad("/cache/game[1].swf", level);
    EXPECT_EQ(Headers(cache), QStringList({"Index", "Flash", "Size", "Local Path"}));
    // 5000000000 − 4294967296 = 705032704, the low 32 bits; the Flash column shows only the local
    // file's name, with the full path in the last column.
    EXPECT_EQ(Cells(cache, 0),
              QStringList({"7", "game[1].swf", "705032704", "/cache/game[1].swf"}));
    EXPECT_EQ(cache.Row(0).loads.size(), 1u);
    EXPECT_TRUE(cache.index(0, 0).data(Qt::ToolTipRole).toString().contains("/cache/game[1].swf"));
}

TEST(MovieLists, AClearedWebListRemembersItsMoviesAndGoneRowsAreIgnored) {
    TWebMovieModel web;
    web.SetFound({{"http://site/A.swf", TMovieSource::Page, ""}});
    // Clear empties the rows but keeps the found addresses: WasFound still matches though the file
    // name's case differs, and ShowAllFound brings the row back.
    web.Clear();
    EXPECT_EQ(web.Count(), 0);
    EXPECT_TRUE(web.WasFound("http://site/a.swf"));  // not listed again when fetched again
    web.ShowAllFound();
    EXPECT_EQ(web.Count(), 1);

    // A one-row list has no row -1, 1 or 100: each setter must do nothing and Row gives an empty
    // row.
    for (const int gone : {-1, 1, 100}) {
        web.SetStatus(gone, TMovieStatus::Saved);
        web.SetTicked(gone, true);
        web.SetLoadsSaved(gone);
        EXPECT_TRUE(web.Row(gone).address.isEmpty()) << gone;
    }
    // Row 0 keeps its status, so no out-of-range call landed on it.
    EXPECT_EQ(web.Row(0).status, TMovieStatus::New);
    // Column 9 lies past the four columns, so the data is an invalid variant.
    EXPECT_FALSE(web.index(0, 9).data().isValid());

    TCacheMovieModel cache;
    cache.Append(TMovieRow());
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
}

// The Loads column counts what was answered; what failed is named in the tooltip with its reason.
TEST(MovieLists, LoadsCountOnlyWhatWasAnsweredAndNameWhatFailed) {
    TWebMovieModel web;
    web.SetFound({{"http://site/a.swf", TMovieSource::Page, "http://site/"}});
    const struct {
        const char* address;
        long status;
        const char* refused;
    } loads[] = {{"http://site/ok.txt", 200, ""},
                 {"http://site/gone.txt", 404, ""},
                 {"http://site/empty.txt", 204, ""},
                 {"http://other/data.txt", 0, "not allowed by http://other/crossdomain.xml"},
                 {"http://site/slow.txt", 0, ""}};
    // Of these five loads only the 200 and the 204 count; the 404, the one refused by a policy
    // file and the one with status 0 are failures.
    for (const auto& load : loads) {
        TLoadedFile file;
        file.address = load.address;
        file.status = load.status;
        file.refused = load.refused;
        web.RecordLoad("http://site/a.swf", file);
    }
    EXPECT_EQ(web.index(0, TWebMovieModel::LoadsColumn).data().toString(), "2");
    const QString tip = web.index(0, 0).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains("loaded 2 files")) << qPrintable(tip);
    // A failure is named with its HTTP status, its refusal text, or "no answer" when there was
    // neither a status nor a refusal.
    for (const char* failed :
         {"http://site/gone.txt (HTTP 404)",
          "http://other/data.txt (not allowed by http://other/crossdomain.xml)",
          "http://site/slow.txt (no answer)"}) {
        EXPECT_TRUE(tip.contains(failed)) << failed << "\n" << qPrintable(tip);
    }
    // A load that succeeded is not listed with a reason in parentheses.
    EXPECT_FALSE(tip.contains("ok.txt (")) << qPrintable(tip);
}
