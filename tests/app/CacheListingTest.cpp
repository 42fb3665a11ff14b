#include <gtest/gtest.h>

#include <utime.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/CliRun.h"
#include "support/Files.h"
#include "support/SimpleCacheWriter.h"

namespace {
// `vimbrel cache` run after run over the program's own browser cache in a home of its own: what
// one run learned of the entries is kept for the next, which must still see every change.
class CacheListingTest : public ::testing::Test {
  protected:
    QString Entry(int n) const {
        return home.filePath(
            QString("cache/vimbrel/browser/Cache/Cache_Data/%1_0").arg(n, 16, 16, QChar('0')));
    }
    void Write(int n, const QByteArray& name, const QByteArray& type, const QByteArray& body) {
        const QByteArray url = "http://cdn.example/" + name;
        ASSERT_TRUE(WriteSimpleCacheEntry(Entry(n), "1/0/_dk_http://cdn.example " + url,
                                          RawHeaders(type, static_cast<int>(body.size())), body));
    }
    // The addresses the run listed, sorted.
    QStringList Listed() {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.filePath("home"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        run.setProcessEnvironment(env);
        run.start(QCoreApplication::applicationDirPath() + "/vimbrel", {"cache", "--json"});
        EXPECT_TRUE(run.waitForFinished(60000));
        QStringList addresses;
        for (const QJsonObject& row : MovieLines(QString::fromUtf8(run.readAllStandardOutput()))) {
            addresses << row["address"].toString();
        }
        addresses.sort();
        return addresses;
    }
    QString KnownEntries() const { return home.filePath("cache/vimbrel/store/.known-entries"); }

    QTemporaryDir home;
    const QByteArray script = "var x = 1;" + QByteArray(300, ' ');
};

QByteArray Movie(int size) {
    return "FWS" + QByteArray(size - 3, 'm');
}
}  // namespace

TEST_F(CacheListingTest, WhatChangedSinceTheLastRunIsReadAgain) {
    // Movies of every size the reader treats apart: within one read, across both ends, larger.
    Write(1, "small.swf", "application/x-shockwave-flash", Movie(4000));
    Write(2, "mid.swf", "application/x-shockwave-flash", Movie(40000));
    Write(3, "large.swf", "application/x-shockwave-flash", Movie(300000));
    Write(4, "play.js", "text/javascript", script);
    Write(5, "other.js", "text/javascript", script);
    Write(6, "get.php", "application/octet-stream", QByteArray(70000, 'x'));
    const QStringList first = {"http://cdn.example/large.swf", "http://cdn.example/mid.swf",
                               "http://cdn.example/small.swf"};
    EXPECT_EQ(Listed(), first);
    ASSERT_TRUE(QFile::exists(KnownEntries()));
    EXPECT_EQ(Listed(), first);

    // A script entry replaced by a movie of another size; another by a movie of the very same
    // size, only its time telling; the large unnamed entry made a movie by its signature.
    Write(4, "play.js", "application/x-shockwave-flash", Movie(500));
    const QByteArray sameSize = Movie(static_cast<int>(script.size()));
    Write(5, "other.js", "text/javascript", sameSize);
    const utimbuf later{time(nullptr) + 60, time(nullptr) + 60};
    ASSERT_EQ(utime(QFile::encodeName(Entry(5)).constData(), &later), 0);
    Write(6, "get.php", "application/octet-stream", Movie(70000));
    const QStringList all = {"http://cdn.example/get.php", "http://cdn.example/large.swf",
                             "http://cdn.example/mid.swf", "http://cdn.example/other.js",
                             "http://cdn.example/play.js", "http://cdn.example/small.swf"};
    EXPECT_EQ(Listed(), all);

    // What the last run kept is the program's own file, but read as any file: damaged, it
    // costs only a reading of every entry.
    ASSERT_TRUE(WriteFile(KnownEntries(), "/\n1 2\n-5 9 x\n99999999999999999999 1 y\n" +
                                              QByteArray(5000, '\xff') + "\n3 4 a/b\n7 8"));
    EXPECT_EQ(Listed(), all);
}
