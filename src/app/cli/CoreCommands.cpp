// The commands that need no browser: get movies, list the cache's movies, list the open tabs.
#include <QJsonObject>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDownloads.h"
#include "app/cli/CommandLine.h"
#include "app/cli/GetCommandBase.h"
#include "logic/WarcWriter.h"
#include "platform/OpenTabs.h"

namespace {
// get works without playing movies, so it refuses --curate. The --to folder is made and checked
// before Prepare, and the batch runs with no page and nothing played.
class TGetCommand : public TGetCommandBase {
  public:
    using TGetCommandBase::TGetCommandBase;
    void Start(const QCommandLineParser& parser, std::function<void(int)> done) override {
        if (parser.isSet("curate")) {
            // Taken by the browser part of the program, which plays the movies.
            throw TUsageError{"--curate needs the browser part of the program"};
        }
        const QString folder = WritableFolder(parser.value("to"));
        Prepare(parser);
        downloads_->Run(QString(), movies_, {}, folder, Finish(std::move(done)));
    }
};

// The scan is asynchronous: Start asks for it and returns. On CacheScanFinished, without --copy
// every cache movie is listed and the command ends with success. With --copy, every movie is
// ticked and copying starts; each file is reported through FileCopied, and CopyFinished ends the
// command with failure when the output has told any failure.
class TCacheCommand : public TCliCommand {
  public:
    explicit TCacheCommand(const TUserFolders& folders) : core_(folders) {}
    QString Name() const override { return CommandNames::kCache; }
    QString Summary() const override { return CommandSummary(Name()); }
    void AddOptions(QCommandLineParser& parser) override {
        parser.addOption({"copy", "Copy them into DIR.", "DIR"});
        AddJsonOption(parser);
    }
    void Start(const QCommandLineParser& parser, std::function<void(int)> done) override {
        if (!parser.positionalArguments().isEmpty()) {
            throw TUsageError{"cache takes no addresses"};
        }
        // The folder is checked before the scan, so a bad --copy is a usage error before any work
        // is done.
        const QString folder =
            parser.isSet("copy") ? WritableFolder(parser.value("copy")) : QString();
        output_ = std::make_unique<TCliOutput>(parser.isSet("json"));
        // The copy signals are connected inside this handler, before StartCopy is called, so none
        // of the copy's reports is missed.
        QObject::connect(&core_, &TCore::CacheScanFinished, &core_, [this, folder, done] {
            TMovieListModel& movies = core_.CacheMovies();
            if (folder.isEmpty()) {
                for (int i = 0; i < movies.Count(); ++i) {
                    output_->Result(movies.Row(i).localFile, Json(movies.Row(i), QString()));
                }
                done(kExitOk);
                return;
            }
            movies.SetAllTicked(true);
            QObject::connect(&core_, &TCore::CopyFinished, &core_,
                             [this, done] { done(output_->Failed() ? kExitFailure : kExitOk); });
            QObject::connect(&core_, &TCore::FileCopied, &core_,
                             [this](int row, const QString& target, const TOutcome& outcome) {
                                 // A row outside the current list is told as a failure for its
                                 // target instead of being read.
                                 if (row < 0 || row >= core_.CacheMovies().Count()) {
                                     output_->Failure(target + ": the movie left the list");
                                     return;
                                 }
                                 const TMovieRow& movie = core_.CacheMovies().Row(row);
                                 if (outcome) {
                                     output_->Result(target, Json(movie, target));
                                 } else {
                                     output_->Failure(movie.localFile + ": " + outcome.reason);
                                 }
                             });
            core_.StartCopy(folder);
        });
        core_.StartCacheScan();
    }
    void Cancel() override { core_.CancelAll(); }

  private:
    // "saved" is the movie's file in the cache, and "copy" is added only for a movie that was
    // copied out.
    static QJsonObject Json(const TMovieRow& row, const QString& copy) {
        QJsonObject json{{"index", row.index}, {"address", row.address},
                         {"found", "cache"},   {"browser", row.browser},
                         {"size", row.size},   {"saved", row.localFile}};
        if (!copy.isEmpty()) {
            json["copy"] = copy;
        }
        return json;
    }

    TCore core_;
    std::unique_ptr<TCliOutput> output_;
};

class TTabsCommand : public TCliCommand {
  public:
    explicit TTabsCommand(const TUserFolders& folders) : folders_(folders) {}
    QString Name() const override { return CommandNames::kTabs; }
    QString Summary() const override { return CommandSummary(Name()); }
    void AddOptions(QCommandLineParser& parser) override { AddJsonOption(parser); }
    // Runs synchronously: done is called before Start returns. An error reading the browsers is
    // told, yet the pages that were found are still listed. The note that no page is open appears
    // only when there is also no error, and any failure makes the exit status a failure.
    void Start(const QCommandLineParser& parser, std::function<void(int)> done) override {
        if (!parser.positionalArguments().isEmpty()) {
            throw TUsageError{"tabs takes no addresses"};
        }
        TCliOutput output(parser.isSet("json"));
        const TOpenTabs open = OpenBrowserTabs(folders_);
        if (!open.error.isEmpty()) {
            output.Failure(open.error);
        }
        const QStringList pages = WebPagesAmong(open.tabs);
        for (const QString& address : pages) {
            output.Result(address, QJsonObject{{"address", address}});
        }
        if (pages.isEmpty() && open.error.isEmpty()) {
            output.Note("no web page is open in a desktop browser");
        }
        done(output.Failed() ? kExitFailure : kExitOk);
    }

  private:
    const TUserFolders folders_;
};
}  // namespace

// The user folders are read from the environment once and shared by all three commands. All three
// are made whichever command runs, and RunCommandLine picks one by name.
std::vector<std::unique_ptr<TCliCommand>> CoreCommands() {
    const TUserFolders folders = UserFoldersFromEnvironment();
    std::vector<std::unique_ptr<TCliCommand>> commands;
    commands.push_back(std::make_unique<TGetCommand>(folders));
    commands.push_back(std::make_unique<TCacheCommand>(folders));
    commands.push_back(std::make_unique<TTabsCommand>(folders));
    return commands;
}
