// get --curate: the movies given, each played off screen, then saved as a curation. Runs in the
// browser part, which has the players.
#include <QTemporaryDir>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDownloads.h"
#include "app/cli/CommandLine.h"
#include "app/cli/ScanCommand.h"
#include "logic/Curation.h"
#include "logic/WarcWriter.h"
#include "platform/Settings.h"
#include "web/MoviePlays.h"

namespace {
constexpr int kPlayMs = 5000;

class TCurateGetCommand : public TCliCommand {
  public:
    explicit TCurateGetCommand(const TUserFolders& folders) : core_(folders), settings_(folders) {}
    QString Name() const override { return CommandNames::kGet; }
    QString Summary() const override { return CommandSummary(Name()); }
    void AddOptions(QCommandLineParser& parser) override {
        parser.addOption({"to", "Save into DIR (the current folder by default).", "DIR", "."});
        AddCurateOptions(parser, "for 5 seconds");
        AddDownloadOptions(parser);
        AddWarcOption(parser);
        AddJsonOption(parser);
        TCliAddressOptions::Add(parser, "movies to download");
    }
    void Start(const QCommandLineParser& parser, std::function<void(int)> done) override {
        if (!parser.isSet("curate")) {
            throw TUsageError{"this part of the program only curates: --curate DIR"};
        }
        const QString curateFolder = WritableFolder(parser.value("curate"));
        TCliDownloadOptions options = ReadDownloadOptions(parser);
        const TGivenAddresses given = TCliAddressOptions::Read(parser);
        QString warcNote;
        warc_ = OpenWarc(parser, &warcNote);
        options.warc = warc_.get();
        output_ = std::make_unique<TCliOutput>(parser.isSet("json"));
        if (!warcNote.isEmpty()) {
            output_->Note(warcNote);
        }
        ReportRefused(given, *output_);
        // The movies are downloaded beside their curations first, under a name of ours.
        staging_ = std::make_unique<QTemporaryDir>(curateFolder + "/.vimbrel-staging-XXXXXX");
        std::vector<TFoundMovie> movies;
        std::vector<TMoviePlays::Movie> plays;
        for (const QString& address : given.addresses) {
            movies.push_back({address, TMovieSource::CommandLine, QString()});
            plays.push_back({address, QString()});
        }
        downloads_ = std::make_unique<TCliDownloads>(core_, *output_, options);
        downloads_->CurateInto(curateFolder, parser.isSet("curate-zip"),
                               settings_.CurationApplicationPath(kCurationFlashPath));
        plays_ = std::make_unique<TMoviePlays>(kPlayMs, warc_);
        plays_->Play(plays, [this, movies, done](const TMoviePlays::Results& played) {
            TPlayedLoads loads;
            for (const auto& [movie, play] : played) {
                if (!play.failed.isEmpty()) {
                    output_->Note(Shown(movie) + ": did not play: " + play.failed);
                }
                loads[movie] = {play.loads, play.failed, play.logoPng, play.screenshotPng};
            }
            downloads_->Run(QString(), movies, loads, staging_->path(), [this, done] {
                CloseWarc(warc_.get(), *output_);
                output_->Summary(false);
                done(output_->Failed() ? kExitFailure : kExitOk);
            });
        });
    }
    void Cancel() override {
        core_.CancelAll();
        plays_.reset();
        if (output_) {
            output_->Note("stopped");
            output_->Summary(false);
        }
    }

  private:
    // The archive outlives the core, whose download may still be writing into it as it goes.
    std::shared_ptr<TWarcWriter> warc_;
    TCore core_;
    TSettings settings_;
    std::unique_ptr<QTemporaryDir> staging_;
    std::unique_ptr<TCliOutput> output_;
    std::unique_ptr<TCliDownloads> downloads_;
    std::unique_ptr<TMoviePlays> plays_;
};
}  // namespace

std::unique_ptr<TCliCommand> CurateGetCommand() {
    return std::make_unique<TCurateGetCommand>(UserFoldersFromEnvironment());
}
