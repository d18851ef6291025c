#include "NumberFormat.h"

#include <QLocale>

QString FormatFixed(double value, int width, int decimals)
{
    // Only the separator follows the locale: no digit grouping, ASCII digits, '-' sign.
    QString text = QString::number(value, 'f', decimals);
    // Asking the system locale costs more than the formatting itself, and it is fixed for the
    // life of the process; the export writes four of these per file.
    static const QString point = QLocale::system().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char(' ')));
    return text;
}
