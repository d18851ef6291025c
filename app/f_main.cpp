/*
 * Builds the main window and drives every count through it. A command picks a folder, project or
 * commit, calls PrepareForRun to drop the old results and parser, puts a new parser in
 * FProjectParser and passes the analysis step to RunAnalysis, which runs it, times it and, if it
 * finished, has ShowResults fill the summary, the list and the language page. Saving and reporting
 * then read what the window shows. Commands run inside RunGuarded, so a thrown failure ends as a
 * message, and they return at once while FRunning is set, because the window still receives events
 * during a run. The list's rows are built from the parser, so they are cleared before the parser
 * is released.
 */
#include "f_main.h"
#include "ui_f_main.h"

#include "CodeBaseParser.h"
#include "CountReports.h"
#include "DocumentRows.h"
#include "Exceptions.h"
#include "Gauge.h"
#include "IgnoreRules.h"
#include "ImageList.h"
#include "FolderCommands.h"
#include "NumberFormat.h"
#include "ReportDocument.h"
#include "ResultsTable.h"
#include "RevisionParser.h"
#include "RunProgress.h"
#include "RunReport.h"
#include "SaveFile.h"
#include "TextLines.h"
#include "SortListViews.h"
#include "StandardHandler.h"
#include "VntoConfig.h"
#include "f_About.h"
#include "o_BenchMark.h"
#include "o_QZMenuStyler.h"
#include "o_QZProjectParser.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <array>

namespace {

// Pictures by role, in the order of their indices in the two picture lists.
constexpr std::array<const char *, 7> MenuPictures{
    ":/artwork/menu_open_project.png", ":/artwork/menu_open_folder.png", ":/artwork/menu_save.png",
    ":/artwork/menu_about.png",        ":/artwork/menu_terminate.png",   ":/artwork/menu_open_delphi.png",
    ":/artwork/menu_open_all.png"};
// The order matters: LoadToolBarArtwork refers to these by index, 0 for the first path and 5 for
// the last. A picture put in the middle shifts the ones after it, and the button table there has
// to follow.
constexpr std::array<const char *, 6> ToolBarPictures{
    ":/artwork/tb_vcpp.png", ":/artwork/tb_vcsharp.png", ":/artwork/tb_vbnet.png",
    ":/artwork/tb_cbuilder.png", ":/artwork/tb_delphi.png", ":/artwork/tb_all.png"};
constexpr char LogoPicture[] = ":/artwork/logo.jpg";

// Throws instead of handing back a null image. The constructor loads its artwork through here, so
// a missing resource ends the construction of the window with an EFOpenError that names the path.
QImage loadPicture(const char *path)
{
    QImage image(QString::fromLatin1(path));
    if (image.isNull())
        throw EFOpenError(QStringLiteral("Cannot load the picture \"%1\"").arg(QString::fromLatin1(path)));
    return image;
}

bool isProjectFile(const QFileInfo &file)
{
    // suffix() is the text after the last dot, so "My.App.DPR" gives "DPR" and matches without
    // regard to case, while "App.dpr.bak" gives "bak" and does not.
    const QString suffix = file.suffix();
    return suffix.compare(QLatin1String("dpr"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("dpk"), Qt::CaseInsensitive) == 0;
}

// The one local file or folder a drag carries, or the empty string.
QString droppedPath(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    // Several files at once are refused rather than the first one taken: two dropped projects give
    // the empty string, as a web link does.
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    return urls.first().toLocalFile();
}

} // namespace

// The order of the steps below carries dependencies. LoadArtwork needs the report command and the
// menu image list, and CreateResultsView makes the list and pages that the layout, filter and row
// command steps build on. Moving a step up can make it use a pointer that has not been set yet.
TFrmMain::TFrmMain(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TFrmMain>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // Separators get names by their position in the menu: the first becomes N1 and later ones N2.
    // The list is taken before CreateReportCommand adds its action to the same menu.
    const auto separators = ui->File1->actions();
    int separatorNumber = 0;
    for (QAction *action : separators) {
        if (action->isSeparator())
            action->setObjectName(separatorNumber++ == 0 ? QStringLiteral("N1") : QStringLiteral("N2"));
    }
    // The count starts again for the submenu, whose separators become N3 and N4 by the same rule.
    separatorNumber = 0;
    for (QAction *action : ui->mnuOpenFolder->actions()) {
        if (action->isSeparator())
            action->setObjectName(separatorNumber++ == 0 ? QStringLiteral("N3") : QStringLiteral("N4"));
    }
    // The summary labels have the designed space of a narrow bitmap font; a condensed face
    // fits our font into it.
    QFont labelFont(QStringLiteral("DejaVu Sans Condensed"));
    labelFont.setStretch(QFont::Condensed);
    labelFont.setPointSizeF(7.5);
    for (QLabel *label : ui->grbSummary->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        label->setFont(labelFont);

    // The submenu is represented in its parent by a separate action, which does not take over the
    // menu's object name or status tip. Both are therefore set on that action as well.
    ui->mnuOpenFolder->menuAction()->setObjectName(QStringLiteral("mnuOpenFolderItem"));
    ui->mnuOpenFolder->menuAction()->setStatusTip(ui->mnuOpenFolder->statusTip());

    FOpenDialog = new QFileDialog(this, QString(), QString(),
                                  QStringLiteral("All Types (*.dpr *.dpk);;Delphi Project (*.dpr);;Delphi Package (*.dpk)"));
    FOpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    FOpenDialog->setFileMode(QFileDialog::ExistingFile);
    FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);

    FSaveDialog = new QFileDialog(this, QString(), QString(), QStringLiteral("Text Files (*.txt)"));
    FSaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    FSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    FSaveDialog->setFileMode(QFileDialog::AnyFile);
    FSaveDialog->setDefaultSuffix(QStringLiteral("txt"));
    // An existing file can be chosen here without the dialog asking about it. FReportDialog below
    // does not set this option and keeps Qt's question.
    FSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);

    FReportDialog = new QFileDialog(this, QString(), QString(), QStringLiteral("HTML Files (*.html)"));
    FReportDialog->setObjectName(QStringLiteral("ReportDialog"));
    FReportDialog->setAcceptMode(QFileDialog::AcceptSave);
    FReportDialog->setFileMode(QFileDialog::AnyFile);
    FReportDialog->setDefaultSuffix(QStringLiteral("html"));
    CreateReportCommand();

    FMenuImageList = new TImageList(20, 20, this);
    FMenuImageList->setObjectName(QStringLiteral("MenuImageList"));
    LoadArtwork();

    // The menus and their pictures exist before the styler hooks them.
    qzMenuStyler1 = new TqzMenuStyler(this);
    qzMenuStyler1->setObjectName(QStringLiteral("qzMenuStyler1"));
    qzMenuStyler1->SetMenuStyle(msLuna);
    qzMenuStyler1->SetMarginX(4);
    qzMenuStyler1->SetMarginY(4);
    qzMenuStyler1->SetGutterWidth(26);
    qzMenuStyler1->SetSeparatorLead(6);
    qzMenuStyler1->SetImages(ui->MainMenu, FMenuImageList);
    qzMenuStyler1->SetHookAllMenus(true);

    qzBenchMark1 = new TqzBenchMark(this);
    qzBenchMark1->setObjectName(QStringLiteral("qzBenchMark1"));
    FToolBarImageList = new TImageList(100, 43, this);
    FToolBarImageList->setObjectName(QStringLiteral("ToolBarImageList"));
    LoadToolBarArtwork();
    ConnectCommands();

    // The page control keeps its place while hidden, so the toolbar stays at the top.
    QSizePolicy pagePolicy = ui->MainPageControl->sizePolicy();
    pagePolicy.setRetainSizeWhenHidden(true);
    ui->MainPageControl->setSizePolicy(pagePolicy);
    ui->MainPageControl->hide();
    for (QWidget *runBar : std::initializer_list<QWidget *>{ui->ProgressBar, ui->lblRunStatus, ui->btnStop})
        runBar->hide();
    // Wide enough for a large run's figures, so the bar beside it keeps its length.
    ui->lblRunStatus->setMinimumWidth(ui->lblRunStatus->fontMetrics().horizontalAdvance(
        FormatFilesDone(8'888'888, 8'888'888) + QStringLiteral("  ")));

    // The stop message runs to two lines at large counts: the box keeps it whole.
    ui->lblTimeStats->setWordWrap(true);
    ui->lblTimeStats->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label takes what is left of the group box under its own top edge, less a margin of 2. In
    // a box 60 high with the label at 15 that is 60 - 15 - 2 = 43.
    ui->lblTimeStats->resize(ui->lblTimeStats->width(), ui->GroupBox1->height() - ui->lblTimeStats->y() - 2);

    CreateResultsView();
    CreateResultsLayout();
    CreateDetailsFilter();
    CreateRowCommands();
    setAcceptDrops(true);

    // The designed client area lies below the menu bar; the window grows by the bar's height. The
    // designed width of 792 grows by the all-languages button (107) and its separator (8).
    resize(907, 583 + ui->MainMenu->sizeHint().height());
    // Smaller than this, the toolbar's captions run together and the summary is cut off.
    setMinimumSize(ui->MainToolBar->minimumSizeHint().width(),
                   ui->MainMenu->sizeHint().height() + ui->MainToolBar->minimumHeight()
                       + ui->grbSummary->maximumHeight() + 160);
    // The designed position, unless it would put the window off the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The size comes from the resize above, so this test has to stay after it. If any part of
        // the rectangle falls outside the available area, no move is made and the window system
        // places the window.
        const QRect designed(QPoint(553, 296), frameGeometry().size());
        if (screen->availableGeometry().contains(designed))
            move(designed.topLeft());
    }
}

// The list's rows were built from the parser, so they are dropped first and the parser is released
// after them. The list itself is a child of the window and goes later, with the QWidget base, by
// which time it must hold no rows of a parser that is gone.
TFrmMain::~TFrmMain()
{
    if (FSortListView)
        FSortListView->ClearRows();
    FProjectParser.reset();
}

// Fills the menu image list in the order of MenuPictures and then ties actions to it by index.
// FSaveReport has to exist already, so CreateReportCommand comes before this in the constructor.
void TFrmMain::LoadArtwork()
{
    for (const char *path : MenuPictures)
        FMenuImageList->Add(loadPicture(path));
    ui->LogoImage->setPixmap(QPixmap::fromImage(loadPicture(LogoPicture)));

    TqzMenuStyler::SetImageIndex(ui->mnuOpenProjectFile, 0);
    TqzMenuStyler::SetImageIndex(ui->mnuOpenFolder->menuAction(), 1);
    // The three save commands share picture 2, so there are more actions here than pictures.
    TqzMenuStyler::SetImageIndex(ui->mnuSaveToTextFile1, 2);
    TqzMenuStyler::SetImageIndex(ui->mnuSaveToTabDelimited, 2);
    TqzMenuStyler::SetImageIndex(FSaveReport, 2);
    TqzMenuStyler::SetImageIndex(ui->mnuAbout, 3);
    TqzMenuStyler::SetImageIndex(ui->mnuTerminate, 4);
    TqzMenuStyler::SetImageIndex(ui->mnuOpenforDelphi, 5);
    TqzMenuStyler::SetImageIndex(ui->mnuOpenForAllLanguages, 6);
}

void TFrmMain::LoadToolBarArtwork()
{
    for (const char *path : ToolBarPictures)
        FToolBarImageList->Add(loadPicture(path));
    // The numbers are positions in ToolBarPictures, not the language indices that OpenSourceFolder
    // takes. The Delphi button has picture 4 but starts language 0, and the first Visual C++
    // button has picture 0 but starts language 2.
    const std::array<std::pair<QToolButton *, int>, 6> buttons{{{ui->ToolButton6, 4},
                                                                {ui->ToolButton5, 3},
                                                                {ui->ToolButton1, 0},
                                                                {ui->ToolButton2, 1},
                                                                {ui->ToolButton3, 2},
                                                                {ui->ToolButtonAllLanguages, 5}}};
    for (const auto &[button, picture] : buttons) {
        button->setIcon(FToolBarImageList->Icon(picture));
        button->setIconSize(QSize(FToolBarImageList->Width(), FToolBarImageList->Height()));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        // The width of 107 is also the amount the constructor adds to the window for the
        // all-languages button, so the two numbers have to change together.
        button->setFixedSize(107, 63);
        button->setFocusPolicy(Qt::NoFocus);
    }
}

// Joins each language's menu item and its toolbar button to the same slot, so both ways in behave
// alike. ToolButton6 is Delphi and ToolButton5 is C++Builder; the numbers in the button names do
// not follow the menu order.
void TFrmMain::ConnectCommands()
{
    connect(ui->mnuOpenforDelphi, &QAction::triggered, this, &TFrmMain::mnuOpenforDelphiClick);
    connect(ui->mnuOpenforCBuilder, &QAction::triggered, this, &TFrmMain::mnuOpenforCBuilderClick);
    connect(ui->mnuOpenforVCPlusPlus, &QAction::triggered, this, &TFrmMain::mnuOpenforVCPlusPlusClick);
    connect(ui->mnuOpenforVCSharp, &QAction::triggered, this, &TFrmMain::mnuOpenforVCSharpClick);
    connect(ui->mnuOpenforVBnet, &QAction::triggered, this, &TFrmMain::mnuOpenforVBnetClick);
    connect(ui->ToolButton6, &QToolButton::clicked, this, &TFrmMain::mnuOpenforDelphiClick);
    connect(ui->ToolButton5, &QToolButton::clicked, this, &TFrmMain::mnuOpenforCBuilderClick);
    connect(ui->ToolButton1, &QToolButton::clicked, this, &TFrmMain::mnuOpenforVCPlusPlusClick);
    connect(ui->ToolButton2, &QToolButton::clicked, this, &TFrmMain::mnuOpenforVCSharpClick);
    connect(ui->ToolButton3, &QToolButton::clicked, this, &TFrmMain::mnuOpenforVBnetClick);
    connect(ui->mnuOpenForAllLanguages, &QAction::triggered, this, &TFrmMain::mnuOpenForAllLanguagesClick);
    connect(ui->ToolButtonAllLanguages, &QToolButton::clicked, this, &TFrmMain::mnuOpenForAllLanguagesClick);
    connect(ui->mnuOpenProjectFile, &QAction::triggered, this, &TFrmMain::mnuOpenProjectFileClick);
    connect(ui->mnuOpenFolder->menuAction(), &QAction::triggered, this, &TFrmMain::mnuOpenFolderClick);
    connect(ui->mnuSaveToTextFile1, &QAction::triggered, this, &TFrmMain::mnuSaveToTextFile1Click);
    connect(ui->mnuSaveToTabDelimited, &QAction::triggered, this, &TFrmMain::mnuSaveToTabDelimitedClick);
    connect(ui->mnuTerminate, &QAction::triggered, this, &TFrmMain::mnuTerminateClick);
    connect(ui->mnuAbout, &QAction::triggered, this, &TFrmMain::mnuAboutClick);
    // The logo has no clicked signal to connect, so its mouse events are watched in eventFilter
    // instead.
    ui->LogoImage->installEventFilter(this);

    FStopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    FStopShortcut->setObjectName(QStringLiteral("StopShortcut"));
    // Disabled until a run: RunAnalysis hands the shortcut to its RunScope. Between runs Escape
    // therefore does not reach StopRun.
    FStopShortcut->setEnabled(false);
    connect(FStopShortcut, &QShortcut::activated, this, &TFrmMain::StopRun);
    connect(ui->btnStop, &QToolButton::clicked, this, &TFrmMain::StopRun);
}

// Serves two watched objects: the splitter, whose summary pane is held at its designed height, and
// the logo, which acts as a link.
bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FResultsSplitter && event->type() == QEvent::Resize && !FSummaryDragged) {
        // The summary gets its maximum height or whatever leaves the lower pane at least one
        // pixel. With a maximum of 150 and a handle of 4, a splitter 300 high is split into 150
        // and 146, and one 100 high into 95 and 1.
        const int summary = std::min(ui->grbSummary->maximumHeight(),
                                     FResultsSplitter->height() - FResultsSplitter->handleWidth() - 1);
        FResultsSplitter->setSizes({summary, FResultsSplitter->height() - FResultsSplitter->handleWidth() - summary});
    }
    if (watched == ui->LogoImage && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, so the position is checked: a press dragged off the logo opens nothing.
        if (mouse->button() == Qt::LeftButton && ui->LogoImage->rect().contains(mouse->position().toPoint())) {
            LogoImageClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // The run's command still waits for its end; the window closes as soon as it has it.
    if (FRunning) {
        // RunAnalysis is still on the call stack and will use this window and its parser when the
        // step returns. The wish to close is therefore only noted here, and RunAnalysis reads the
        // flag and calls close() again once the run is over.
        FCloseAfterRun = true;
        StopRun();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Only asks the parser to stop and returns without waiting. A run that ends through
// EAnalysisStopped is then reported in RunAnalysis. The Stop button, Escape and closeEvent all
// come here, and between runs the call does nothing.
void TFrmMain::StopRun()
{
    if (FRunning && FProjectParser)
        FProjectParser->RequestStop();
}

// The number is the position in Languages(), which OpenSourceFolder looks up: Delphi, C++Builder,
// Visual C++, C# and VB.NET are 0 to 4. Reordering that list changes what these commands count.
void TFrmMain::mnuOpenforDelphiClick() { RunGuarded(this, [this] { OpenSourceFolder(0); }); }
void TFrmMain::mnuOpenforCBuilderClick() { RunGuarded(this, [this] { OpenSourceFolder(1); }); }
void TFrmMain::mnuOpenforVCPlusPlusClick() { RunGuarded(this, [this] { OpenSourceFolder(2); }); }
void TFrmMain::mnuOpenforVCSharpClick() { RunGuarded(this, [this] { OpenSourceFolder(3); }); }
void TFrmMain::mnuOpenforVBnetClick() { RunGuarded(this, [this] { OpenSourceFolder(4); }); }

void TFrmMain::mnuOpenForAllLanguagesClick()
{
    RunGuarded(this, [this] {
        if (FRunning)
            return;
        // A cancelled choice comes back as an empty string and ends the command before
        // PrepareForRun, so the results on show stay as they are.
        const QString folder = BrowseForFolder(QStringLiteral("Choose Folder..."));
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        OpenCodeBase(folder, ui->mnuSkipIgnoredFiles->isChecked());
    });
}

void TFrmMain::OpenFolderForAllLanguages(const QString &folder)
{
    // This guard is the inner one when the call comes from OpenPath: a failure is shown here and
    // does not travel back to the caller, so the user sees one message and not two.
    RunGuarded(this, [this, &folder] {
        if (FRunning)
            return;
        // No dialog stood between the user and this folder: a wrong one is worth a message.
        if (!QFileInfo(folder).isDir())
            throw EVntoError(QStringLiteral("Folder \"%1\" not found").arg(folder));
        OpenCodeBase(folder, ui->mnuSkipIgnoredFiles->isChecked());
    });
}

void TFrmMain::mnuOpenFolderClick() {}

void TFrmMain::mnuOpenProjectFileClick()
{
    RunGuarded(this, [this] {
        if (FRunning)
            return;
        const QString projectFile = RunFileDialog(*FOpenDialog);
        if (projectFile.isEmpty())
            return;
        RunProject(projectFile);
    });
}

// Expects the caller to have checked FRunning, since PrepareForRun releases the current parser.
// The project path becomes both the scope text and the target named in a saved report.
void TFrmMain::RunProject(const QString &ProjectFile)
{
    PrepareForRun();
    FHistoryPage->clear();
    FChangesPage->clear();
    FScopeText = QStringLiteral("Counted project \"%1\"").arg(ProjectFile);
    FReportTarget = ProjectFile;
    // The project file and document class are set through the concrete type before the parser
    // moves into FProjectParser. After the move the local pointer is empty, which is why the
    // analysis step goes through the member.
    auto parser = std::make_unique<TqzDelphiProject>();
    parser->SetDocumentClass(&TqzDelphiDocument::Create);
    parser->SetProjectFile(ProjectFile);
    FProjectParser = std::move(parser);
    RunAnalysis([this] { FProjectParser->AnalyzeProject(); });
}

void TFrmMain::OpenPath(const QString &Path)
{
    RunGuarded(this, [this, &Path] {
        if (FRunning)
            return;
        const QFileInfo target(Path);
        if (Path.isEmpty() || !target.exists())
            throw EFOpenError(QStringLiteral("The file or folder \"%1\" does not exist.").arg(Path));
        // Made absolute so that the scope text and report name the full path and do not depend on
        // the working directory.
        const QString absolute = target.absoluteFilePath();
        // Both tests are needed: a folder named "Old.dpr" has a project's suffix but is not a
        // file, so it goes on to the folder branch and is counted as a folder.
        if (target.isFile() && isProjectFile(target))
            return RunProject(absolute);
        if (target.isDir())
            return OpenFolderForAllLanguages(absolute);
        throw EVntoError(QStringLiteral("\"%1\" is neither a folder nor a Delphi project or package file "
                                        "(.dpr, .dpk).").arg(absolute));
    });
}

void TFrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    // Refused at the drop: only what OpenPath can count is taken.
    const QFileInfo target(droppedPath(event->mimeData()));
    // An empty drag gives an empty file path and is refused first. A folder or "App.dpr" is
    // accepted, while "readme.txt" or a drag of two files is not, nor is anything during a run.
    if (!FRunning && !target.filePath().isEmpty() && (target.isDir() || (target.isFile() && isProjectFile(target))))
        event->acceptProposedAction();
}

void TFrmMain::dropEvent(QDropEvent *event)
{
    // The path is taken out now and copied into the queued call, because the event and its data
    // are only good until this handler returns.
    const QString path = droppedPath(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The run starts once the drop is over, so the file manager is not kept waiting for it.
    QMetaObject::invokeMethod(this, [this, path] { OpenPath(path); }, Qt::QueuedConnection);
}

void TFrmMain::mnuSaveToTextFile1Click()
{
    RunGuarded(this, [this] { SaveDetails(QLatin1Char(';')); });
}

void TFrmMain::mnuSaveToTabDelimitedClick()
{
    RunGuarded(this, [this] { SaveDetails(QLatin1Char('\t')); });
}

void TFrmMain::mnuSaveReportClick()
{
    RunGuarded(this, [this] { SaveReport(); });
}

void TFrmMain::CreateReportCommand()
{
    FSaveReport = new QAction(QStringLiteral("Save Report..."), this);
    FSaveReport->setObjectName(QStringLiteral("mnuSaveReport"));
    FSaveReport->setStatusTip(QStringLiteral("Saves the results of the current page as one self-contained HTML file"));
    // Beside the other save commands.
    const QList<QAction *> items = ui->File1->actions();
    // The new action goes in front of whatever follows the tab-delimited command. If that command
    // is last, value() returns a null pointer and insertAction appends at the end.
    const qsizetype after = items.indexOf(ui->mnuSaveToTabDelimited);
    ui->File1->insertAction(items.value(after + 1), FSaveReport);
    connect(FSaveReport, &QAction::triggered, this, &TFrmMain::mnuSaveReportClick);
}

void TFrmMain::mnuTerminateClick()
{
    // Goes through closeEvent like the window's own close button, so the rule about a running
    // count holds here too.
    close();
}

void TFrmMain::mnuAboutClick()
{
    RunGuarded(this, [] { ShowAbout(); });
}

void TFrmMain::LogoImageClick()
{
    // A missing browser is not worth a message: the click simply does nothing.
    QDesktopServices::openUrl(HomePageUrl());
}

// Counts one language in a chosen folder. The history and changes pages are emptied, as they
// belong to all-languages runs of a folder.
void TFrmMain::OpenSourceFolder(int LanguageIndex)
{
    if (FRunning)
        return;
    const QString folder = BrowseForFolder(QStringLiteral("Choose Folder..."));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    PrepareForRun();
    FHistoryPage->clear();
    FChangesPage->clear();
    FScopeText = QStringLiteral("Counted \"%1\"").arg(folder);
    FReportTarget = folder;
    // at() checks the index, so a number beyond the list throws std::out_of_range into the
    // caller's RunGuarded instead of reading past the end.
    FProjectParser = CreateLanguageParser(Languages().at(std::size_t(LanguageIndex)));
    RunAnalysis([this, folder] { FProjectParser->AnalyzeFolder(folder, true); });
}

// Shared by the all-languages commands and BackToDisk. Unlike the single-language and project
// runs, it does not clear the history up front: whether the history stays is decided after the
// count, by comparing folders.
void TFrmMain::OpenCodeBase(const QString &Folder, bool HonourGit)
{
    PrepareForRun();
    FScopeText = QStringLiteral("Counted \"%1\" in every language; %2")
                     .arg(Folder, HonourGit ? QStringLiteral("files git ignores were skipped")
                                            : QStringLiteral("files git ignores were counted too"));
    FReportTarget = Folder;
    auto codeBase = std::make_unique<TqzCodeBaseParser>();
    CodeBaseCounting counting;
    // With the lexical command checked, the choice in counting is left at its default; otherwise
    // the marker rules are chosen. CompareCommits makes the same choice from the same command, so
    // the two should be changed together.
    if (!ui->mnuCountLexically->isChecked())
        counting.chosen = CountingRules::Marker;
    codeBase->SetCounting(std::move(counting));
    FProjectParser = std::move(codeBase);
    IgnoreRules::Options options;
    options.honourGit = HonourGit;
    // This points into the parser, so the parser has to be in FProjectParser before this line and
    // must outlive the rules that get the options. The step below captures the options by value,
    // pointer included.
    options.stop = &FProjectParser->StopFlag();
    RunAnalysis([this, Folder, options] {
        // Inside the run, so a repository that cannot be read fails like any other analysis. The
        // exclusion owns the rules: they live exactly as long as the parser may ask them.
        auto rules = std::make_shared<const IgnoreRules>(Folder, options);
        // Without any rule that ignores something, no exclusion is set, which spares a call for
        // each path asked about.
        if (!rules->ignoresNothing())
            FProjectParser->SetExclusion(
                [rules](QStringView path, bool isFolder) { return rules->isIgnored(path, isFolder); });
        FProjectParser->AnalyzeFolder(Folder, true);
    });
    // Back from a commit to the same folder, the history stays; another folder builds its own.
    FHistoryHonoursGit = HonourGit;
    if (FHistoryPage->folder() != Folder || Folder.isEmpty()) {
        FHistoryPage->setFolder(Folder);
        FChangesPage->clear();
        // RunAnalysis shaped the view before the changes were cleared, so it is shaped again to
        // hide the Changes tab that is now empty.
        ShapeResultsView();
    } else
        FHistoryPage->setShownCommit({});
}

// Counts the history page's folder as it was at a commit and then shows the bar that says so. The
// history page is left filled, so the user can go from one commit to the next.
void TFrmMain::OpenRevision(const QString &commit)
{
    RunGuarded(this, [this, &commit] {
        if (FRunning)
            return;
        const QString folder = FHistoryPage->folder();
        PrepareForRun();
        auto parser = std::make_unique<TqzRevisionParser>();
        parser->SetRevision(commit);
        FProjectParser = std::move(parser);
        // These are the values for a commit that is not among the page's points: the first seven
        // characters of its id, with date and subject empty. A matching point replaces all three.
        QString shortId = commit.left(7), date, subject;
        for (const HistoryPoint &point : FHistoryPage->points()) {
            if (point.commit.hexId() == commit) {
                shortId = point.commit.shortId;
                date = point.commit.date.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
                subject = point.commit.subject;
            }
        }
        FScopeText = QStringLiteral("Counted \"%1\" at commit %2").arg(folder, shortId);
        FReportTarget = folder;
        // A stopped run returns here with the bar still hidden by PrepareForRun, so the window
        // does not claim to show a commit whose count never finished.
        if (!RunAnalysis([this, folder] { FProjectParser->AnalyzeFolder(folder, true); }))
            return;
        // The three texts go in with one arg call, which fills the markers in a single pass. With
        // chained calls, a "%3" inside a folder name or date text would be taken for the next
        // marker.
        FRevisionLabel->setText(QStringLiteral("The views show commit %1 of %2, not the files on disk: %3")
                                    .arg(shortId, date, subject));
        FRevisionLabel->setToolTip(FRevisionLabel->text());
        FRevisionBar->show();
        FHistoryPage->setShownCommit(commit);
    });
}

void TFrmMain::BackToDisk()
{
    RunGuarded(this, [this] {
        if (FRunning || FHistoryPage->folder().isEmpty())
            return;
        // OpenCodeBase hides the revision bar through PrepareForRun and, the folder being the
        // same, keeps the history and only takes away the mark on the shown commit.
        OpenCodeBase(FHistoryPage->folder(), FHistoryHonoursGit);
    });
}

QString TFrmMain::BrowseForFolder(const QString &Title)
{
    // A chooser set in FolderChooser answers in place of the dialog. Both report a cancelled
    // choice to the callers as an empty string.
    if (FolderChooser)
        return FolderChooser(Title);
    return QFileDialog::getExistingDirectory(this, Title, QString(), QFileDialog::ShowDirsOnly);
}

QString TFrmMain::RunFileDialog(QFileDialog &Dialog)
{
    if (FileDialogRunner)
        return FileDialogRunner(Dialog);
    // FileDialogRunner can stand in for the dialog. A dialog that is not accepted gives an empty
    // string, and so does an accepted one without a file, since value(0) does not fail on an empty
    // list.
    if (Dialog.exec() != QDialog::Accepted)
        return {};
    return Dialog.selectedFiles().value(0);
}

// Brings the window to the state before any result and ends with no parser at all. The caller must
// put a new one in FProjectParser before RunAnalysis, which uses it without a check.
void TFrmMain::PrepareForRun()
{
    ui->MainPageControl->hide();
    ClearResults();
    // A run that fails must not leave the previous run's gauges and time beside its empty fields.
    for (TGauge *gauge : {ui->NormalLineCountGauge, ui->MixedLineCountGauge, ui->EmptyLineCountGauge,
                          ui->CommentLineCountGauge})
        gauge->SetMaxValue(0); // takes the value down with it
    ui->lblTimeStats->clear();
    FRevisionBar->hide();
    FCountedScope->clear();
    FCountedScope->hide();
    // From here until a run finishes, CurrentReportHtml returns nothing for the count pages, even
    // though a stopped run leaves its parser behind.
    FResultsShown = false;
    ui->MainPageControl->show();
    // Comes after ClearResults, which empties the rows that were built from this parser.
    FProjectParser.reset();
}

// Returns true only when the results are on show. It returns false for a stopped run and for a
// window that is closing, and it throws any other failure on to the command's RunGuarded. Callers
// that add something to a finished result, as OpenRevision does, have to test the value.
bool TFrmMain::RunAnalysis(const std::function<void()> &AnalysisStep)
{
    // The columns and tabs depend on the kind of parser, which is already set, so the view has its
    // final shape before the run starts.
    ShapeResultsView();
    TqzProjectParser &parser = *FProjectParser;
    RunProgress progress;
    // Chosen once: the run's thread reads the choice, never the function itself.
    std::function<void()> onStep;
    if (OnRunStep)
        onStep = [this] {
            if (OnRunStep)
                OnRunStep();
        };
    std::exception_ptr failure;
    {
        // The inner block ends the scope before anything below happens. The close() further down
        // needs FRunning to be false by then, or closeEvent would only put the closing off once
        // more.
        RunScope scope({{ui->MainMenu, ui->MainToolBar, ui->MainPageControl},
                        {ui->ProgressBar, ui->lblRunStatus, ui->btnStop},
                        ui->ProgressBar,
                        ui->lblRunStatus,
                        FStopShortcut,
                        &FRunning},
                       progress);
        qzBenchMark1->Start();
        // A failure comes back as a value instead of being thrown, so the clock is stopped after a
        // failed run too and the time is right for the message about a stopped one.
        failure = runAnalysis(parser, progress, this, onStep, AnalysisStep);
        qzBenchMark1->Stop();
    }

    const double seconds = qzBenchMark1->BenchMarkResults()->ElapsedTimeInSeconds();
    // The flag is cleared first and then close() runs closeEvent again, this time without a run.
    // Nothing is shown, and a failure of the run is dropped with the window.
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        close();
        return false;
    }
    if (failure) {
        try {
            // Only the stop is caught. Other exceptions leave this function from here, and the
            // fields stay as empty as PrepareForRun left them.
            std::rethrow_exception(failure);
        } catch (const EAnalysisStopped &) {
            // What was counted before the stop is no result: the summary and the list stay empty.
            ui->lblTimeStats->setText(FormatStoppedRun(parser.Count(), seconds));
            return false;
        }
    }
    ui->lblTimeStats->setText(QStringLiteral("Parsed in %1 seconds").arg(FormatFixed(seconds)));
    ShowResults();
    // Set after ShowResults has returned: if filling the window throws, the half-filled results do
    // not count as reportable.
    FResultsShown = true;
    FCountedScope->setText(FScopeText);
    FCountedScope->setToolTip(FScopeText);
    FCountedScope->show();
    return true;
}

void TFrmMain::CreateResultsView()
{
    ui->NormalLineCountGauge->SetForeColor(QColor(0x00, 0x80, 0x00));
    ui->MixedLineCountGauge->SetForeColor(QColor(0x80, 0x00, 0x00));
    ui->EmptyLineCountGauge->SetForeColor(QColor(0x80, 0x80, 0x00));
    ui->CommentLineCountGauge->SetForeColor(QColor(0x00, 0x00, 0x80));

    // A model behind the view rather than an item per row: a million rows fill and sort in a
    // fraction of the time and memory a tree widget's items take. The count and percentage
    // columns sort by number through the rows' own keys (DocumentRows::NumericKeys).
    FSortListView = new TSortModelView(this);
    FSortListView->setParent(ui->tabTextView);
    ui->tabTextViewLayout->addWidget(FSortListView);
    FSortListView->setObjectName(QStringLiteral("DetailsListView"));
    FSortListView->header()->setSectionsMovable(false);
    FSortListView->header()->setStretchLastSection(true);
    FSortListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CreateDetailColumns();

    FLanguagesPage = new LanguagesPage(ui->PageControl1);
    FLanguagesPage->setObjectName(QStringLiteral("tabLanguages"));
    ui->PageControl1->addTab(FLanguagesPage, QStringLiteral("Languages"));
    FHistoryPage = new HistoryPage(ui->PageControl1);
    FHistoryPage->setObjectName(QStringLiteral("tabHistory"));
    ui->PageControl1->addTab(FHistoryPage, QStringLiteral("History"));
    connect(FHistoryPage, &HistoryPage::commitClicked, this, &TFrmMain::OpenRevision);
    connect(FHistoryPage, &HistoryPage::commitsCompared, this, &TFrmMain::CompareCommits);
    FChangesPage = new ChangesPage(ui->PageControl1);
    FChangesPage->setObjectName(QStringLiteral("tabChanges"));
    ui->PageControl1->addTab(FChangesPage, QStringLiteral("Changes"));
    // Needs the list and all three pages, so it comes last. No parser exists yet, which gives the
    // plain columns and hides the three tabs.
    ShapeResultsView();
}

void TFrmMain::CreateDetailColumns()
{
    // There must be at least as many widths as captions: at() throws on an eleventh caption
    // without a width of its own.
    static constexpr std::array<int, 10> Widths{180, 65, 65, 65, 65, 65, 60, 60, 60, 60};
    const QStringList captions = DetailColumnCaptions();
    for (int column = 0; column < captions.size(); ++column)
        FSortListView->AddColumn(captions.at(column), Widths.at(std::size_t(column)));
}

bool TFrmMain::IsAllLanguagesRun() const
{
    // qobject_cast gives null for a null pointer, so without a parser the answer is false. A
    // commit counts as an all-languages run when its parser has no language set, which keeps the
    // History tab visible while a commit is shown.
    const auto *revision = qobject_cast<const TqzRevisionParser *>(FProjectParser.get());
    return qobject_cast<const TqzCodeBaseParser *>(FProjectParser.get()) != nullptr
        || (revision && !revision->Language());
}

// The one place that decides the view's shape: an all-languages run adds the Language and Path
// columns and the Languages page; every other run, and no run, shows the view as it always was.
void TFrmMain::ShapeResultsView()
{
    static constexpr std::array<int, 2> LanguageColumnWidths{90, 300};
    const bool allLanguages = IsAllLanguagesRun();
    const QStringList captions = allLanguages ? LanguageDetailColumnCaptions() : DetailColumnCaptions();
    // The columns are touched only when their number differs, so widths the user has set survive
    // another run of the same kind. With ten plain captions and twelve for all languages, columns
    // 10 and 11 are added with widths 90 and 300; going back cuts the count to ten and the loop
    // adds nothing.
    if (FSortListView->ColumnCount() != captions.size()) {
        const int plain = int(DetailColumnCaptions().size());
        FSortListView->SetColumnCount(plain);
        for (int column = plain; column < captions.size(); ++column)
            FSortListView->AddColumn(captions.at(column), LanguageColumnWidths.at(std::size_t(column - plain)));
        // A kept sort by Language or Path shows its arrow again, as SortRows will follow it.
        FSortListView->ShowSortArrow();
    }
    ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(FLanguagesPage), allLanguages);
    // The history belongs to the all-languages run it follows.
    ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(FHistoryPage), allLanguages);
    // The changes between two of its commits, once they are asked for.
    ui->PageControl1->setTabVisible(ui->PageControl1->indexOf(FChangesPage), allLanguages && !FChangesPage->isEmpty());
}

// Empties the texts, the rows and the language page. The gauges, the time and the revision bar are
// left to PrepareForRun, so calling this alone does not reset the whole window.
void TFrmMain::ClearResults()
{
    for (QLineEdit *field : {ui->edtDocumentsFound, ui->edtProjectName, ui->edtTotalLineCount,
                             ui->edtNormalLineCount, ui->edtEmptyLineCount, ui->edtCommentLineCount,
                             ui->edtMixedLineCount, ui->edtNormalLinePercent, ui->edtMixedLinePercent,
                             ui->edtCommentLinePercent, ui->edtEmptyLinePercent})
        field->clear();
    FSortListView->ClearRows();
    FLanguagesPage->clear();
    FDetailsTotals->clear();
}

void TFrmMain::ShowResults()
{
    const TqzProjectParser &parser = *FProjectParser;
    // The spelled-out return type makes the result a QString even where Qt's string builder is
    // switched on, whose unfinished expression would refer to temporaries that are gone after the
    // return.
    const auto percent = [](double value) -> QString { return FormatFixed(value, 8) + QStringLiteral(" %"); };
    ui->edtDocumentsFound->setText(QString::number(parser.Count()));
    ui->edtProjectName->setText(parser.ProjectFile());
    ui->edtTotalLineCount->setText(QString::number(parser.TotalLineCount()));
    ui->edtNormalLineCount->setText(QString::number(parser.NormaLinesCount()));
    ui->edtEmptyLineCount->setText(QString::number(parser.EmptyLinesCount()));
    ui->edtCommentLineCount->setText(QString::number(parser.CommentLinesCount()));
    ui->edtMixedLineCount->setText(QString::number(parser.MixedLinesCount()));
    ui->edtNormalLinePercent->setText(percent(parser.NormaLinesPercent()));
    ui->edtMixedLinePercent->setText(percent(parser.MixedLinesPercent()));
    ui->edtCommentLinePercent->setText(percent(parser.CommentLinesPercent()));
    ui->edtEmptyLinePercent->setText(percent(parser.EmptyLinesPercent()));

    // The maximum goes first: the gauge keeps its value inside the range.
    const std::array<std::pair<TGauge *, qint64>, 4> gauges{{
        {ui->NormalLineCountGauge, parser.NormaLinesCount()},
        {ui->MixedLineCountGauge, parser.MixedLinesCount()},
        {ui->EmptyLineCountGauge, parser.EmptyLinesCount()},
        {ui->CommentLineCountGauge, parser.CommentLinesCount()}}};
    // All four gauges have the total as their maximum, so their bars can be compared: with 1000
    // lines in all and 250 of them normal, that gauge stands at a quarter.
    for (const auto &[gauge, value] : gauges) {
        gauge->SetMaxValue(parser.TotalLineCount());
        gauge->SetProgress(value);
    }
    FillDetailsList();
    if (IsAllLanguagesRun())
        FLanguagesPage->showSummaries(SummarizeLanguages(parser));
}

void TFrmMain::FillDetailsList()
{
    // The source is built from the current parser and must not outlive it. The sort, the totals
    // and the column widths below all read these new rows, so they have to follow this line.
    FSortListView->SetRowSource(std::make_unique<DocumentRows>(*FProjectParser, IsAllLanguagesRun()));
    // The header keeps its arrow across runs, so the new rows take the order it shows.
    FSortListView->SortRows();
    ShowDetailsTotals();
    FitDetailColumns();
    // A disabled window is left without a change of focus. isVisibleTo asks whether the list would
    // be seen in this window, which is false while another tab is in front.
    if (isEnabled()) {
        // Keys go where the user sees them: the list, or else the tabs one arrow key away from it.
        if (FSortListView->isVisibleTo(this))
            FSortListView->setFocus();
        else
            ui->PageControl1->setFocus();
    }
}

QString TFrmMain::RowFilePath(int Row) const
{
    // Row is a position in the list as sorted and filtered, while the parser knows documents by
    // their own index. If sorting puts document 7 on top, row 0 maps to 7 and gives its path. A
    // row without a source, or no parser, gives an empty string, which callers take as nothing to
    // do.
    const int source = FSortListView->Rows()->SourceRow(Row);
    if (source < 0 || !FProjectParser)
        return {};
    return DocumentPath(*FProjectParser, source);
}

void TFrmMain::CreateRowCommands()
{
    FOpenRowFile = new QAction(QStringLiteral("Open"), this);
    FOpenRowFile->setObjectName(QStringLiteral("actOpenRowFile"));
    FOpenRowFile->setStatusTip(QStringLiteral("Opens the file with the desktop's default application"));
    FOpenRowFolder = new QAction(QStringLiteral("Open Containing Folder"), this);
    FOpenRowFolder->setObjectName(QStringLiteral("actOpenRowFolder"));
    FOpenRowFolder->setStatusTip(QStringLiteral("Opens the folder that holds the file"));
    FCopyRowPath = new QAction(QStringLiteral("Copy Path"), this);
    FCopyRowPath->setObjectName(QStringLiteral("actCopyRowPath"));
    FCopyRowPath->setStatusTip(QStringLiteral("Copies the file's full path to the clipboard"));
    connect(FOpenRowFile, &QAction::triggered, this, [this] { OpenRowLocation(false); });
    connect(FOpenRowFolder, &QAction::triggered, this, [this] { OpenRowLocation(true); });
    connect(FCopyRowPath, &QAction::triggered, this, [this] {
        const QString path = RowFilePath(FSortListView->CurrentRow());
        if (!path.isEmpty())
            QGuiApplication::clipboard()->setText(path);
    });

    FCopyRows = new QAction(QStringLiteral("Copy"), this);
    FCopyRows->setObjectName(QStringLiteral("actCopyRows"));
    FCopyRows->setShortcut(QKeySequence::Copy);
    FCopyRows->setStatusTip(QStringLiteral("Copies the selected rows as tab-separated text"));
    connect(FCopyRows, &QAction::triggered, this, [this] { FSortListView->CopySelectedRows(); });

    FRowMenu = new QMenu(this);
    FRowMenu->setObjectName(QStringLiteral("RowMenu"));
    FRowMenu->addActions({FOpenRowFile, FOpenRowFolder, FCopyRowPath, FCopyRows});

    // Double click and Return alike, as the desktop's activation setting has it.
    connect(FSortListView, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        // OpenRowLocation works on the current row, so the activated one is made current first.
        FSortListView->SetCurrentRow(index.row());
        OpenRowLocation(false);
    });
    FSortListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FSortListView, &QWidget::customContextMenuRequested, this, &TFrmMain::ShowRowMenu);
}

void TFrmMain::ShowRowMenu(const QPoint &Position)
{
    // Below the rows, or from the keyboard, the menu acts on the current row.
    if (const QModelIndex row = FSortListView->indexAt(Position); row.isValid())
        FSortListView->SetCurrentRow(row.row());
    // Where the current row has no path, no menu opens at all, not even for the copy command.
    if (RowFilePath(FSortListView->CurrentRow()).isEmpty())
        return;
    // For a scrolling view the requested position is relative to the viewport, not to the whole
    // widget. Mapping from the widget itself would put the menu off by the height of the header.
    FRowMenu->popup(FSortListView->viewport()->mapToGlobal(Position));
}

void TFrmMain::OpenRowLocation(bool Folder)
{
    RunGuarded(this, [this, Folder] {
        const QString path = RowFilePath(FSortListView->CurrentRow());
        if (path.isEmpty())
            return;
        // absolutePath() leaves out the file name, so "/src/app/Main.pas" gives "/src/app".
        const QString target = Folder ? QFileInfo(path).absolutePath() : path;
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
            throw EVntoError(QStringLiteral("No application is set up to open \"%1\". Install one, or choose a "
                                            "default application for this kind of %2 on the desktop.")
                                 .arg(target, Folder ? QStringLiteral("folder") : QStringLiteral("file")));
    });
}

void TFrmMain::CreateResultsLayout()
{
    // The commit bar and the page control share the lower pane; the summary gives room to them
    // when the splitter is dragged, and starts at its designed height.
    auto *lower = new QWidget;
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);

    FRevisionBar = new QFrame(lower);
    FRevisionBar->setObjectName(QStringLiteral("RevisionBar"));
    FRevisionBar->setAutoFillBackground(true);
    QPalette notice = FRevisionBar->palette();
    notice.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc0));
    FRevisionBar->setPalette(notice);
    auto *barLayout = new QHBoxLayout(FRevisionBar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    FRevisionLabel = new QLabel(FRevisionBar);
    FRevisionLabel->setObjectName(QStringLiteral("lblShownRevision"));
    // A long subject is cut at the button rather than widening the window; the tooltip has it all.
    FRevisionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FBackToDisk = new QPushButton(QStringLiteral("Back to the Files on Disk"), FRevisionBar);
    FBackToDisk->setObjectName(QStringLiteral("btnBackToDisk"));
    connect(FBackToDisk, &QPushButton::clicked, this, &TFrmMain::BackToDisk);
    barLayout->addWidget(FRevisionLabel, 1);
    barLayout->addWidget(FBackToDisk);
    FRevisionBar->hide();
    lowerLayout->addWidget(FRevisionBar);

    // Both widgets leave the designed layout before they get new parents, and the splitter then
    // takes their place in it.
    ui->tabResultsLayout->removeWidget(ui->grbSummary);
    ui->tabResultsLayout->removeWidget(ui->PageControl1);
    lowerLayout->addWidget(ui->PageControl1, 1);
    FResultsSplitter = new QSplitter(Qt::Vertical, ui->tabResults);
    FResultsSplitter->setObjectName(QStringLiteral("ResultsSplitter"));
    FResultsSplitter->setHandleWidth(4);
    FResultsSplitter->addWidget(ui->grbSummary);
    FResultsSplitter->addWidget(lower);
    // The lower pane cannot be dragged shut. The summary can, because its minimum height is set to
    // 0 below and splitter panes are collapsible by default.
    FResultsSplitter->setCollapsible(1, false);
    // When the window grows, the extra height goes to the lower pane; the summary has no share in
    // it.
    FResultsSplitter->setStretchFactor(0, 0);
    FResultsSplitter->setStretchFactor(1, 1);
    ui->grbSummary->setMinimumHeight(0);
    ui->tabResultsLayout->addWidget(FResultsSplitter);
    // Until the user drags the handle, the summary keeps its designed height at any window size.
    connect(FResultsSplitter, &QSplitter::splitterMoved, this, [this] { FSummaryDragged = true; });
    // Resizes now reach eventFilter, which sets the sizes itself. setSizes does not emit
    // splitterMoved, so those calls do not set FSummaryDragged; once a drag has set it, the filter
    // leaves the sizes alone.
    FResultsSplitter->installEventFilter(this);

    // Which folder was counted, beside the run bar that takes its place during a run.
    FCountedScope = new QLabel(ui->ClientArea);
    FCountedScope->setObjectName(QStringLiteral("lblCountedScope"));
    FCountedScope->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FCountedScope->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FCountedScope->hide();
    // First in the run bar's layout and with a stretch, so it takes the free width. Its ignored
    // width hint keeps a long path from widening the window, and RunAnalysis repeats the text as
    // the tooltip.
    ui->RunBarLayout->insertWidget(0, FCountedScope, 1);
}

void TFrmMain::CreateDetailsFilter()
{
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 2, 0, 2);
    FDetailsFilter = new QLineEdit(ui->tabTextView);
    FDetailsFilter->setObjectName(QStringLiteral("edtDetailsFilter"));
    FDetailsFilter->setPlaceholderText(QStringLiteral("Filter: part of a path or language, or a glob such as *.pas"));
    FDetailsFilter->setClearButtonEnabled(true);
    FDetailsTotals = new QLabel(ui->tabTextView);
    FDetailsTotals->setObjectName(QStringLiteral("lblDetailsTotals"));
    bar->addWidget(FDetailsFilter, 2);
    bar->addWidget(FDetailsTotals, 3);
    ui->tabTextViewLayout->insertLayout(0, bar);
    // A pause in typing filters once rather than at every key of a 100,000-row list.
    FFilterPause.setSingleShot(true);
    // Each change of the text starts the timer afresh. Three keys typed 100 ms apart start it
    // three times, and it fires once, 200 ms after the last one. Return filters at once.
    FFilterPause.setInterval(200);
    connect(&FFilterPause, &QTimer::timeout, this, &TFrmMain::ApplyDetailsFilter);
    connect(FDetailsFilter, &QLineEdit::textChanged, &FFilterPause, qOverload<>(&QTimer::start));
    connect(FDetailsFilter, &QLineEdit::returnPressed, this, &TFrmMain::ApplyDetailsFilter);
}

// Applies the text without the typing pause. setText may start the timer through textChanged, and
// ApplyDetailsFilter stops it again, so the rows are filtered once.
void TFrmMain::SetDetailsFilter(const QString &Text)
{
    FDetailsFilter->setText(Text);
    ApplyDetailsFilter();
}

void TFrmMain::ApplyDetailsFilter()
{
    // Return or SetDetailsFilter can come while the pause is still running; without this the same
    // filter would be applied a second time when it ends.
    FFilterPause.stop();
    FSortListView->SetRowFilter(DocumentFilter(FDetailsFilter->text()));
    ShowDetailsTotals();
}

// Sums the rows that are in the list now, so the line follows the filter while the summary above
// keeps the totals of the whole run. It has to be called after each change of the rows or the
// filter.
void TFrmMain::ShowDetailsTotals()
{
    const TSortRowsModel &rows = *FSortListView->Rows();
    if (!FProjectParser || !rows.Source()) {
        FDetailsTotals->clear();
        return;
    }
    TqzLineCounts sum;
    // Walks every listed row and maps it to its document, so the cost grows with the length of the
    // list. No row gives a sum of the counts' starting values.
    for (int row = 0; row < rows.rowCount(); ++row) {
        sum += FProjectParser->DocumentCounts(rows.SourceRow(row));
    }
    const QLocale locale;
    // Under a filter both numbers appear, for instance 12 of 340 when twelve rows are left;
    // otherwise the row count stands alone.
    const QString files = rows.IsFiltered()
        ? QStringLiteral("%1 of %2").arg(locale.toString(rows.rowCount()), FormatFiles(rows.Source()->Count()))
        : FormatFiles(rows.rowCount());
    FDetailsTotals->setText(QStringLiteral("%1: %2 lines, %3 normal, %4 mixed, %5 comment, %6 empty")
                                .arg(files, locale.toString(sum.totalLines), locale.toString(sum.normalLines),
                                     locale.toString(sum.mixedLines), locale.toString(sum.commentLines),
                                     locale.toString(sum.emptyLines)));
}

void TFrmMain::FitDetailColumns()
{
    // The designed widths, or more where a header or a visible figure needs it. A long file name
    // may be cut: it has its tooltip, and the Path column stretches.
    QHeaderView *header = FSortListView->header();
    // The last column is left out because the header stretches it over the remaining width.
    for (int column = 0; column + 1 < FSortListView->ColumnCount(); ++column) {
        // Column 0 holds the file name and counts as 0 here, so only its header can widen it. The
        // cast is needed because QTreeView makes sizeHintForColumn protected, while
        // QAbstractItemView has it public.
        const int contents =
            column == 0 ? 0 : static_cast<QAbstractItemView *>(FSortListView.data())->sizeHintForColumn(column);
        const int needed = std::max(header->sectionSizeHint(column), contents);
        // Columns only grow. One of 65 with a header needing 58 and figures needing 72 becomes 72,
        // and a later run that needs 50 leaves it there.
        if (needed > FSortListView->columnWidth(column))
            FSortListView->setColumnWidth(column, needed);
    }
}

// Compares two commits of the history's folder on the Changes page. PrepareForRun is not called,
// so the counted results and their parser stay as they are.
void TFrmMain::CompareCommits(const QString &older, const QString &newer)
{
    RunGuarded(this, [this, &older, &newer] {
        if (FRunning || FHistoryPage->folder().isEmpty())
            return;
        ChangesPage::Request request;
        request.folder = FHistoryPage->folder();
        request.oldRevision = older;
        request.newRevision = newer;
        // The first seven characters of each id stand in until the loop finds the commit's own
        // short id. The two tests in the loop are independent, so one point can name both sides.
        request.oldName = older.left(7);
        request.newName = newer.left(7);
        for (const HistoryPoint &point : FHistoryPage->points()) {
            if (point.commit.hexId() == older)
                request.oldName = point.commit.shortId;
            if (point.commit.hexId() == newer)
                request.newName = point.commit.shortId;
        }
        // Every language, by the rules the window counts with.
        request.settings.rules = ui->mnuCountLexically->isChecked() ? CountingRules::Lexical : CountingRules::Marker;
        // The order matters: the tab is made visible only if the page has something after the
        // comparison, and only then can it be brought to the front.
        FChangesPage->compare(request);
        ShapeResultsView();
        ui->PageControl1->setCurrentWidget(FChangesPage);
    });
}

bool TFrmMain::ChangesPageIsCurrent() const
{
    // Being the current widget is not enough, as ShapeResultsView can hide this page's tab; the
    // page also has to be visible within the tab control.
    return ui->PageControl1->currentWidget() == FChangesPage && FChangesPage->isVisibleTo(ui->PageControl1);
}

// Builds the report for the page in front: changes, history, or the count for the remaining pages.
// An empty result means there is nothing to report, and SaveReport relies on that.
QByteArray TFrmMain::CurrentReportHtml() const
{
    if (ChangesPageIsCurrent())
        return FChangesPage->reportHtml();
    if (ui->PageControl1->currentWidget() == FHistoryPage) {
        if (FHistoryPage->points().empty())
            return {};
        // The page draws the oldest first; the report lists them as `vnto history` does.
        const std::vector<HistoryPoint> newestFirst(FHistoryPage->points().rbegin(), FHistoryPage->points().rend());
        return vnto::FormatHtml(vnto::HistoryReportDocument(newestFirst, FHistoryPage->folder()));
    }
    // A stopped run leaves a parser that holds part of a count, so having a parser is not enough:
    // the results must have been shown too.
    if (!FResultsShown || !FProjectParser)
        return {};
    const bool projectRun = qobject_cast<const TqzDelphiProject *>(FProjectParser.get()) != nullptr;
    const vnto::RunReport report{*FProjectParser, qzBenchMark1->BenchMarkResults()->ElapsedTimeInSeconds(), projectRun,
                                 IsAllLanguagesRun()};
    return vnto::FormatHtml(vnto::CountReportDocument(report, FReportTarget));
}

void TFrmMain::SaveReport()
{
    if (FRunning)
        return;
    // The report is made before the dialog opens. With nothing to report no dialog appears, and
    // the content is settled before the user picks a name.
    const QByteArray html = CurrentReportHtml();
    if (html.isEmpty())
        return;
    const QString fileName = RunFileDialog(*FReportDialog);
    if (fileName.isEmpty())
        return;
    SaveBytesToFile(fileName, html);
}

void TFrmMain::SaveDetails(QChar ADelimiter)
{
    if (FRunning)
        return;
    // The Changes page exports its files, as the Detailed View does its own.
    if (ChangesPageIsCurrent()) {
        if (!FChangesPage->result() || FChangesPage->files()->RowCount() == 0)
            return;
        const QString fileName = RunFileDialog(*FSaveDialog);
        if (!fileName.isEmpty())
            SaveListViewToFile(FChangesPage->files(), fileName, ADelimiter);
        return;
    }
    // An empty list ends the command before the dialog, so no file with only a caption line is
    // written.
    if (FSortListView->RowCount() == 0)
        return;
    const QString fileName = RunFileDialog(*FSaveDialog);
    if (fileName.isEmpty())
        return;
    SaveListViewToFile(FSortListView, fileName, ADelimiter);
}

// Writes a view as delimited text, a caption line first. Rows come in the model's present order
// and columns in the order seen on screen, so the file matches the sorted and filtered view.
void TFrmMain::SaveListViewToFile(QTreeView *AListView, const QString &AFileName, QChar ADelimiter)
{
    // The destructor puts back the earlier setting on every way out, also when encoding or saving
    // throws. A view whose updates were already off stays that way.
    struct RepaintPause {
        QTreeView *view;
        bool wasEnabled;
        ~RepaintPause() { view->setUpdatesEnabled(wasEnabled); }
    } pause{AListView, AListView->updatesEnabled()};
    AListView->setUpdatesEnabled(false);

    const QAbstractItemModel *model = AListView->model();
    const QHeaderView *header = AListView->header();
    const int columns = model->columnCount();
    QStringList cells;
    cells.reserve(columns);
    QString text;
    // Serves captions and rows alike: cellAt takes a logical column and returns its text. One cell
    // list is reused for all lines, which saves an allocation per row.
    const auto appendLine = [&](const auto &cellAt) {
        cells.clear();
        for (int visual = 0; visual < columns; ++visual)
            cells.append(cellAt(header->logicalIndex(visual)));
        AppendDelimitedLine(text, cells, ADelimiter);
    };
    appendLine([&](int column) { return model->headerData(column, Qt::Horizontal).toString(); });
    // The text is encoded a few thousand lines at a time: a million rows never stand in memory
    // as UTF-16 and encoded at once. Lines end whole, so the pieces encode as the whole would.
    constexpr qsizetype ChunkChars = 1 << 18;
    QByteArray bytes;
    const int rows = model->rowCount();
    for (int row = 0; row < rows; ++row) {
        appendLine([&](int column) { return model->index(row, column).data().toString(); });
        // The limit is 1 << 18 = 262,144 characters. With lines of 100 characters the text is
        // encoded and emptied after 2,622 of them, as the check comes after a whole line is added.
        if (text.size() >= ChunkChars) {
            bytes += EncodeExportText(text);
            // resize(0) keeps the buffer for the next piece, so the text does not have to grow
            // from nothing each time.
            text.resize(0);
        }
    }
    // Takes the lines since the last full piece. For a short list that is the whole text, captions
    // included.
    bytes += EncodeExportText(text);

    // The file is written in one call after all rows are encoded, so a failure while reading or
    // encoding them leaves the target untouched.
    SaveBytesToFile(AFileName, bytes);
}
