/*
 * Keeps pictures as ARGB cells of one fixed size and hands them out by index as images, icons or
 * painted output. Both ways of adding go through toCell(), so each stored cell has the list's size
 * and format, and Changed() follows every change to the list. Icon() and Draw() fetch through
 * Image(), whose range check covers them too.
 */
#include "ImageList.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TImageList::TImageList(int width, int height, QObject *parent)
    : QObject(parent)
    , m_width(qMax(0, width))
    , m_height(qMax(0, height))
{
}

QImage TImageList::toCell(const QImage &image) const
{
    QImage cell(m_width, m_height, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    QPainter p(&cell);
    // Source mode copies the picture's alpha as it is instead of blending it; cell area the
    // picture does not cover stays transparent.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image.convertToFormat(QImage::Format_ARGB32));
    return cell;
}

int TImageList::AddMasked(const QImage &image, const QColor &maskColor)
{
    QImage cell = toCell(image);
    const QRgb mask = maskColor.rgb() | 0xff000000u;
    for (int y = 0; y < cell.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(cell.scanLine(y));
        for (int x = 0; x < cell.width(); ++x) {
            // Only opaque pixels match: with a mask of 0xffff00ff, a pixel 0xffff00ff is cleared
            // while the half-transparent 0x80ff00ff stays.
            if ((line[x] | 0xff000000u) == mask && qAlpha(line[x]) == 255)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    m_images.push_back(cell);
    Q_EMIT Changed();
    return Count() - 1;
}

int TImageList::Add(const QImage &image)
{
    m_images.push_back(toCell(image));
    Q_EMIT Changed();
    return Count() - 1;
}

void TImageList::Clear()
{
    m_images.clear();
    Q_EMIT Changed();
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_images.at(index);
}

QIcon TImageList::Icon(int index) const
{
    const QImage image = Image(index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void TImageList::Draw(QPainter &painter, int x, int y, int index, bool enabled) const
{
    const QImage image = Image(index);
    if (image.isNull())
        return;
    if (enabled) {
        painter.drawImage(x, y, image);
        return;
    }
    // The style's own disabled look keeps greyed pictures consistent with the rest of the desktop.
    QStyleOption option;
    const QPixmap grey = QApplication::style()->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(image), &option);
    painter.drawPixmap(x, y, grey);
}
