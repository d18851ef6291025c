// Takes the README's screenshots from the real main window on a real X display (scripts/screenshots
// starts Xvfb and runs this). It starts the window as the program's main block does, answers the
// folder chooser through the window's own seam, drives the rest with real input events, and
// captures the screen's pixels, so popup menus and dialogs appear as a user sees them.
//
// Usage: vnto_screenshots SAMPLE_FOLDER OUTPUT_FOLDER
#include "StandardHandler.h"
#include "f_main.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

QString g_outputFolder;
int g_failures = 0;

void fail(const QString &message)
{
    std::fprintf(stderr, "vnto_screenshots: %s\n", qPrintable(message));
    ++g_failures;
}

// Lets queued paints reach the X server before its pixels are read.
void settle(int milliseconds = 300)
{
    QTest::qWait(milliseconds);
    QApplication::processEvents();
}

void capture(const QRect &area, const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect clipped = area.intersected(screen->geometry());
    const QPixmap pixels = screen->grabWindow(0, clipped.x(), clipped.y(), clipped.width(), clipped.height());
    const QString path = QDir(g_outputFolder).filePath(name);
    if (pixels.isNull() || !pixels.save(path))
        fail(QStringLiteral("cannot capture %1").arg(path));
    else
        std::printf("%s (%dx%d)\n", qPrintable(path), pixels.width(), pixels.height());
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

void clickHeader(QTreeWidget *list, int column)
{
    QHeaderView *header = list->header();
    const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    settle(100);
}

void takeScreenshots(TFrmMain &window, const QString &sample)
{
    window.FolderChooser = [sample](const QString &) { return sample; };
    if (auto *openForDelphi = child<QAction>(&window, "mnuOpenforDelphi"))
        openForDelphi->trigger();
    settle();

    auto *pages = child<QTabWidget>(&window, "PageControl1");
    if (!pages)
        return;
    pages->setCurrentWidget(child<QWidget>(&window, "TabSheet1"));
    settle();
    capture(window.frameGeometry(), QStringLiteral("main-window.png"));

    // Largest file first: two clicks on "Total" sort it descending.
    pages->setCurrentWidget(child<QWidget>(&window, "tabTextView"));
    if (auto *details = child<QTreeWidget>(&window, "DetailsListView")) {
        clickHeader(details, 1);
        clickHeader(details, 1);
    }
    settle();
    capture(window.frameGeometry(), QStringLiteral("detailed-view.png"));
    pages->setCurrentWidget(child<QWidget>(&window, "TabSheet1"));

    // The File menu as a pointer leaves it: "Open Folder" highlighted, its submenu open.
    auto *fileMenu = child<QMenu>(&window, "File1");
    auto *folderMenu = child<QMenu>(&window, "mnuOpenFolder");
    if (fileMenu && folderMenu) {
        QMenuBar *bar = window.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileMenu->menuAction()).center());
        settle();
        QTest::mouseMove(fileMenu, fileMenu->actionGeometry(folderMenu->menuAction()).center());
        settle(700);
        if (auto *delphi = child<QAction>(&window, "mnuOpenforDelphi"))
            QTest::mouseMove(folderMenu, folderMenu->actionGeometry(delphi).center());
        settle();
        if (!fileMenu->isVisible() || !folderMenu->isVisible())
            fail(QStringLiteral("the File menu did not open"));
        // The window's top part down to just below the lowest menu.
        const QRect menus = fileMenu->geometry().united(folderMenu->geometry());
        const QRect frame = window.frameGeometry();
        capture(QRect(frame.topLeft(), QPoint(std::max(frame.right(), menus.right() + 24), menus.bottom() + 24)),
                QStringLiteral("file-menu.png"));
        fileMenu->close();
        settle();
    }

    // The about window is modal: it is captured and closed from inside its own event loop.
    auto *about = child<QAction>(&window, "mnuAbout");
    if (!about || !about->isEnabled()) {
        fail(QStringLiteral("the About command is not available"));
        return;
    }
    bool shown = false;
    auto *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [poll, &shown] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        settle(500);
        capture(dialog->frameGeometry(), QStringLiteral("about-window.png"));
        shown = true;
        dialog->close();
    });
    poll->start(100);
    QTimer::singleShot(10'000, &window, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    about->trigger();
    poll->stop();
    if (!shown)
        fail(QStringLiteral("the about window did not appear"));
}

} // namespace

int main(int argc, char **argv)
{
    // As the program's main block starts the window.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: vnto_screenshots SAMPLE_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const QString sample = QDir(arguments.at(1)).absolutePath();
    g_outputFolder = arguments.at(2);
    if (!QDir(sample).exists() || !QDir().mkpath(g_outputFolder)) {
        std::fprintf(stderr, "vnto_screenshots: no folder %s or %s\n", qPrintable(sample), qPrintable(g_outputFolder));
        return 2;
    }

    auto window = std::make_unique<TFrmMain>();
    FrmMain = window.get();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        std::fprintf(stderr, "vnto_screenshots: the main window was never shown\n");
        return 1;
    }
    settle(500);
    takeScreenshots(*window, sample);
    window->close();
    return g_failures == 0 ? 0 : 1;
}
