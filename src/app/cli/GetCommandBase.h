#pragma once

#include <memory>
#include <vector>

#include "app/cli/CliCommand.h"
#include "app/cli/CliDownloads.h"
#include "logic/Core.h"

class TWarcWriter;

// What both get commands share: their options, and the run of downloads over the addresses
// given (the plain one saves them; the browser part's curates them after playing them).
class TGetCommandBase : public TCliCommand {
  public:
    explicit TGetCommandBase(const TUserFolders& folders) : core_(folders) {}
    QString Name() const override;
    QString Summary() const override;
    void AddOptions(QCommandLineParser& parser) override;
    void Cancel() override;

  protected:
    // Reads the options and the addresses, opens the archive and the output: movies_ and
    // downloads_ are ready.
    void Prepare(const QCommandLineParser& parser);
    // Ends the run: the archive closed, the summary told, done called with the exit status.
    std::function<void()> Finish(std::function<void(int)> done);

    // The archive outlives the core, whose download may still be writing into it as it goes.
    std::shared_ptr<TWarcWriter> warc_;
    TCore core_;
    std::unique_ptr<TCliOutput> output_;
    std::unique_ptr<TCliDownloads> downloads_;
    std::vector<TFoundMovie> movies_;
};
