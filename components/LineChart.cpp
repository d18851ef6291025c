/*
 * Lays out and paints a chart of lines over a shared horizontal axis, with a value axis on either
 * side and a legend. The setters store their input and go through refresh(), where relayout()
 * turns it into ticks, labels, pixel paths and dot images that paintEvent() then draws. An empty
 * m_plot means that only the card is painted. m_paths and m_dots run parallel to m_series, and so
 * does the legend, with the marker as one more entry at its end.
 */
#include "LineChart.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Gap = 6;

QString timeLabel(double value, const QString &format)
{
    // std::clamp lets NaN through, and casting that to qint64 is undefined. Infinities become 0
    // too, not the limits below.
    if (!std::isfinite(value))
        value = 0;
    if (format.isEmpty())
        return ChartScale::label(value, 0);
    // QDateTime's own limits, about 270,000 years either way.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::clamp(value, -8.64e15, 8.64e15))).toString(format);
}

// The ticks of a value axis: rounded out, or exactly its range cut into equal steps.
ChartScale::Ticks axisTicks(const LineChart::ValueAxis &axis, int wanted)
{
    // Only a finite, ascending range can be cut exactly; others go to niceTicks, which mends them.
    // No decimals asks for whole steps, as ticks at 1.5 and 2 would both be labelled 2.
    if (axis.nice || !(axis.max > axis.min) || !std::isfinite(axis.max - axis.min))
        return ChartScale::niceTicks(axis.min, axis.max, wanted, axis.decimals == 0);
    ChartScale::Ticks ticks;
    ticks.min = axis.min;
    ticks.max = axis.max;
    // Both ends count as ticks: 0 to 100 with five ticks gives 100 / 4 = 25. At least two keeps
    // the divisor above zero.
    ticks.count = std::max(2, wanted);
    ticks.step = (axis.max - axis.min) / (ticks.count - 1);
    return ticks;
}

// A series' point drawn once, stamped at every point: far cheaper than an antialiased circle each.
QImage dotImage(const LineChart::Series &series, double ratio)
{
    if (series.pointRadius <= 0)
        return {};
    // One unit to spare on each side for the outline and its soft edge: radius 3 gives a side of
    // 8, stored as 16 by 16 pixels at a ratio of 2.
    const double side = std::ceil(2 * series.pointRadius + 2);
    QImage dot(QSize(int(side * ratio), int(side * ratio)), QImage::Format_ARGB32_Premultiplied);
    dot.setDevicePixelRatio(ratio);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(series.pen.color(), 1));
    painter.setBrush(series.pen.color());
    painter.drawEllipse(QPointF(side / 2, side / 2), series.pointRadius, series.pointRadius);
    return dot;
}

} // namespace

LineChart::LineChart(QWidget *parent)
    : ChartWidget(parent)
{
    // Qt no longer clears the background before a paint, so paintCard() has to go on filling the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    relayout();
}

// The layout is rebuilt at once, while the repaint is only scheduled, so the cached lists match
// m_series again before the next paint reads both.
void LineChart::refresh()
{
    relayout();
    QWidget::update();
}

void LineChart::setTimeAxis(const TimeAxis &axis)
{
    m_time = axis;
    refresh();
}

void LineChart::setValueAxis(Side side, const ValueAxis &axis)
{
    m_axes[index(side)] = axis;
    refresh();
}

void LineChart::setSeries(std::vector<Series> series)
{
    m_series = std::move(series);
    refresh();
}

// An empty `time` removes both the line and its legend entry; the name and pen are stored but not
// used then.
void LineChart::setMarker(std::optional<double> time, const QString &name, const QPen &pen)
{
    m_marker = time;
    m_markerName = name;
    m_markerPen = pen;
    refresh();
}

void LineChart::clear()
{
    m_series.clear();
    m_marker.reset();
    refresh();
}

// Uses the rounded ticks rather than the axis as set, so points agree with the grid. Pixels grow
// downwards, hence bottom before top: on ticks 0 to 100 and a plot from 10 to 210, the value 25
// lands at 210 - 50 = 160.
QPointF LineChart::mapToPosition(const QPointF &value, Side side) const
{
    const ChartScale::Ticks &ticks = m_values[index(side)];
    return {ChartScale::toPixel(value.x(), m_time.min, m_time.max, m_plot.left(), m_plot.right()),
            ChartScale::toPixel(value.y(), ticks.min, ticks.max, m_plot.bottom(), m_plot.top())};
}

// The order matters: the height decides how many value ticks fit, their labels decide the plot's
// width, and that decides the time ticks. The points come last, as mapToPosition() needs both
// m_plot and m_values. m_plot is emptied first, so either early return leaves just the card.
void LineChart::relayout()
{
    using namespace ChartScale;
    m_titleFont = font();
    m_titleFont.setBold(true);
    const QFontMetricsF metrics(font());
    const QFontMetricsF titleMetrics(m_titleFont);
    const QRectF card = cardRect();
    m_plot = {};
    m_paths.clear();
    m_dots.clear();
    m_legend.clear();
    m_legendNames.clear();
    m_timeTicks.clear();
    m_timeLabels.clear();
    for (int side = 0; side < 2; ++side) {
        m_values[side] = axisTicks(m_axes[side], m_axes[side].ticks);
        m_valueLabels[side].clear();
    }
    if (m_series.empty() || card.width() < 8 || card.height() < 8)
        return;
    const QRectF content = card.adjusted(Gap, Gap, -Gap, -Gap);

    // The legend, a column on the right, centred top to bottom.
    const double swatch = std::round(metrics.height() * 0.6);
    const double row = metrics.lineSpacing() + 6;
    QStringList names;
    for (const Series &series : m_series)
        names.append(series.name);
    // Kept last, so that legend indexes below m_series.size() are series indexes; paintEvent()
    // picks the colours by this.
    if (m_marker)
        names.append(m_markerName);
    double legendWidth = 0;
    for (const QString &name : names)
        legendWidth = std::max(legendWidth, swatch + 4 + metrics.horizontalAdvance(name));
    // At most 30% of the content, 150 of 500 pixels, so long names are elided instead of squeezing
    // the plot.
    legendWidth = std::min(std::ceil(legendWidth), std::floor(content.width() * 0.3));
    const double legendTop = content.center().y() - row * double(names.size()) / 2;
    for (qsizetype i = 0; i < names.size(); ++i) {
        m_legend.append(QRectF(content.right() - legendWidth, std::max(content.top(), legendTop) + row * double(i),
                               legendWidth, row));
        m_legendNames.append(metrics.elidedText(names.at(i), Qt::ElideRight, legendWidth - swatch - 4));
    }

    // Room for the value axes' labels and titles, the time labels and title, then the plot.
    const double titleHeight = titleMetrics.lineSpacing();
    // The same sum as the offsets in paintBottomTick() and of the time title in paintEvent();
    // change them together.
    const double bottom = ChartPalette::TickLength + 2 + metrics.lineSpacing()
        + (m_time.title.isEmpty() ? 0 : titleHeight + 2);
    // The topmost value label is centred on its tick, so half of it rises above the plot.
    const double top = content.top() + metrics.height() / 2;
    double plotBottom = content.bottom() - bottom;
    for (int side = 0; side < 2; ++side) {
        // Spaces plus one: 200 pixels at 20 a label make 10 spaces and 11 labels.
        const int fit = std::max(2, int(std::floor((plotBottom - top) / (metrics.lineSpacing() + 4))) + 1);
        // This caps the request, not the result: niceTicks may still return more, as -1 to 1 with
        // two wanted gives -2, 0 and 2.
        if (fit < m_values[side].count)
            m_values[side] = axisTicks(m_axes[side], std::min(m_axes[side].ticks, fit));
    }
    double sideWidth[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const Ticks &ticks = m_values[side];
        double widest = 0;
        for (int i = 0; i < ticks.count; ++i) {
            m_valueLabels[side].append(label(ticks.at(i), m_axes[side].decimals));
            widest = std::max(widest, metrics.horizontalAdvance(m_valueLabels[side].last()));
        }
        sideWidth[side] = widest + ChartPalette::TickLength + 4 + (m_axes[side].title.isEmpty() ? 0 : titleHeight + 4);
    }
    const double first = metrics.horizontalAdvance(timeLabel(m_time.min, m_time.format));
    const double last = metrics.horizontalAdvance(timeLabel(m_time.max, m_time.format));
    // The first time label is centred on the plot's left edge: at 120 wide it needs 60 pixels
    // there, even if the value labels take only 40.
    const double plotLeft = content.left() + std::max(sideWidth[0], first / 2);
    const double plotRight = content.right() - legendWidth - Gap - std::max(sideWidth[1], last / 2);
    if (plotRight - plotLeft < 4 || plotBottom - top < 4)
        return;
    m_plot = QRectF(QPointF(plotLeft, top), QPointF(plotRight, plotBottom));

    // Time ticks evenly over the range, as many as keep their labels apart.
    const int timeCount = ticksThatFit(m_plot.width(), std::max(first, last), m_time.ticks);
    for (int i = 0; i < timeCount; ++i) {
        // ticksThatFit returns at least two, so the divisor is never zero.
        const double time = m_time.min + (m_time.max - m_time.min) * double(i) / double(timeCount - 1);
        m_timeTicks.append(time);
        m_timeLabels.append(timeLabel(time, m_time.format));
    }

    for (const Series &series : m_series) {
        QPolygonF path;
        path.reserve(series.points.size());
        // Far-off points keep their direction but never reach coordinates the painter chokes on.
        const QRectF reach = QRectF(rect()).adjusted(-1e5, -1e5, 1e5, 1e5);
        for (const QPointF &point : series.points) {
            const QPointF at = mapToPosition(point, series.side);
            // toPixel has already replaced NaN by 0, so such a point is drawn at 0 on its axis and
            // does not break the line.
            path.append({std::clamp(at.x(), reach.left(), reach.right()), std::clamp(at.y(), reach.top(), reach.bottom())});
        }
        m_paths.append(path);
        // Appended even when null, to keep the indexes in step with m_series.
        m_dots.append(dotImage(series, devicePixelRatioF()));
    }
}

void LineChart::paintEvent(QPaintEvent *)
{
    using namespace ChartScale;
    QPainter painter(this);
    paintCard(painter);
    if (m_plot.isEmpty())
        return;
    const QFontMetricsF metrics(font());

    // Grid: the time ticks upright, the left axis's values across.
    for (qsizetype i = 0; i < m_timeTicks.size(); ++i) {
        // Whole pixels, with antialiasing still off, keep the grid lines sharp.
        const double x = std::round(toPixel(m_timeTicks.at(i), m_time.min, m_time.max, m_plot.left(), m_plot.right()));
        paintBottomTick(painter, x, m_plot, m_timeLabels.at(i), metrics.lineSpacing());
    }
    for (int side = 0; side < 2; ++side) {
        const Ticks &ticks = m_values[side];
        const bool left = side == 0;
        const double edge = left ? m_plot.left() : m_plot.right();
        const double outward = left ? -1 : 1;
        double widest = 0;
        for (int i = 0; i < ticks.count; ++i) {
            const double y = std::round(toPixel(ticks.at(i), ticks.min, ticks.max, m_plot.bottom(), m_plot.top()));
            if (m_axes[side].grid) {
                painter.setPen(ChartPalette::Grid);
                painter.drawLine(QPointF(m_plot.left(), y), QPointF(m_plot.right(), y));
            }
            painter.setPen(ChartPalette::Axis);
            painter.drawLine(QPointF(edge, y), QPointF(edge + outward * ChartPalette::TickLength, y));
            const QString &text = m_valueLabels[side].at(i);
            widest = std::max(widest, metrics.horizontalAdvance(text));
            const double labelEdge = edge + outward * (ChartPalette::TickLength + 3);
            // The box is merely wide enough; the alignment pins the text to the side next to the
            // axis.
            const QRectF box = left ? QRectF(labelEdge - 300, y - metrics.height() / 2, 300, metrics.height())
                                    : QRectF(labelEdge, y - metrics.height() / 2, 300, metrics.height());
            painter.setPen(ChartPalette::Text);
            painter.drawText(box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
        }
        painter.setPen(ChartPalette::Axis);
        painter.drawLine(QPointF(edge, m_plot.top()), QPointF(edge, m_plot.bottom()));
        if (!m_axes[side].title.isEmpty()) {
            // Read upwards on both sides, beside the labels.
            painter.save();
            painter.setFont(m_titleFont);
            painter.setPen(ChartPalette::Text);
            const double lineHeight = QFontMetricsF(m_titleFont).lineSpacing();
            // Mirrors sideWidth in relayout(): with labels 30 wide and a title line of 16, the
            // centre is 5 + 4 + 30 + 4 + 8 = 51 from the axis and the title ends at 59, the width
            // reserved there.
            const double centre = edge + outward * (ChartPalette::TickLength + 4 + widest + 4 + lineHeight / 2);
            painter.translate(centre, m_plot.center().y());
            painter.rotate(-90);
            // After the quarter turn the box's width runs along the screen's vertical, so it takes
            // the plot's height.
            painter.drawText(QRectF(-m_plot.height() / 2, -lineHeight / 2, m_plot.height(), lineHeight), Qt::AlignCenter,
                             m_axes[side].title);
            painter.restore();
        }
    }
    painter.setPen(ChartPalette::Axis);
    painter.drawLine(m_plot.bottomLeft(), m_plot.bottomRight());
    if (!m_time.title.isEmpty()) {
        painter.save();
        painter.setFont(m_titleFont);
        painter.setPen(ChartPalette::Text);
        const double y = m_plot.bottom() + ChartPalette::TickLength + 2 + metrics.lineSpacing() + 2;
        painter.drawText(QRectF(m_plot.left(), y, m_plot.width(), QFontMetricsF(m_titleFont).lineSpacing()), Qt::AlignCenter,
                         m_time.title);
        painter.restore();
    }

    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    const double reach = 6;
    // The small margin keeps dots and thick lines whole at the plot's edge, while points and a
    // marker further out are cut off.
    painter.setClipRect(m_plot.adjusted(-reach, -reach, reach, reach));
    for (size_t i = 0; i < m_series.size(); ++i) {
        const Series &series = m_series[i];
        const QPolygonF &path = m_paths.at(qsizetype(i));
        painter.setPen(series.pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(path);
        const QImage &dot = m_dots.at(qsizetype(i));
        if (!dot.isNull()) {
            // Width and height are in device pixels: 16 at a ratio of 2 is 8 units, so the centre
            // is at 4.
            const QPointF centre = QPointF(dot.width(), dot.height()) / dot.devicePixelRatio() / 2;
            for (const QPointF &point : path)
                painter.drawImage(point - centre, dot);
        }
    }
    if (m_marker) {
        const double x = toPixel(*m_marker, m_time.min, m_time.max, m_plot.left(), m_plot.right());
        painter.setPen(m_markerPen);
        painter.drawLine(QPointF(x, m_plot.top()), QPointF(x, m_plot.bottom()));
    }
    // Lifts the clip, which would otherwise hide the legend beside the plot.
    painter.restore();

    // Must equal the swatch in relayout(), which elided the names to the room left beside it.
    const double swatch = std::round(metrics.height() * 0.6);
    for (qsizetype i = 0; i < m_legend.size(); ++i) {
        const bool marker = size_t(i) >= m_series.size();
        const QColor color = marker ? m_markerPen.color() : m_series[size_t(i)].pen.color();
        ChartPalette::drawLegendEntry(painter, m_legend.at(i), color, m_legendNames.at(i), swatch);
    }
}
