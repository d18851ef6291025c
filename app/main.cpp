#include "DetachedThreads.h"
#include "ProgramOptions.h"
#include "StandardHandler.h"
#include "f_main.h"

#include <QApplication>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

// The smoke run ends once the window system shows the main window, or fails after a while.
void QuitWhenShown(TFrmMain &window)
{
    constexpr qint64 PatienceMs = 30'000;
    auto *poll = new QTimer(&window);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, waited] {
        if (window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed()) {
            std::fputs("varnetto: the main window is shown\n", stderr);
            poll->stop();
            QCoreApplication::exit(0);
        } else if (waited.elapsed() > PatienceMs) {
            std::fputs("varnetto: the main window did not appear\n", stderr);
            poll->stop();
            QCoreApplication::exit(1);
        }
    });
    poll->start(50);
}

} // namespace

int main(int argc, char **argv)
{
    const auto stopWith = [](const ProgramOptions &options) {
        std::fputs(options.Output.toLocal8Bit().constData(), options.ExitCode == 0 ? stdout : stderr);
        return options.ExitCode;
    };
    // --help and --version answer without a display. Anything else waits until Qt has taken its
    // own options (-platform, -style) out of the list.
    {
        QStringList raw;
        for (int i = 0; i < argc; ++i)
            raw.append(QString::fromLocal8Bit(argv[i]));
        const ProgramOptions early = ReadProgramOptions(raw);
        if (early.Stop && early.ExitCode == 0)
            return stopWith(early);
    }

    QApplication app(argc, argv);
    // The title names message boxes; no display name, so window captions stay as designed.
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));

    const ProgramOptions options = ReadProgramOptions(QApplication::arguments());
    if (options.Stop)
        return stopWith(options);

    std::unique_ptr<TFrmMain> window;
    try {
        window = std::make_unique<TFrmMain>();
    } catch (...) {
        HandleCurrentException();
        return 1;
    }
    FrmMain = window.get();
    window->show();
    // Opened from the event loop, so the window is on screen while the run goes on.
    if (!options.Path.isEmpty())
        QTimer::singleShot(0, window.get(), [shown = window.get(), path = options.Path] { shown->OpenPath(path); });
    if (options.Smoke)
        QuitWhenShown(*window);
    const int exitCode = QApplication::exec();
    window.reset();
    // A history build or a comparison told to stop may still be reading the repository.
    HistoryPage::waitForStoppedBuilds();
    DetachedThreads::waitForAll();
    return exitCode;
}
