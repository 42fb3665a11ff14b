// Stopping work: the Stop command, the commands disabled while a transfer runs, and a close
// request that asks whether to stop the work and quit.
#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/MainFrm.h"
#include "web/FlashPlayer.h"
#include "web/WebBrowser.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/ModalDialogs.h"

// Ends a running transfer and any fetches by the page's movies or the preview. "Stopped" is
// written here only when no transfer was stopped, since StopTransfers writes it otherwise.
void TMainFrm::StopClick() {
    const bool transfer = core_->TransferRunning();
    if (transfer) {
        core_->StopTransfers();  // which says "Stopped" once it has
    }
    // What the movies of the page and the preview are fetching ends too.
    if (previewFetches_ + pageFetches_ > 0) {
        // The page is asked to stop its player fetches only once the browser has been started.
        if (browserStarted_) {
            WebBrowser1->Page()->StopPlayerFetches();
        }
        ShockwaveFlash1->StopFetches();
        if (!transfer) {
            ShowStatus("Stopped");
        }
    }
}

// Stop is enabled while a transfer runs or movie fetches are counted. The tooltip names the
// transfer first when both apply, and is empty when Stop is disabled.
void TMainFrm::ShowStopState() {
    const bool running = core_->TransferRunning();
    const bool fetching = previewFetches_ + pageFetches_ > 0;
    StopButton->setEnabled(running || fetching);
    Stop1->setEnabled(running || fetching);
    StopButton->setToolTip(running    ? "Stops the download or copy under way (Esc)"
                           : fetching ? "Stops what the movies are fetching (Esc)"
                                      : QString());
}

// Downloads need the web tab and copies the cache tab, neither while a transfer runs. Save
// Curation depends only on the tab, and the transfer button only on the transfer.
void TMainFrm::EnableTransferCommands() {
    const bool web = PageControl1->currentIndex() == 0;
    const bool running = core_->TransferRunning();
    Download1->setEnabled(web && !running);
    Download2->setEnabled(web && !running);
    CopyFlash1->setEnabled(!web && !running);
    CopyFlash2->setEnabled(!web && !running);
    SaveCuration1->setEnabled(web);
    SaveCuration2->setEnabled(web);
    LbSpeedButton3->setEnabled(!running);
}

// Command states are refreshed before the tooltips are set. The end of a run also ends the work
// through WorkEnded.
void TMainFrm::ShowTransferRunning(bool running) {
    EnableTransferCommands();
    ShowStopState();
    LbSpeedButton6->setEnabled(!running);
    // A disabled command says why, where the pointer and a screen reader find it.
    const QString why = running ? core_->BusyReason() + ": Stop (Esc) ends it first" : QString();
    for (QWidget* command : std::initializer_list<QWidget*>{LbSpeedButton3, LbSpeedButton6}) {
        command->setToolTip(why);
        command->setAccessibleDescription(why);
    }
    for (QAction* command : {Download1, Download2, CopyFlash1, CopyFlash2}) {
        command->setToolTip(why);
    }
    if (!running) {
        WorkEnded();
    }
}

// Returns true only when "Stop and quit" was clicked. The keep button is both default and escape,
// so Enter, Esc or closing the box keeps the work going.
bool TMainFrm::AskToStopAndQuit() {
    // The chain running means downloading, a copy means copying, and anything else is taken as
    // reading.
    const QString keepCaption = core_->Chain().IsRunning() ? "Keep downloading"
                                : core_->CopyRunning()     ? "Keep copying"
                                                           : "Keep reading";
    QMessageBox box(QMessageBox::Question, windowTitle(), core_->BusyReason() + ". Stop and quit?",
                    QMessageBox::NoButton, this);
    box.setObjectName("StopAndQuitBox");
    QPushButton* stop = box.addButton("Stop and quit", QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(keepCaption, QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.setAccessibleName(windowTitle());
    box.setAccessibleDescription(box.text());
    // stopQuestion_ points at the box only while it is shown, and is reset before returning
    // because the box is local and destroyed on return.
    stopQuestion_ = &box;
    RunModal(box);
    stopQuestion_ = nullptr;
    return box.clickedButton() == stop;
}
