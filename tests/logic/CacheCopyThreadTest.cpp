/*
 * These tests check TCacheCopyThread, the job that copies chosen cache files into a folder and
 * emits FileCopied after each file with a percentage, the target path and an outcome. They also
 * check ProgressPosition, which gives that percentage. The Copy helper runs a job to its end and
 * gathers every emission in order, so each test reads positions, targets and outcomes and then
 * inspects the files on disk. Cases cover clashing names, copies that stay independent of the
 * cache, failures that must leave nothing behind, and movies copied together with the files they
 * loaded.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestUtil.h"
#include "logic/CacheCopyThread.h"
#include "logic/Progress.h"
#include "platform/FileOps.h"
#include "support/Files.h"
#include "support/Jobs.h"

namespace {
// One FileCopied emission: the percentage reached, the path written to, and the outcome with its
// ok flag and reason.
struct Report {
    int position;
    QString target;
    TOutcome outcome;
};

// reports is declared before the job, so the job and its connection, whose lambda holds a
// reference to reports, are destroyed first when the function returns.
std::vector<Report> Copy(const QString& folder, const QStringList& files) {
    std::vector<Report> reports;
    TJobInstance<TCacheCopyThread> copy(folder, files);
    QObject::connect(&copy, &TCacheCopyThread::FileCopied,
                     [&](int position, const QString& target, const TOutcome& outcome) {
                         reports.push_back({position, target, outcome});
                     });
    // EXPECT is used rather than ASSERT because gtest's ASSERT cannot be used in a function that
    // returns a value. A failed run still returns whatever reports arrived.
    EXPECT_TRUE(RunToEnd(copy));
    return reports;
}

// Keeps only the percentages, so a test can compare the whole progress sequence at once.
std::vector<int> Positions(const std::vector<Report>& reports) {
    std::vector<int> out;
    for (const auto& r : reports) {
        out.push_back(r.position);
    }
    return out;
}
}  // namespace

// The cases pin exact values. The full 3000 of 3000 gives 100. INT_MAX over itself and 2^30 over
// 2^31 come out exact without overflowing. More done than announced goes past 100 (4000 of 3000
// gives 134) instead of being capped.
TEST(ProgressPosition, RoundsHalvesToEvenWithoutOverflow) {
    EXPECT_EQ(ProgressPosition(1025, 3000), 35);
    EXPECT_EQ(ProgressPosition(2050, 3000), 69);
    EXPECT_EQ(ProgressPosition(3000, 3000), 100);
    EXPECT_EQ(ProgressPosition(50, 100), 50);
    EXPECT_EQ(ProgressPosition(51, 100), 52);
    EXPECT_EQ(ProgressPosition(333, 1000), 34);
    EXPECT_EQ(ProgressPosition(2'147'483'647, 2'147'483'647), 100);
    EXPECT_EQ(ProgressPosition(1'073'741'824, 2'147'483'648), 50);
    EXPECT_EQ(ProgressPosition(4000, 3000), 134);  // more than announced
}

TEST(CacheCopyThread, ReportsPositionAndDestinationAfterEveryFile) {
    QTemporaryDir src, dst;
    QStringList files;
    for (const char* name : {"a.swf", "b.swf", "c.swf", "d.swf"}) {
        WriteFile(src.filePath(name), name);
        files << src.filePath(name);
    }
    const QString folder = dst.path() + "/";
    auto four = Copy(folder, files);
    // Four files give one position per file in order, 26, 50, 76 and 100, with the last at 100.
    EXPECT_EQ(Positions(four), (std::vector<int>{26, 50, 76, 100}));
    // The folder is passed with its trailing slash, and the target is that folder followed by the
    // source's file name.
    EXPECT_EQ(four[3].target, folder + "d.swf");
    EXPECT_EQ(ReadAll(folder + "c.swf"), "c.swf");

    QTemporaryDir dst3;
    auto three = Copy(dst3.path() + "/", files.mid(0, 3));
    // The same files cut to three give 34, 67 and 100.
    EXPECT_EQ(Positions(three), (std::vector<int>{34, 67, 100}));
}

// A name already in the destination is overwritten by the first file of that name. A second source
// with the same name in the same run gets " (2)" before its extension instead.
TEST(CacheCopyThread, SameNamesAreKeptApartAndOlderFilesReplaced) {
    QTemporaryDir src, dst;
    WriteFile(src.filePath("one/movie[1].swf"), "first");
    WriteFile(src.filePath("two/movie[1].swf"), "second");
    WriteFile(dst.filePath("movie[1].swf"), "there before");
    const QString folder = dst.path() + "/";
    auto reports =
        Copy(folder, {src.filePath("one/movie[1].swf"), src.filePath("two/movie[1].swf")});
    EXPECT_EQ(ReadAll(folder + "movie[1].swf"), "first");
    EXPECT_EQ(ReadAll(folder + "movie[1] (2).swf"), "second");
    // The report carries the renamed target, so the listener learns where the second file really
    // went.
    EXPECT_EQ(reports[1].target, folder + "movie[1] (2).swf");
}

// A copy is the user's: the cache replacing its file later (as the store and the scan do, never
// writing in place), or removing it, leaves the copy as it was.
TEST(CacheCopyThread, ACopyKeepsItsBytesWhateverTheCacheDoesLater) {
    QTemporaryDir src, dst;
    ASSERT_TRUE(WriteFile(src.filePath("m.swf"), "FWS old"));
    ASSERT_TRUE(Copy(dst.path() + "/", {src.filePath("m.swf")})[0].outcome.ok);
    // The source is replaced through TAtomicFile and then deleted. The copy must still read the
    // old bytes both times, so it has to hold bytes of its own.
    TAtomicFile newer(src.filePath("m.swf"));
    ASSERT_TRUE(newer.Write("FWS newer", 9) && newer.Commit());
    EXPECT_EQ(ReadAll(dst.filePath("m.swf")), "FWS old");
    ASSERT_TRUE(QFile::remove(src.filePath("m.swf")));
    EXPECT_EQ(ReadAll(dst.filePath("m.swf")), "FWS old");
}

TEST(CacheCopyThread, FailuresCountAsHandledAndLeaveNothingBehind) {
    QTemporaryDir src, dst;
    WriteFile(src.filePath("ok.swf"), "ok");
    WriteFile(dst.filePath("gone.swf"), "kept");
    const QString folder = dst.path() + "/";
    // The missing source comes first, so the good file after it shows that one failure does not
    // stop the job.
    auto reports = Copy(folder, {src.filePath("gone.swf"), src.filePath("ok.swf")});
    // A failed file still advances the progress: 50 then 100 for two files.
    EXPECT_EQ(Positions(reports), (std::vector<int>{50, 100}));
    EXPECT_EQ(reports[0].target, folder + "gone.swf");
    EXPECT_EQ(reports[0].outcome.reason,
              "cannot read " + src.filePath("gone.swf") + ": No such file or directory");
    EXPECT_TRUE(reports[1].outcome.ok);
    // The existing target is left untouched when its source cannot be read.
    EXPECT_EQ(ReadAll(folder + "gone.swf"), "kept");  // a vanished source destroys nothing
    EXPECT_EQ(ReadAll(folder + "ok.swf"), "ok");
    // Hidden files are counted too, so any leftover temporary file from either copy would make
    // this three.
    EXPECT_EQ(QDir(dst.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A destination folder that does not exist fails the file with a "cannot create" reason, and
    // the folder is not made.
    auto missingFolder = Copy(dst.filePath("absent") + "/", {src.filePath("ok.swf")});
    EXPECT_EQ(Positions(missingFolder), (std::vector<int>{100}));
    EXPECT_TRUE(
        missingFolder[0].outcome.reason.startsWith("cannot create " + dst.filePath("absent")));
    EXPECT_FALSE(QDir(dst.filePath("absent")).exists());
}

// A cached movie that loaded files when it played is copied into a folder of its own with them
// and their manifest, as a download is saved; the others are copied alone.
TEST(CacheCopyThread, AMovieThatLoadedFilesIsCopiedWithThem) {
    QTemporaryDir cache;
    QTemporaryDir target;
    ASSERT_TRUE(WriteFile(cache.filePath("game[1].swf"), "FWS game"));
    ASSERT_TRUE(WriteFile(cache.filePath("plain[1].swf"), "FWS plain"));
    ASSERT_TRUE(WriteFile(cache.filePath("load-1"), "FWS level"));
    TLoadedFile level;
    level.address = "http://site/games/levels/one.swf";
    level.status = 200;
    level.localFile = cache.filePath("load-1");
    TJobInstance<TCacheCopyThread> copy(
        target.path() + "/",
        QStringList{cache.filePath("game[1].swf"), cache.filePath("plain[1].swf")});
    copy.CopyWithLoads(0, "http://site/games/game.swf", {level});
    ASSERT_TRUE(RunToEnd(copy));
    // The movie goes into a folder named after its file without ".swf", together with its loaded
    // file and a manifest that lists it.
    EXPECT_EQ(ReadAll(target.filePath("game[1]/game[1].swf")), "FWS game");
    EXPECT_EQ(ReadAll(target.filePath("game[1]/levels/one.swf")), "FWS level");
    EXPECT_TRUE(ReadAll(target.filePath("game[1]/manifest.json")).contains("levels/one.swf"));
    // The file with no loads is copied straight into the target folder.
    EXPECT_EQ(ReadAll(target.filePath("plain[1].swf")), "FWS plain");
}
