/*
 * Runs the command line's downloads of one page's movies through the core's download chain and
 * reports each movie as it ends, both as text and as a JSON row. Run fills the web list, ticks the
 * rows to fetch and starts the chain. Each finished row reaches Finished, which either records the
 * file in the folder's saved index or turns it into a curation. When the chain finishes, the
 * record is flushed, the archive checked and the done callback called. The loads played for each
 * movie are kept in played_ so that results and curations can include them.
 */
#include "app/cli/CliDownloads.h"

#include <QFile>
#include <QJsonValue>
#include <algorithm>

#include "app/cli/CliOutput.h"
#include "logic/AddressResolution.h"
#include "logic/Curation.h"
#include "logic/TargetNames.h"
#include "logic/WarcWriter.h"

// An unlisted source value gives an empty string.
QString SourceName(TMovieSource source) {
    switch (source) {
        case TMovieSource::Page:
            return "page";
        case TMovieSource::DeepScan:
            return "deep scan";
        case TMovieSource::Network:
            return "network";
        case TMovieSource::CommandLine:
            return "command line";
    }
    return QString();
}

// Empty texts become JSON null so a reader can tell "none" from an empty value, and a negative
// (unknown) size is null too. Callers pass index as row + 1, so it counts from 1.
QJsonObject MovieJson(const QString& page, int index, const TMovieRow& row,
                      const QByteArray& sha256) {
    auto orNull = [](const QString& text) {
        return text.isEmpty() ? QJsonValue() : QJsonValue(text);
    };
    return {{"page", orNull(ShownAddress(page))},
            {"index", index},
            {"address", ShownAddress(row.address)},
            {"found", SourceName(row.source)},
            {"document", orNull(ShownAddress(row.document))},
            {"status", StatusText(row.status)},
            {"reason", orNull(row.reason)},
            {"size", row.size >= 0 ? QJsonValue(row.size) : QJsonValue()},
            {"saved", orNull(row.localFile)},
            {"sha256", orNull(QString::fromLatin1(sha256))}};
}

// "play" appears only when playing failed, carrying its reason.
void AddPlayJson(QJsonObject& json, const std::vector<TLoadedFile>& loads,
                 const TPlayedMovie& played) {
    json["loads"] = LoadsJson(loads);
    if (!played.failed.isEmpty()) {
        json["play"] = "did not play: " + played.failed;
    }
}

// The status is written as its number. "refused" is added only when set, and an empty hash is
// written as null.
QJsonArray LoadsJson(const std::vector<TLoadedFile>& loads) {
    QJsonArray array;
    for (const TLoadedFile& load : loads) {
        QJsonObject json{
            {"address", ShownAddress(load.address)},
            {"status", static_cast<int>(load.status)},
            {"size", load.size},
            {"sha256", load.sha256.isEmpty() ? QJsonValue() : QJsonValue(QString(load.sha256))}};
        if (!load.refused.isEmpty()) {
            json["refused"] = load.refused;
        }
        array.append(json);
    }
    return array;
}

TCliDownloads::TCliDownloads(TCore& core, TCliOutput& output, const TCliDownloadOptions& options,
                             QObject* parent)
    : QObject(parent), core_(core), output_(output), options_(options) {
    // These request settings belong to the core's shared chain, so they hold for every run made
    // through this object.
    TDownloadChain& chain = core_.Chain();
    THttpGetOptions& requests = chain.RequestOptions();
    requests.recorder = options.warc;
    requests.positions = false;  // the bar shows bytes
    requests.userAgent = options.userAgent;
    requests.retries = options.retries;
    requests.speedLimit = options.speedLimit;
    requests.speedTime = options.speedTime;
    requests.maxTimeMs = options.maxTimeMs;
    chain.SetHostDelay(options.delayMs);
    // Other programs may be saving into the same folder, and earlier runs have: their files
    // are kept unless the user says otherwise.
    chain.ReplaceExisting(options.overwrite);
    chain.NumberAcrossCommands(true);
    chain.DownloadAhead(true);  // nobody else changes the list while it runs
    // Progress is reported for the address the chain is currently fetching.
    connect(&chain, &TDownloadChain::BytesReceived, this, [this](qint64 bytes, qint64 total) {
        output_.Progress(core_.Chain().DownloadUrl, bytes, total);
    });
    connect(&chain, &TDownloadChain::RowFinished, this, &TCliDownloads::Finished);
    // done_ is emptied by std::exchange before it is called, so it runs at most once per Run even
    // if the callback starts another run.
    connect(&chain, &TDownloadChain::Finished, this, [this] {
        output_.EndProgress();
        FlushRecord();
        CheckArchive();
        if (done_) {
            std::exchange(done_, nullptr)();
        }
    });
}

// Rows outside the list are ignored.
void TCliDownloads::Finished(int row, const QString& url, const TDownloadResult& result) {
    if (row < 0 || row >= core_.WebMovies().Count()) {
        return;
    }
    TMovieRow movie = core_.WebMovies().Row(row);
    TDownloadResult saved = result;
    // With a curation folder, the downloaded file goes into a curation and is then deleted; the
    // result then reports the curation's outcome and path, and the row is re-read so the JSON
    // shows its new status.
    if (saved.saved && !curateFolder_.isEmpty()) {
        QString curation;
        const TOutcome curated = Curate(movie, result, &curation);
        QFile::remove(result.file);  // the download was only the curation's copy
        saved.saved = curated.ok;
        saved.reason = curated.reason;
        saved.file = curation;
        core_.WebMovies().SetStatus(row, curated ? TMovieStatus::Saved : TMovieStatus::Failed,
                                    curated.reason, curation);
        movie = core_.WebMovies().Row(row);
    } else if (saved.saved) {
        const TOutcome recorded =
            index_->Record(ShownAddress(url), result.file, result.bytes, result.sha256);
        if (!recorded) {
            output_.Note(recorded.reason);
        }
    }
    if (saved.saved) {
        movie.size = result.bytes;
        output_.CountSaved(result.bytes);
    }
    QJsonObject json = MovieJson(page_, row + 1, movie, result.sha256);
    const auto played = played_.find(movie.address);
    if (played != played_.end()) {
        AddPlayJson(json, movie.loads, played->second);
    }
    // Every finished row yields exactly one JSON row: a saved file, an unsaved deep-scan guess
    // told as a note, or any other failure told as a failure.
    if (saved.saved) {
        if (!curateFolder_.isEmpty()) {
            json["curation"] = saved.file;
        }
        output_.Result(saved.file, json);
    } else if (movie.source == TMovieSource::DeepScan) {
        // A guess from the page's scripts that came to nothing is told, but fails no batch.
        output_.Note(Shown(url) + ": a deep scan guess, not saved: " + saved.reason);
        output_.Result(QString(), json);
    } else {
        output_.Failure(Shown(url) + ": " + saved.reason);
        output_.Result(QString(), json);
    }
    // Checked after each row so that an archive error cancels the remaining downloads at once.
    CheckArchive();
}

// The given title, trimmed, is used unless blank; otherwise the address's last path part is. The
// logo and screenshot come only from a movie that was played.
TOutcome TCliDownloads::Curate(const TMovieRow& movie, const TDownloadResult& result,
                               QString* path) {
    TCuration curation;
    curation.title = title_.trimmed().isEmpty() ? LastPathPart(movie.address) : title_.trimmed();
    curation.source = page_.isEmpty() ? movie.address : page_;
    curation.launchCommand = movie.address;
    curation.movieFinal = result.finalUrl;
    curation.movieFile = result.file;
    curation.applicationPath = applicationPath_;
    curation.releaseDate = ReleaseDateOf(result.lastModified);
    curation.loads = movie.loads;
    const auto played = played_.find(movie.address);
    if (played != played_.end()) {
        curation.logoPng = played->second.logoPng;
        curation.screenshotPng = played->second.screenshotPng;
    }
    const TOutcome written = WriteCuration(curateFolder_, curation, curateZip_, path);
    // The note about failed loads is given only when the curation was written.
    if (written && std::any_of(movie.loads.begin(), movie.loads.end(),
                               [](const TLoadedFile& f) { return !LoadFailure(f).isEmpty(); })) {
        output_.Note(Shown(movie.address) + ": curated without the loads that failed (see " +
                     *path + "/meta.yaml)");
    }
    return written;
}

void TCliDownloads::FlushRecord() {
    if (index_) {
        if (const TOutcome recorded = index_->Flush(); !recorded) {
            output_.Note(recorded.reason);
        }
    }
}

// An archive error is reported once: archiveFailed_ is set before the chain is cancelled, so later
// calls return early.
void TCliDownloads::CheckArchive() {
    if (archiveFailed_ || !options_.warc || options_.warc->Error().isEmpty()) {
        return;
    }
    archiveFailed_ = true;
    output_.Failure(options_.warc->Error());
    core_.Chain().Cancel();
}

// Each call replaces the page, title and played loads. A new saved index is opened only when the
// folder changes, after the previous folder's record is flushed.
void TCliDownloads::Run(const QString& page, const std::vector<TFoundMovie>& movies,
                        const TPlayedLoads& played, const QString& folder,
                        std::function<void()> done, const QString& title) {
    page_ = page;
    title_ = title;
    played_ = played;
    if (folder != folder_ || !index_) {
        FlushRecord();
        folder_ = folder;
        index_ = std::make_unique<TSavedIndex>(folder);
    }
    TWebMovieModel& list = core_.WebMovies();
    list.SetFound(movies);
    for (const auto& [movie, play] : played) {
        for (const TLoadedFile& load : play.loads) {
            list.RecordLoad(movie, load);
        }
    }
    // A curation places the loads itself.
    core_.Chain().SaveLoads(!played.empty() && curateFolder_.isEmpty());
    output_.CountMovies(list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        const TMovieRow& row = list.Row(i);
        // The saved index is consulted only with skipExisting. A default Lookup holds no saved
        // entry, so every row is fetched.
        const TSavedIndex::Lookup lookup =
            options_.skipExisting ? index_->Find(ShownAddress(row.address)) : TSavedIndex::Lookup{};
        const auto& saved = lookup.saved;
        // A record that cannot be trusted does not skip the movie: it is noted and fetched again.
        if (!lookup.distrusted.isEmpty()) {
            output_.Note(Shown(row.address) + ": saved before, but " + lookup.distrusted +
                         ": fetched again");
        }
        if (saved) {
            // Saved by an earlier run: told as saved, with what the record says.
            list.SetStatus(i, TMovieStatus::Saved, QString(), folder + saved->file);
            TMovieRow movie = list.Row(i);
            movie.size = saved->size;
            QJsonObject json = MovieJson(page, i + 1, movie, saved->sha256);
            json["skipped"] = true;
            output_.Result(movie.localFile, json);
        } else if (MovieFileName(row.address).isEmpty()) {
            // A movie whose address gives no file name would stop the chain: it is told here.
            list.SetStatus(i, TMovieStatus::Failed, "no file name can be made from the address");
            output_.Failure(Shown(list.Row(i).address) + ": " + list.Row(i).reason);
            output_.Result(QString(), MovieJson(page, i + 1, list.Row(i)));
        } else {
            // Only ticked rows are fetched by the chain.
            list.SetTicked(i, true);
        }
    }
    done_ = std::move(done);
    // An earlier archive failure also ends the run at once, before anything is fetched.
    if (archiveFailed_ || !core_.Chain().Start(folder)) {
        std::exchange(done_, nullptr)();  // nothing to fetch
    }
}
