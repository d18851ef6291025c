#pragma once

#include "ChartScale.h"
#include "ChartWidget.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Lines over time: a date axis at the bottom, a value axis on each side, a legend on the right
// and an optional upright marker at one time. Points are milliseconds since the epoch against
// the value of their side's axis. Drawn with the widget's font; the axis titles bold.
class LineChart : public ChartWidget
{
    Q_OBJECT
public:
    enum class Side { Left, Right };

    struct Series
    {
        QString name;
        QPen pen;
        double pointRadius = 4; // 0: no points drawn
        Side side = Side::Left;
        QList<QPointF> points;
    };
    struct TimeAxis
    {
        QString title;
        double min = 0; // ms since the epoch
        double max = 1;
        int ticks = 5;
        QString format; // how QDateTime writes a tick's label
    };
    struct ValueAxis
    {
        QString title;
        double min = 0;
        double max = 1;
        int ticks = 5;
        bool nice = true; // rounded out to round numbers, else exactly min to max
        int decimals = 0;
        bool grid = true;
    };

    explicit LineChart(QWidget *parent = nullptr);

    void setTimeAxis(const TimeAxis &axis);
    void setValueAxis(Side side, const ValueAxis &axis);
    void setSeries(std::vector<Series> series);
    // An upright line across the plot at `time`, named in the legend; none for nullopt.
    void setMarker(std::optional<double> time, const QString &name = {}, const QPen &pen = {});
    void clear();

    bool isEmpty() const { return m_series.empty(); }
    const std::vector<Series> &series() const { return m_series; }
    std::optional<double> marker() const { return m_marker; }
    const ChartScale::Ticks &valueTicks(Side side) const { return m_values[index(side)]; }
    QRectF plotArea() const { return m_plot; }
    // Where a point of `side`'s axis is drawn, in the widget.
    QPointF mapToPosition(const QPointF &value, Side side) const;

    QSize minimumSizeHint() const override { return {40, 40}; }
    QSize sizeHint() const override { return {640, 320}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static int index(Side side) { return side == Side::Left ? 0 : 1; }
    void relayout() override;
    void refresh();

    TimeAxis m_time;
    ValueAxis m_axes[2];
    std::vector<Series> m_series;
    std::optional<double> m_marker;
    QString m_markerName;
    QPen m_markerPen;
    // All below follows from the data, the size and the font (relayout), never from a paint.
    ChartScale::Ticks m_values[2];
    QList<double> m_timeTicks;
    QStringList m_timeLabels;
    QStringList m_valueLabels[2];
    QRectF m_plot;
    QList<QPolygonF> m_paths; // per series, in the widget
    QList<QImage> m_dots;     // per series, its point; null for none
    QList<QRectF> m_legend;   // per series, then the marker's while shown
    QStringList m_legendNames; // elided to their boxes
    QFont m_titleFont;
};
