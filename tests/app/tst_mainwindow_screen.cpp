// The main window on a real X server (a private Xvfb started here): a whole run, then a
// screenshot of each results page into the build folder.
#include "Gauge.h"
#include "LanguagesPage.h"
#include "RunProgress.h"
#include "StandardHandler.h"
#include "f_main.h"
#include "ui_f_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An Xvfb of our own, so the test needs no display from its caller and leaves none behind.
class XServer
{
public:
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-dpi", "96", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return false;
        }
        std::string display;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            display += c;
        close(fds[0]);
        if (display.empty())
            return false;
        setenv("DISPLAY", (":" + display).c_str(), 1);
        return true;
    }
    ~XServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestMainWindowScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wholeRunOnScreen();
    void allLanguagesRunOnScreen();
    void runBarOnScreen();
    void windowKeepsItsLayoutWhole();
};

void TestMainWindowScreen::wholeRunOnScreen()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTemporaryDir dir;
    QByteArray unit;
    for (int i = 0; i < 80; ++i)
        unit += "x := 1;\n";
    for (int i = 0; i < 5; ++i)
        unit += "x := 1; // why\n";
    for (int i = 0; i < 20; ++i)
        unit += "// note\n";
    for (int i = 0; i < 15; ++i)
        unit += "\n";
    writeFile(dir.filePath("Unit1.pas"), unit);
    writeFile(dir.filePath("forms/Main.pas"), "begin\n  x := 1; { why }\nend.\n\n");
    writeFile(dir.filePath("forms/About.pas"), "// about\nx := 2;\n");

    QStringList messages;
    SetExceptionPresenter([&](QWidget *, const QString &message) { messages.append(message); });
    TFrmMain window;
    window.FolderChooser = [&](const QString &) { return dir.path(); };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.centralWidget()->size(), QSize(907, 583));

    // Every summary label shows its whole text left of its field.
    const auto labels = window.Form().grbSummary->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 11);
    for (const QLabel *label : labels) {
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
        QVERIFY(label->x() >= 0);
        QCOMPARE(label->geometry().right() + 4, label->buddy()->x());
    }

    const QString out = QStringLiteral(VNTO_SCREENSHOT_DIR);
    QVERIFY(window.screen()->grabWindow(window.winId()).save(out + QStringLiteral("/mainwindow-start.png")));

    window.Form().mnuOpenforDelphi->trigger();
    SetExceptionPresenter({});
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    QCOMPARE(window.Form().edtDocumentsFound->text(), QStringLiteral("3"));
    QTest::qWait(100);

    const QPixmap shot = window.screen()->grabWindow(window.winId());
    QVERIFY(shot.save(out + QStringLiteral("/mainwindow.png")));
    // The normal-lines gauge is painted on screen: its lowest row shows the bar colour.
    TGauge *gauge = window.Form().NormalLineCountGauge;
    const QPoint bottom = gauge->mapTo(&window, QPoint(gauge->width() / 2, gauge->height() - 3));
    QCOMPARE(shot.toImage().pixelColor(bottom), QColor(0x00, 0x80, 0x00));

    // The styled File menu with its pictures and hints, and the Open Folder submenu.
    QMenu *file = window.Form().File1;
    file->popup(window.mapToGlobal(QPoint(0, window.Form().MainMenu->height())));
    QVERIFY(QTest::qWaitForWindowExposed(file));
    window.Form().mnuOpenFolder->popup(file->mapToGlobal(file->actionGeometry(window.Form().mnuOpenFolder->menuAction()).topRight()));
    QVERIFY(QTest::qWaitForWindowExposed(window.Form().mnuOpenFolder));
    QTest::qWait(100);
    const QRect menus = file->geometry().united(window.Form().mnuOpenFolder->geometry()).adjusted(-4, -4, 4, 4);
    QVERIFY(window.screen()->grabWindow(0, menus.x(), menus.y(), menus.width(), menus.height())
                .save(out + QStringLiteral("/mainwindow-menu.png")));
    window.Form().mnuOpenFolder->hide();
    file->hide();

    window.Form().PageControl1->setCurrentWidget(window.Form().tabTextView);
    QTest::qWait(100);
    QVERIFY(window.screen()->grabWindow(window.winId()).save(out + QStringLiteral("/mainwindow-details.png")));
}

// The Languages page after a run over several languages: its list and its chart, as drawn.
void TestMainWindowScreen::allLanguagesRunOnScreen()
{
    QTemporaryDir dir;
    QByteArray cpp;
    for (int i = 0; i < 60; ++i)
        cpp += i % 10 == 0 ? "// note\n" : (i % 7 == 0 ? "\n" : "x = 1; // why\nx = 2;\n");
    writeFile(dir.filePath("src/main.cpp"), cpp);
    writeFile(dir.filePath("src/util.h"), "#pragma once\n/* util */\nint f();\n");
    writeFile(dir.filePath("tools/gen.py"), "# gen\nimport os\n\nprint(1)  # why\n");
    writeFile(dir.filePath("web/app.js"), "a();\nb();\n// c\n");
    writeFile(dir.filePath("README.md"), "# Sample\n\nText.\n");
    writeFile(dir.filePath("Makefile"), "all:\n\tcc main.cpp\n");

    QStringList messages;
    SetExceptionPresenter([&](QWidget *, const QString &message) { messages.append(message); });
    TFrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.OpenFolderForAllLanguages(dir.path());
    SetExceptionPresenter({});
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));

    // A second run under a scale factor keeps its pictures apart.
    const QString out = QStringLiteral(VNTO_SCREENSHOT_DIR)
        + (qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("/scaled") : QString());
    QDir().mkpath(out);
    window.Form().PageControl1->setCurrentWidget(window.LanguagesView());
    QTest::qWait(200);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    QVERIFY(shot.save(out + QStringLiteral("/mainwindow-languages.png")));
    // The chart shows its bars: the normal-lines colour of the gauges is on screen inside it.
    QWidget *chart = window.LanguagesView()->chartView();
    const qreal ratio = shot.devicePixelRatio();
    const QImage chartPixels = shot.toImage().copy(
        QRect(chart->mapTo(&window, QPoint(0, 0)) * ratio, chart->size() * ratio));
    bool normalBar = false;
    for (int y = 0; y < chartPixels.height() && !normalBar; ++y) {
        for (int x = 0; x < chartPixels.width() && !normalBar; ++x)
            normalBar = chartPixels.pixelColor(x, y) == QColor(0x00, 0x80, 0x00);
    }
    QVERIFY(normalBar);

    window.Form().PageControl1->setCurrentWidget(window.Form().tabTextView);
    QTest::qWait(100);
    QVERIFY(window.screen()->grabWindow(window.winId()).save(out + QStringLiteral("/mainwindow-languages-details.png")));

    // Every header of both lists is whole at the default size: the style's measure of a
    // section's caption (with its margins and arrow picture) fits the section.
    const auto headersFit = [](QHeaderView *header) {
        for (int column = 0; column < header->count(); ++column) {
            const QString caption = header->model()->headerData(column, Qt::Horizontal).toString();
            if (header->sectionSizeHint(column) > header->sectionSize(column))
                return QStringLiteral("\"%1\" needs %2 px, has %3").arg(caption).arg(header->sectionSizeHint(column))
                    .arg(header->sectionSize(column));
        }
        return QString();
    };
    QCOMPARE(headersFit(window.LanguagesView()->list()->header()), QString());
    QCOMPARE(headersFit(window.DetailsList()->header()), QString());
    // The Path column takes the rest of the view, however wide the view is made.
    QHeaderView *details = window.DetailsList()->header();
    window.resize(1600, window.height());
    QTRY_COMPARE(details->sectionViewportPosition(details->count() - 1) + details->sectionSize(details->count() - 1),
                 details->viewport()->width());
}

// The stop message fits its box at any count, and the smallest window still holds the toolbar
// and the whole summary.
void TestMainWindowScreen::windowKeepsItsLayoutWhole()
{
    TFrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.Form().grbSummary->height(), 185);
    QLabel *time = window.Form().lblTimeStats;
    time->setText(FormatStoppedRun(8'888'888'888, 12345.67));
    QVERIFY2(time->heightForWidth(time->width()) <= time->height(), qPrintable(time->text()));
    QVERIFY(time->geometry().bottom() < window.Form().GroupBox1->height());

    window.resize(400, 300);
    QTRY_COMPARE(window.size(), window.minimumSize());
    QCOMPARE(window.Form().MainToolBar->width(), window.centralWidget()->width());
    QVERIFY(window.Form().MainToolBar->width() >= window.Form().MainToolBar->minimumSizeHint().width());
    QCOMPARE(window.Form().grbSummary->height(), 185);
}

// The bar at the bottom during a run, with its status and Stop, saved as mainwindow-running.png:
// it keeps the bar's height, so the rest of the window lies where it did.
void TestMainWindowScreen::runBarOnScreen()
{
    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i)
        writeFile(dir.filePath(QStringLiteral("U%1.pas").arg(i)), "begin\n  x := 1; { why }\nend.\n");
    QStringList messages;
    SetExceptionPresenter([&](QWidget *, const QString &message) { messages.append(message); });
    TFrmMain window;
    window.FolderChooser = [&](const QString &) { return dir.path(); };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const Ui::TFrmMain &ui = window.Form();
    int steps = 0;
    bool looked = false;
    window.OnRunStep = [&] {
        if (++steps != 5)
            return;
        QTest::qWait(100);
        QVERIFY(window.screen()->grabWindow(window.winId())
                    .save(QStringLiteral(VNTO_SCREENSHOT_DIR) + QStringLiteral("/mainwindow-running.png")));
        QCOMPARE(window.centralWidget()->size(), QSize(907, 583));
        for (const QWidget *part : std::initializer_list<const QWidget *>{ui.ProgressBar, ui.lblRunStatus, ui.btnStop}) {
            QVERIFY(part->isVisible());
            QCOMPARE(part->geometry().bottom(), window.centralWidget()->height() - 1);
            QVERIFY(part->height() <= 17);
        }
        QVERIFY(ui.ProgressBar->width() > window.centralWidget()->width() / 2);
        QVERIFY(ui.lblRunStatus->fontMetrics().horizontalAdvance(ui.lblRunStatus->text()) <= ui.lblRunStatus->width());
        QCOMPARE(ui.btnStop->geometry().right(), window.centralWidget()->width() - 1);
        looked = true;
    };
    ui.mnuOpenforDelphi->trigger();
    SetExceptionPresenter({});
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    QVERIFY(looked);
    QCOMPARE(steps, 6);
    QCOMPARE(ui.edtDocumentsFound->text(), QStringLiteral("3"));
}

int main(int argc, char **argv)
{
    XServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestMainWindowScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow_screen.moc"
