/*
 * Lays out and paints a horizontal stacked bar chart. setData normalises the values, finds the
 * widest negative and positive totals, then runs relayout, which turns data, size and font into
 * finished geometry: ticks, plot area, bars, names and legend boxes. paintEvent computes no layout
 * of its own beyond simple offsets and relies on those lists having matching indices. An empty
 * plot rectangle is the sign that nothing but the card can be drawn.
 */
#include "StackedBarChart.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// NaN and infinities count as zero, since one of them would otherwise spread through the running
// sums that place the later parts of a bar.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

constexpr int WantedTicks = 3;
constexpr double LegendSpacing = 14;

} // namespace

StackedBarChart::StackedBarChart(QWidget *parent)
    : ChartWidget(parent)
{
    // Qt no longer erases the background before a paint, so whatever paintEvent leaves untouched
    // keeps its old pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StackedBarChart::setData(const QStringList &categories, std::vector<Stack> stacks)
{
    m_categories = categories;
    m_stacks = std::move(stacks);
    for (Stack &stack : m_stacks) {
        // Short lists are padded with zeros and surplus values dropped, so later loops can index
        // every stack by category without a range check.
        stack.values.resize(m_categories.size(), 0.0);
        for (double &value : stack.values)
            value = finiteOrZero(value);
    }
    // Both limits start at zero, so the range includes zero even when all values have one sign.
    // Parts of 3, -2 and 5 in one bar give -2 and 8, not their net sum of 6.
    m_low = 0;
    m_high = 0;
    for (qsizetype category = 0; category < m_categories.size(); ++category) {
        double positive = 0, negative = 0;
        for (const Stack &stack : m_stacks) {
            const double value = stack.values.at(category);
            (value < 0 ? negative : positive) += value;
        }
        m_low = std::min(m_low, negative);
        m_high = std::max(m_high, positive);
    }
    relayout();
    update();
}

void StackedBarChart::clear()
{
    setData({}, {});
}

QRectF StackedBarChart::barRect(int category, int stack) const
{
    // With 3 stacks, category 2 and stack 1 give index 7. The comparison with m_bars also covers a
    // layout that stopped early and left no bars.
    const qsizetype index = qsizetype(category) * qsizetype(m_stacks.size()) + stack;
    if (category < 0 || stack < 0 || size_t(stack) >= m_stacks.size() || index >= m_bars.size())
        return {};
    return m_bars.at(index);
}

void StackedBarChart::relayout()
{
    using namespace ChartScale;
    const QFontMetricsF metrics(font());
    const QRectF card = cardRect();
    // Everything is emptied first because the early returns below must not leave geometry from an
    // earlier size or data set.
    m_plot = {};
    m_bars.clear();
    m_tickLabels.clear();
    m_shownNames.clear();
    m_legend.clear();
    m_legendNames.clear();
    m_ticks = niceTicks(m_low, m_high, WantedTicks, true);
    // Returning on no categories also keeps the band height below from being divided by zero.
    if (m_categories.isEmpty() || card.width() < 8 || card.height() < 8)
        return;
    const QRectF content = card.adjusted(10, 8, -10, -6);

    // The legend: as many rows at the bottom as its entries need.
    const double swatch = std::round(metrics.height() * 0.6);
    // One width per stack, in stack order: the legend boxes are later matched to m_stacks by index
    // alone.
    QList<double> widths;
    for (const Stack &stack : m_stacks)
        widths.append(swatch + 4 + metrics.horizontalAdvance(stack.name));
    m_legend = legendRows(widths, content.width(), metrics.lineSpacing() + 2, LegendSpacing);
    // The bottom of the last box serves as the height of the whole legend, and the shift below
    // puts that bottom exactly on the content's lower edge.
    const double legendHeight = m_legend.isEmpty() ? 0 : m_legend.last().bottom();
    for (qsizetype i = 0; i < m_legend.size(); ++i) {
        m_legend[i].translate(content.left(), content.bottom() - legendHeight);
        m_legendNames.append(metrics.elidedText(m_stacks[size_t(i)].name, Qt::ElideRight,
                                                content.width() - swatch - 4));
    }

    double nameWidth = 0;
    for (const QString &name : m_categories)
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(name));
    // Names get at most 40 percent of the width: with 200 pixels of content, anything beyond 80 is
    // elided.
    nameWidth = std::min(std::ceil(nameWidth), std::floor(content.width() * 0.4));
    const double axisHeight = ChartPalette::TickLength + 2 + metrics.lineSpacing();

    // Few enough ticks that every label stands whole beside its neighbours.
    const auto widest = [&](const Ticks &ticks) {
        double extent = 0;
        for (int i = 0; i < ticks.count; ++i)
            extent = std::max(extent, metrics.horizontalAdvance(label(ticks.at(i), 0)));
        return extent;
    };
    double plotLeft = content.left() + nameWidth + 8;
    // Labels are centred on their ticks, so half of the widest one must have room to the right of
    // the plot.
    double plotRight = content.right() - widest(m_ticks) / 2;
    // Starting from 3 wanted ticks, this makes at most one retry, with 2. The right edge is taken
    // again because other ticks can have labels of another width.
    for (int wanted = WantedTicks; wanted > 2; --wanted) {
        if (ticksThatFit(plotRight - plotLeft, widest(m_ticks), m_ticks.count) >= m_ticks.count)
            break;
        m_ticks = niceTicks(m_low, m_high, wanted - 1, true);
        plotRight = content.right() - widest(m_ticks) / 2;
    }
    const double plotBottom = content.bottom() - legendHeight - (legendHeight > 0 ? 6 : 0) - axisHeight;
    const double plotTop = content.top() + 2;
    // m_plot is still empty here, which makes paintEvent stop after the card.
    if (plotRight - plotLeft < 4 || plotBottom - plotTop < 4)
        return;
    m_plot = QRectF(QPointF(plotLeft, plotTop), QPointF(plotRight, plotBottom));

    // Labels that would run into the one before stay out.
    double lastRight = -1e9;
    for (int i = 0; i < m_ticks.count; ++i) {
        const QString text = label(m_ticks.at(i), 0);
        const double width = metrics.horizontalAdvance(text);
        const double x = toPixel(m_ticks.at(i), m_ticks.min, m_ticks.max, m_plot.left(), m_plot.right());
        const bool fits = x - width / 2 >= lastRight + 4;
        // A dropped label is stored as an empty string to keep the list parallel to the ticks.
        // With the last label ending at 40, one 20 wide centred at 52 starts at 42, short of the
        // required 44, and is dropped.
        m_tickLabels.append(fits ? text : QString());
        if (fits)
            lastRight = x + width / 2;
    }

    const double band = m_plot.height() / double(m_categories.size());
    // Text 12 high on bands of 5 gives 2.4, rounded up to 3: every third name is drawn.
    m_nameEvery = std::max(1, int(std::ceil(metrics.height() / band)));
    for (const QString &name : m_categories)
        m_shownNames.append(metrics.elidedText(name, Qt::ElideRight, nameWidth));
    const double zero = toPixel(0, m_ticks.min, m_ticks.max, m_plot.left(), m_plot.right());
    m_bars.reserve(m_categories.size() * qsizetype(m_stacks.size()));
    for (qsizetype category = 0; category < m_categories.size(); ++category) {
        const double top = m_plot.top() + band * double(category) + band * 0.25;
        double positive = 0, negative = 0;
        // Positive parts grow right from zero and negative ones left, each side with its own sum
        // and edge. Parts 3, -2 and 5 cover 0 to 3, 0 to -2 and 3 to 8.
        double positiveEdge = zero, negativeEdge = zero;
        for (const Stack &stack : m_stacks) {
            const double value = stack.values.at(category);
            double &sum = value < 0 ? negative : positive;
            double &edge = value < 0 ? negativeEdge : positiveEdge;
            sum += value;
            // Each end comes from the running sum, not from added widths, so neighbouring parts
            // share the same edge without accumulated rounding.
            const double end = toPixel(sum, m_ticks.min, m_ticks.max, m_plot.left(), m_plot.right());
            // A zero part still takes its place with an empty rectangle, because barRect and
            // paintEvent compute positions from category and stack. Taking the smaller and larger
            // edge keeps the width positive for negative parts.
            m_bars.append(value == 0 ? QRectF() : QRectF(QPointF(std::min(edge, end), top),
                                                         QPointF(std::max(edge, end), top + band * 0.5)));
            edge = end;
        }
    }
}

void StackedBarChart::paintEvent(QPaintEvent *)
{
    using namespace ChartScale;
    QPainter painter(this);
    paintCard(painter);
    if (m_plot.isEmpty())
        return;

    const QFontMetricsF metrics(font());
    painter.setPen(ChartPalette::Grid);
    painter.drawRect(m_plot);
    for (int i = 0; i < m_ticks.count; ++i) {
        // Ticks are rounded to whole pixels and drawn before antialiasing is switched on; the bars
        // keep their fractional edges.
        const double x = std::round(toPixel(m_ticks.at(i), m_ticks.min, m_ticks.max, m_plot.left(), m_plot.right()));
        paintBottomTick(painter, x, m_plot, m_tickLabels.at(i), metrics.lineSpacing());
    }

    const double band = m_plot.height() / double(m_categories.size());
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype category = 0; category < m_categories.size(); ++category) {
        for (size_t stack = 0; stack < m_stacks.size(); ++stack) {
            const QRectF bar = m_bars.at(category * qsizetype(m_stacks.size()) + qsizetype(stack));
            if (!bar.isEmpty())
                painter.fillRect(bar, m_stacks[stack].color);
        }
        if (category % m_nameEvery == 0) {
            // The box is as tall as the whole band, and the bar fills its middle half, so the
            // vertically centred name lines up with the bar.
            const QRectF box(cardRect().left(), m_plot.top() + band * double(category), m_plot.left() - 8 - cardRect().left(),
                             band);
            painter.setPen(ChartPalette::Text);
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, m_shownNames.at(category));
        }
    }
    // Must stay the same formula as in relayout, which sized the legend boxes and elided their
    // names for this swatch.
    const double swatch = std::round(metrics.height() * 0.6);
    for (qsizetype i = 0; i < m_legend.size(); ++i)
        ChartPalette::drawLegendEntry(painter, m_legend.at(i), m_stacks[size_t(i)].color, m_legendNames.at(i), swatch);
}
