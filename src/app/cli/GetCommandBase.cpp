/*
 * Holds the shared half of both get commands. AddOptions registers their options. Prepare turns
 * the parsed line into an archive, an output, the list of movies and a downloads runner, in that
 * order. Finish builds the callback that closes the archive, prints the summary and reports the
 * exit status. A subclass calls Prepare first and passes Finish(done) as the completion of its
 * downloads, while Cancel stops the core's jobs and prints a summary once the output exists.
 */
#include "app/cli/GetCommandBase.h"

#include "app/cli/CommandLine.h"
#include "logic/WarcWriter.h"

QString TGetCommandBase::Name() const {
    return CommandNames::kGet;
}

QString TGetCommandBase::Summary() const {
    return CommandSummary(Name());
}

// "to" defaults to ".", so without it the movies are saved into the current folder.
void TGetCommandBase::AddOptions(QCommandLineParser& parser) {
    parser.addOption({"to", "Save into DIR (the current folder by default).", "DIR", "."});
    AddCurateOptions(parser, "for 5 seconds");
    AddDownloadOptions(parser);
    AddWarcOption(parser);
    AddJsonOption(parser);
    TCliAddressOptions::Add(parser, "movies to download");
}

// The archive is opened before the output exists, so its note waits in warcNote until output_ can
// print it; downloads_ is built on core_ and *output_, so it comes last.
void TGetCommandBase::Prepare(const QCommandLineParser& parser) {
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
    for (const QString& address : given.addresses) {
        // Every given address becomes a movie marked as coming from the command line, with an
        // empty third field.
        movies_.push_back({address, TMovieSource::CommandLine, QString()});
    }
    downloads_ = std::make_unique<TCliDownloads>(core_, *output_, options);
}

// The callback captures this, so the command must still exist when the downloads call it.
std::function<void()> TGetCommandBase::Finish(std::function<void(int)> done) {
    return [this, done] {
        CloseWarc(warc_.get(), *output_);
        output_->Summary(false);
        done(output_->Failed() ? kExitFailure : kExitOk);
    };
}

void TGetCommandBase::Cancel() {
    core_.CancelAll();
    // Cancel can come before Prepare has made output_; then only the core's jobs are cancelled and
    // nothing is printed.
    if (output_) {
        output_->Note("stopped");
        output_->Summary(false);
    }
}
