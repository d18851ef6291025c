// Renders an SVG source to a raster image of a given size at build time, so the artwork has one
// source. Usage: svgraster IN.svg OUT.(png|jpg|bmp) WIDTH HEIGHT
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: svgraster IN.svg OUT.(png|jpg|bmp) WIDTH HEIGHT\n");
        return 2;
    }
    // Text in the artwork needs fonts, hence a GUI application, but never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    bool okW = false, okH = false;
    const int width = QString::fromLocal8Bit(argv[3]).toInt(&okW);
    const int height = QString::fromLocal8Bit(argv[4]).toInt(&okH);
    if (!okW || !okH || width <= 0 || height <= 0) {
        std::fprintf(stderr, "svgraster: bad size\n");
        return 2;
    }

    QSvgRenderer renderer(in);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svgraster: cannot read %s\n", argv[1]);
        return 1;
    }
    const bool opaque = out.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
        || out.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive)
        || out.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
    QImage image(width, height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? Qt::white : Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    if (!image.save(out, nullptr, 92)) {
        std::fprintf(stderr, "svgraster: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
