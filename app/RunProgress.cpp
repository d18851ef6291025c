#include "RunProgress.h"

#include "NumberFormat.h"

#include <QLocale>

void RunProgress::Step()
{
    if (Maximum() < 0)
        m_found.store(Found() + 1, std::memory_order_relaxed);
}

QString RunProgress::StatusText() const
{
    const int maximum = Maximum();
    if (maximum < 0)
        return QStringLiteral("%1 files found").arg(FormatFileCount(Found()));
    return FormatFilesDone(Value(), maximum);
}

QString FormatFileCount(qint64 files)
{
    return QLocale::system().toString(files);
}

QString FormatFilesDone(qint64 done, qint64 total)
{
    return QStringLiteral("%1 of %2 files").arg(FormatFileCount(done), FormatFileCount(total));
}

QString FormatStoppedRun(qint64 files, double seconds)
{
    return QStringLiteral("Stopped after %1 files and %2 seconds").arg(FormatFileCount(files), FormatFixed(seconds));
}
