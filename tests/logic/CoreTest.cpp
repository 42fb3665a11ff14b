/*
 * These tests drive TCore without a window against a local raw HTTP server. Rows are added to the
 * web list, the download chain or a cache copy is started, and each test waits for Busy to clear.
 * It then reads each row's status and reason and lists the target folder. Serve answers 404 for
 * /missing.swf, a 2 MiB body for /big.swf and a tiny "FWS" body for anything else.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestUtil.h"
#include "logic/Core.h"
#include "support/Files.h"
#include "support/RawHttpServer.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"

namespace {
// Each row is added already ticked.
void Add(TMovieListModel& list, const QString& address) {
    TMovieRow row;
    row.address = address;
    row.ticked = true;
    list.Append(row);
}

// Joins each row's status text and reason, so a saved row reads "Saved: " with an empty reason.
QStringList Reasons(const TMovieListModel& list) {
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        out << StatusText(list.Row(i).status) + ": " + list.Row(i).reason;
    }
    return out;
}

std::string Serve(const std::string& request) {
    // The big body is built once as a static. Its size is what makes the download fail with disk
    // full on the small disk of the second test.
    static const std::string big = "FWS" + std::string(2 * 1024 * 1024, 'F');
    const std::string line = RequestLine(request);
    if (line.find("/missing.swf") != std::string::npos) {
        return RawHttpServer::Response(404, "no");
    }
    return RawHttpServer::Response(200, line.find("/big.swf") != std::string::npos ? big : "FWS");
}
}  // namespace

// Without any window: each way a download fails keeps its own reason.
TEST(Core, EachFailureOfTheChainCarriesItsReason) {
    RawHttpServer server(Serve);
    QTemporaryDir folder;
    TCore core(TestFolders());
    for (const char* path : {"/a.swf", "/missing.swf"}) {
        Add(core.WebMovies(), QString::fromStdString(server.Url(path)));
    }
    Add(core.WebMovies(), QString("dict://127.0.0.1:%1/d.swf?http://x").arg(server.Port()));
    ASSERT_TRUE(core.Chain().Start(folder.path() + "/"));
    ASSERT_TRUE(WaitUntil([&] { return !core.Busy(); }, 30000));
    EXPECT_EQ(Reasons(core.WebMovies()), QStringList({"Saved: ", "Failed: HTTP 404 Not Found",
                                                      "Failed: not an http or https address"}));
    // Only the saved movie is in the folder, hidden files included: the 404 and the refused
    // address leave nothing.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.swf"});
}

// A full disk fails a download and a copy with that reason, and leaves no part of either.
TEST(Core, AFullDiskFailsTheDownloadAndTheCopyWithItsReason) {
    TSmallDisk disk;
    if (!disk.Mounted()) {
        GTEST_SKIP() << "a small file system needs root";
    }
    RawHttpServer server(Serve);
    TCore core(TestFolders());
    for (const char* path : {"/a.swf", "/big.swf"}) {
        Add(core.WebMovies(), QString::fromStdString(server.Url(path)));
    }
    // disk.Folder() already ends in "/", since the expected reasons append file names to it
    // directly.
    ASSERT_TRUE(core.Chain().Start(disk.Folder()));
    ASSERT_TRUE(WaitUntil([&] { return !core.Busy(); }, 30000));
    EXPECT_EQ(
        Reasons(core.WebMovies()),
        QStringList({"Saved: ", "Failed: cannot write " + disk.Folder() + "big.swf: disk full"}));
    EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.swf"});

    QTemporaryDir source;
    ASSERT_TRUE(WriteFile(source.filePath("large.swf"), QByteArray(2 * 1024 * 1024, 'F')));
    TMovieRow cached;
    cached.localFile = source.filePath("large.swf");
    cached.ticked = true;
    // The copy source is as large as big.swf, which already did not fit. The copy starts only
    // after the chain has finished and Busy has cleared.
    core.CacheMovies().Append(cached);
    TOutcome copied;
    QObject::connect(&core, &TCore::CopyFinished, [&](const TOutcome& o) { copied = o; });
    core.StartCopy(disk.Folder());
    ASSERT_TRUE(WaitUntil([&] { return !core.Busy(); }, 30000));
    EXPECT_EQ(core.CacheMovies().Row(0).reason,
              "cannot write " + disk.Folder() + "large.swf: disk full");
    EXPECT_FALSE(copied.ok);
    // Neither the failed download nor the failed copy leaves a partial file, so only a.swf
    // remains.
    EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.swf"});
}
