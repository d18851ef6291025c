#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// The arithmetic of the charts' axes, kept apart from painting so it is testable on plain numbers.
namespace ChartScale {

// A value axis rounded out to a nice step: count ticks from min to max, step apart.
struct Ticks
{
    double min = 0;
    double max = 1;
    double step = 1;
    int count = 2;

    double at(int index) const { return min + step * index; }
};

// The range [from, to] widened to round numbers with about `wanted` ticks (at least two). An empty,
// reversed or non-finite range still gives a usable axis; `integers` keeps the step whole.
Ticks niceTicks(double from, double to, int wanted, bool integers = false);

// The most ticks, at most `wanted` and at least two, whose labels of `labelExtent` each fit side by
// side along `length` with a gap between them.
int ticksThatFit(double length, double labelExtent, int wanted);

// Where `value` of the axis [min, max] falls between the pixels `from` and `to`; the middle for an
// empty axis.
double toPixel(double value, double min, double max, double from, double to);

// An axis label: a whole number while it fits one, else with `decimals` places.
QString label(double value, int decimals);

// A legend's entries laid out in rows no wider than `width`: the box of each entry (swatch and
// text), centred row by row.
QList<QRectF> legendRows(const QList<double> &entryWidths, double width, double rowHeight, double spacing);

} // namespace ChartScale
