/*
 * Keeps a value within a range and paints it as a bar rising from the bottom. The range and
 * progress setters clamp first, then call update(), so paintEvent finds minimum <= value <=
 * maximum and guards only against an empty range.
 */
#include "Gauge.h"

#include <QPainter>

TGauge::TGauge(QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int TGauge::PercentDone() const
{
    const qint64 range = m_max - m_min;
    if (range <= 0)
        return 0;
    // Long double keeps the product exact for every count a run can produce.
    return int(static_cast<long double>(m_value - m_min) * 100 / range);
}

void TGauge::SetMinValue(qint64 value)
{
    if (value == m_min)
        return;
    // A minimum above the maximum stops there: on 0..100, 150 gives 100..100, an empty range.
    m_min = qMin(value, m_max);
    m_value = qMax(m_value, m_min);
    update();
}

void TGauge::SetMaxValue(qint64 value)
{
    if (value == m_max)
        return;
    m_max = qMax(value, m_min);
    m_value = qMin(m_value, m_max);
    update();
}

void TGauge::SetProgress(qint64 value)
{
    value = qBound(m_min, value, m_max);
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void TGauge::SetForeColor(const QColor &color)
{
    m_fore = color;
    update();
}

void TGauge::SetBackColor(const QColor &color)
{
    m_back = color;
    update();
}

void TGauge::SetShowText(bool show)
{
    m_showText = show;
    update();
}

void TGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect frame = rect();
    p.fillRect(frame, palette().color(QPalette::Dark));
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    p.fillRect(inner, m_back);

    const qint64 range = m_max - m_min;
    const int barHeight = range > 0
        ? int(static_cast<long double>(m_value - m_min) * inner.height() / range)
        : 0;
    // QRect::bottom() is top + height - 1, hence the + 1: at height 233, a full bar of 231 starts
    // at row 1.
    const QRect bar(inner.left(), inner.bottom() - barHeight + 1, inner.width(), barHeight);
    p.fillRect(bar, m_fore);

    if (!m_showText)
        return;
    // The text takes the colour of whatever lies behind each of its parts, so it stays readable
    // where the bar edge crosses it.
    const QString text = QString::number(PercentDone()) + QLatin1Char('%');
    p.setClipRect(inner);
    p.setPen(m_fore);
    p.drawText(inner, Qt::AlignCenter, text);
    // Replaces the clip, so the second pass recolours only the text over the bar.
    p.setClipRect(bar);
    p.setPen(m_back);
    p.drawText(inner, Qt::AlignCenter, text);
}
