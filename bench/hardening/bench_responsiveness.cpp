// How long the main window goes without handling events during a run over 100,000 files: a
// 5 ms timer stands in for the user's input; the longest wait between its events, during the
// analysis and while the results are shown, is the longest the window freezes. A second run is
// stopped a quarter of the way through: the time from the Stop to the command's return is how
// long the user waits for it. Runs offscreen.
//
// usage: vnto_bench_responsiveness [TREE]   (TREE is made once and reused when given)
#include "f_main.h"
#include "ui_f_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int FileCount = 100000;
constexpr int FilesPerFolder = 1000;

bool makeTree(const QString &root)
{
    for (int i = 0; i < FileCount; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / FilesPerFolder, 3, 10, QLatin1Char('0'));
        if (i % FilesPerFolder == 0 && !QDir().mkpath(folder))
            return false;
        QFile file(folder + QStringLiteral("/U%1.pas").arg(i, 6, 10, QLatin1Char('0')));
        const QByteArray text = "unit U;\n// one comment\nbegin end.\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir scratch;
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    if (!QFile::exists(root + QStringLiteral("/.complete"))) {
        std::printf("generating %d files...\n", FileCount);
        QFile marker(root + QStringLiteral("/.complete"));
        if (!QDir().mkpath(root) || !makeTree(root) || !marker.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the file tree\n");
            return 1;
        }
    }

    TFrmMain window;
    window.FolderChooser = [&root](const QString &) { return root; };
    window.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    qint64 lastEvent = 0, longestInRun = 0, stopAt = -1;
    bool running = false, stopping = false;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (running)
            longestInRun = std::max(longestInRun, now - lastEvent);
        lastEvent = now;
        if (stopping && stopAt < 0 && window.Form().ProgressBar->value() >= FileCount / 4) {
            stopAt = now;
            window.StopRun();
        }
    });
    ticker.start();
    clock.start();
    running = true;
    lastEvent = clock.nsecsElapsed();
    window.Form().mnuOpenforDelphi->trigger();
    const qint64 commandEnd = clock.nsecsElapsed();
    running = false;
    // From the last event handled to the end: the results and the list filled without a turn of the queue.
    const qint64 tail = commandEnd - lastEvent;
    const QString documents = window.Form().edtDocumentsFound->text();

    stopping = true;
    window.Form().mnuOpenforDelphi->trigger();
    const qint64 stoppedEnd = clock.nsecsElapsed();
    const QString stopped = window.Form().lblTimeStats->text();

    std::printf("window run over %d files (offscreen)\n", FileCount);
    std::printf("  documents shown                          %s\n", qPrintable(documents));
    std::printf("  command, analysis to filled list         %8.3f s\n", commandEnd / 1e9);
    std::printf("  longest wait for events during analysis  %8.1f ms\n", longestInRun / 1e6);
    std::printf("  wait after the analysis (results, list)  %8.1f ms\n", tail / 1e6);
    std::printf("  from Stop to the command's return        %8.1f ms   (%s)\n",
                stopAt < 0 ? -1.0 : (stoppedEnd - stopAt) / 1e6, qPrintable(stopped));
    return documents == QString::number(FileCount) && stopAt >= 0 && stopped.startsWith(QLatin1String("Stopped")) ? 0 : 1;
}
