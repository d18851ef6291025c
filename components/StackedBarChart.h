#pragma once

#include "ChartScale.h"
#include "ChartWidget.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

// A horizontal stacked bar chart: one bar per category, top to bottom in the order given, each
// split into the same kinds with their colours. The names stand on the left, a value axis at the
// bottom with as few ticks as keep its labels whole, the legend under it. Drawn with the widget's
// font.
class StackedBarChart : public ChartWidget
{
    Q_OBJECT
public:
    // One kind across every bar: a value per category (missing ones count as zero).
    struct Stack
    {
        QString name;
        QColor color;
        QList<double> values;
    };

    explicit StackedBarChart(QWidget *parent = nullptr);

    void setData(const QStringList &categories, std::vector<Stack> stacks);
    void clear();
    bool isEmpty() const { return m_categories.isEmpty(); }
    const QStringList &categories() const { return m_categories; }
    const std::vector<Stack> &stacks() const { return m_stacks; }

    // The value axis as drawn now.
    const ChartScale::Ticks &valueTicks() const { return m_ticks; }
    QRectF plotArea() const { return m_plot; }
    // Where part `stack` of bar `category` is drawn; empty for a zero part.
    QRectF barRect(int category, int stack) const;

    QSize minimumSizeHint() const override { return {40, 40}; }
    QSize sizeHint() const override { return {480, 320}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout() override;

    QStringList m_categories;
    std::vector<Stack> m_stacks;
    // All below follows from the data, the size and the font (relayout), never from a paint.
    double m_low = 0;  // the sum of the negative parts of the deepest bar
    double m_high = 0; // the sum of the positive parts of the longest bar
    ChartScale::Ticks m_ticks;
    QRectF m_plot;
    QList<QRectF> m_bars; // category-major: m_bars[category * stacks + stack]
    QStringList m_tickLabels;
    QStringList m_shownNames; // elided to the room on the left
    int m_nameEvery = 1;      // when the bars are thinner than a line of text, every n-th name
    QList<QRectF> m_legend;
    QStringList m_legendNames; // elided to their boxes
};
