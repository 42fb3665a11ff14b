#include <gtest/gtest.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Pruning.h"
#include "platform/Settings.h"
#include "support/Files.h"

namespace {
// A file of size bytes last used minutesAgo minutes ago.
void Place(const QString& path, int size, int minutesAgo) {
    ASSERT_TRUE(WriteFile(path, QByteArray(size, 'x')));
    const time_t when = time(nullptr) - minutesAgo * 60;
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}
}  // namespace

// The least recently used go first, across the folders together, until all of them hold at
// most the limit, however recent the rest is; what is named to be kept, what is in use, what a
// writer is writing and what lies behind a link stay.
TEST(PruneFolders, TheLeastRecentlyUsedGoFirstAcrossTheFolders) {
    QTemporaryDir store;
    QTemporaryDir loads;
    QTemporaryDir outside;
    const QString s = store.path();
    const QString l = loads.path();
    ASSERT_TRUE(QDir(l).mkpath("movie"));
    Place(s + "/old.swf", 400, 90);
    Place(l + "/movie/older", 400, 120);
    Place(s + "/.index", 400, 200);
    Place(s + "/playing.swf", 400, 300);
    Place(s + "/.new.swf.vimbrel-a1B2c3", 400, 30);    // being written
    Place(s + "/.gone.swf.vimbrel-Zz9Yy8", 400, 180);  // left by a writer that died
    Place(l + "/used", 400, 10);
    Place(l + "/new", 400, 0);
    Place(outside.path() + "/theirs", 400, 300);
    ASSERT_TRUE(QFile::link(outside.path(), l + "/link"));
    const TPruneKeep keep{{".index"}, {s + "/playing.swf"}};
    EXPECT_EQ(PruneFolders({s, l}, 2000, keep), 1200);
    for (const QString& gone :
         {s + "/old.swf", l + "/movie/older", s + "/.gone.swf.vimbrel-Zz9Yy8"}) {
        EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
    }
    for (const QString& stays : {s + "/.index", s + "/playing.swf", s + "/.new.swf.vimbrel-a1B2c3",
                                 l + "/used", l + "/new", outside.path() + "/theirs"}) {
        EXPECT_TRUE(QFile::exists(stays)) << stays.toStdString();
    }
    // Over the limit with what is kept alone, even what was written a moment ago goes.
    EXPECT_EQ(PruneFolders({s, l}, 0, keep), 800);
    EXPECT_FALSE(QFile::exists(l + "/new"));
}

// An option that cannot be written (the settings file cannot be made) says so, and why, rather
// than being lost at the next start without a word.
TEST(Settings, AWriteThatFailsSaysSo) {
    QTemporaryDir home;
    const TUserFolders folders = UserFoldersUnder(home.path());
    TSettings settings(folders);
    EXPECT_TRUE(settings.SetSaveLoadedFiles(false));
    EXPECT_FALSE(settings.SaveLoadedFiles());
    const QString file = folders.configHome + "/vimbrel/vimbrel.conf";
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file goes
    const TOutcome written = settings.SetPlayFlashInPages(false);
    EXPECT_FALSE(written);
    EXPECT_TRUE(written.reason.contains(file)) << written.reason.toStdString();
}
