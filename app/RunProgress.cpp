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
        return QStringLiteral("%1 found").arg(FormatFiles(Found()));
    return FormatFilesDone(Value(), maximum);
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
