/*
 * Reads a page's external script texts from the browser engine's disk cache and feeds them to the
 * deep page scan. A shared Reading carries the wanted URLs, the texts found so far and the
 * callback across repeated background reads. Look reads the cache off the owner's thread, moves
 * each hit from wanted into texts, and then either finishes or schedules itself again.
 * ScanLoadedPageLater scans at once when the scan is not deep. Otherwise it waits for the texts,
 * then runs the scan and the guess check in the background.
 */
#include "web/ScriptCache.h"

#include <QSet>
#include <QTimer>
#include <memory>

#include "logic/DeepScan.h"
#include "logic/GuessCheck.h"
#include "logic/Job.h"
#include "platform/UrlCache.h"

namespace {
constexpr int kTries = 4;
// With kTries 4, done is called after at most four reads, spaced 250 ms apart. That is roughly
// three quarters of a second of waiting before the texts found so far are given.
constexpr int kRetryMs = 250;  // the engine writes an entry within moments

// Shared by pointer between the background task, its result step and the retry timer, so it lives
// until the last of them ends.
struct Reading {
    QObject* owner;
    QString folder;
    QSet<QString> wanted;
    QHash<QString, QString> texts;
    std::function<void(const QHash<QString, QString>&)> done;
    int tries = 0;
};

void Look(const std::shared_ptr<Reading>& reading) {
    // The background task gets its own copy of the set, so it never reads the set that the result
    // step edits.
    const QSet<QString> wanted = reading->wanted;
    RunInBackground<QHash<QString, QByteArray>>(
        reading->owner, [folder = reading->folder, wanted] { return CachedBodies(folder, wanted); },
        [reading](const QHash<QString, QByteArray>& found) {
            for (auto it = found.begin(); it != found.end(); ++it) {
                reading->texts.insert(it.key(), QString::fromUtf8(it.value()));
                // Whatever is still wanted after a look is the only thing asked for in the next
                // look.
                reading->wanted.remove(it.key());
            }
            // tries counts completed looks. Scripts never found are simply absent from the texts
            // given to done.
            if (reading->wanted.isEmpty() || ++reading->tries == kTries) {
                reading->done(reading->texts);
            } else {
                // The timer is tied to owner, so the retry is dropped if owner is gone.
                QTimer::singleShot(kRetryMs, reading->owner, [reading] { Look(reading); });
            }
        });
}
}  // namespace

void ReadCachedScripts(QObject* owner, const QString& profileCache, const QStringList& urls,
                       std::function<void(const QHash<QString, QString>&)> done) {
    auto reading = std::make_shared<Reading>(Reading{owner,
                                                     ChromiumCacheFolder(profileCache),
                                                     QSet<QString>(urls.begin(), urls.end()),
                                                     {},
                                                     std::move(done)});
    // With no URLs, done is called right away, before this function returns.
    if (reading->wanted.isEmpty()) {
        reading->done({});
        return;
    }
    Look(reading);
}

void ScanLoadedPageLater(QObject* owner, const QString& profileCache, TDocumentSnapshot snapshot,
                         bool deep, TReach reach, std::function<QStringList()> network,
                         std::function<void(const TFoundMovieList&)> done) {
    if (!deep) {
        TFoundMovieList found = ScanLoadedPage(snapshot, false, {});
        found.SetReach(reach);
        done(found);
        return;
    }
    const QStringList sources = ScriptSources(snapshot);
    // network is called inside the capture list of the background task, so the page's fetched
    // movies are asked for only once the scripts have been read.
    ReadCachedScripts(owner, profileCache, sources,
                      [owner, reach, snapshot = std::move(snapshot), network = std::move(network),
                       done = std::move(done)](const ScriptTexts& texts) {
                          // Reading large scripts and asking servers take a while: off the
                          // window's thread.
                          RunInBackground<TFoundMovieList>(
                              owner,
                              [snapshot, texts, reach, movies = network()] {
                                  TFoundMovieList found =
                                      ScanLoadedPage(snapshot, true, movies, texts);
                                  found.SetReach(reach);
                                  return WithoutFailedGuesses(found, movies);
                              },
                              done);
                      });
}
