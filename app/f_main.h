#pragma once

#include "ChangesPage.h"
#include "HistoryPage.h"
#include "ImageList.h"
#include "LanguagesPage.h"
#include "SortListViews.h"
#include "o_QZMenuStyler.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QTreeView;
class TqzBenchMark;
class TqzProjectParser;

namespace Ui {
class TFrmMain;
}

// The program's main window: the open commands, the run of an analysis, its results and export.
class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Seams for the three dialogs, so tests and scripted runs can answer them. Each returns the
    // chosen path, or the empty string for a cancelled dialog.
    std::function<QString(const QString &Title)> FolderChooser;
    std::function<QString(QFileDialog &Dialog)> FileDialogRunner;

    // Called on the window's thread once per file found and once per file analysed while a run is
    // in progress; the run waits until it returns. Tests hook in to watch and steer the window
    // mid-run. Set before the run starts: a run without it never waits for the window.
    std::function<void()> OnRunStep;

    // Read access for tests and the benchmark.
    Ui::TFrmMain &Form() const { return *ui; }
    TSortModelView *DetailsList() const { return FSortListView; }
    LanguagesPage *LanguagesView() const { return FLanguagesPage; }
    HistoryPage *HistoryView() const { return FHistoryPage; }
    ChangesPage *ChangesView() const { return FChangesPage; }
    bool IsRunning() const { return FRunning; }
    TqzProjectParser *ProjectParser() const { return FProjectParser.get(); }
    QFileDialog *OpenDialog() const { return FOpenDialog; }
    QFileDialog *SaveDialog() const { return FSaveDialog; }
    QFileDialog *ReportDialog() const { return FReportDialog; }
    // File > Save Report...: the html `vnto` writes for the current page's results.
    QAction *SaveReportAction() const { return FSaveReport; }
    TImageList *MenuImageList() const { return FMenuImageList; }
    TImageList *ToolBarImageList() const { return FToolBarImageList; }
    TqzMenuStyler *MenuStyler() const { return qzMenuStyler1; }
    // The Detailed View's row commands; each acts on the list's current row.
    QAction *OpenRowFileAction() const { return FOpenRowFile; }
    QAction *OpenRowFolderAction() const { return FOpenRowFolder; }
    QAction *CopyRowPathAction() const { return FCopyRowPath; }
    QMenu *RowMenu() const { return FRowMenu; }
    // Copies every selected Detailed View row as tab-separated text.
    QAction *CopyRowsAction() const { return FCopyRows; }
    // Between the summary and the results; the summary gives up its room when dragged.
    QSplitter *ResultsSplitter() const { return FResultsSplitter; }
    // Shown while the views show a commit of the history rather than the files on disk.
    QWidget *RevisionBar() const { return FRevisionBar; }
    QString RevisionBarText() const { return FRevisionLabel->text(); }
    QPushButton *BackToDiskButton() const { return FBackToDisk; }
    // Which folder the results are of, and whether ignored files were left out.
    QLabel *CountedScopeLabel() const { return FCountedScope; }
    QLineEdit *DetailsFilterEdit() const { return FDetailsFilter; }
    QLabel *DetailsTotalsLabel() const { return FDetailsTotals; }
    // Narrows the Detailed View at once, as typing into its filter box does after a pause.
    void SetDetailsFilter(const QString &Text);

    // The full path of the file behind Detailed View row Row (display order); empty for no row.
    QString RowFilePath(int Row) const;

    // Writes the list's header and rows in display order, each cell followed by ADelimiter;
    // an existing file is replaced only once the whole text is written. Throws EInOutError.
    static void SaveListViewToFile(QTreeView *AListView, const QString &AFileName, QChar ADelimiter);

public Q_SLOTS:
    void mnuOpenforDelphiClick();
    void mnuOpenforCBuilderClick();
    void mnuOpenforVCPlusPlusClick();
    void mnuOpenforVCSharpClick();
    void mnuOpenforVBnetClick();
    void mnuOpenForAllLanguagesClick();
    // Counts every file of a known language below `folder`, as the menu command does after its
    // dialog; "Skip Ignored Files" decides whether git's ignore rules leave files out. A folder
    // that is not there is reported; during a run the call does nothing.
    void OpenFolderForAllLanguages(const QString &folder);
    // The history's folder counted as committed at `commit`, into the summary and both views.
    void OpenRevision(const QString &commit);
    // Counts the history's folder again as it is on disk, leaving the commit shown before.
    void BackToDisk();
    void mnuOpenProjectFileClick();
    void mnuOpenFolderClick();
    void mnuSaveToTextFile1Click();
    void mnuSaveToTabDelimitedClick();
    void mnuSaveReportClick();
    // Shows on the Changes page what changed in the history's folder from `older` to `newer`.
    void CompareCommits(const QString &older, const QString &newer);
    void mnuTerminateClick();
    // Ends the run in progress soon (the Stop button, Escape); its command returns once it has
    // ended, showing that it was stopped. Without a run it does nothing.
    void StopRun();
    void mnuAboutClick();
    void LogoImageClick();

    // Opens what the desktop hands over (command line, drop): a folder counts in every
    // language, a Delphi project or package file runs the project command; anything else gets
    // a message and leaves the results as they are.
    void OpenPath(const QString &Path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void OpenSourceFolder(int LanguageIndex);
    void RunProject(const QString &ProjectFile);
    void OpenCodeBase(const QString &Folder, bool HonourGit);
    QString BrowseForFolder(const QString &Title);
    QString RunFileDialog(QFileDialog &Dialog);
    void PrepareForRun();
    // True when the run ended with results shown.
    bool RunAnalysis(const std::function<void()> &AnalysisStep);
    void SaveDetails(QChar ADelimiter);
    void SaveReport();
    // The report of what the current page shows: empty when it shows no results.
    QByteArray CurrentReportHtml() const;
    bool ChangesPageIsCurrent() const;
    void CreateReportCommand();

    void LoadArtwork();
    void LoadToolBarArtwork();
    void ConnectCommands();
    void CreateResultsView();
    void CreateDetailColumns();
    bool IsAllLanguagesRun() const;
    void ShapeResultsView();
    void ClearResults();
    void ShowResults();
    void FillDetailsList();
    void CreateRowCommands();
    void ShowRowMenu(const QPoint &Position);
    void OpenRowLocation(bool Folder);
    void CreateResultsLayout();
    void CreateDetailsFilter();
    void ApplyDetailsFilter();
    void ShowDetailsTotals();
    void FitDetailColumns();

    std::unique_ptr<Ui::TFrmMain> ui;
    // The rows of the details list read the parser: the list is emptied before it goes.
    std::unique_ptr<TqzProjectParser> FProjectParser;
    QPointer<TSortModelView> FSortListView;
    QPointer<LanguagesPage> FLanguagesPage;
    QPointer<HistoryPage> FHistoryPage;
    QPointer<ChangesPage> FChangesPage;
    QPointer<QFileDialog> FOpenDialog;
    QPointer<QFileDialog> FSaveDialog;
    QPointer<QFileDialog> FReportDialog;
    QPointer<QAction> FSaveReport;
    QPointer<TImageList> FMenuImageList;
    QPointer<TImageList> FToolBarImageList;
    QPointer<TqzMenuStyler> qzMenuStyler1;
    QPointer<TqzBenchMark> qzBenchMark1;
    QPointer<QAction> FOpenRowFile;
    QPointer<QAction> FOpenRowFolder;
    QPointer<QAction> FCopyRowPath;
    QPointer<QMenu> FRowMenu;
    QPointer<QAction> FCopyRows;
    QPointer<QSplitter> FResultsSplitter;
    QPointer<QWidget> FRevisionBar;
    QPointer<QLabel> FRevisionLabel;
    QPointer<QPushButton> FBackToDisk;
    QPointer<QLabel> FCountedScope;
    QPointer<QLineEdit> FDetailsFilter;
    QPointer<QLabel> FDetailsTotals;
    QTimer FFilterPause;
    bool FSummaryDragged = false;
    // What the next run that shows results counted, for the scope label.
    QString FScopeText;
    // What the shown results count, as `vnto` names it in a report: the folder, or the project.
    QString FReportTarget;
    bool FResultsShown = false;
    // The last all-languages run of the files on disk honoured git's ignore rules.
    bool FHistoryHonoursGit = true;
    QPointer<QShortcut> FStopShortcut;
    bool FRunning = false;
    // The window was closed during a run: it closes once the run has ended.
    bool FCloseAfterRun = false;
};

// The program's main window while it exists.
inline QPointer<TFrmMain> FrmMain;
