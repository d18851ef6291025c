#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QVector>

class QPainter;

// A strip of equally sized pictures addressed by index, as list views and menus use them.
// Qt has no such class: QIcon holds one picture, not a numbered set of fixed-size cells.
class TImageList : public QObject
{
    Q_OBJECT
public:
    TImageList(int width, int height, QObject *parent = nullptr);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_images.size()); }

    // The picture goes into a new cell at its top-left corner (cropped to the cell); pixels of
    // exactly `maskColor` become transparent. Returns the new index.
    int AddMasked(const QImage &image, const QColor &maskColor);
    // Keeps the picture's own transparency.
    int Add(const QImage &image);
    void Clear();

    // An empty image for an index outside the list, so a bad index draws nothing.
    QImage Image(int index) const;
    QIcon Icon(int index) const;
    // Draws the cell with its top-left corner at (x, y); disabled pictures are greyed as Qt does.
    void Draw(QPainter &painter, int x, int y, int index, bool enabled = true) const;

Q_SIGNALS:
    void Changed();

private:
    QImage toCell(const QImage &image) const;

    int m_width;
    int m_height;
    QVector<QImage> m_images;
};
