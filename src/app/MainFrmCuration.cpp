// The window's curations: a movie of the web list saved as the community archive takes it.
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include "app/MainFrm.h"
#include "logic/Core.h"
#include "logic/CurationSave.h"
#include "logic/TargetNames.h"
#include "web/FlashPlayer.h"
#include "web/MoviePictures.h"
#include "web/WebBrowser.h"
#include "widgets/ReportList.h"

// Wires both Save Curation actions to one handler and keeps a logo picture for whatever movie the
// preview starts. It is meant to run once, during setup.
void TMainFrm::ConnectCurations() {
    for (QAction* item : {SaveCuration1, SaveCuration2}) {
        connect(item, &QAction::triggered, this, &TMainFrm::SaveCurationClick);
    }
    // The logo is the movie's first drawn frame, as the preview shows it.
    connect(ShockwaveFlash1, &TFlashPlayer::MovieStarted, this, [this](const QString& movie) {
        // The logo is cleared at once so that, while the timer waits, a logo taken from the
        // previous movie is never paired with the new one.
        logoMovie_.clear();
        // After kFirstFrameMs the preview is checked again; if another movie started meanwhile the
        // capture is dropped, so logoMovie_ and logoPng_ always describe the same movie.
        QTimer::singleShot(kFirstFrameMs, this, [this, movie] {
            if (ShockwaveFlash1->Movie() == movie) {
                logoMovie_ = movie;
                logoPng_ = LogoPng(ShockwaveFlash1);
            }
        });
    });
}

// Without a valid web-list row only a status hint is shown.
void TMainFrm::SaveCurationClick() {
    const int row = ListView1->currentIndex().row();
    if (!core_->WebMovies().Has(row)) {
        ShowStatus("Select a movie of the web list to save it as a curation");
        return;
    }
    const QString parent =
        QFileDialog::getExistingDirectory(this, "Save as Curation", QDir::homePath());
    // An empty folder means the dialog was cancelled, and nothing is saved.
    if (!parent.isEmpty()) {
        SaveRowAsCuration(row, parent);
    }
}

// Fills the curation's fields from the row, the browser and the settings, then hands the writing
// to the free ::SaveRowAsCuration, whose callback reports the outcome.
void TMainFrm::SaveRowAsCuration(int row, const QString& parent) {
    const TMovieRow movie = core_->WebMovies().Row(row);
    TCuration curation;
    const QString title = WebBrowser1->title().trimmed();
    // A row with a document was found on the loaded page, so the page's title and URL describe it.
    // Otherwise the movie's own address gives both, the title being its last path part.
    const bool onThisPage = !movie.document.isEmpty();
    curation.title = onThisPage && !title.isEmpty() ? title : LastPathPart(movie.address);
    curation.source = onThisPage ? WebBrowser1->url().toString() : movie.address;
    curation.applicationPath = settings_.CurationApplicationPath(kCurationFlashPath);
    // The pictures are the preview's, when it plays this movie.
    if (ShockwaveFlash1->Movie() == movie.address) {
        curation.screenshotPng = ScreenshotPng(ShockwaveFlash1);
        if (logoMovie_ == movie.address) {
            curation.logoPng = logoPng_;
        }
    }
    ShowStatus("Saving a curation of " + movie.address);
    // The persistent index follows the row if rows move and turns invalid if the row is removed,
    // which the callback checks.
    const QPersistentModelIndex place = core_->WebMovies().index(row, 0);
    // Counted before saving, e.g. 5 loads with 3 answered gives 2, named in the final status.
    const int failedLoads = static_cast<int>(movie.loads.size()) - LoadsAnswered(movie.loads);
    ::SaveRowAsCuration(
        this, movie, curation, parent,
        [this, place, failedLoads](const TOutcome& saved, const QString& folder) {
            // A failure goes both to the status bar and to the error report, and leaves the row's
            // status untouched.
            if (!saved) {
                ShowStatus("The curation was not saved: " + saved.reason);
                ReportError("The curation was not saved: " + saved.reason);
                return;
            }
            // The row was cleared or replaced meanwhile: only the status bar tells.
            if (place.isValid()) {
                core_->WebMovies().SetStatus(place.row(), TMovieStatus::Saved, QString(), folder);
            }
            ShowStatus(failedLoads == 0
                           ? "Saved the curation: " + folder
                           : QString("Saved the curation without the %1 loads that failed (its "
                                     "notes name them): %2")
                                 .arg(failedLoads)
                                 .arg(folder));
        });
}
