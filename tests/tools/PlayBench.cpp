// What playing a page's movies off screen costs, beside the scan alone, and how reliably it
// records what they load on a busy machine:
// - scan of a page of 8 loader movies, and scan --play 8 of it: the peak threads and proportional
//   memory (PSS) of the program's process tree, sampled every 50 ms, and their ratio;
// - "busy [RUNS]": scan --play 5 of that page RUNS times (10 by default) with every processor
//   kept busy meanwhile: in how many runs every movie's loads were recorded.
// Not a test: the figures are printed, beside each other.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "support/PageServer.h"
#include "support/TestSwf.h"

namespace {
constexpr int kMovies = 8;

QString Program() {
    return QCoreApplication::applicationDirPath() + "/vimbrel";
}

// A figure of /proc/<pid>/<file> ("Threads:", "Pss:") summed over a process and its descendants.
long TreeSum(qint64 pid, const char* file, const QByteArray& key) {
    long total = 0;
    QFile status(QString("/proc/%1/%2").arg(pid).arg(file));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(key)) {
                total += line.mid(key.size()).trimmed().split(' ').first().toLong();
            }
        }
    }
    for (const QString& task :
         QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QString("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray& child : children.readAll().split(' ')) {
                if (!child.trimmed().isEmpty()) {
                    total += TreeSum(child.trimmed().toLongLong(), file, key);
                }
            }
        }
    }
    return total;
}

struct Peak {
    long threads = 0;  // of the whole tree
    long own = 0;      // of the program's own process
    long pssKb = 0;
    QByteArray out;
};

long OwnThreads(qint64 pid) {
    return QDir(QString("/proc/%1/task").arg(pid))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// Runs the program with arguments, sampling its tree until it ends.
Peak Run(const QStringList& arguments) {
    QProcess process;
    process.start(Program(), arguments);
    process.waitForStarted();
    Peak peak;
    while (!process.waitForFinished(50)) {
        peak.threads = std::max(peak.threads, TreeSum(process.processId(), "status", "Threads:"));
        peak.own = std::max(peak.own, OwnThreads(process.processId()));
        peak.pssKb = std::max(peak.pssKb, TreeSum(process.processId(), "smaps_rollup", "Pss:"));
    }
    peak.out = process.readAllStandardOutput();
    return peak;
}

// Whether every movie's row of a scan's JSON lines tells its child and its variables loaded.
bool AllLoadsRecorded(const QByteArray& out) {
    int whole = 0;
    for (const QByteArray& line : out.split('\n')) {
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        if (!row.contains("loads")) {
            continue;
        }
        int loaded = 0;
        for (const QJsonValue load : row["loads"].toArray()) {
            loaded += load["status"].toInt() == 200 ? 1 : 0;
        }
        whole += loaded >= 2 ? 1 : 0;
    }
    return whole == kMovies;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PageServer site;
    std::string page;
    for (int i = 0; i < kMovies; ++i) {
        const std::string folder = "/m" + std::to_string(i) + "/";
        AddLoaderMovie(site, folder, {0, 200, 0}, "n=" + std::to_string(i));
        page += "<embed src='" + folder + "loader.swf' width=200 height=200>";
    }
    site.Add("/index.html", page);
    const QString url = QString("http://127.0.0.1:%1/index.html").arg(site.Port());

    if (argc > 1 && QByteArray(argv[1]) == "busy") {
        const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
        std::atomic<bool> stop{false};
        std::vector<std::thread> busy;
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            busy.emplace_back([&stop] {
                volatile unsigned spin = 0;
                while (!stop) {
                    spin = spin + 1;
                }
            });
        }
        int recorded = 0;
        for (int i = 0; i < runs; ++i) {
            const Peak run = Run({"scan", "--json", "--play", "5", url});
            const bool all = AllLoadsRecorded(run.out);
            recorded += all ? 1 : 0;
            if (!all && qEnvironmentVariableIsSet("PLAY_BENCH_SHOW")) {
                std::printf("%s\n", run.out.constData());
            }
        }
        stop = true;
        for (std::thread& thread : busy) {
            thread.join();
        }
        std::printf(
            "scan --play 5, %d movies, every processor busy: loads recorded in %d of %d "
            "runs\n",
            kMovies, recorded, runs);
        return 0;
    }

    const Peak alone = Run({"scan", "--json", url});
    const Peak played = Run({"scan", "--json", "--play", "8", url});
    std::printf(
        "scan of %d loader movies: peak %ld threads in the program, %ld in its process "
        "tree, %ld MB PSS\n",
        kMovies, alone.own, alone.threads, alone.pssKb / 1024);
    std::printf(
        "scan --play 8: peak %ld threads in the program, %ld in its process tree, %ld MB "
        "PSS; all loads recorded: %s\n",
        played.own, played.threads, played.pssKb / 1024,
        AllLoadsRecorded(played.out) ? "yes" : "no");
    std::printf("--play 8 beside alone: program threads +%ld, tree threads %.2fx, PSS %.2fx\n",
                played.own - alone.own,
                double(played.threads) / double(std::max(1L, alone.threads)),
                double(played.pssKb) / double(std::max(1L, alone.pssKb)));
    return 0;
}
