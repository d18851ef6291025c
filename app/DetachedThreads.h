#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Work a page hands to a thread of its own that lives on by itself: neither the page nor later
// work waits for it. The program waits for all of them before it goes, as they read the
// repository rather than the page.
namespace DetachedThreads {

// Starts `work`; `ended` runs on `context`'s thread once it has finished, unless `context` has gone.
void start(const QString &name, std::function<void()> work, QObject *context, std::function<void()> ended);
// Waits for every thread started that has not finished yet.
void waitForAll();

} // namespace DetachedThreads
