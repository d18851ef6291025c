#include "ChartScale.h"

#include <algorithm>
#include <cmath>

namespace ChartScale {

namespace {

// Far below what a double can span, so a range and its steps stay finite.
constexpr double Limit = 1e300;

double clampFinite(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? 0.0 : std::copysign(Limit, value);
    return std::clamp(value, -Limit, Limit);
}

// 1, 2, 5 or 10 times a power of ten: rounded up, or to the nearest.
double niceNumber(double x, bool ceiling)
{
    const double z = std::pow(10.0, std::floor(std::log10(x)));
    const double q = x / z;
    double nice = 10;
    if (ceiling)
        nice = q <= 1 ? 1 : q <= 2 ? 2 : q <= 5 ? 5 : 10;
    else
        nice = q < 1.5 ? 1 : q < 3 ? 2 : q < 7 ? 5 : 10;
    return nice * z;
}

} // namespace

Ticks niceTicks(double from, double to, int wanted, bool integers)
{
    from = clampFinite(from);
    to = clampFinite(to);
    if (to < from)
        std::swap(from, to);
    // Below this a span is nothing: its nice numbers would underflow.
    if (!(to - from > 1e-200)) {
        // Nothing to span: a unit around the value, or a tenth of it where a unit is lost.
        const double widen = std::max(1.0, std::abs(from) * 0.1);
        if (from >= 0 && from - widen < 0)
            to = from + widen;
        else {
            from -= widen;
            to += widen;
        }
    }
    wanted = std::max(2, wanted);
    const double span = niceNumber(to - from, true);
    double step = niceNumber(span / (wanted - 1), false);
    if (integers)
        step = std::max(1.0, std::round(step));
    Ticks ticks;
    ticks.step = step;
    // A hair of slack, so 0.4 / 0.1 does not round out to a fifth step.
    ticks.min = std::floor(from / step + 1e-9) * step;
    ticks.max = std::ceil(to / step - 1e-9) * step;
    if (!(ticks.max > ticks.min))
        ticks.max = ticks.min + step;
    ticks.count = int(std::lround((ticks.max - ticks.min) / step)) + 1;
    return ticks;
}

int ticksThatFit(double length, double labelExtent, int wanted)
{
    const double gap = 8;
    int count = std::max(2, wanted);
    // Labels sit centred on their ticks: (count - 1) spaces hold count labels.
    while (count > 2 && length / (count - 1) < labelExtent + gap)
        --count;
    return count;
}

double toPixel(double value, double min, double max, double from, double to)
{
    if (!(max > min))
        return (from + to) / 2;
    return from + (clampFinite(value) - min) / (max - min) * (to - from);
}

QString label(double value, int decimals)
{
    if (decimals <= 0 && std::abs(value) < 1e15)
        return QString::number(qint64(std::llround(value)));
    if (std::abs(value) < 1e15)
        return QString::number(value, 'f', std::max(0, decimals));
    return QString::number(value, 'g', 6);
}

QList<QRectF> legendRows(const QList<double> &entryWidths, double width, double rowHeight, double spacing)
{
    QList<QRectF> boxes;
    boxes.reserve(entryWidths.size());
    qsizetype rowStart = 0;
    double x = 0;
    double y = 0;
    const auto closeRow = [&](qsizetype end) {
        // Centre the row just filled: what it takes, less the trailing spacing.
        const double used = x - spacing;
        const double shift = std::max(0.0, (width - used) / 2);
        for (qsizetype i = rowStart; i < end; ++i)
            boxes[i].translate(shift, 0);
    };
    for (qsizetype i = 0; i < entryWidths.size(); ++i) {
        const double entry = entryWidths.at(i);
        if (i > rowStart && x + entry > width) {
            closeRow(i);
            rowStart = i;
            x = 0;
            y += rowHeight;
        }
        boxes.append(QRectF(x, y, entry, rowHeight));
        x += entry + spacing;
    }
    closeRow(entryWidths.size());
    return boxes;
}

} // namespace ChartScale
