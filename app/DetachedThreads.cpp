/*
 * Runs work on threads that no caller has to hold on to. start() lists each thread until its
 * finished signal has been handled, and waitForAll() blocks on those still listed.
 */
#include "DetachedThreads.h"

#include <QList>
#include <QPointer>
#include <QThread>

#include <utility>

namespace {

// Threads that have not finished; touched on the window's thread only.
QList<QPointer<QThread>> &liveThreads()
{
    static QList<QPointer<QThread>> threads;
    return threads;
}

} // namespace

namespace DetachedThreads {

void start(const QString &name, std::function<void()> work, QObject *context, std::function<void()> ended)
{
    QThread *thread = QThread::create(std::move(work));
    thread->setObjectName(name);
    liveThreads().append(thread);
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        liveThreads().removeAll(thread);
        thread->deleteLater();
    });
    // Queued, so `ended` runs from the event loop of the context's thread and not on the thread
    // that emits the signal.
    QObject::connect(thread, &QThread::finished, context, std::move(ended), Qt::QueuedConnection);
    thread->start();
}

void waitForAll()
{
    const QList<QPointer<QThread>> threads = std::exchange(liveThreads(), {});
    for (const QPointer<QThread> &thread : threads) {
        if (thread)
            thread->wait();
    }
}

} // namespace DetachedThreads
