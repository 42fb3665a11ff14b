/*
 * Records what the engine receives for a page into a spool archive. The constructor, and each new
 * document after it, opens a fresh spool writer, stamps the capture time and hands that writer to
 * the recorder. SaveAs adds the page's address and title to the current writer and then writes it
 * to the target in the background.
 */
#include "web/PageRecording.h"

#include <QWebEnginePage>
#include <optional>

#include "logic/Job.h"
#include "logic/WarcWriter.h"
#include "web/EngineRecorder.h"

TPageRecording::TPageRecording(QWebEnginePage* page, QString spoolFolder, QString software,
                               QObject* parent)
    : QObject(parent),
      page_(page),
      spoolFolder_(std::move(spoolFolder)),
      software_(std::move(software)) {
    recorder_ = new TEngineRecorder(page, nullptr, {}, this);
    connect(recorder_, &TEngineRecorder::Ready, this, &TPageRecording::Ready);
    connect(recorder_, &TEngineRecorder::Note, this, &TPageRecording::Note);
    connect(recorder_, &TEngineRecorder::DocumentAddress, this, &TPageRecording::DocumentAddress);
    connect(recorder_, &TEngineRecorder::DocumentStarted, this, [this] { StartPage(); });
    // The recorder has no archive until this first call.
    StartPage();
}

TPageRecording::~TPageRecording() = default;

bool TPageRecording::IsReady() const {
    return recorder_->IsReady();
}

void TPageRecording::StartPage() {
    captured_ = QDateTime::currentDateTimeUtc();
    current_ = TWarcWriter::Spool(spoolFolder_, software_);
    recorder_->SetArchive(current_.get());
    emit ArchiveChanged(current_);
}

void TPageRecording::SaveAs(const QString& target, std::function<void(const TOutcome&)> done) {
    current_->AddPage(page_->url().toString(), page_->title(), captured_);
    RunInBackground<std::optional<TOutcome>>(
        this, [archive = current_, target] { return archive->SaveAs(target); },
        [done = std::move(done), target](const std::optional<TOutcome>& saved) {
            // An empty result becomes a failed outcome that names the target.
            done(saved ? *saved : TOutcome::Failed("cannot write " + target));
        });
}
