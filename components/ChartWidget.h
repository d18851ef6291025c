#pragma once

#include <QColor>
#include <QEvent>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QWidget>

// What both charts share in look: the white card on the window's colour, its grey lines and text.
namespace ChartPalette {

inline const QColor Card{0xff, 0xff, 0xff};
inline const QColor Grid{0xe2, 0xe2, 0xe2};
inline const QColor Axis{0xd6, 0xd6, 0xd6};
inline const QColor Text{0x40, 0x40, 0x44};
// The card stands this far inside the widget.
constexpr double CardInset = 9;
constexpr double TickLength = 5;

// A legend entry in `box`: a square of the colour, then the name (elided to the box beforehand).
inline void drawLegendEntry(QPainter &painter, const QRectF &box, const QColor &color, const QString &name,
                            double swatch)
{
    const QRectF square(box.left(), box.center().y() - swatch / 2, swatch, swatch);
    painter.fillRect(square, color);
    painter.setPen(Text);
    painter.drawText(box.adjusted(swatch + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
}

} // namespace ChartPalette

// What both charts do alike: lay themselves out again when their size or font changes, and
// paint the card they stand on.
class ChartWidget : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Everything a paint needs, from the data, the size and the font.
    virtual void relayout() = 0;
    QRectF cardRect() const
    {
        using ChartPalette::CardInset;
        return QRectF(rect()).adjusted(CardInset, CardInset, -CardInset, -CardInset);
    }
    void paintCard(QPainter &painter) const
    {
        painter.fillRect(rect(), palette().window());
        painter.fillRect(cardRect(), ChartPalette::Card);
    }
    // An upright grid line across `plot` at `x`, its tick below and its label, if any, under that.
    static void paintBottomTick(QPainter &painter, double x, const QRectF &plot, const QString &label, double lineHeight)
    {
        painter.setPen(ChartPalette::Grid);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(ChartPalette::Axis);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + ChartPalette::TickLength));
        if (label.isEmpty())
            return;
        painter.setPen(ChartPalette::Text);
        painter.drawText(QRectF(x - 300, plot.bottom() + ChartPalette::TickLength + 2, 600, lineHeight),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            relayout();
    }
};
