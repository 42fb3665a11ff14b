// A curation as the archive's curators take it: files laid out by host, metadata any YAML parser
// reads, a folder name every file system takes, written whole or not at all.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <QDir>
#include <QTemporaryDir>

#include "logic/Curation.h"
#include "support/Files.h"

namespace {
TLoadedFile Load(const QString& address, long status, const QString& copy,
                 const QString& finalAddress = {}) {
    TLoadedFile file;
    file.address = address;
    file.status = status;
    file.localFile = copy;
    file.finalAddress = finalAddress;
    return file;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}
}  // namespace

TEST(Curation, ContentPathsAndFolderNamesAreSafe) {
    const struct {
        const char* address;
        const char* path;
    } paths[] = {
        {"http://www.Example.com/games/a.swf", "www.example.com/games/a.swf"},
        {"https://cdn.example.com:8443/x/data.txt?v=2", "cdn.example.com/x/data.txt"},
        {"http://h/", "h/index.html"},
        {"http://h", "h/index.html"},
        {"http://h/dir/", "h/dir/index.html"},
        {"http://h/a%2Fb/%2e%2e/c%20d.swf", "h/a_b/_../c d.swf"},
        {"http://h/con.txt", "h/_con.txt"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
    };
    for (const auto& p : paths) {
        EXPECT_EQ(CurationContentPath(p.address).toStdString(), p.path) << p.address;
    }
    const struct {
        const char* title;
        const char* name;
    } names[] = {
        {"Super Game: The Return", "Super Game_ The Return"},
        {"a/b\\c|d?*<>\"", "a_b_c_d_____"},
        {"  ..hidden. ", "_..hidden"},
        {"CON", "_CON"},
        {"", "Untitled"},
        {"Ünïcødé 游戏", "Ünïcødé 游戏"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(CurationFolderName(QString::fromUtf8(n.title)).toStdString(), n.name) << n.title;
    }
    EXPECT_EQ(ReleaseDateOf("Tue, 15 Nov 2005 08:12:31 GMT"), "2005-11-15");
    EXPECT_EQ(ReleaseDateOf("yesterday"), "");
}

// The movie and its loads by host and path (a redirected load at both addresses), the notes
// naming what failed and what lost its query, a title in any script, and a second curation of
// the same title beside the first.
TEST(Curation, IsWrittenWholeWithItsMetadataAndFiles) {
    QTemporaryDir copies;
    ASSERT_TRUE(WriteFile(copies.filePath("movie"), "FWS movie"));
    ASSERT_TRUE(WriteFile(copies.filePath("child"), "FWS child"));
    ASSERT_TRUE(WriteFile(copies.filePath("vars"), "a=1"));
    TCuration curation;
    curation.title = QString::fromUtf8("Ünïcødé: \"Quest\" #1\n");
    curation.source = "http://www.example.com/t/page.html";
    curation.launchCommand = "http://www.example.com/t/sub/loader.swf";
    curation.movieFile = copies.filePath("movie");
    curation.applicationPath = kCurationFlashPath;
    curation.releaseDate = "2005-11-15";
    curation.loads = {
        Load("http://cdn.example.com/t/child.swf", 200, copies.filePath("child")),
        Load("http://www.example.com/t/vars.txt?x=1", 200, copies.filePath("vars"),
             "http://static.example.com/vars.txt"),
        Load("http://www.example.com/t/gone.txt", 404, ""),
    };
    curation.logoPng = "logo";
    curation.screenshotPng = "shot";
    QTemporaryDir parent;
    QString folder;
    ASSERT_TRUE(WriteCuration(parent.path(), curation, false, &folder));
    EXPECT_EQ(folder, parent.filePath(QString::fromUtf8("Ünïcødé_ _Quest_ #1")));
    const auto at = [&](const char* path) { return ReadAll(folder + "/" + path); };
    EXPECT_EQ(at("content/www.example.com/t/sub/loader.swf"), "FWS movie");
    EXPECT_EQ(at("content/cdn.example.com/t/child.swf"), "FWS child");
    EXPECT_EQ(at("content/www.example.com/t/vars.txt"), "a=1");
    EXPECT_EQ(at("content/static.example.com/vars.txt"), "a=1");
    EXPECT_EQ(at("logo.png"), "logo");
    EXPECT_EQ(at("ss.png"), "shot");

    const YAML::Node meta = YAML::LoadFile((folder + "/meta.yaml").toStdString());
    EXPECT_EQ(meta["Title"].as<std::string>(), curation.title.toStdString());
    EXPECT_EQ(meta["Source"].as<std::string>(), "http://www.example.com/t/page.html");
    EXPECT_EQ(meta["Launch Command"].as<std::string>(), "http://www.example.com/t/sub/loader.swf");
    EXPECT_EQ(meta["Platforms"].as<std::string>(), "Flash");
    EXPECT_EQ(meta["Library"].as<std::string>(), "arcade");
    EXPECT_EQ(meta["Status"].as<std::string>(), "Partial");  // a load failed
    EXPECT_EQ(meta["Release Date"].as<std::string>(), "2005-11-15");
    EXPECT_EQ(meta["Application Path"].as<std::string>(), kCurationFlashPath);
    const QString notes = QString::fromStdString(meta["Curation Notes"].as<std::string>());
    for (const char* told :
         {"http://cdn.example.com/t/child.swf -> content/cdn.example.com/t/child.swf",
          "http://www.example.com/t/gone.txt: HTTP 404",
          "- http://www.example.com/t/vars.txt?x=1"}) {
        EXPECT_TRUE(notes.contains(told)) << told << "\n" << notes.toStdString();
    }

    // The same title again: a folder of its own, and nothing left under a temporary name.
    QString second;
    ASSERT_TRUE(WriteCuration(parent.path(), curation, true, &second));
    EXPECT_EQ(second, folder + " (2)");
    EXPECT_TRUE(ReadAll(second + ".zip").startsWith("PK"));
    EXPECT_EQ(Entries(parent.path()).size(), 3);

    // A movie that cannot be read leaves nothing behind.
    curation.movieFile = copies.filePath("missing");
    EXPECT_FALSE(WriteCuration(parent.path(), curation, false));
    EXPECT_EQ(Entries(parent.path()).size(), 3);
}
