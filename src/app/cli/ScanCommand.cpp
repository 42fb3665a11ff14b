// The scan command: pages loaded in the browser engine, off screen.
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <cstdio>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDownloads.h"
#include "app/cli/CommandLine.h"
#include "app/cli/ScanCommand.h"
#include "logic/AddressResolution.h"
#include "logic/Curation.h"
#include "logic/WarcWriter.h"
#include "platform/Secrets.h"
#include "platform/Settings.h"
#include "web/BrowserPage.h"
#include "web/MoviePlays.h"
#include "web/PageScanner.h"

namespace {
// A browser profile of this process's own, in a folder that goes with the process (on disk, so
// the deep scan can look in its cache): several processes at once never share one.
class TOwnProfile {
  public:
    // The name carries random hex and the paths lie under the given folder, so processes running
    // at once never share a profile; PrepareBrowserProfile runs after the paths and the cache type
    // are set.
    explicit TOwnProfile(const QString& folder) : profile_("vimbrel-" + RandomHex(1)) {
        profile_.setCachePath(folder + "/cache");
        profile_.setPersistentStoragePath(folder + "/data");
        profile_.setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        PrepareBrowserProfile(&profile_);
    }
    QWebEngineProfile* Profile() { return &profile_; }

  private:
    QWebEngineProfile profile_;
};

// Scans the given pages one at a time. Next scans a page, and its callback may play the movies
// found; Tell then lists or downloads them, and PageEnded and Next move on. This repeats until the
// pages run out or the archive fails.
class TScanCommand : public TCliCommand {
  public:
    // The play time used when --curate is given without --play: 5000 ms.
    static constexpr int kCuratePlayMs = 5000;
    TScanCommand(const TUserFolders& folders, QString profileFolder)
        : core_(folders), settings_(folders), profileFolder_(std::move(profileFolder)) {}
    QString Name() const override { return CommandNames::kScan; }
    QString Summary() const override { return CommandSummary(Name()); }
    void AddOptions(QCommandLineParser& parser) override {
        parser.addOption({"deep", "List what the deep scan finds too."});
        parser.addOption({"wait",
                          "Keep each page open SECONDS after its scan, for the movies it "
                          "fetches meanwhile (with --deep).",
                          "SECONDS", "0"});
        parser.addOption(
            {"timeout", "Give up on a page that has not loaded within SECONDS.", "SECONDS", "60"});
        // At its default of 0, playMs_ stays zero unless --curate sets it, and a zero playMs_
        // makes the scan callback skip playing.
        parser.addOption({"play",
                          "Play every movie found on each page for SECONDS, off screen, 8 at a "
                          "time, and list (and with --get save, with --warc archive) what each "
                          "loads meanwhile.",
                          "SECONDS", "0"});
        parser.addOption({"get", "Download the movies found into DIR.", "DIR"});
        AddCurateOptions(parser, "(for --play SECONDS, 5 unless given)");
        AddDownloadOptions(parser);
        parser.addOption({"verbose",
                          "Show the pages' own console messages, each after its "
                          "page's address."});
        AddWarcOption(parser);
        AddJsonOption(parser);
        TCliAddressOptions::Add(parser, "pages to scan");
    }
    void Start(const QCommandLineParser& parser, std::function<void(int)> done) override {
        TPageScanner::Options options;
        options.deep = parser.isSet("deep");
        options.waitMs = Milliseconds(parser, "wait");
        options.timeoutMs = Milliseconds(parser, "timeout", false);
        playMs_ = Milliseconds(parser, "play");
        // Both --get and --curate set folder_; when both are given, the staging folder of --curate
        // wins because it is assigned second.
        if (parser.isSet("get")) {
            folder_ = WritableFolder(parser.value("get"));
        }
        QString curateFolder;
        if (parser.isSet("curate")) {
            // The movies are downloaded beside their curations first, under a name of ours.
            curateFolder = WritableFolder(parser.value("curate"));
            staging_ = std::make_unique<QTemporaryDir>(curateFolder + "/.vimbrel-staging-XXXXXX");
            folder_ = staging_->path();
            // With --curate, an explicit --play is kept and otherwise kCuratePlayMs is used;
            // without --curate, playMs_ is whatever --play gave.
            playMs_ = parser.isSet("play") ? playMs_ : kCuratePlayMs;
        }
        TCliDownloadOptions downloadOptions = ReadDownloadOptions(parser);
        const TGivenAddresses given = TCliAddressOptions::Read(parser);
        pages_ = given.addresses;
        QString warcNote;
        warc_ = OpenWarc(parser, &warcNote);
        downloadOptions.warc = warc_.get();
        // One archive pointer goes to the downloads, the scanner and the plays alike.
        options.archive = warc_.get();
        // Pages are scanned as the window shows them, with their movies playing or not.
        options.playFlash = settings_.PlayFlashInPages();
        output_ = std::make_unique<TCliOutput>(parser.isSet("json"));
        if (!warcNote.isEmpty()) {
            output_->Note(warcNote);
        }
        ReportRefused(given, *output_);
        ShowConsoleMessages(parser.isSet("verbose"));
        downloads_ = std::make_unique<TCliDownloads>(core_, *output_, downloadOptions);
        // The curation target is set only with --curate; an empty curateFolder means plain listing
        // or --get.
        if (!curateFolder.isEmpty()) {
            downloads_->CurateInto(curateFolder, parser.isSet("curate-zip"),
                                   settings_.CurationApplicationPath(kCurationFlashPath));
        }
        // The profile is made before the scanner that is given its pointer. done_ is stored before
        // Next, since with no pages Next goes straight to the ending path that calls it.
        profile_ = std::make_unique<TOwnProfile>(profileFolder_);
        scanner_ = std::make_unique<TPageScanner>(profile_->Profile(), options);
        plays_ = std::make_unique<TMoviePlays>(playMs_, warc_);
        done_ = std::move(done);
        Next();
    }
    // output_ may still be null if Cancel comes before Start made it; scanner_ and plays_ are
    // reset after the core's jobs are cancelled.
    void Cancel() override {
        core_.CancelAll();
        scanner_.reset();
        plays_.reset();
        if (output_) {
            output_->Note("stopped");
            output_->Summary(true);
        }
    }

  private:
    // The pages' console messages are theirs, not the program's: shown apart, when asked for.
    static void ShowConsoleMessages(bool show) {
        // The sink is installed even when show is false; it then prints nothing.
        TBrowserPage::SetConsoleSink([show](const QString& page, const QString& message) {
            if (show) {
                std::fprintf(stderr, "%s: %s\n", Shown(page).toLocal8Bit().constData(),
                             Printable(message).toLocal8Bit().constData());
            }
        });
    }

    // A line for the page itself, so a reader tells "no movies" from "not scanned".
    void PageEnded(const TPageScanResult& result) {
        output_->CountPage();
        // A page that timed out but found 3 movies gives status "Failed", movies 3, and the reason
        // from its outcome.
        QJsonObject json{{"page", ShownAddress(result.page)},
                         {"status", result.outcome ? "Scanned" : "Failed"},
                         {"movies", static_cast<int>(result.movies.size())}};
        if (!result.outcome) {
            json["reason"] = result.outcome.reason;
        }
        output_->Result(QString(), json);
    }

    void Next() {
        // The run ends when next_ reaches the number of pages, or earlier as soon as the downloads
        // report an archive failure; closing the archive and calling done_ wait for the scanner's
        // WhenRecorded callback.
        if (next_ == pages_.size() || downloads_->ArchiveFailed()) {
            scanner_->WhenRecorded([this] {
                CloseWarc(warc_.get(), *output_);
                output_->Summary(true);
                done_(output_->Failed() ? kExitFailure : kExitOk);
            });
            return;
        }
        // next_ is advanced before the scan runs: with two pages, the first call scans index 0 and
        // leaves next_ at 1, the second scans 1, and the third ends the run.
        scanner_->Scan(pages_[next_++], [this](const TPageScanResult& result) {
            // Each page is added to the archive with its title before its movies are played or
            // downloaded.
            if (warc_) {
                warc_->AddPage(result.page, result.title);
            }
            for (const QString& note : result.notes) {
                output_->Note(note);
            }
            // A failed page with no movies ends here; a failed page that still has movies gets a
            // failure line and then goes on like a scanned one.
            if (!result.outcome) {
                output_->Failure(Shown(result.page) + ": " + result.outcome.reason);
                // A page that ran out of time still has the movies of its frames that loaded.
                if (result.movies.empty()) {
                    PageEnded(result);
                    Next();
                    return;
                }
            }
            if (result.scriptsUnread > 0) {
                output_->Note(QString("%1: %2 external scripts were not in the browser's cache "
                                      "and were not read")
                                  .arg(Shown(result.page))
                                  .arg(result.scriptsUnread));
            }
            // With no play time or no movies found, Tell runs at once with an empty map of loads.
            if (playMs_ == 0 || result.movies.empty()) {
                Tell(result, {});
                return;
            }
            std::vector<TMoviePlays::Movie> movies;
            for (const TFoundMovie& movie : result.movies) {
                // Here the movies carry the document and the parameters they were found with, not
                // only their address.
                movies.push_back({movie.address, movie.document, movie.parameters});
            }
            // result is captured by value, so Tell still has the page's movies when the plays end.
            plays_->Play(movies, [this, result](const TMoviePlays::Results& played) {
                TPlayedLoads loads;
                for (const auto& [movie, play] : played) {
                    // A failure note takes precedence; the limit note is given only for plays that
                    // did not fail.
                    if (!play.failed.isEmpty()) {
                        output_->Note(Shown(movie) + ": did not play: " + play.failed);
                    } else if (play.limitReached) {
                        output_->Note(Shown(movie) +
                                      ": loaded more than its limit; the rest was refused");
                    }
                    loads[movie] = {play.loads, play.failed, play.logoPng, play.screenshotPng};
                }
                Tell(result, loads);
            });
        });
    }

    // Lists or saves the page's movies, then goes on with the next page.
    void Tell(const TPageScanResult& result, const TPlayedLoads& played) {
        // With a folder from --get or --curate, the page ends only in Run's callback; without one,
        // the movies are listed at once.
        if (!folder_.isEmpty()) {
            downloads_->Run(
                result.page, result.movies, played, folder_,
                [this, result] {
                    PageEnded(result);
                    Next();
                },
                result.title);
            return;
        }
        // Movies are numbered from 1: three movies get 1, 2 and 3, and CountMovies receives 3.
        int index = 0;
        for (const TFoundMovie& movie : result.movies) {
            TMovieRow row;
            row.address = movie.address;
            row.source = movie.source;
            row.document = movie.document;
            QJsonObject json = MovieJson(result.page, ++index, row);
            // Play data is looked up by address; a movie that was not played gets none.
            const auto play = played.find(movie.address);
            if (play != played.end()) {
                AddPlayJson(json, play->second.loads, play->second);
            }
            output_->Result(Shown(movie.address), json);
        }
        output_->CountMovies(index);
        PageEnded(result);
        Next();
    }

    // The archive outlives the core, whose download may still be writing into it as it goes.
    std::shared_ptr<TWarcWriter> warc_;
    TCore core_;
    TSettings settings_;
    const QString profileFolder_;
    QStringList pages_;
    // Index in pages_ of the next page to scan.
    qsizetype next_ = 0;
    // Empty means the movies are listed, not saved.
    QString folder_;
    std::unique_ptr<QTemporaryDir> staging_;  // the downloads of --curate
    std::unique_ptr<TCliOutput> output_;
    std::unique_ptr<TCliDownloads> downloads_;
    std::unique_ptr<TOwnProfile> profile_;
    std::unique_ptr<TPageScanner> scanner_;  // its pages go before their profile
    // Zero means the movies found are not played.
    int playMs_ = 0;
    std::unique_ptr<TMoviePlays> plays_;
    std::function<void(int)> done_;
};

}  // namespace

std::unique_ptr<TCliCommand> ScanCommand(const QString& profileFolder) {
    return std::make_unique<TScanCommand>(UserFoldersFromEnvironment(), profileFolder);
}
