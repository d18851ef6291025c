// One whole folder command of the window over a given folder, as a user does it: the Detailed
// View shown and sorted by File (kept from an earlier header click), the Visual C++ command, its
// folder chosen, the run, the summary and the sorted list painted, then a click on another header.
// Its peak resident memory is what bench/memory.sh reads with /usr/bin/time -v.
// With --stop search or --stop count, a Stop click lands during the search for files or halfway
// through the counting instead: how soon the command returns.
// Usage: vnto_bench_window_memory FOLDER [--stop search|count]
#include "f_main.h"
#include "ui_f_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace {

double PeakMB()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Each line in its place among Qt's own messages on stderr.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool stop = argc == 4 && std::strcmp(argv[2], "--stop") == 0
        && (std::strcmp(argv[3], "search") == 0 || std::strcmp(argv[3], "count") == 0);
    const bool stopInSearch = stop && std::strcmp(argv[3], "search") == 0;
    if (!(argc == 2 || stop)) {
        std::fprintf(stderr, "usage: vnto_bench_window_memory FOLDER [--stop search|count]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "not a folder: %s\n", argv[1]);
        return 2;
    }

    TFrmMain window;
    window.FolderChooser = [&](const QString &) { return folder; };
    window.Form().PageControl1->setCurrentWidget(window.Form().tabTextView);
    window.show();
    TSortModelView *view = window.DetailsList();
    view->SortColumnClick(0);
    QApplication::processEvents();

    QElapsedTimer timer;
    QElapsedTimer stopClicked;
    if (stop) {
        auto *watch = new QTimer(&window);
        QObject::connect(watch, &QTimer::timeout, &window, [&, watch] {
            const QProgressBar &bar = *window.Form().ProgressBar;
            // The bar is busy (no maximum) while the files are searched; by 300 ms a large
            // search has found many.
            const bool due = stopInSearch ? bar.maximum() == 0 && window.IsRunning() && timer.elapsed() >= 300
                                          : bar.maximum() > 0 && bar.value() >= bar.maximum() / 2;
            if (due) {
                watch->stop();
                stopClicked.start();
                window.Form().btnStop->click();
            }
        });
        watch->start(20);
    }

    timer.start();
    window.Form().mnuOpenforVCPlusPlus->trigger();
    const double stopToReturn = stopClicked.isValid() ? stopClicked.nsecsElapsed() / 1e6 : 0;
    QApplication::processEvents();
    const double command = timer.nsecsElapsed() / 1e9;
    if (stop) {
        if (!stopClicked.isValid()) {
            // Not a fault of the window: the folder is too small for the moment chosen.
            std::printf("window: the run ended before a Stop could be clicked (a larger folder is needed)\n");
            return 0;
        }
        std::printf("window, Stop clicked %s: the command returned %.0f ms after the click (%s)\n",
                    stopInSearch ? "during the search" : "halfway through the counting",
                    stopToReturn, qPrintable(window.Form().lblTimeStats->text()));
        // A run that ends just before the click shows its results; a stopped one must show none.
        const bool stopped = window.Form().lblTimeStats->text().startsWith(QLatin1String("Stopped"));
        return stopped && !window.Form().edtTotalLineCount->text().isEmpty() ? 1 : 0;
    }
    if (view->RowCount() == 0) {
        std::fprintf(stderr, "the window counted no files in %s: %s\n", argv[1],
                     qPrintable(window.Form().lblTimeStats->text()));
        return 1;
    }
    const double peakAfterRun = PeakMB();

    std::printf("window, Visual C++ folder command over %d files (%s lines): %.2f s to a Detailed View "
                "sorted by %s (peak so far %.0f MB)\n",
                view->RowCount(), qPrintable(window.Form().edtTotalLineCount->text()), command,
                qPrintable(view->ColumnCaption(0)), peakAfterRun);
    // Then the list as the user goes on with it: a number column, and the names the other way.
    for (const int column : {1, 0, 0}) {
        QElapsedTimer sortTimer;
        sortTimer.start();
        view->SortColumnClick(column);
        QApplication::processEvents();
        std::printf("  a click on %s (%s): %.0f ms\n", qPrintable(view->ColumnCaption(column)),
                    view->LastSortAsc() ? "ascending" : "descending", sortTimer.nsecsElapsed() / 1e6);
    }
    return 0;
}
