// Takes the README's screenshots from the real program. scripts/screenshots starts Xvfb and runs
// `varnetto` with this library preloaded; once the program's event loop runs, the driver finds the
// main window and its parts by their object names, answers the folder chooser as a user would
// (the path in its name field), clicks and hovers with real input events, and captures the screen's pixels,
// so popup menus and dialogs appear as a user sees them. It then ends the program with status 0,
// or 1 if a picture could not be taken.
//
// Environment: VNTO_SHOTS_SAMPLE (folder to analyse), VNTO_SHOTS_OUT (folder for the PNG files).
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QGraphicsView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>

namespace {

struct Driver
{
    QString sample;
    QString output;
    int failures = 0;

    void fail(const QString &message)
    {
        std::fprintf(stderr, "screenshots: %s\n", qPrintable(message));
        ++failures;
    }

    template <class T>
    T *child(const QObject *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            fail(QStringLiteral("no %1 named %2").arg(QString::fromLatin1(T::staticMetaObject.className()),
                                                       QString::fromLatin1(name)));
        return found;
    }

    void capture(const QRect &area, const QString &name)
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect clipped = area.intersected(screen->geometry());
        const QPixmap pixels = screen->grabWindow(0, clipped.x(), clipped.y(), clipped.width(), clipped.height());
        const QString path = QDir(output).filePath(name);
        if (pixels.isNull() || !pixels.save(path))
            fail(QStringLiteral("cannot capture %1").arg(path));
        else
            std::printf("%s (%dx%d)\n", qPrintable(path), pixels.width(), pixels.height());
    }

    void run();
    void answerFolderChooser();
    void captureLanguagesPage(QMainWindow &window);
    void captureHistoryPage(QMainWindow &window);
    void captureAboutWindow(QMainWindow &window);
};

// Lets queued paints reach the X server before its pixels are read.
void settle(int milliseconds = 300)
{
    QTest::qWait(milliseconds);
}

void clickHeader(QTreeView *list, int column)
{
    QHeaderView *header = list->header();
    const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    settle(100);
}

// The chooser is a modal file dialog: put the folder into its name field and press Return.
void Driver::answerFolderChooser()
{
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
        return;
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name) {
        fail(QStringLiteral("the folder chooser has no name field"));
        dialog->reject();
        return;
    }
    settle(200);
    // Set rather than typed key by key, so no completion popup takes the Return key.
    name->setFocus();
    name->setText(sample);
    QTest::keyClick(name, Qt::Key_Return);
}

void Driver::captureAboutWindow(QMainWindow &window)
{
    auto *about = child<QAction>(&window, "mnuAbout");
    if (!about || !about->isEnabled()) {
        fail(QStringLiteral("the About command is not available"));
        return;
    }
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [this, &poll, &shown] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        settle(500);
        capture(dialog->frameGeometry(), QStringLiteral("about-window.png"));
        shown = true;
        dialog->close();
    });
    poll.start(100);
    QTimer::singleShot(10'000, &window, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    about->trigger();
    poll.stop();
    if (!shown)
        fail(QStringLiteral("the about window did not appear"));
}

void Driver::run()
{
    QMainWindow *window = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("FrmMain") && widget->isVisible())
            window = qobject_cast<QMainWindow *>(widget);
    }
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        fail(QStringLiteral("the main window did not appear"));
        return;
    }
    settle(500);

    // Open for Delphi, with the sample folder typed into the chooser.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, window, [this] { answerFolderChooser(); });
    chooser.start(100);
    if (auto *openForDelphi = child<QAction>(window, "mnuOpenforDelphi"))
        openForDelphi->trigger();
    chooser.stop();
    settle();

    auto *pages = child<QTabWidget>(window, "PageControl1");
    auto *details = child<QTreeView>(window, "DetailsListView");
    if (!pages || !details)
        return;
    if (details->model()->rowCount() == 0)
        fail(QStringLiteral("the run found no files in %1").arg(sample));
    pages->setCurrentWidget(child<QWidget>(window, "TabSheet1"));
    settle();
    capture(window->frameGeometry(), QStringLiteral("main-window.png"));

    // Largest file first: two clicks on "Total" sort it descending.
    pages->setCurrentWidget(child<QWidget>(window, "tabTextView"));
    clickHeader(details, 1);
    clickHeader(details, 1);
    settle();
    capture(window->frameGeometry(), QStringLiteral("detailed-view.png"));
    pages->setCurrentWidget(child<QWidget>(window, "TabSheet1"));

    // The File menu as a pointer leaves it: "Open Folder" highlighted, its submenu open.
    auto *fileMenu = child<QMenu>(window, "File1");
    auto *folderMenu = child<QMenu>(window, "mnuOpenFolder");
    auto *delphi = child<QAction>(window, "mnuOpenforDelphi");
    if (fileMenu && folderMenu && delphi) {
        QMenuBar *bar = window->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileMenu->menuAction()).center());
        settle();
        QTest::mouseMove(fileMenu, fileMenu->actionGeometry(folderMenu->menuAction()).center());
        settle(700);
        QTest::mouseMove(folderMenu, folderMenu->actionGeometry(delphi).center());
        settle();
        if (!fileMenu->isVisible() || !folderMenu->isVisible())
            fail(QStringLiteral("the File menu did not open"));
        // The window's top part, down to just below the lowest menu.
        const QRect menus = fileMenu->geometry().united(folderMenu->geometry());
        const QRect frame = window->frameGeometry();
        capture(QRect(frame.topLeft(), QPoint(std::max(frame.right(), menus.right() + 24), menus.bottom() + 24)),
                QStringLiteral("file-menu.png"));
        folderMenu->close();
        fileMenu->close();
        settle();
    }

    captureLanguagesPage(*window);
    captureHistoryPage(*window);
    captureAboutWindow(*window);
}

// Open for All Languages over the same sample, then its Languages page.
void Driver::captureLanguagesPage(QMainWindow &window)
{
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, &window, [this] { answerFolderChooser(); });
    chooser.start(100);
    if (auto *openForAll = child<QAction>(&window, "mnuOpenForAllLanguages"))
        openForAll->trigger();
    chooser.stop();
    settle();

    auto *pages = child<QTabWidget>(&window, "PageControl1");
    auto *languages = child<QWidget>(&window, "tabLanguages");
    auto *list = child<QTreeWidget>(&window, "LanguagesListView");
    if (!pages || !languages || !list)
        return;
    if (list->topLevelItemCount() < 2)
        fail(QStringLiteral("the all-languages run found fewer than two languages in %1").arg(sample));
    pages->setCurrentWidget(languages);
    settle(500);
    capture(window.frameGeometry(), QStringLiteral("languages.png"));
    pages->setCurrentWidget(child<QWidget>(&window, "TabSheet1"));
}

// The History page of the same run (the sample lies in the project's own work tree), with the
// commit in the middle of the chart clicked, so the views show it.
void Driver::captureHistoryPage(QMainWindow &window)
{
    auto *pages = child<QTabWidget>(&window, "PageControl1");
    auto *history = child<QWidget>(&window, "tabHistory");
    auto *chart = child<QWidget>(&window, "HistoryChart");
    auto *stop = child<QWidget>(&window, "btnHistoryStop");
    if (!pages || !history || !chart || !stop)
        return;
    pages->setCurrentWidget(history);
    settle();
    for (int waited = 0; stop->isVisible() && waited < 600; ++waited)
        settle(100);
    settle(500);
    const QPoint middle = chart->rect().center();
    QTest::mouseMove(chart, middle);
    settle();
    QTest::mouseClick(chart, Qt::LeftButton, {}, middle);
    settle(1000);
    QTest::mouseMove(chart, middle + QPoint(0, 40));
    settle();
    capture(window.frameGeometry(), QStringLiteral("history.png"));
}

void startDriver()
{
    const QString sample = qEnvironmentVariable("VNTO_SHOTS_SAMPLE");
    const QString output = qEnvironmentVariable("VNTO_SHOTS_OUT");
    if (sample.isEmpty() || output.isEmpty())
        return; // preloaded by mistake: leave the program alone
    // Once the program's event loop runs, its main window is up.
    QTimer::singleShot(0, qApp, [sample, output] {
        Driver driver{QDir(sample).absolutePath(), output};
        if (!QDir(driver.sample).exists() || !QDir().mkpath(output))
            driver.fail(QStringLiteral("no folder %1 or %2").arg(sample, output));
        else
            driver.run();
        QCoreApplication::exit(driver.failures == 0 ? 0 : 1);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
