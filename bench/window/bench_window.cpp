// The window's analysis against the engine alone, over 100,000 small files: what the message
// queue and the progress bar add to a run. Runs offscreen; prints one table.
#include "DocumentRows.h"
#include "FolderCommands.h"
#include "f_main.h"
#include "o_QZProjectParser.h"
#include "ui_f_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int FileCount = 100000;
constexpr int FilesPerFolder = 1000;
constexpr int Rounds = 3;

// File i has a few lines of each kind, its mix derived from i alone.
bool makeTree(const QString &root)
{
    for (int i = 0; i < FileCount; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / FilesPerFolder, 3, 10, QLatin1Char('0'));
        if (i % FilesPerFolder == 0 && !QDir().mkpath(folder))
            return false;
        QByteArray text = "unit U;\n";
        for (int n = 0; n < 3 + i % 5; ++n)
            text += "  x := x + 1;\n";
        for (int n = 0; n < i % 3; ++n)
            text += "  y := 2; // why\n";
        text += "{ a block\n  comment }\n\nend.\n";
        QFile file(folder + QStringLiteral("/U%1.pas").arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
    }
    return true;
}

double best(const QList<double> &times)
{
    return *std::min_element(times.begin(), times.end());
}

// Milliseconds of one step of the Detailed View and the paint after it, best of Rounds.
template <class Step>
double bestMs(Step step)
{
    QList<double> times;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        step();
        QApplication::processEvents();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    return best(times);
}

// The Detailed View over the run's 100,000 files, shown: its fill as the window does it after a
// run, and a header click on every column from the order another column left.
bool MeasureDetailedView(const QString &folder)
{
    TFrmMain window;
    window.FolderChooser = [&](const QString &) { return folder; };
    window.Form().PageControl1->setCurrentWidget(window.Form().tabTextView);
    window.show();
    window.Form().mnuOpenforDelphi->trigger();
    QApplication::processEvents();
    TSortModelView *view = window.DetailsList();
    const TqzProjectParser &parser = *window.ProjectParser();
    const double fill = bestMs([&] {
        view->SetRowSource(std::make_unique<DocumentRows>(parser, false));
        view->SortRows();
    });
    std::printf("\nDetailed View over %d files (best of %d)\n", view->RowCount(), Rounds);
    std::printf("  %-34s %9.1f ms\n", "fill", fill);
    double worst = 0;
    for (int column = 0; column < view->ColumnCount(); ++column) {
        QList<double> times;
        for (int round = 0; round < Rounds; ++round) {
            view->SortColumnClick(column == 0 ? 1 : 0);
            QApplication::processEvents();
            times.append(bestMs([&] { view->SortColumnClick(column); }));
        }
        worst = std::max(worst, best(times));
        std::printf("  sort by %-26s %9.1f ms\n", qPrintable(view->ColumnCaption(column)), best(times));
    }
    const double keptFill = bestMs([&] {
        view->SetRowSource(std::make_unique<DocumentRows>(parser, false));
        view->SortRows();
    });
    std::printf("  %-34s %9.1f ms\n", "fill, then the kept sort", keptFill);
    const bool met = fill <= 200 && keptFill <= 200 && worst <= 150;
    std::printf("target: Detailed View fill at most 200 ms (%.1f, with its kept sort %.1f), any sort at most "
                "150 ms (worst %.1f): %s\n", fill, keptFill, worst, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // VNTO_BENCH_TREE keeps the tree between runs (made once, then reused); otherwise a
    // temporary folder holds it for this run only.
    QTemporaryDir scratch;
    const QString root = qEnvironmentVariableIsEmpty("VNTO_BENCH_TREE") ? scratch.path()
                                                                         : qEnvironmentVariable("VNTO_BENCH_TREE");
    const QString complete = root + QStringLiteral("/.complete");
    if (!QFile::exists(complete)) {
        std::printf("generating %d files...\n", FileCount);
        QFile marker(complete);
        if (root.isEmpty() || !makeTree(root) || !marker.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the file tree\n");
            return 1;
        }
    }
    struct { QString path() const { return folder; } QString folder; } dir{root};

    // The command-line companion over the same folder, when make bench names it: the window's
    // whole command (search, count, summary, sorted list) is held to what `vnto` takes.
    const QString vnto = qEnvironmentVariable("VNTO_BENCH_VNTO");
    QList<double> engine, windowAnalysis, windowCommand, companion;
    qint64 engineLines = 0, windowLines = 0;
    for (int round = 0; round < Rounds; ++round) {
        if (!vnto.isEmpty()) {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer timer;
            timer.start();
            process.start(vnto, {QStringLiteral("count"), QStringLiteral("--lang"), QStringLiteral("delphi"),
                                 QStringLiteral("--format"), QStringLiteral("csv"), dir.path()});
            if (!process.waitForFinished(-1) || process.exitCode() != 0) {
                std::fprintf(stderr, "vnto failed on the tree\n");
                return 1;
            }
            companion.append(timer.nsecsElapsed() / 1e9);
        }
        {
            // The same threads as the window and vnto use.
            auto parser = CreateLanguageParser(Languages().at(0));
            parser->SetJobs(0);
            QElapsedTimer timer;
            timer.start();
            parser->AnalyzeFolder(dir.path(), true);
            engine.append(timer.nsecsElapsed() / 1e9);
            engineLines = parser->TotalLineCount();
        }
        {
            TFrmMain window;
            window.FolderChooser = [&](const QString &) { return dir.path(); };
            window.show();
            // A sorted list, as a user who has clicked a header keeps it across runs.
            window.DetailsList()->SortColumnClick(1);
            QApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            window.Form().mnuOpenforDelphi->trigger();
            windowCommand.append(timer.nsecsElapsed() / 1e9);
            // The time label holds the stopwatch's reading of the analysis alone.
            const QString label = window.Form().lblTimeStats->text();
            windowAnalysis.append(QLocale::system().toDouble(label.section(QLatin1Char(' '), 2, 2)));
            windowLines = window.Form().edtTotalLineCount->text().toLongLong();
        }
    }
    if (engineLines != windowLines) {
        std::fprintf(stderr, "line totals differ: engine %lld, window %lld\n", engineLines, windowLines);
        return 1;
    }
    const double e = best(engine), a = best(windowAnalysis), c = best(windowCommand);
    std::printf("%-44s %10s %12s %8s\n", "run over 100,000 small files (best of 3)", "seconds", "us per file", "ratio");
    std::printf("%-44s %10.3f %12.2f %8s\n", "engine alone", e, e * 1e6 / FileCount, "1.00");
    std::printf("%-44s %10.3f %12.2f %8.2f\n", "window analysis (as the time label shows)", a, a * 1e6 / FileCount, a / e);
    std::printf("%-44s %10.3f %12.2f %8.2f\n", "window command (analysis, results, list)", c, c * 1e6 / FileCount, c / e);
    std::printf("target: window analysis at most 1.5 x the engine alone: %s\n", a <= 1.5 * e ? "met" : "MISSED");
    if (!companion.isEmpty()) {
        const double v = best(companion);
        std::printf("%-44s %10.3f %12.2f %8.2f\n", "vnto count --lang delphi (a process)", v, v * 1e6 / FileCount, v / e);
        std::printf("target: window command, to a sorted Detailed View, at most 1.3 x vnto: %.2f x, %s\n", c / v,
                    c <= 1.3 * v ? "met" : "MISSED");
    }
    MeasureDetailedView(dir.path());
    return 0;
}
