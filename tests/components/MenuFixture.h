/*
 * Builds a main window whose menu bar holds the kinds of entry a menu painter has to handle, and
 * keeps a pointer to most of them so a test can address them directly. The constructor loads six
 * drawn pictures into an image list before it adds the menus, so the numbers stored in the
 * actions' "ImageIndex" property refer to pictures that are already there. The struct owns the
 * window, and Qt's parent links below it own the menus and actions. A QApplication must exist
 * before a fixture is made, because the constructor creates widgets.
 */
#pragma once

// A small window with a menu bar shaped like the program's: a File menu with pictures, a sub-menu,
// plain separators, a heading separator, a checked item, a disabled item, and a Help menu.

#include "ImageList.h"

#include <QAction>
#include <QImage>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include <memory>

struct MenuFixture
{
    // Solid cell colours of the six pictures, so a test can read them back exactly.
    static QColor PictureColor(int index)
    {
        static const QColor colors[] = {QColor(0x1F, 0x3A, 0x5F), QColor(0xF2, 0xA5, 0x41),
                                        QColor(0x2B, 0xB0, 0xA6), QColor(0x3D, 0x6F, 0xB0),
                                        QColor(0xC8, 0x4B, 0x31), QColor(0x7A, 0x4E, 0xA3)};
        // The remainder wraps large numbers, so index 7 gives colour 1. The index must not be
        // negative, since -1 % 6 is -1 in C++ and would read before the array.
        return colors[index % 6];
    }

    static QImage Picture(int index)
    {
        QImage image(20, 20, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. Clearing it leaves the border and the corners
        // outside the rounded tile fully transparent.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PictureColor(index));
        p.drawRoundedRect(QRectF(1, 1, 18, 18), 4, 4);
        // The light shapes are painted over the tile, so not every pixel inside it keeps its
        // PictureColor. Pixel (10, 10) stays free of them in pictures 0 to 4, but the ellipse of
        // the default picture covers it.
        p.setBrush(QColor(0xF5, 0xF7, 0xFA));
        switch (index) {
        case 0: p.drawRect(QRectF(5, 4, 8, 2)); p.drawRect(QRectF(5, 13, 10, 2)); break;   // document
        case 1: p.drawRect(QRectF(4, 6, 12, 2)); p.drawRect(QRectF(4, 12, 12, 2)); break;  // folder
        case 2: p.drawRect(QRectF(5, 3, 10, 5)); break;                                    // disk
        case 3: p.drawEllipse(QRectF(8, 4, 4, 4)); p.drawRect(QRectF(8, 11, 4, 5)); break; // info
        case 4: p.drawRect(QRectF(9, 3, 2, 7)); p.drawRect(QRectF(5, 14, 10, 2)); break;   // power
        default: p.drawRect(QRectF(5, 4, 3, 12)); p.drawEllipse(QRectF(6, 4, 9, 12)); break;
        }
        return image;
    }

    MenuFixture()
        : window(std::make_unique<QMainWindow>())
    {
        window->setWindowTitle(QStringLiteral("Menu fixture"));
        window->resize(520, 420);
        images = new TImageList(20, 20, window.get());
        for (int i = 0; i < 6; ++i)
            images->Add(Picture(i));

        bar = window->menuBar();
        file = bar->addMenu(QStringLiteral("&File"));
        openProject = Add(file, "&Open Project File", "Open a single Delphi .dpr or .dpk file", 0);
        openProject->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
        openFolder = file->addMenu(QStringLiteral("Open &Folder"));
        openFolder->menuAction()->setStatusTip(QStringLiteral("Open a folder containing source code files"));
        // addMenu returns a menu rather than an action, so Add cannot be used here. The picture
        // number and status tip go on the menu's own action, which is the entry shown in File.
        openFolder->menuAction()->setProperty("ImageIndex", 1);
        delphi = Add(openFolder, "Open for &Delphi", "Open a folder containing Embaracadero Delphi Source Files", 5);
        Add(openFolder, "Open for &CBuilder", "Open a folder containing Embaracadero CBuilder Source Files", -1);
        subSeparator = openFolder->addSeparator();
        Add(openFolder, "Open for &VC++", "Open a folder containing Microsoft VC++ Source Files", -1);
        separator = file->addSeparator();
        // This separator follows a plain one directly. The two differ only in the status tip,
        // which carries the heading text.
        heading = file->addSeparator();
        heading->setStatusTip(QStringLiteral("Export"));
        saveCsv = Add(file, "Save To &CSV", "", 2);
        checkedItem = Add(file, "Show &Hidden Files", "Count files whose names begin with a dot", -1);
        checkedItem->setCheckable(true);
        checkedItem->setChecked(true);
        // Uses picture 2 like saveCsv, so the same picture appears once unchecked and once
        // checked, while checkedItem is checked without a picture.
        checkedWithImage = Add(file, "Save To &Tab Delimited", "", 2);
        checkedWithImage->setCheckable(true);
        checkedWithImage->setChecked(true);
        disabledItem = Add(file, "Compare &Runs", "Not available in this version", 3);
        disabledItem->setEnabled(false);
        file->addSeparator();
        terminate = Add(file, "&Terminate", "", 4);
        terminate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        help = bar->addMenu(QStringLiteral("&Help"));
        about = Add(help, "&About...", "About Varnetto", 3);
    }

    QAction *Add(QMenu *menu, const char *caption, const char *hint, int imageIndex)
    {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setStatusTip(QString::fromUtf8(hint));
        // A negative number leaves the property unset, so reading it yields an invalid QVariant
        // and not -1.
        if (imageIndex >= 0)
            a->setProperty("ImageIndex", imageIndex);
        return a;
    }

    // Destroying the window also destroys the menus and actions, after which the raw pointers
    // below must not be used.
    std::unique_ptr<QMainWindow> window;
    TImageList *images = nullptr;
    QMenuBar *bar = nullptr;
    QMenu *file = nullptr;
    QMenu *openFolder = nullptr;
    QMenu *help = nullptr;
    QAction *openProject = nullptr;
    QAction *delphi = nullptr;
    QAction *subSeparator = nullptr;
    QAction *separator = nullptr;
    QAction *heading = nullptr;
    QAction *saveCsv = nullptr;
    QAction *checkedItem = nullptr;
    QAction *checkedWithImage = nullptr;
    QAction *disabledItem = nullptr;
    QAction *terminate = nullptr;
    QAction *about = nullptr;
};
