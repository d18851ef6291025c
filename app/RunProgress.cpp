#include "RunProgress.h"

#include "NumberFormat.h"
#include "Processors.h"
#include "o_QZProjectParser.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QShortcut>
#include <QThread>

#include <memory>

void RunProgress::step()
{
    if (maximum() < 0)
        m_found.store(found() + 1, std::memory_order_relaxed);
}

QString RunProgress::statusText() const
{
    const int total = maximum();
    if (total < 0)
        return QStringLiteral("%1 found").arg(FormatFiles(found()));
    return FormatFilesDone(value(), total);
}

RunScope::RunScope(Controls controls, const RunProgress &progress)
    : m_controls(std::move(controls))
    , m_progress(progress)
{
    *m_controls.running = true;
    for (QWidget *command : m_controls.commands)
        command->setEnabled(false);
    m_controls.bar->setValue(0);
    follow();
    for (QWidget *shown : m_controls.runBar)
        shown->show();
    m_controls.stopShortcut->setEnabled(true);
    // Often enough for a bar that moves smoothly, seldom enough to cost the run nothing.
    constexpr int FollowIntervalMs = 30;
    m_follow.setInterval(FollowIntervalMs);
    QObject::connect(&m_follow, &QTimer::timeout, m_controls.bar, [this] { follow(); });
    m_follow.start();
}

RunScope::~RunScope()
{
    m_follow.stop();
    follow();
    m_controls.stopShortcut->setEnabled(false);
    for (QWidget *shown : m_controls.runBar)
        shown->hide();
    for (QWidget *command : m_controls.commands)
        command->setEnabled(true);
    *m_controls.running = false;
}

void RunScope::follow()
{
    const int maximum = m_progress.maximum();
    if (maximum < 0) {
        m_controls.bar->setRange(0, 0); // busy while the files are searched
    } else {
        m_controls.bar->setRange(0, maximum);
        m_controls.bar->setValue(m_progress.value());
    }
    m_controls.status->setText(m_progress.statusText());
}

std::exception_ptr runAnalysis(TqzProjectParser &parser, RunProgress &progress, QObject *context,
                               const std::function<void()> &onStep, const std::function<void()> &analysis)
{
    parser.SetProgressBar(&progress);
    parser.SetJobs(0);
    parser.SetProcessMessages([&progress, &onStep, context] {
        progress.step();
        if (!onStep)
            return;
        if (QThread::currentThread() == context->thread())
            onStep();
        else
            QMetaObject::invokeMethod(context, onStep, Qt::BlockingQueuedConnection);
    });

    std::exception_ptr failure;
    const auto analyse = [&] {
        try {
            analysis();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    // The caller's command keeps its meaning, returning once the run has ended; meanwhile this
    // thread serves the window.
    const std::unique_ptr<QThread> worker(QThread::create([&analyse] {
        // The engine's threads, started from this one, give way to the window's thread too:
        // measured on a loaded two-core machine, a Stop is seen in 3 to 12 ms against 20 to 40.
        YieldToInteractiveThreads();
        analyse();
    }));
    worker->setObjectName(QStringLiteral("Analysis"));
    bool ended = false;
    QEventLoop untilEnded;
    QObject::connect(worker.get(), &QThread::finished, &untilEnded, [&] {
        ended = true;
        untilEnded.quit();
    });
    worker->start();
    if (!worker->isRunning() && !worker->isFinished()) {
        analyse(); // no thread to be had: the run takes this one, as it always could
    } else {
        untilEnded.exec();
        if (!ended) {
            // The application is quitting, which ends every event loop: the run ends too.
            parser.RequestStop();
            while (!ended)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        worker->wait();
    }
    parser.SetProcessMessages({});
    parser.SetProgressBar(nullptr);
    return failure;
}

QString FormatFiles(qint64 files)
{
    const QString number = QLocale::system().toString(files);
    return files == 1 ? QStringLiteral("%1 file").arg(number) : QStringLiteral("%1 files").arg(number);
}

QString FormatFilesDone(qint64 done, qint64 total)
{
    return QStringLiteral("%1 of %2").arg(QLocale::system().toString(done), FormatFiles(total));
}

QString FormatStoppedRun(qint64 files, double seconds)
{
    return QStringLiteral("Stopped after %1 and %2 seconds").arg(FormatFiles(files), FormatFixed(seconds));
}
