/*
 * Builds the main window and runs its commands: the menus, the toolbar, a splitter holding the
 * player pane and two tabs whose lists show the core's movie models, and the status bar.
 * Construction is one fixed sequence: CreateMenus, CreateControls, ConnectHandlers, FormCreate.
 * Each step uses the members the earlier ones filled in. Everything that needs the browser engine
 * waits for StartBrowser, which runs once after the window is shown; an address asked for before
 * then waits in pendingAddress_. A close requested while the core is busy is held back and the
 * user is asked. After "stop and quit", the window closes when WorkEnded finds the work over, or
 * when quitLimit_ fires after one second and sets forceClose_.
 */
#include "app/MainFrm.h"

#include "Version.h"
#include "platform/DataFiles.h"
#include "widgets/FormFont.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "web/BrowserPage.h"
#include "web/FlashPlayer.h"
#include "web/LivePageScan.h"
#include "web/PageRecording.h"
#include "web/WebBrowser.h"
#include "web/WindowShown.h"
#include "widgets/AboutDlg.h"
#include "widgets/AlignLayout.h"
#include "widgets/ButtonImages.h"
#include "widgets/FormControls.h"
#include "widgets/HtmlHlp.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/ModalDialogs.h"
#include "widgets/NamedComboBoxAccessible.h"
#include "widgets/ReportList.h"
#include "widgets/StatusBar.h"

// core_ is parented to the window, so the window deletes it. Both core_ and settings_ take the
// same folders.
TMainFrm::TMainFrm(const TUserFolders& folders, QWidget* parent)
    : QMainWindow(parent), core_(new TCore(folders, this)), settings_(folders) {
    setObjectName("MainFrm");
    setWindowTitle("Vimbrel v" VIMBREL_VERSION);
    setFont(FormFont(13));
    // The order matters: ConnectHandlers wires members that CreateMenus and CreateControls create,
    // and FormCreate reads option states such as SaveLoads1's.
    CreateMenus();
    CreateControls();
    ConnectHandlers();
    move(82, 78);
    // SetOuterSize(900, 597) gives a client size of 892 wide, and 532 plus the menu bar's height
    // tall.
    SetOuterSize(kDesignWidth, kDesignHeight);
    setMinimumSize(size());  // smaller, the toolbar and the lists' columns would be cut
    FormCreate();
}

TMainFrm::~TMainFrm() {
    // The engine still tells pages' last news while they go, after this window's own part is
    // gone: nothing of the page reaches the window from here on.
    for (QObject* page : std::initializer_list<QObject*>{PageRecording, PageScan}) {
        // PageRecording stays null until the first address is opened, so a window closed before
        // that has none to disconnect.
        if (page) {
            // Only the connections whose receiver is this window are removed; the page's other
            // connections stay.
            page->disconnect(this);
        }
    }
}

// The design's outer width is the client width plus the 8-pixel frame; for example 892 gives 900.
int TMainFrm::OuterWidth() const {
    return width() + kFrameWidth;
}

void TMainFrm::SetOuterSize(int width, int height) {
    // The design counts the menu bar as frame, but QMainWindow's size includes it. The menu bar's
    // height is therefore added back after the 65-pixel frame is taken off. With a 22-pixel menu
    // bar, 597 becomes 554.
    resize(width - kFrameWidth, height - kFrameHeight + menuBar()->sizeHint().height());
}

void TMainFrm::CreateMenus() {
    // Each command is kept in a member so that ConnectHandlers and FormCreate can reach it. The
    // popup's entries repeat menu commands and are later wired to the same handlers.
    File1 = menuBar()->addMenu("&File");
    File1->setObjectName("File1");
    Download1 = AddMenuItem(File1, "Download1", "&Download Flash");
    CopyFlash1 = AddMenuItem(File1, "CopyFlash1", "&Copy Flash To...");
    SaveWebArchive1 = AddMenuItem(File1, "SaveWebArchive1", "Save Page as &Web Archive…");
    SaveCuration1 = AddMenuItem(File1, "SaveCuration1", "Save as C&uration…");
    N5 = AddMenuSeparator(File1, "N5");
    Exit1 = AddMenuItem(File1, "Exit1", "E&xit");

    Edit1 = menuBar()->addMenu("&Edit");
    Edit1->setObjectName("Edit1");
    SelectAll1 = AddMenuItem(Edit1, "SelectAll1", "&Select All");
    DeselectAll1 = AddMenuItem(Edit1, "DeselectAll1", "&Deselect all");
    N1 = AddMenuSeparator(Edit1, "N1");
    ClearList1 = AddMenuItem(Edit1, "ClearList1", "&Clear list");
    N7 = AddMenuSeparator(Edit1, "N7");
    DeepScan1 = AddMenuItem(Edit1, "DeepScan1", "Dee&p Scan");
    DeepScan1->setCheckable(true);  // off at every start: nothing is stored
    // Remembered options: as they were last time, on at the first start.
    SaveLoads1 = AddOption(Edit1, "SaveLoads1", "Save &Loaded Files", settings_.SaveLoadedFiles(),
                           [this](bool on) {
                               // A failed write is only reported through KeepSetting. The chain is
                               // told on the next line either way, so the option takes effect for
                               // this session.
                               KeepSetting(settings_.SetSaveLoadedFiles(on));
                               core_->Chain().SaveLoads(on);
                           });
    PlayInPages1 = AddOption(Edit1, "PlayInPages1", "Play Flash &in Pages",
                             settings_.PlayFlashInPages(), [this](bool on) {
                                 KeepSetting(settings_.SetPlayFlashInPages(on));
                                 // Before the engine starts, the page is not yet set up;
                                 // StartBrowser applies PlayInPages1's state itself when it runs.
                                 if (browserStarted_) {
                                     WebBrowser1->Page()->SetPlayFlash(on);  // from the next page
                                 }
                             });
    N8 = AddMenuSeparator(Edit1, "N8");
    Stop1 = AddMenuItem(Edit1, "Stop1", "S&top");
    Stop1->setShortcut(Qt::Key_Escape);

    Help1 = menuBar()->addMenu("&Help");
    Help1->setObjectName("Help1");
    Content1 = AddMenuItem(Help1, "Content1", "&Content");
    N2 = AddMenuSeparator(Help1, "N2");
    WebPage1 = AddMenuItem(Help1, "WebPage1", "&Home page");
    N3 = AddMenuSeparator(Help1, "N3");
    About1 = AddMenuItem(Help1, "About1", "&About...");

    // The list menu is parented to the window rather than added to the menu bar.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    SelectAll2 = AddMenuItem(PopupMenu1, "SelectAll2", "Select All");
    DeselectAll2 = AddMenuItem(PopupMenu1, "DeselectAll2", "Deselect All");
    N4 = AddMenuSeparator(PopupMenu1, "N4");
    Clear1 = AddMenuItem(PopupMenu1, "Clear1", "Clear List");
    N6 = AddMenuSeparator(PopupMenu1, "N6");
    Download2 = AddMenuItem(PopupMenu1, "Download2", "Download Flash");
    CopyFlash2 = AddMenuItem(PopupMenu1, "CopyFlash2", "Copy Flash To");
    SaveCuration2 = AddMenuItem(PopupMenu1, "SaveCuration2", "Save as Curation");
}

// Every pane is docked by a TAlignLayout to an edge (Top or Bottom, with a fixed height) or to the
// client area. The toolbar buttons, by contrast, sit at fixed rectangles on their panels.
void TMainFrm::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    setCentralWidget(client);
    auto* form = new TAlignLayout(client);

    StatusBar1 = new TStatusBar(client);
    StatusBar1->setObjectName("StatusBar1");
    // The three status panels take 575, 150 and 100 pixels, 825 in all.
    StatusBar1->SetPanelWidths({575, 150, 100});
    StatusBar1->SetText("Done");
    form->AddAligned(StatusBar1, TAlignLayout::Bottom, 21);

    Panel1 = MakePanel(client, "Panel1", TBevel::Lowered);
    form->AddAligned(Panel1, TAlignLayout::Top, 40);
    LbSpeedButton1 = MakeFlatButton(Panel1, "LbSpeedButton1", "Select All", SelectAllImage(),
                                    QRect(480, 2, 125, 36));
    LbSpeedButton2 = MakeFlatButton(Panel1, "LbSpeedButton2", "Deselect All", DeselectAllImage(),
                                    QRect(608, 2, 125, 36));
    LbSpeedButton3 = MakeFlatButton(Panel1, "LbSpeedButton3", "Download  Flash", DownloadImage(),
                                    QRect(735, 2, 149, 36));
    // Stop stands left of Select All (x 397 against 480), so the tab order below starts with it.
    StopButton = MakeFlatButton(Panel1, "StopButton", "Stop", StopImage(), QRect(397, 2, 80, 36));

    // The player pane and the tabs share the width as the user drags it; both grow with the
    // window.
    Splitter1 = new QSplitter(client);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setHandleWidth(4);
    form->AddAligned(Splitter1, TAlignLayout::Client);
    Panel2 = MakePanel(Splitter1, "Panel2", TBevel::Lowered);
    // Together with setChildrenCollapsible(false), this keeps the player pane at least 120 pixels
    // wide whatever the splitter is dragged to.
    Panel2->setMinimumWidth(120);
    auto* playerPane = new TAlignLayout(Panel2);
    Panel9 = MakePanel(Panel2, "Panel9", TBevel::None);
    playerPane->AddAligned(Panel9, TAlignLayout::Bottom, 1);
    Panel7 = MakePanel(Panel2, "Panel7", TBevel::None);
    playerPane->AddAligned(Panel7, TAlignLayout::Client);
    auto* playerHost = new TAlignLayout(Panel7);
    ShockwaveFlash1 = new TFlashPlayer(Panel7);
    ShockwaveFlash1->setObjectName("ShockwaveFlash1");
    playerHost->AddAligned(ShockwaveFlash1, TAlignLayout::Client);

    Panel3 = MakePanel(Splitter1, "Panel3", TBevel::Lowered);
    // The extra width of a growing window is shared 233 : 659 (900 - 8 - 233). For example, 100
    // extra pixels give the player pane about 25 and the tabs about 75.
    Splitter1->setStretchFactor(0, kPlayerWidth);
    Splitter1->setStretchFactor(1, kDesignWidth - kFrameWidth - kPlayerWidth);
    auto* pages = new TAlignLayout(Panel3);
    PageControl1 = new QTabWidget(Panel3);
    PageControl1->setObjectName("PageControl1");
    // Tabs are only as wide as their text instead of filling the bar.
    PageControl1->tabBar()->setExpanding(false);
    pages->AddAligned(PageControl1, TAlignLayout::Client);

    // The page is created without a parent; addTab takes it into the tab widget.
    TabSheet1 = new QWidget();
    TabSheet1->setObjectName("TabSheet1");
    PageControl1->addTab(TabSheet1, "Internet Flash Movies");
    auto* web = new TAlignLayout(TabSheet1);
    Panel4 = MakePanel(TabSheet1, "Panel4", TBevel::Lowered);
    web->AddAligned(Panel4, TAlignLayout::Top, 40);
    LbSpeedButton5 =
        MakeFlatButton(Panel4, "LbSpeedButton5", "Address :", AddressImage(), QRect(2, 2, 100, 36));
    UrlComBox = new QComboBox(Panel4);
    UrlComBox->setObjectName("UrlComBox");
    UrlComBox->setEditable(true);
    UrlComBox->setInsertPolicy(QComboBox::NoInsert);  // only the address list writes items
    UrlComBox->setGeometry(104, 8, 473, 24);
    LbSpeedButton6 =
        MakeFlatButton(Panel4, "LbSpeedButton6", "  GO!", GoImage(), QRect(580, 2, 66, 36));
    // The glyph is placed to the right of the "  GO!" text.
    LbSpeedButton6->SetLayout(blGlyphRight);
    setTabOrder(StopButton, LbSpeedButton1);  // as they stand, left to right
    setTabOrder(LbSpeedButton1, LbSpeedButton2);
    setTabOrder(LbSpeedButton2, LbSpeedButton3);
    setTabOrder(LbSpeedButton5, UrlComBox);
    setTabOrder(UrlComBox, LbSpeedButton6);

    Panel5 = MakePanel(TabSheet1, "Panel5", TBevel::None);
    web->AddAligned(Panel5, TAlignLayout::Top, 193);
    auto* webList = new TAlignLayout(Panel5);
    // The list shows the core's web movie model directly, with column widths of 50, 400, 75 and
    // 50. Later changes to that model show here without copying.
    ListView1 = new TReportList(Panel5, "ListView1", &core_->WebMovies(), {50, 400, 75, 50});
    ListView1->SetFillColumn(TWebMovieModel::FlashColumn);
    webList->AddAligned(ListView1, TAlignLayout::Client);

    Panel6 = MakePanel(TabSheet1, "Panel6", TBevel::Lowered);
    web->AddAligned(Panel6, TAlignLayout::Client);
    auto* browserHost = new TAlignLayout(Panel6);
    WebBrowser1 = new TWebBrowser(Panel6);
    WebBrowser1->setObjectName("WebBrowser1");
    browserHost->AddAligned(WebBrowser1, TAlignLayout::Client);

    TabSheet2 = new QWidget();
    TabSheet2->setObjectName("TabSheet2");
    // The title's padding spaces are for looks; NameControlsForScreenReaders gives screen readers
    // the trimmed text.
    PageControl1->addTab(TabSheet2, "   IE Cache Files    ");
    auto* cache = new TAlignLayout(TabSheet2);
    Panel8 = MakePanel(TabSheet2, "Panel8", TBevel::None);
    cache->AddAligned(Panel8, TAlignLayout::Client);
    auto* cacheList = new TAlignLayout(Panel8);
    ListView2 = new TReportList(Panel8, "ListView2", &core_->CacheMovies(), {50, 150, 75, 300});
    ListView2->setFrameShape(QFrame::NoFrame);
    ListView2->SetFillColumn(TCacheMovieModel::FlashColumn);
    cacheList->AddAligned(ListView2, TAlignLayout::Client);
    PageControl1->setCurrentIndex(0);
}

void TMainFrm::ConnectHandlers() {
    connect(Exit1, &QAction::triggered, this, &TMainFrm::Exit1Click);
    // Each menu command and its popup twin run the same handler, so both always act alike.
    for (QAction* item : {SelectAll1, SelectAll2}) {
        connect(item, &QAction::triggered, this, [this] { SetAllChecked(true); });
    }
    for (QAction* item : {DeselectAll1, DeselectAll2}) {
        connect(item, &QAction::triggered, this, [this] { SetAllChecked(false); });
    }
    for (QAction* item : {ClearList1, Clear1}) {
        connect(item, &QAction::triggered, this, &TMainFrm::ClearActiveList);
    }
    connect(LbSpeedButton1, &TLbSpeedButton::OnClick, this, [this] { SetAllChecked(true); });
    connect(LbSpeedButton2, &TLbSpeedButton::OnClick, this, [this] { SetAllChecked(false); });
    // Download and Copy, in both menus, all run the toolbar button's LbSpeedButton3Click.
    for (QAction* item : {Download1, CopyFlash1, Download2, CopyFlash2}) {
        connect(item, &QAction::triggered, this, &TMainFrm::LbSpeedButton3Click);
    }
    connect(LbSpeedButton3, &TLbSpeedButton::OnClick, this, &TMainFrm::LbSpeedButton3Click);
    connect(StopButton, &TLbSpeedButton::OnClick, this, &TMainFrm::StopClick);
    connect(Stop1, &QAction::triggered, this, &TMainFrm::StopClick);
    connect(core_, &TCore::TransferRunningChanged, this, &TMainFrm::ShowTransferRunning);
    connect(LbSpeedButton5, &TLbSpeedButton::OnClick, this, &TMainFrm::LbSpeedButton5Click);
    connect(LbSpeedButton6, &TLbSpeedButton::OnClick, this, &TMainFrm::LbSpeedButton6Click);
    // The address box's events go through the window's eventFilter first.
    UrlComBox->installEventFilter(this);
    connect(WebPage1, &QAction::triggered, this, &TMainFrm::WebPage1Click);
    connect(About1, &QAction::triggered, this, &TMainFrm::About1Click);
    connect(Content1, &QAction::triggered, this, &TMainFrm::Content1Click);
    for (TLbSpeedButton* b : {LbSpeedButton1, LbSpeedButton2, LbSpeedButton3, StopButton,
                              LbSpeedButton5, LbSpeedButton6}) {
        connect(b, &TLbSpeedButton::OnMouseEnter, this, &TMainFrm::LbSpeedButtonMouseEnter);
        connect(b, &TLbSpeedButton::OnMouseExit, this, &TMainFrm::LbSpeedButtonMouseExit);
    }
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        // SelectPageInCode sets changingPageInCode_ around its own switch, so PageControl1Change
        // runs only for tab changes the user makes.
        if (!changingPageInCode_) {
            PageControl1Change();
        }
    });
    connect(StatusBar1, &TStatusBar::Resized, this, &TMainFrm::StatusBar1Resize);
    connect(core_, &TCore::StatusChanged, this, &TMainFrm::ShowStatus);
    connect(core_, &TCore::ProgressChanged, this, &TMainFrm::SetProgress);
    connect(core_, &TCore::CacheScanFinished, this, &TMainFrm::FinishCacheScan);
    // The element type is spelled out because the two models have different types; a braced list
    // of them could not be deduced.
    for (TMovieListModel* movies :
         std::initializer_list<TMovieListModel*>{&core_->WebMovies(), &core_->CacheMovies()}) {
        // A reset or a row removal may take away the row the preview plays; both signals send the
        // check to ClearPreviewIfRowGone.
        connect(movies, &QAbstractItemModel::modelReset, this, &TMainFrm::ClearPreviewIfRowGone);
        connect(movies, &QAbstractItemModel::rowsRemoved, this, &TMainFrm::ClearPreviewIfRowGone);
    }
    // Files the preview's movie loads are recorded by the core, just as StartBrowser arranges for
    // the page's movies.
    connect(ShockwaveFlash1, &TFlashPlayer::FileLoaded, core_, &TCore::RecordLoad);
    connect(ShockwaveFlash1, &TFlashPlayer::MovieFailed, this, &TMainFrm::PreviewFailed);
    // The preview's fetch count is kept apart from pageFetches_. ShowStopState can then offer Stop
    // while either one is running.
    connect(ShockwaveFlash1, &TFlashPlayer::FetchesChanged, this, [this](int running) {
        previewFetches_ = running;
        ShowStopState();
    });
    // Mouse clicks reach a list's viewport, not the list widget, so the filter goes there.
    ListView1->viewport()->installEventFilter(this);
    ListView2->viewport()->installEventFilter(this);
    ConnectSelection(ListView1);
    ConnectSelection(ListView2);
    Panel4->installEventFilter(this);
    CreateKeyboardActions();
}

void TMainFrm::NameControlsForScreenReaders() {
    InstallNamedComboBoxAccessibility();
    UrlComBox->setAccessibleName("Address");
    // The caret sits in the combo box's line edit, so it is named too, and a screen reader says
    // "Address" in either place.
    UrlComBox->lineEdit()->setAccessibleName("Address");
    ShockwaveFlash1->setAccessibleName("Preview");
    WebBrowser1->setAccessibleName("Web page");
    ListView1->setAccessibleName("Internet Flash Movies");
    ListView2->setAccessibleName("IE Cache Files");
    // ProgressBar must already exist: FormCreate creates it just before calling this.
    ProgressBar->setAccessibleName("Progress");
    StatusBar1->setAccessibleDescription("Status");
    // The padded title "   IE Cache Files    " is read as "IE Cache Files".
    PageControl1->tabBar()->setAccessibleTabName(1, PageControl1->tabText(1).simplified());
}

void TMainFrm::FormCreate() {
    messageLimit_.setSingleShot(true);
    connect(&messageLimit_, &QTimer::timeout, this, &TMainFrm::MessageOver);
    quitLimit_.setSingleShot(true);
    // Setting forceClose_ before close() makes closeEvent skip the busy check. That is how a quit
    // waiting for work ends after its time limit.
    connect(&quitLimit_, &QTimer::timeout, this, [this] {
        forceClose_ = true;
        close();
    });
    Download1->setEnabled(true);
    Download2->setEnabled(true);
    // Copying has no target folder at the start (TargetFolder is cleared next), so only Download
    // is offered.
    CopyFlash1->setEnabled(false);
    CopyFlash2->setEnabled(false);
    TargetFolder.clear();
    // The chain follows the option as it was loaded from the settings, before the user touches it.
    core_->Chain().SaveLoads(SaveLoads1->isChecked());
    // No download without end: the speed rule of the settings (the command line's defaults).
    THttpGetOptions& requests = core_->Chain().RequestOptions();
    requests.speedLimit = settings_.SpeedLimit();
    requests.speedTime = settings_.SpeedTimeSeconds();
    // The settings give seconds and the request options take milliseconds; for example 300 becomes
    // 300000.
    requests.maxTimeMs = settings_.MaxTimeSeconds() * 1000;
    ProgressBar = new QProgressBar(StatusBar1);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    // The progress bar is a child of the status bar, so it is placed the same way as on every
    // status bar resize.
    StatusBar1Resize();
    NameControlsForScreenReaders();
    FillAddressList();  // an unreadable list is reported, and start-up goes on
    HelpFilePath = ComputeHelpFilePath();
    // Help requests from the help event are routed to ApplicationHelp, which takes every command
    // itself.
    ApplicationHelpEvent() = [this](quint16 command, qint32 data, bool& callHelp) {
        return ApplicationHelp(command, data, callHelp);
    };
    ApplicationHelpFile() = HelpFilePath;
    ConnectPageRecording();
    ConnectCurations();
    // The commands start in their idle state.
    ShowTransferRunning(false);
    // When a stored geometry is restored, the window keeps it. Without one, placeOnActivate_ stays
    // set and FormActivate moves the window on activation.
    placeOnActivate_ = !RestoreWindowState();
    // The engine takes a while to start: the window comes up first.
    WhenWindowShown(this, [this] { StartBrowser(); });
}

void TMainFrm::StartBrowser() {
    // std::exchange returns the old value, so the second and later calls return here and no signal
    // is connected twice.
    if (std::exchange(browserStarted_, true)) {
        return;
    }
    TBrowserPage* page = WebBrowser1->Page();
    // When the players are unavailable, the reason goes to the status bar and the browser still
    // starts.
    if (!page->SetPlayFlash(PlayInPages1->isChecked())) {
        ShowStatus("Flash does not play in pages: " + page->PlayersError());
    }
    // What the page's movies load is recorded against their rows, as the preview's is.
    connect(page, &TBrowserPage::MovieLoadedFile, core_, &TCore::RecordLoad);
    connect(page, &TBrowserPage::PlayerFetchesChanged, this, [this](int running) {
        pageFetches_ = running;
        ShowStopState();
    });
    connect(page, &TBrowserPage::MovieFailed, this,
            [this](const QString& movie, const QString& reason) {
                ShowStatus("A movie of the page cannot be played: " + reason + " (" + movie + ")");
            });
    // What the page's scripts cannot do with its movies is said at once, and again when the page
    // is done (the page's own status would hide it).
    connect(page, &QWebEnginePage::loadStarted, this, [this] { pageNotice_.clear(); });
    connect(page, &TBrowserPage::FlashScriptingAsked, this, [this] {
        pageNotice_ =
            "This page's scripts call its Flash movies, which play apart from the page "
            "here: what the page does with them may not work";
        ShowStatus(pageNotice_);
    });
    connect(page, &TBrowserPage::FlashMethodMissing, this, [this](const QString& method) {
        pageNotice_ = "This page asks its Flash movie for " + method +
                      ", which the player here cannot do: what the page does with it may not work";
        ShowStatus(pageNotice_);
    });
    ConnectPageScan();
    if (!pendingAddress_.isEmpty()) {
        // pendingAddress_ is emptied before the call, so NavigateRecorded can store the address
        // again if the recording is not ready yet.
        NavigateRecorded(std::exchange(pendingAddress_, QString()));
    }
}

void TMainFrm::KeepSetting(const TOutcome& written) {
    // A TOutcome tests false on failure and then carries its reason.
    if (!written) {
        ShowStatus("Not remembered for the next start: " + written.reason);
    }
}

void TMainFrm::ReportError(const QString& text) {
    ShowErrorBox(this, text);
}

bool TMainFrm::event(QEvent* e) {
    // Every activation, the first one included, goes through FormActivate before the base
    // handling.
    if (e->type() == QEvent::WindowActivate) {
        FormActivate();
    }
    return QMainWindow::event(e);
}

void TMainFrm::FormActivate() {
    if (placeOnActivate_) {
        move(50, 25);
    }
}

void TMainFrm::resizeEvent(QResizeEvent* e) {
    // The base handler runs first, so ArrangeToolbar sees the new size.
    QMainWindow::resizeEvent(e);
    ArrangeToolbar();
}

bool TMainFrm::FormCloseQuery() const {
    return !Busy();
}

void TMainFrm::closeEvent(QCloseEvent* e) {
    // forceClose_ lets a timed-out quit through even while the core is still busy.
    if (!forceClose_ && !FormCloseQuery()) {
        e->ignore();  // the window stays until the work has ended
        if (stopQuestion_ || quitWhenIdle_) {
            return;  // asked already, or stopping to quit
        }
        // The flag is cleared before the modal question; WorkEnded sets it if the work ends while
        // the question is open.
        workEndedWhileAsked_ = false;
        const bool stop = AskToStopAndQuit();
        if (workEndedWhileAsked_) {
            // The question's reason has gone: the user asked to quit, so the window closes.
            QTimer::singleShot(0, this, &QWidget::close);
        } else if (stop) {
            QuitSoon();
        }
        return;
    }
    // Closed: nothing of this close request is left to close the window later.
    quitWhenIdle_ = false;
    // Clearing both flags and stopping the timer stops a finished close request from closing a
    // later window session.
    forceClose_ = false;
    quitLimit_.stop();
    FormClose();
    e->accept();
}

// quitWhenIdle_ is set before the work is cancelled. A WorkEnded that arrives during CancelAll or
// StopClick then closes the window.
void TMainFrm::QuitSoon() {
    quitWhenIdle_ = true;
    core_->CancelAll();
    StopClick();
    if (!Busy()) {
        // The close is queued instead of called, because QuitSoon runs from inside closeEvent.
        QTimer::singleShot(0, this, &QWidget::close);
    }
    // Whatever has not ended within a second does not keep the program.
    quitLimit_.start(1000);
}

void TMainFrm::WorkEnded() {
    // Any work still running keeps the question open and the close waiting.
    if (Busy()) {
        return;
    }
    if (stopQuestion_) {
        workEndedWhileAsked_ = true;
        // Rejecting the question makes AskToStopAndQuit return. closeEvent then sees
        // workEndedWhileAsked_ and queues the close.
        stopQuestion_->done(QDialog::Rejected);
    } else if (quitWhenIdle_) {
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TMainFrm::FormClose() {
    // The window state is saved and every open help window is closed with the main window.
    SaveWindowState();
    HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
}

QString TMainFrm::ComputeHelpFilePath() const {
    // The help file's path is split into its folder and file name for the lookup beside the
    // program or where it is installed.
    const QString beside = HelpFilePathFor(QCoreApplication::applicationFilePath());
    return BesideOrInstalled(QFileInfo(beside).path(), QFileInfo(beside).fileName());
}

bool TMainFrm::ApplicationHelp(quint16 command, qint32 data, bool& callHelp) {
    // Command 0 with data 0 is the request Content1Click sends, and it opens the help's table of
    // contents. Every other command is taken here without showing anything.
    if (command == 0 && data == 0) {
        // Owned by the application, not by this window.
        HtmlHelp(nullptr, QFile::encodeName(ApplicationHelpFile()).constData(), HH_DISPLAY_TOC, 0);
    }
    callHelp = false;  // the toolkit's own help never runs
    return true;
}

void TMainFrm::Content1Click() {
    bool callHelp = true;
    // The flag is needed only by the signature; ApplicationHelp clears it.
    ApplicationHelp(0, 0, callHelp);
}

void TMainFrm::Exit1Click() {
    close();
}

void TMainFrm::About1Click() {
    auto* box = new TAboutBox(this);  // kept until the program ends
    RunModal(*box);
}

void TMainFrm::WebPage1Click() {
    // Until the project has a web site, its home is the help beside the program.
    if (QString(VIMBREL_HOMEPAGE).isEmpty()) {
        Content1Click();
    } else {
        QDesktopServices::openUrl(QUrl(VIMBREL_HOMEPAGE));
    }
}
