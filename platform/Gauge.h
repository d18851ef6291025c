#pragma once

#include <QColor>
#include <QWidget>

// A vertical bar gauge: the share of Progress between MinValue and MaxValue fills the widget
// from the bottom in ForeColor, and the whole percentage stands centred as "N%".
class TGauge : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qint64 MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(qint64 MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(qint64 Progress READ Progress WRITE SetProgress)
    Q_PROPERTY(int PercentDone READ PercentDone)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(bool ShowText READ ShowText WRITE SetShowText)

public:
    explicit TGauge(QWidget *parent = nullptr);

    qint64 MinValue() const { return m_min; }
    qint64 MaxValue() const { return m_max; }
    qint64 Progress() const { return m_value; }
    // Truncated whole percent of the range; 0 for an empty range.
    int PercentDone() const;
    QColor ForeColor() const { return m_fore; }
    QColor BackColor() const { return m_back; }
    bool ShowText() const { return m_showText; }

    // The range never inverts and the value always stays inside it: a maximum below the value
    // lowers the value, a value outside the range is clamped (so set the maximum first).
    void SetMinValue(qint64 value);
    void SetMaxValue(qint64 value);
    void SetProgress(qint64 value);
    void SetForeColor(const QColor &color);
    void SetBackColor(const QColor &color);
    void SetShowText(bool show);

    QSize sizeHint() const override { return {142, 233}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_min = 0;
    qint64 m_max = 100;
    qint64 m_value = 0;
    QColor m_fore = Qt::black;
    QColor m_back = Qt::white;
    bool m_showText = true;
};
