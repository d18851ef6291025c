// Saves a screenshot of the open File menu (with its sub-menu open) in each of the six presets,
// taken from a real X server: menu-<Preset>.png in the folder given as the only argument.

#include "MenuFixture.h"
#include "o_QZMenuStyler.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMetaEnum>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Runs an event loop for the given time, so that show, paint and popup events are handled while
// waiting. A plain sleep would leave them queued and the menus unpainted.
void Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Opens the menus of a new fixture in one style and saves that part of the screen. Returns false
// when a menu did not open, the grab is empty or the file cannot be written.
bool Shoot(TqzMenuStyle style, const QString &path)
{
    MenuFixture fx;
    auto *styler = new TqzMenuStyler(fx.window.get());
    styler->SetMenuStyle(style);
    styler->SetMarginX(4);
    styler->SetMarginY(4);
    styler->SetGutterWidth(26);
    styler->SetSeparatorLead(6);
    styler->SetImages(fx.bar, fx.images);
    styler->SetHookAllMenus(true);

    fx.window->move(16, 16);
    fx.window->show();
    Settle(150);
    // The menus open from the outside in, each after its parent has had time to appear. The last
    // step only highlights an entry of the sub-menu.
    fx.bar->setActiveAction(fx.file->menuAction());
    Settle(150);
    fx.file->setActiveAction(fx.openFolder->menuAction());
    Settle(150);
    fx.openFolder->setActiveAction(fx.delphi);
    Settle(200);
    if (!fx.file->isVisible() || !fx.openFolder->isVisible())
        return false;

    // Popups are windows of their own, so the area is put together in screen coordinates: the menu
    // bar's strip and both menus, widened by 8 pixels on each side.
    const QRect windowTop(fx.window->geometry().topLeft(), QSize(fx.window->width(), fx.bar->height()));
    const QRect area = (windowTop | fx.file->geometry() | fx.openFolder->geometry()).adjusted(-8, -8, 8, 8);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    const QMetaEnum styles = QMetaEnum::fromType<TqzMenuStyle>();
    int failures = 0;
    // A style that fails is counted and the loop goes on, so one run reports each failure and the
    // exit code is 1 if there was at least one. File names drop the first two characters of the
    // enum key.
    for (int i = 0; i < styles.keyCount(); ++i) {
        const QString name = QString::fromLatin1(styles.key(i)).mid(2);
        const QString path = QDir(folder).filePath(QStringLiteral("menu-%1.png").arg(name));
        if (Shoot(TqzMenuStyle(styles.value(i)), path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "no screenshot for %s\n", qPrintable(name));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
