// get --curate: the movies given, each played off screen, then saved as a curation. Runs in the
// browser part, which has the players.
#include <QTemporaryDir>

#include "app/cli/CommandLine.h"
#include "app/cli/GetCommandBase.h"
#include "app/cli/ScanCommand.h"
#include "logic/Curation.h"
#include "platform/Settings.h"
#include "web/MoviePlays.h"

namespace {
// How long each movie is played off screen before its loads are taken, in milliseconds: 5000 is
// five seconds.
constexpr int kPlayMs = 5000;

// Plays every given movie first, and only when all the plays have reported does it run the
// downloads, with what each play loaded, into a staging folder inside the curation folder.
class TCurateGetCommand : public TGetCommandBase {
  public:
    explicit TCurateGetCommand(const TUserFolders& folders)
        : TGetCommandBase(folders), settings_(folders) {}
    void Start(const QCommandLineParser& parser, std::function<void(int)> done) override {
        // Only --curate is served by this command; without it a usage error is thrown before
        // anything is prepared or opened.
        if (!parser.isSet("curate")) {
            throw TUsageError{"this part of the program only curates: --curate DIR"};
        }
        // The curation folder is resolved before Prepare opens the archive and the output.
        const QString curateFolder = WritableFolder(parser.value("curate"));
        Prepare(parser);
        // The movies are downloaded beside their curations first, under a name of ours.
        staging_ = std::make_unique<QTemporaryDir>(curateFolder + "/.vimbrel-staging-XXXXXX");
        // Each movie is played from its address alone: the second field stays empty, where the
        // scan passes the document the movie was found in.
        std::vector<TMoviePlays::Movie> plays;
        for (const TFoundMovie& movie : movies_) {
            plays.push_back({movie.address, QString()});
        }
        // The curation target is set before the plays start, so it is in place when Run is called
        // from the play callback.
        downloads_->CurateInto(curateFolder, parser.isSet("curate-zip"),
                               settings_.CurationApplicationPath(kCurationFlashPath));
        plays_ = std::make_unique<TMoviePlays>(kPlayMs, warc_);
        // Run starts only inside this callback, once the plays have reported; it downloads into
        // the staging path and ends through Finish(done).
        plays_->Play(plays, [this, done](const TMoviePlays::Results& played) {
            TPlayedLoads loads;
            for (const auto& [movie, play] : played) {
                if (!play.failed.isEmpty()) {
                    output_->Note(Shown(movie) + ": did not play: " + play.failed);
                }
                // A failed play is still put into loads, together with its failure text, so the
                // download run receives it as well.
                loads[movie] = {play.loads, play.failed, play.logoPng, play.screenshotPng};
            }
            downloads_->Run(QString(), movies_, loads, staging_->path(), Finish(done));
        });
    }
    // The plays are dropped before the base cancels the core's jobs and prints "stopped".
    void Cancel() override {
        plays_.reset();
        TGetCommandBase::Cancel();
    }

  private:
    TSettings settings_;
    std::unique_ptr<QTemporaryDir> staging_;
    std::unique_ptr<TMoviePlays> plays_;
};
}  // namespace

std::unique_ptr<TCliCommand> CurateGetCommand() {
    return std::make_unique<TCurateGetCommand>(UserFoldersFromEnvironment());
}
