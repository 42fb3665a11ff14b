#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "TestUtil.h"
#include "logic/LoadJournal.h"
#include "logic/SavedLoads.h"
#include "support/Files.h"
#include "support/Jobs.h"
#include "support/RawHttpServer.h"

namespace {
TLoadedFile Kept(const QString& address) {
    TLoadedFile file;
    file.address = address;
    file.localFile = "/kept/copy";
    return file;
}
}  // namespace

// Whatever a load's address says, its saved path stays inside the movie's folder.
TEST(LoadPaths, HostileAddressesStayInsideTheMoviesFolder) {
    const struct {
        QByteArray address;
        QString path;
    } cases[] = {
        {"http://site/games/levels/child.swf", "levels/child.swf"},
        {"http://site/games/data/vars.txt?x=1", "data/vars.txt"},
        {"http://site/shared/up.swf", "site/shared/up.swf"},  // outside the movie's folder
        {"https://site/games/secure.swf", "site/games/secure.swf"},
        {"http://cdn.other:8080/x.swf", "cdn.other_8080/x.swf"},
        {"http://site/games/a/%2e%2e/%2e%2e/etc/passwd", "a/_../_../etc/passwd"},
        {"http://site/games/a%2Fb%5Cc.swf", "a_b_c.swf"},
        {"http://site/games/con.txt", "_con.txt"},
        {"http://site/games/CHILD.SWF", "CHILD (2).SWF"},    // differs only in letter case
        {"http://site/games/parent.swf", "parent (2).swf"},  // the movie's own name is taken
        {"http://site/games/dir/", "dir/index"},
        {"http://site/games/control%01%0a.swf", "control__.swf"},
        {"http://site/games/evil%E2%80%AEfws.txt", "evilfws.txt"},  // no reordering of text
        {"http://site/games/" + QByteArray("d/").repeated(20) + "deep.txt",
         QString("d/").repeated(15) + "d_d_d_d_d/deep.txt"},  // 16 folders at most
    };
    std::vector<TLoadedFile> loads;
    loads.push_back(Kept("http://site/games/levels/child.swf"));
    loads.push_back(Kept("http://site/games/child.swf"));
    for (const auto& c : cases) {
        loads.push_back(Kept(c.address));
    }
    TLoadedFile refused;
    refused.address = "http://site/games/refused.swf";
    loads.push_back(refused);  // nothing was kept: nothing to save
    const QStringList paths = LoadPaths("http://site/games/parent.swf", "parent.swf", loads);
    ASSERT_EQ(paths.size(), static_cast<qsizetype>(loads.size()));
    EXPECT_EQ(paths[1], "child.swf");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString path = paths[static_cast<qsizetype>(i + 2)];
        if (i == 0) {
            EXPECT_EQ(path, "levels/child (2).swf");  // the same path asked for twice
        } else {
            EXPECT_EQ(path, cases[i].path) << cases[i].address.toStdString();
        }
        EXPECT_FALSE(path.startsWith('/') || path.split('/').contains(".."))
            << cases[i].address.toStdString();
    }
    EXPECT_TRUE(paths.last().isEmpty());

    const QString longName = "http://site/games/" + QString(300, 'n') + ".swf";
    const QString shortened = LoadPaths("http://site/games/p.swf", "p.swf", {Kept(longName)})[0];
    EXPECT_LE(shortened.toUtf8().size(), 120);
    EXPECT_TRUE(shortened.endsWith(".swf"));
}

// Two loads whose paths would take one name (a file and a folder of one name, in either order; a
// host named like the manifest) are both kept, each under a name of its own.
// A movie of a page asked for its loads from the page's folder: saved beside it, they lie from
// its folder as they did from the page's, so the movie played from its folder finds them.
TEST(LoadPaths, LoadsOfAPagesMovieLieAsFromThePage) {
    const std::vector<TLoadedFile> loads = {Kept("http://site/t/child.swf"),
                                            Kept("http://site/t/sub/vars.txt"),
                                            Kept("http://cdn/t/child.swf")};
    EXPECT_EQ(LoadPaths("http://site/t/page2.html?x=/a/b", "parent.swf", loads),
              QStringList({"child.swf", "sub/vars.txt", "cdn/t/child.swf"}));
}

TEST(LoadPaths, NoLoadIsLostToAName) {
    const struct {
        std::vector<QByteArray> addresses;
        QStringList paths;
    } cases[] = {
        {{"http://site/games/txt/dir", "http://site/games/txt/dir/file"},
         {"txt/dir", "txt/dir (2)/file"}},
        {{"http://site/games/txt/dir/file", "http://site/games/txt/dir"},
         {"txt/dir/file", "txt/dir (2)"}},
        {{"http://manifest.json/x.txt"}, {"manifest (2).json/x.txt"}},
        {{"http://site/games/a", "http://site/games/a/b", "http://site/games/a/b/c"},
         {"a", "a (2)/b", "a (2)/b (2)/c"}},
    };
    for (const auto& c : cases) {
        std::vector<TLoadedFile> loads;
        for (const QByteArray& address : c.addresses) {
            loads.push_back(Kept(address));
        }
        EXPECT_EQ(LoadPaths("http://site/games/m.swf", "m.swf", loads), c.paths)
            << c.addresses.front().toStdString();
    }
}

// A link already in the folder is never followed: what would have gone through it is not
// saved, the rest is, and the reason is told.
TEST(SaveLoadsJob, NothingIsSavedThroughALinkInTheFolder) {
    QTemporaryDir folder;
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), folder.filePath("levels")));
    QTemporaryDir copies;
    ASSERT_TRUE(WriteFile(copies.filePath("1"), "FWS child"));
    ASSERT_TRUE(WriteFile(copies.filePath("2"), "vars"));
    std::vector<TLoadedFile> loads(2);
    loads[0].address = "http://site/games/levels/child.swf";
    loads[0].localFile = copies.filePath("1");
    loads[1].address = "http://site/games/vars.txt";
    loads[1].localFile = copies.filePath("2");
    TDownloadResult movie;
    movie.file = folder.filePath("parent.swf");
    TJobInstance<TSaveLoadsJob> job(folder.path() + "/", "http://site/games/parent.swf", "", movie,
                                    loads);
    ASSERT_TRUE(RunToEnd(job));
    EXPECT_FALSE(job.Outcome());
    EXPECT_TRUE(job.Outcome().reason.contains("levels")) << job.Outcome().reason.toStdString();
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_EQ(ReadAll(folder.filePath("vars.txt")), "vars");
}
