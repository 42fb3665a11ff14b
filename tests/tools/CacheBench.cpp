// Times the cache scan over a generated Chromium simple-cache folder of 20,000 entries, 500 of
// them movies: a first (cold) scan that copies the movies out, then warm scans, each beside
// `find DIR -type f | wc -l` over the same folder, with the peak memory after each scan; then
// `vimbrel cache` as a new process each time (a first run, then medians of 5 runs alternating
// with find); then `vimbrel cache --copy DIR` of 1 GB of movies with the store empty beside
// `cp -r` of the same cache folder (medians of 3, alternating). Not a test: the machine is
// shared, so compare the ratio.
#include <sys/resource.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/UrlCache.h"
#include "support/SimpleCacheWriter.h"

namespace {
constexpr int kEntries = 20000;
constexpr int kMovies = 500;

double FindMs(const QString& folder) {
    QElapsedTimer t;
    t.start();
    QProcess::execute("sh", {"-c", "find '" + folder + "' -type f | wc -l > /dev/null"});
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double CommandMs(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment) {
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    run.start(program, arguments);
    run.waitForFinished(-1);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}  // namespace

// 1 GB of movies in a cache of their own, copied out with the store empty, beside cp -r.
void CopyBench(const QString& root, const QString& program) {
    constexpr int kBigMovies = 100;
    const QString cache = root + "/xdg-cache/vimbrel/browser/Cache/Cache_Data";
    const QByteArray body = "FWS" + QByteArray(10 * 1024 * 1024 - 3, 'm');
    for (int i = 0; i < kBigMovies; ++i) {
        WriteSimpleCacheEntry(
            QString("%1/%2_0").arg(cache).arg(i, 16, 16, QChar('0')),
            "1/0/_dk_http://b.example http://b.example/" + QByteArray::number(i) + ".swf",
            RawHeaders("application/x-shockwave-flash", body.size()), body);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", root + "/home");
    environment.insert("XDG_CACHE_HOME", root + "/xdg-cache");
    environment.insert("XDG_CONFIG_HOME", root + "/xdg-config");
    environment.insert("XDG_DATA_HOME", root + "/xdg-data");
    std::vector<double> ours, cp;
    for (int round = 0; round < 3; ++round) {
        QDir(root + "/xdg-cache/vimbrel/store").removeRecursively();
        QDir(root + "/out").removeRecursively();
        QDir().mkpath(root + "/out");
        ::sync();
        ours.push_back(CommandMs(program, {"cache", "--copy", root + "/out"}, environment));
        QDir(root + "/out").removeRecursively();
        ::sync();
        cp.push_back(CommandMs("cp", {"-r", cache, root + "/out"}, environment));
    }
    std::printf(
        "cache --copy of 1 GB, store empty (medians of 3): vimbrel %.0f ms, cp -r %.0f ms; "
        "vimbrel's speed / cp's %.2f\n",
        Median(ours), Median(cp), Median(cp) / Median(ours));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A folder given is kept, to look into the runs afterwards (strace, perf).
    QTemporaryDir dir(argc > 1 ? QString(argv[1]) + "/bench-XXXXXX"
                               : QDir::tempPath() + "/bench-XXXXXX");
    dir.setAutoRemove(argc <= 1);
    std::printf("in %s\n", qPrintable(dir.path()));
    // Where the program's own browser keeps its cache, so that the command line lists it too.
    const QString cache = dir.filePath("xdg-cache/vimbrel/browser/Cache/Cache_Data");
    const QByteArray script(2000, 'x');
    for (int i = 0; i < kEntries; ++i) {
        const bool movie = i % (kEntries / kMovies) == 0;
        const QByteArray url =
            "http://bench.example/" + QByteArray::number(i) + (movie ? "/game.swf" : "/script.js");
        const QByteArray body = movie ? "FWS" + QByteArray(4000, 'm') : script;
        WriteSimpleCacheEntry(
            QString("%1/%2_0").arg(cache).arg(i, 16, 16, QChar('0')),
            "1/0/_dk_http://bench.example http://bench.example " + url,
            RawHeaders(movie ? "application/octet-stream" : "text/javascript", body.size()), body);
    }
    TUrlCacheStore store(dir.filePath("store"));
    const std::vector<TCacheFolder> folders = {{TBrowserFamily::Chromium, cache, "bench"}};
    std::printf("%d entries, %d movies\n", kEntries, kMovies);
    const long startKb = PeakKb();
    for (int run = 1; run <= 4; ++run) {
        QElapsedTimer t;
        t.start();
        const auto listed = EnumerateUrlCache(store, folders);
        const double scanMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        const double findMs = FindMs(cache);
        std::printf(
            "scan %d (%s): %.1f ms, %zu listed; find | wc -l: %.1f ms; ratio %.2f; "
            "peak memory +%ld kB\n",
            run, run == 1 ? "cold, copies out" : "warm", scanMs, listed.size(), findMs,
            scanMs / findMs, PeakKb() - startKb);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.filePath("home"));
    environment.insert("XDG_CACHE_HOME", dir.filePath("xdg-cache"));
    environment.insert("XDG_CONFIG_HOME", dir.filePath("xdg-config"));
    environment.insert("XDG_DATA_HOME", dir.filePath("xdg-data"));
    const QString program = QCoreApplication::applicationDirPath() + "/vimbrel";
    const double first = CommandMs(program, {"cache"}, environment);
    std::vector<double> ours, find;
    for (int round = 0; round < 5; ++round) {
        ours.push_back(CommandMs(program, {"cache"}, environment));
        find.push_back(FindMs(cache));
    }
    std::printf(
        "vimbrel cache, a new process: first run %.1f ms; then (medians of 5) %.1f ms beside "
        "find | wc -l %.1f ms; ratio %.2f\n",
        first, Median(ours), Median(find), Median(ours) / Median(find));
    CopyBench(dir.filePath("copy"), program);
    return 0;
}
