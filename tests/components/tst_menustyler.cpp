/*
 * Checks a menu styler and its colour scheme from outside: preset colours, which menus and items
 * get hooked, measured sizes, and the pixels of grabbed menus. Expected sizes are worked out again
 * from font metrics, and expected gradient rows from a separate banding routine, so the styler is
 * compared with an independent result. Painting tests share one path: build a styled window, open
 * its File menu, grab it to an image, then read pixels at positions taken from the laid-out action
 * geometry. The tests build their own windows and stylers, so what they share is the application
 * font, which must be set before anything is measured.
 */
#include "MenuFixture.h"
#include "o_QZMenuStyler.h"

#include "Exceptions.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMetaProperty>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QtTest>

#include <cmath>

namespace {

// Property names in declaration order. The preset rows list their values in this same order, and
// another test compares the names with the meta-object, so a reordering here has to be matched in
// both places.
const char *const kColorNames[] = {"SeperatorBackgroundColor", "SeperatorLineColor", "GutterColor",
                                   "ItemBackgroundColor", "ItemSelectedColor", "FontColor",
                                   "FontDisabledColor", "GradientStart1", "GradientEnd1",
                                   "GradientStart2", "GradientEnd2", "CheckedColor"};

using Colors = QList<quint32>;

// Reads through the property system rather than the getters, so a name that is not a property
// yields an invalid variant and shows up as 0.
Colors ReadColors(const TqzColorScheme &scheme)
{
    Colors values;
    for (const char *name : kColorNames)
        values << scheme.property(name).value<quint32>();
    return values;
}

// A TColor holds red in its low byte and blue in its third, the reverse of QRgb. 0x00F2DAC2
// becomes qRgb(0xC2, 0xDA, 0xF2).
QRgb Rgb(TColor c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Forces the alpha byte to 0xFF so the result can be compared directly with qRgb() values,
// whatever the image format stores there. The point must lie inside the image.
QRgb At(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xFF000000u;
}

// The colour the banding rule gives each row of a strip `height` rows high.
QList<QRgb> ExpectedBands(int height, TColor start, TColor end)
{
    // The strip is cut into 256 bands, and band i covers the rows from round(i*height/256) up to,
    // but not including, round((i+1)*height/256). The bounds run without gaps from 0 to height, so
    // each row is written once. In a low strip many bands cover no row: at height 20, row 0
    // belongs to band 6, since 6*20/256 = 0.47 rounds to 0 and 7*20/256 = 0.55 rounds to 1.
    QList<QRgb> rows(height, 0);
    // nearbyint() in the default rounding mode sends halves to the even neighbour, 2.5 to 2 and
    // 7.5 to 8. std::round would move some band edges and colours by one.
    const auto roundEven = [](double v) { return int(std::nearbyint(v)); };
    // Channels are split in the order red, green, blue, which is also the order in which qRgb()
    // takes them below.
    const int s[3] = {int(start & 0xFF), int((start >> 8) & 0xFF), int((start >> 16) & 0xFF)};
    const int e[3] = {int(end & 0xFF), int((end >> 8) & 0xFF), int((end >> 16) & 0xFF)};
    for (int i = 0; i < 256; ++i) {
        int c[3];
        // Band i is already i + 1 steps away from the start colour, so the first band differs from
        // the start and band 255 is exactly the end colour. Dividing by 256.0 is exact in binary,
        // so true halves reach the rounding as halves.
        for (int k = 0; k < 3; ++k)
            c[k] = (s[k] + roundEven((i + 1) * (e[k] - s[k]) / 256.0)) & 0xFF;
        for (int y = roundEven(i * height / 256.0); y < roundEven((i + 1) * height / 256.0); ++y)
            rows[y] = qRgb(c[0], c[1], c[2]);
    }
    return rows;
}

// Counts exact matches, so pixels blended by text smoothing do not count. QRect's right() and
// bottom() are the last pixels inside, hence the inclusive loops; the area must lie within the
// image.
int CountColor(const QImage &image, const QRect &area, QRgb color)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += At(image, x, y) == color;
    return n;
}

// Captions, shortcuts and headings are measured in the widget's own font made bold, so this copy
// must come from the same menu that is being measured.
QFont Bold(const QWidget *w)
{
    QFont f = w->font();
    f.setBold(true);
    return f;
}

// With no wrapping flag the empty rectangle does not limit the text. Qt::TextShowMnemonic makes a
// single ampersand take no width, as it does when the caption is drawn.
QRect Calc(const QFont &f, const QString &s)
{
    return QFontMetrics(f).boundingRect(QRect(0, 0, 0, 0), Qt::TextShowMnemonic, s);
}

} // namespace

// Qt Test runs the private slots one by one; a slot whose name ends in _data supplies the rows for
// the test of the same name, which then runs once for each row.
class TestMenuStyler : public QObject
{
    Q_OBJECT

private:
    // A fixture styled as the main window styles its menus, its File menu opened from the bar.
    struct Styled {
        // Must stay declared before the styler: members are initialised in declaration order, and
        // the styler's initialiser uses this fixture's window.
        MenuFixture fx;
        // Not deleted by this struct; it is created with the window as its owner.
        TqzMenuStyler *styler;
        explicit Styled(TqzMenuStyle style = msLuna)
            : styler(new TqzMenuStyler(fx.window.get()))
        {
            // Style, pictures and hooks are all in place before the window is shown, so the first
            // layout and paint already go through the styler. The picture list is set on the bar
            // alone and reaches the drop-downs through the menu chain.
            styler->SetMenuStyle(style);
            styler->SetImages(fx.bar, fx.images);
            styler->SetHookAllMenus(true);
            fx.window->show();
        }
        // Opens the File menu by activating its entry in the bar, waits until it is visible, then
        // grabs it with the given item highlighted. If the menu does not appear in time the result
        // is a null image, from which no pixel can be read.
        QImage OpenFile(QAction *active = nullptr)
        {
            fx.bar->setActiveAction(fx.file->menuAction());
            if (!QTest::qWaitFor([&] { return fx.file->isVisible(); }))
                return {};
            // Done after the menu is up, so that opening it cannot replace the choice. A null
            // action clears a highlight left by an earlier call.
            fx.file->setActiveAction(active);
            return fx.file->grab().toImage();
        }
    };

private Q_SLOTS:
    // Runs once before the other tests. One known font keeps text sizes and ink counts stable from
    // machine to machine. QFont would report the requested family even if it were missing, so the
    // check asks QFontInfo, which names the font really used.
    void initTestCase()
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        QVERIFY(QFontInfo(QApplication::font()).family().contains(QStringLiteral("DejaVu")));
    }

    // ---- colour schemes ----

    void presets_data()
    {
        // Values are written as 0x00BBGGRR in the order of kColorNames. Default and OfficeBlue
        // hold the same twelve colours, while Obsidian, Luna and Silver share their four gradient
        // colours and differ elsewhere.
        QTest::addColumn<int>("style");
        QTest::addColumn<Colors>("expected");
        QTest::newRow("Default") << int(msDefault) << Colors{0x00EEE7DD, 0x00C5C5C5, 0x00EEEEE9, 0x00FAFAFA, 0x00E6D5CB, 0x006E1500, 0x00DEC5D8, 0x00EFE8E4, 0x00DEC5B8, 0x00D8BAAB, 0x00EFE8E4, 0x00E6D5CB};
        QTest::newRow("OfficeBlue") << int(msOfficeBlue) << Colors{0x00EEE7DD, 0x00C5C5C5, 0x00EEEEE9, 0x00FAFAFA, 0x00E6D5CB, 0x006E1500, 0x00DEC5D8, 0x00EFE8E4, 0x00DEC5B8, 0x00D8BAAB, 0x00EFE8E4, 0x00E6D5CB};
        QTest::newRow("Obsidian") << int(msObsidian) << Colors{0x00FFFFFF, 0x00C5C5C5, 0x00676767, 0x00FFFFFF, 0x00464646, 0x00464646, 0x00C0C0C0, 0x00EBFDFF, 0x00ABEBFF, 0x0069D6FF, 0x0096E4FF, 0x00E6D5CB};
        QTest::newRow("Luna") << int(msLuna) << Colors{0x00F0FBFF, 0x00C5C5C5, 0x00F2DAC2, 0x00FFFFFF, 0x00800000, 0x00800000, 0x00C0C0C0, 0x00EBFDFF, 0x00ABEBFF, 0x0069D6FF, 0x0096E4FF, 0x00E6D5CB};
        QTest::newRow("Silver") << int(msSilver) << Colors{0x00FFFFFF, 0x00C5C5C5, 0x00E0E4E7, 0x00FFFFFF, 0x004C535C, 0x004C535C, 0x00C0C0C0, 0x00EBFDFF, 0x00ABEBFF, 0x0069D6FF, 0x0096E4FF, 0x00E6D5CB};
        QTest::newRow("Vista") << int(msVista) << Colors{0x00E0E0E0, 0x00FFFFFF, 0x00F0F0F0, 0x00F0F0F0, 0x1FFFFFFF, 0x00000000, 0x00C0C0C0, 0x00F4F1EB, 0x00F3EBDA, 0x00F3EBDA, 0x00F4F1EB, 0x00E6D5CB};
    }

    // Each preset through the styler, after the scheme was scribbled over, and applied twice.
    void presets()
    {
        QFETCH(int, style);
        QFETCH(Colors, expected);
        QObject owner;
        TqzMenuStyler styler(&owner);
        // Starts from a different style, because writing the current style again leaves the
        // colours alone and the scribbled values would then survive. Vista starts from Luna, the
        // others from Vista.
        styler.SetMenuStyle(style == msVista ? msLuna : msVista);
        for (const char *name : kColorNames)
            styler.ColorScheme()->setProperty(name, QVariant::fromValue<quint32>(0x00123456));
        // Must replace all twelve scribbled values; a colour the preset forgot would still read
        // 0x00123456.
        styler.SetMenuStyle(TqzMenuStyle(style));
        QCOMPARE(ReadColors(*styler.ColorScheme()), expected);
        TqzColorScheme scheme;
        scheme.ColorSchemeVista();
        // Indexed by the numeric style, so TqzMenuStyle has to count from 0 in this order: msLuna,
        // for instance, must be 3 to pick ColorSchemeLuna. A style added to the enum needs its
        // entry at the matching place.
        const auto presets = std::array{&TqzColorScheme::ColorSchemeDefault, &TqzColorScheme::ColorSchemeOfficeBlue,
                                        &TqzColorScheme::ColorSchemeObsidian, &TqzColorScheme::ColorSchemeLuna,
                                        &TqzColorScheme::ColorSchemeSilver, &TqzColorScheme::ColorSchemeVista};
        (scheme.*presets[size_t(style)])();
        (scheme.*presets[size_t(style)])();
        // The scheme held Vista's colours first and then took the preset twice, so a match shows
        // that the preset depends neither on earlier values nor on how often it is applied.
        QCOMPARE(ReadColors(scheme), expected);
    }

    // A scheme made on its own has every colour at 0; it is the styler that applies the Default
    // preset when it is constructed.
    void newSchemeIsBlackAndPropertiesAreInOrder()
    {
        TqzColorScheme scheme;
        QCOMPARE(ReadColors(scheme), Colors(12, 0));
        const QMetaObject *mo = scheme.metaObject();
        // propertyOffset() skips the properties inherited from QObject, such as objectName, so
        // index 0 is the first colour.
        for (int i = 0; i < 12; ++i)
            QCOMPARE(mo->property(mo->propertyOffset() + i).name(), kColorNames[i]);
    }

    void assign()
    {
        TqzColorScheme source, target;
        // Twelve different values, 0x00010101 up to 0x000C0C0C, so two colours swapped during the
        // copy would be noticed.
        for (int i = 0; i < 12; ++i)
            source.setProperty(kColorNames[i], QVariant::fromValue<quint32>(0x00010101u * quint32(i + 1)));
        target.ColorSchemeLuna();
        target.Assign(&source);
        QCOMPARE(ReadColors(target), ReadColors(source));

        // From here the target holds known colours, and both refused assignments must leave them
        // as they are.
        target.ColorSchemeSilver();
        const Colors before = ReadColors(target);
        QObject stranger;
        try {
            target.Assign(&stranger);
            // QFAIL records the failure and returns from the test, so reaching this line cannot be
            // mistaken for the expected exception.
            QFAIL("assigning a plain object must fail");
        } catch (const EConvertError &e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot assign a QObject to a TqzColorScheme"));
        }
        try {
            // A null source is reported by the same exception type, with "nil" standing where the
            // class name would be.
            target.Assign(nullptr);
            QFAIL("assigning nothing must fail");
        } catch (const EConvertError &e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot assign a nil to a TqzColorScheme"));
        }
        QCOMPARE(ReadColors(target), before);
    }

    // ---- the styler's properties and hooking ----

    void constructionDefaults()
    {
        MenuFixture fx;
        auto *styler = new TqzMenuStyler(fx.window.get());
        QCOMPARE(styler->MenuStyle(), msDefault);
        // Read by property name instead of by getter, which also proves that the names exist: an
        // unknown one would give an invalid variant and so 0 or false.
        QCOMPARE(styler->property("MarginX").toInt(), 4);
        QCOMPARE(styler->property("MarginY").toInt(), 4);
        QCOMPARE(styler->property("GutterWidth").toInt(), 26);
        QCOMPARE(styler->property("SeparatorLead").toInt(), 6);
        QCOMPARE(styler->property("HookAllMenus").toBool(), false);
        QCOMPARE(styler->Menu(), nullptr);
        // A bare scheme is black, so the preset has to be applied before it can serve as the
        // reference.
        TqzColorScheme defaults;
        defaults.ColorSchemeDefault();
        QCOMPARE(ReadColors(*styler->ColorScheme()), ReadColors(defaults));
        QVERIFY(!styler->IsHooked(fx.bar));
        QCOMPARE(styler->HookKind(fx.openProject), TqzMenuStyler::THookKind::hkNone);
        // Published by name, as a stored form sets them.
        QVERIFY(styler->setProperty("MenuStyle", QStringLiteral("msLuna")));
        QCOMPARE(styler->MenuStyle(), msLuna);
        // Writing the property has the same effect as calling SetMenuStyle(): the scheme already
        // holds Luna's gutter colour.
        QCOMPARE(styler->ColorScheme()->GutterColor(), 0x00F2DAC2u);
        // The variant is made as QWidget *, the common base of QMenu and QMenuBar, since Menu can
        // hold either of them.
        QVERIFY(styler->setProperty("Menu", QVariant::fromValue<QWidget *>(fx.help)));
        QVERIFY(styler->IsHooked(fx.help));
    }

    void sameMenuStyleKeepsHandSetColours()
    {
        QObject owner;
        TqzMenuStyler styler(&owner);
        styler.SetMenuStyle(msLuna);
        styler.ColorScheme()->SetFontColor(0x000000FF);
        styler.ColorScheme()->SetCheckedColor(0x0000FF00);
        // Luna is already the current style, so this write must not reload the preset over the two
        // colours set by hand. The later change to Silver is a real one and replaces both.
        styler.SetMenuStyle(msLuna);
        QCOMPARE(styler.ColorScheme()->FontColor(), 0x000000FFu);
        QCOMPARE(styler.ColorScheme()->CheckedColor(), 0x0000FF00u);
        styler.SetMenuStyle(msSilver);
        QCOMPARE(styler.ColorScheme()->FontColor(), 0x004C535Cu);
        QCOMPARE(styler.ColorScheme()->CheckedColor(), 0x00E6D5CBu);
    }

    void hookScopes()
    {
        MenuFixture fx;
        // An item the form does not own is left alone even though its menu is styled.
        QObject stranger;
        // Owned by an object outside the window but shown in the File menu, which separates the
        // two ways of choosing items: by owner when all menus are hooked, by menu content when one
        // menu is held.
        auto *foreign = new QAction(QStringLiteral("Foreign"), &stranger);
        fx.file->addAction(foreign);
        auto *styler = new TqzMenuStyler(fx.window.get());

        styler->SetHookAllMenus(true);
        for (QWidget *menu : {static_cast<QWidget *>(fx.bar), static_cast<QWidget *>(fx.file),
                              static_cast<QWidget *>(fx.openFolder), static_cast<QWidget *>(fx.help)})
            QVERIFY(styler->IsHooked(menu));
        QCOMPARE(styler->HookKind(fx.delphi), TqzMenuStyler::THookKind::hkItem);
        QCOMPARE(styler->HookKind(fx.subSeparator), TqzMenuStyler::THookKind::hkSeparator);
        // A heading is a separator that carries text. It is hooked as a separator, and the text
        // matters only for measuring and painting.
        QCOMPARE(styler->HookKind(fx.heading), TqzMenuStyler::THookKind::hkSeparator);
        QCOMPARE(styler->HookKind(fx.file->menuAction()), TqzMenuStyler::THookKind::hkItem);
        QCOMPARE(styler->HookKind(foreign), TqzMenuStyler::THookKind::hkNone);

        // Switching off leaves only the held menu's scope: the bar and its own items.
        styler->SetMenu(fx.bar);
        // The held menu was set while all menus were hooked, so this step has to drop the wide
        // scope and rebuild the narrow one from Menu.
        styler->SetHookAllMenus(false);
        QVERIFY(styler->IsHooked(fx.bar));
        QVERIFY(!styler->IsHooked(fx.file));
        // The File entry is an item of the bar and stays hooked, although the drop-down it opens
        // is not.
        QCOMPARE(styler->HookKind(fx.file->menuAction()), TqzMenuStyler::THookKind::hkItem);
        QCOMPARE(styler->HookKind(fx.openProject), TqzMenuStyler::THookKind::hkNone);

        // One drop-down: its direct items only, not those of its sub-menu.
        styler->SetMenu(fx.file);
        QVERIFY(!styler->IsHooked(fx.bar));
        QVERIFY(styler->IsHooked(fx.file));
        QVERIFY(!styler->IsHooked(fx.openFolder));
        QCOMPARE(styler->HookKind(fx.file->menuAction()), TqzMenuStyler::THookKind::hkNone);
        QCOMPARE(styler->HookKind(fx.openFolder->menuAction()), TqzMenuStyler::THookKind::hkItem);
        QCOMPARE(styler->HookKind(fx.separator), TqzMenuStyler::THookKind::hkSeparator);
        // With a single menu held, its own action list decides, so the foreign item is now hooked
        // in spite of its owner.
        QCOMPARE(styler->HookKind(foreign), TqzMenuStyler::THookKind::hkItem);
        QCOMPARE(styler->HookKind(fx.delphi), TqzMenuStyler::THookKind::hkNone);

        // Separators are told apart when hooked, not later.
        fx.saveCsv->setSeparator(true);
        // The kind is stored when hooking takes place. An action turned into a separator
        // afterwards remains an ordinary item until its scope is hooked again.
        QCOMPARE(styler->HookKind(fx.saveCsv), TqzMenuStyler::THookKind::hkItem);

        // Writing the same value again hooks the same scope again.
        styler->SetMenu(fx.file);
        QVERIFY(styler->IsHooked(fx.file));
        QCOMPARE(styler->HookKind(fx.separator), TqzMenuStyler::THookKind::hkSeparator);

        styler->SetMenu(nullptr);
        QVERIFY(!styler->IsHooked(fx.file));
        QCOMPARE(styler->HookKind(fx.separator), TqzMenuStyler::THookKind::hkNone);
        // Hooking gives a menu a style of its own; once unhooked, it reports the application's
        // style again.
        QCOMPARE(fx.file->style(), QApplication::style());
    }

    void menuThatIsNotAMenuIsRefused()
    {
        MenuFixture fx;
        auto *styler = new TqzMenuStyler(fx.window.get());
        styler->SetMenu(fx.file);
        // A QLineEdit is a QWidget, so it passes the parameter type and has to be refused at run
        // time. The check must come before the old menu is released, because that menu has to stay
        // held and hooked.
        QLineEdit edit;
        QVERIFY_THROWS_EXCEPTION(EConvertError, styler->SetMenu(&edit));
        QCOMPARE(styler->Menu(), fx.file);
        QVERIFY(styler->IsHooked(fx.file));
    }

    void destroyedMenuLeavesMenuNull()
    {
        MenuFixture fx;
        auto *styler = new TqzMenuStyler(fx.window.get());
        styler->SetMenu(fx.openFolder);
        // Deletes the held menu without telling the styler, which must notice by itself and then
        // accept another menu.
        delete fx.openFolder;
        QCOMPARE(styler->Menu(), nullptr);
        styler->SetMenuStyle(msVista); // refreshes nothing and touches nothing
        styler->SetMenu(fx.help);
        QCOMPARE(styler->Menu(), fx.help);
    }

    // The styler may go before or after the menus it styles; menus left behind get their style back.
    void stylerLifetime()
    {
        {
            MenuFixture fx;
            auto *styler = new TqzMenuStyler(fx.window.get());
            styler->SetHookAllMenus(true);
            QVERIFY(fx.bar->style() != QApplication::style());
            // Here the styler goes first while the menus live on, so it has to take its style off
            // each of them.
            delete styler;
            QCOMPARE(fx.bar->style(), QApplication::style());
            QCOMPARE(fx.file->style(), QApplication::style());
        }
        {
            auto window = std::make_unique<QMainWindow>();
            // QObject deletes children in the order they were added, so when the window goes this
            // styler is destroyed before the menu bar. The block has no comparison; it passes if
            // the teardown runs through.
            auto *styler = new TqzMenuStyler(window.get()); // created before the menus
            QMenu *menu = window->menuBar()->addMenu(QStringLiteral("&File"));
            menu->addAction(QStringLiteral("Item"));
            styler->SetHookAllMenus(true);
            window->show();
            window.reset();
        }
    }

    // A menu's list serves its own items and those of its sub-menus; the nearest list wins.
    void imageListsFollowTheMenuChain()
    {
        MenuFixture fx;
        auto *styler = new TqzMenuStyler(fx.window.get());
        // Has no parent, so this test owns it and deletes it further down.
        auto *sub = new TImageList(16, 16);
        styler->SetImages(fx.openFolder, sub);
        QCOMPARE(styler->Images(fx.openFolder), sub);
        QCOMPARE(styler->GetImageList(fx.openFolder), sub);
        // Lookup climbs from a menu to its parents and never down: a list on the sub-menu does not
        // serve the File menu above it.
        QCOMPARE(styler->GetImageList(fx.file), nullptr);
        const int withList = styler->ItemMeasure(fx.delphi, fx.openFolder).width();
        styler->SetImages(fx.bar, fx.images);
        QCOMPARE(styler->GetImageList(fx.bar), fx.images);
        QCOMPARE(styler->GetImageList(fx.file), fx.images);
        QCOMPARE(styler->GetImageList(fx.openFolder), sub);
        // The styler must forget a list that is destroyed. The sub-menu then falls back to the
        // bar's list two levels up, instead of returning a dangling pointer.
        delete sub;
        QCOMPARE(styler->GetImageList(fx.openFolder), fx.images);
        styler->SetImages(fx.bar, nullptr);
        QCOMPARE(styler->GetImageList(fx.openFolder), nullptr);
        // Without a list anywhere in the chain the item loses its picture gutter, which is 26
        // pixels wide, the default GutterWidth.
        QCOMPARE(styler->ItemMeasure(fx.delphi, fx.openFolder).width(), withList - 26);
        QCOMPARE(TqzMenuStyler::ImageIndex(fx.delphi), 5);
        // An action that was never given an index reports -1, so 0 remains usable as a real
        // picture number.
        QCOMPARE(TqzMenuStyler::ImageIndex(fx.subSeparator), -1);
        // The index is kept on the action itself as a dynamic property, so it can also be read or
        // written by name.
        TqzMenuStyler::SetImageIndex(fx.subSeparator, 2);
        QCOMPARE(fx.subSeparator->property("ImageIndex").toInt(), 2);
    }

    // ---- measuring ----

    void separatorMeasure_data()
    {
        QTest::addColumn<int>("margin");
        QTest::newRow("margins 4") << 4;
        QTest::newRow("margins 9") << 9;
    }

    void separatorMeasure()
    {
        QFETCH(int, margin);
        Styled s;
        s.styler->SetMarginX(margin);
        s.styler->SetMarginY(margin);
        // A plain separator has a fixed size that ignores the margins, which is why both rows
        // expect the same 10 by 4.
        QCOMPARE(s.styler->SeparatorMeasure(s.fx.separator, s.fx.file), QSize(10, 4));
        const QRect text = Calc(Bold(s.fx.file), QStringLiteral("Export"));
        // A heading adds two horizontal margins and the lead of 6 to its text width, and four
        // vertical margins to its height. With margins of 4 that is 14 and 16 pixels more, with
        // margins of 9 it is 24 and 36.
        QCOMPARE(s.styler->SeparatorMeasure(s.fx.heading, s.fx.file),
                 QSize(text.width() + 2 * margin + 6, text.height() + 4 * margin));
    }

    void itemMeasure_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("images");
        QTest::newRow("shortcut and hint, with pictures") << "openProject" << true;
        QTest::newRow("shortcut and hint, no pictures") << "openProject" << false;
        QTest::newRow("empty hint") << "saveCsv" << true;
        QTest::newRow("shortcut, empty hint") << "terminate" << true;
    }

    void itemMeasure()
    {
        QFETCH(QString, which);
        QFETCH(bool, images);
        Styled s;
        if (!images)
            s.styler->SetImages(s.fx.bar, nullptr);
        // Any name other than the first two selects the terminate item, so a new data row needs
        // its own branch here.
        const QAction *item = which == u"openProject" ? s.fx.openProject
                              : which == u"saveCsv"   ? s.fx.saveCsv
                                                      : s.fx.terminate;
        const QFont bold = Bold(s.fx.file);
        QFont regular = s.fx.file->font();
        regular.setBold(false);
        // The caption is measured bold and the hint, taken from the status tip, in regular weight.
        // Using one font for both would give the wrong width or height.
        const QRect caption = Calc(bold, item->text());
        const QString shortcut = item->shortcut().toString(QKeySequence::NativeText);
        const QRect hint = Calc(regular, item->statusTip());
        int textWidth = caption.width();
        // The shortcut shares the caption's line and brings a gap of 8 pixels, which is left out
        // when there is no shortcut.
        if (!shortcut.isEmpty())
            textWidth += Calc(bold, shortcut).width() + 8;
        // The wider of the two lines decides, then come two margins of 4 and the gutter. With a
        // caption of 60, a shortcut of 40 and a hint of 90, the first line is 108 and the item 108
        // + 8 + 26 = 142 wide, or 116 without pictures. The height adds four margins, 16 in all.
        const int width = qMax(hint.width(), textWidth) + 8 + (images ? 26 : 0);
        QCOMPARE(s.styler->ItemMeasure(item, s.fx.file), QSize(width, caption.height() + hint.height() + 16));
        QCOMPARE(s.styler->CaptionHeight(item, s.fx.file), caption.height());
    }

    // An ampersand marks the next character for underlining and takes no room itself.
    void ampersandTakesNoRoom()
    {
        Styled s;
        QAction *plain = s.fx.file->addAction(QStringLiteral("Save As"));
        QAction *marked = s.fx.file->addAction(QStringLiteral("Save &As"));
        QAction *literal = s.fx.file->addAction(QStringLiteral("Save && Go"));
        QCOMPARE(s.styler->ItemMeasure(marked, s.fx.file), s.styler->ItemMeasure(plain, s.fx.file));
        // A doubled ampersand prints one, so the expected width is that of the text as seen, plus
        // two margins and the gutter.
        QCOMPARE(s.styler->ItemMeasure(literal, s.fx.file).width(),
                 QFontMetrics(Bold(s.fx.file)).horizontalAdvance(QStringLiteral("Save & Go")) + 8 + 26);
    }

    // What Qt lays out is what the handlers measured: heights per item, one width for the column.
    void layoutFollowsMeasure()
    {
        Styled s;
        s.OpenFile();
        QVERIFY(s.fx.file->isVisible());
        int widest = 0;
        // Running top of the next item: the items must follow one another without gaps, starting
        // at the menu's upper edge.
        int y = 0;
        const QList<QAction *> actions = s.fx.file->actions();
        for (QAction *a : actions) {
            // Picks the measuring method by hook kind, since separators and items follow different
            // size rules.
            const bool separator = s.styler->HookKind(a) == TqzMenuStyler::THookKind::hkSeparator;
            QSize sz = separator ? s.styler->SeparatorMeasure(a, s.fx.file) : s.styler->ItemMeasure(a, s.fx.file);
            if (a->menu())
                sz.rwidth() += 12; // room for the sub-menu arrow
            const QRect r = s.fx.file->actionGeometry(a);
            QCOMPARE(r.top(), y);
            QCOMPARE(r.left(), 0);
            QCOMPARE(r.height(), sz.height());
            y += sz.height();
            widest = qMax(widest, sz.width());
        }
        QCOMPARE(s.fx.file->actionGeometry(s.fx.openProject).width(), widest);
        // The menu is exactly as large as its items, with no frame or padding around them.
        QCOMPARE(s.fx.file->size(), QSize(widest, y));

        // Bar items: the measured width, one caption line plus the vertical margins high.
        const QRect bar = s.fx.bar->actionGeometry(s.fx.file->menuAction());
        QCOMPARE(bar.width(), s.styler->ItemMeasure(s.fx.file->menuAction(), s.fx.bar).width());
        // Bar entries use ItemMeasure for their width but not for their height: the bar gives them
        // a single caption line and two margins of 4.
        QCOMPARE(bar.height(), s.styler->CaptionHeight(s.fx.file->menuAction(), s.fx.bar) + 8);
    }

    // A new style re-measures the hooked menus, so margins written before it take effect.
    void menuStyleChangeRemeasures()
    {
        Styled s;
        s.OpenFile();
        const int before = s.fx.file->actionGeometry(s.fx.openProject).height();
        // Raises the margin from 4 to 7. An item's height contains four vertical margins, so it
        // must grow by 4 * 3 = 12.
        s.styler->SetMarginY(7);
        s.styler->SetMenuStyle(msObsidian);
        // Retries while events are processed, since the new layout may not be in place as soon as
        // the style is set.
        QTRY_COMPARE(s.fx.file->actionGeometry(s.fx.openProject).height(), before + 12);
        QCOMPARE(s.fx.file->height(), s.fx.file->sizeHint().height());
    }

    // ---- painting ----

    void plainSeparator_data()
    {
        QTest::addColumn<bool>("images");
        QTest::newRow("menu with pictures") << true;
        QTest::newRow("menu without pictures") << false;
    }

    void plainSeparator()
    {
        QFETCH(bool, images);
        Styled s;
        if (!images)
            s.styler->SetImages(s.fx.bar, nullptr);
        const QImage shot = s.OpenFile();
        const TqzColorScheme &cs = *s.styler->ColorScheme();
        const QRect r = s.fx.file->actionGeometry(s.fx.separator);
        QCOMPARE(r.height(), 4);
        // A column near the right edge, clear of the gutter and its line, where the four rows show
        // the separator's own colours.
        const int x = r.right() - 1;
        QCOMPARE(At(shot, x, r.top()), Rgb(cs.SeperatorBackgroundColor()));
        QCOMPARE(At(shot, x, r.top() + 1), Rgb(cs.SeperatorBackgroundColor()));
        QCOMPARE(At(shot, x, r.top() + 2), Rgb(cs.SeperatorLineColor()));
        QCOMPARE(At(shot, x, r.top() + 3), Rgb(cs.ItemBackgroundColor()));
        // With pictures the gutter (column 0) and its line (column 26) run through all four rows,
        // so the gutter looks unbroken from item to item. Without pictures both columns must match
        // the right-hand side.
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(At(shot, 0, r.top() + row),
                     images ? Rgb(cs.GutterColor()) : At(shot, x, r.top() + row));
            QCOMPARE(At(shot, 26, r.top() + row), images ? Rgb(cs.SeperatorLineColor()) : At(shot, x, r.top() + row));
        }
    }

    void headingSeparator()
    {
        Styled s;
        const QImage shot = s.OpenFile();
        const TqzColorScheme &cs = *s.styler->ColorScheme();
        const QRect r = s.fx.file->actionGeometry(s.fx.heading);
        // No gutter under a heading; the two lines run along its bottom.
        QCOMPARE(At(shot, 1, r.top() + 1), Rgb(cs.SeperatorBackgroundColor()));
        QCOMPARE(At(shot, 1, r.bottom() - 1), Rgb(cs.SeperatorLineColor()));
        QCOMPARE(At(shot, 1, r.bottom()), Rgb(cs.ItemBackgroundColor()));
        // Bold text in the font colour, indented by MarginX + SeparatorLead.
        const QRect text(r.left(), r.top(), r.width(), r.height() - 2);
        QVERIFY(CountColor(shot, text, Rgb(cs.FontColor())) > 10);
        // The first 10 columns, a margin of 4 plus the lead of 6, must be free of ink.
        QCOMPARE(CountColor(shot, QRect(r.left(), r.top(), 10, r.height() - 2), Rgb(cs.FontColor())), 0);
    }

    void gutterAndImages()
    {
        Styled s;
        const QImage shot = s.OpenFile();
        const TqzColorScheme &cs = *s.styler->ColorScheme();
        const QRect r = s.fx.file->actionGeometry(s.fx.saveCsv);
        // The gutter fills columns 0 to 25, its line stands at column 26, and the item background
        // starts at 27. Probing top and bottom shows that it spans the full item height.
        QCOMPARE(At(shot, 1, r.top() + 1), Rgb(cs.GutterColor()));
        QCOMPARE(At(shot, 25, r.bottom()), Rgb(cs.GutterColor()));
        QCOMPARE(At(shot, 26, r.top()), Rgb(cs.SeperatorLineColor()));
        QCOMPARE(At(shot, 26, r.bottom()), Rgb(cs.SeperatorLineColor()));
        QCOMPARE(At(shot, 27, r.bottom()), Rgb(cs.ItemBackgroundColor()));
        // The picture's own colour at its centre, drawn at (MarginX, MarginY).
        QCOMPARE(At(shot, 4 + 10, r.top() + 4 + 10), MenuFixture::PictureColor(2).rgb());
        // A disabled item keeps its picture's enabled look but writes in the disabled colour.
        const QRect d = s.fx.file->actionGeometry(s.fx.disabledItem);
        QCOMPARE(At(shot, 4 + 2, d.top() + 4 + 10), MenuFixture::PictureColor(3).rgb());
        // Starts at column 30, the gutter's 26 plus a margin of 4, so picture pixels stay out of
        // the text count.
        const QRect text(d.left() + 30, d.top(), d.width() - 30, d.height());
        QVERIFY(CountColor(shot, text, Rgb(cs.FontDisabledColor())) > 10);
        QCOMPARE(CountColor(shot, text, Rgb(cs.FontColor())), 0);
        // Captions are bold and written in the font colour.
        const QRect caption = s.fx.file->actionGeometry(s.fx.openProject).adjusted(30, 4, 0, 0);
        QVERIFY(CountColor(shot, caption, Rgb(cs.FontColor())) > 10);
    }

    void highlightGradient_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("withHint");
        QTest::newRow("Luna, hint") << int(msLuna) << true;
        QTest::newRow("Luna, no hint") << int(msLuna) << false;
        QTest::newRow("Vista, hint") << int(msVista) << true;
        QTest::newRow("Default, disabled item") << int(msDefault) << true;
    }

    void highlightGradient()
    {
        QFETCH(int, style);
        QFETCH(bool, withHint);
        Styled s{TqzMenuStyle(style)};
        // The tag is compared as a QByteArray because comparing two plain char pointers would test
        // addresses, not text. The disabled item is included since it is highlighted like an
        // enabled one.
        QAction *item = withHint ? (QTest::currentDataTag() == QByteArray("Default, disabled item")
                                        ? s.fx.disabledItem : s.fx.openProject)
                                 : s.fx.saveCsv;
        const QImage shot = s.OpenFile(item);
        QCOMPARE(s.fx.file->activeAction(), item);
        const TqzColorScheme &cs = *s.styler->ColorScheme();
        const QRect r = s.fx.file->actionGeometry(item);
        const int x = r.right() - 2;
        // With a hint the item has two gradients: the upper covers the caption and two margins,
        // the lower covers the rest. Without a hint one gradient fills the whole height.
        const int split = withHint ? s.styler->CaptionHeight(item, s.fx.file) + 8 : r.height();
        const QList<QRgb> first = ExpectedBands(split, cs.GradientStart1(), cs.GradientEnd1());
        // Row 0 is skipped because the outline covers it. The qMin keeps the last probe off the
        // bottom outline when there is no split: at height 30 it reads row 28, not 29.
        for (int y : {1, 2, split / 2, qMin(split - 1, r.height() - 2)})
            QCOMPARE(At(shot, x, r.top() + y), first.at(y));
        if (withHint) {
            const QList<QRgb> second = ExpectedBands(r.height() - split, cs.GradientStart2(), cs.GradientEnd2());
            // The lower part begins its own gradient at its row 0. Its last row belongs to the
            // outline, so the final probe is one row above.
            for (int y : {0, 1, r.height() - split - 2})
                QCOMPARE(At(shot, x, r.top() + split + y), second.at(y));
        }
        // Rounded outline: line colour on the border, corners left to what lies beneath.
        QCOMPARE(At(shot, x, r.top()), Rgb(cs.SeperatorLineColor()));
        QCOMPARE(At(shot, r.right(), r.center().y()), Rgb(cs.SeperatorLineColor()));
        // The corners show what was painted first: item background at the top right, gutter at the
        // bottom left. The gradient must therefore be clipped to the rounded shape and painted
        // over them.
        QCOMPARE(At(shot, r.right(), r.top()), Rgb(cs.ItemBackgroundColor()));
        QCOMPARE(At(shot, r.left(), r.bottom()), Rgb(cs.GutterColor()));
        // The gutter goes under the gradient; the picture stays on top.
        QVERIFY(At(shot, 2, r.top() + 2) != Rgb(cs.GutterColor()));
        QCOMPARE(At(shot, 26, r.top() + 2) == Rgb(cs.SeperatorLineColor()), false);
        QCOMPARE(At(shot, 14, r.top() + 14), MenuFixture::PictureColor(ImageIndexOf(item)).rgb());
    }

    void checkMark()
    {
        Styled s;
        // A pop-up menu of the form without any pictures, hooked with the rest by writing Menu.
        auto *popup = new QMenu(s.fx.window.get());
        QMenu &plain = *popup;
        QAction *checked = plain.addAction(QStringLiteral("&Word Wrap"));
        checked->setCheckable(true);
        checked->setChecked(true);
        plain.addAction(QStringLiteral("Other"));
        // All menus were hooked before this pop-up existed, and a menu added later is not picked
        // up on its own.
        QCOMPARE(s.styler->HookKind(checked), TqzMenuStyler::THookKind::hkNone);
        // Hooking of all menus is still switched on, so writing Menu hooks the whole form again
        // and takes in the new pop-up.
        s.styler->SetMenu(&plain);
        QCOMPARE(s.styler->HookKind(checked), TqzMenuStyler::THookKind::hkItem);
        const QImage bitmap(QStringLiteral(":/MENUITEMCHECKED.bmp"));
        QCOMPARE(bitmap.size(), QSize(16, 16));
        // The bottom-left pixel holds magenta, the key colour that must turn transparent when the
        // glyph is drawn.
        QCOMPARE(bitmap.pixel(0, 15) | 0xFF000000u, qRgb(0xFF, 0x00, 0xFF));
        // Counted as the sign that the check mark was painted; the exact colour has to appear in
        // the bitmap.
        const QRgb navy = qRgb(0x1F, 0x3A, 0x5F);
        // Where the glyph is expected, relative to an item's top-left corner; it is moved to the
        // item in question before counting.
        const QRect glyph(3, 5, 16, 16);

        // In a menu with pictures: shown when not highlighted, only for items without a picture.
        QImage shot = s.OpenFile();
        QVERIFY(CountColor(shot, glyph.translated(s.fx.file->actionGeometry(s.fx.checkedItem).topLeft()), navy) > 5);
        QCOMPARE(CountColor(shot, glyph.translated(s.fx.file->actionGeometry(s.fx.checkedWithImage).topLeft()), navy), 0);
        shot = s.OpenFile(s.fx.checkedItem);
        QVERIFY(CountColor(shot, glyph.translated(s.fx.file->actionGeometry(s.fx.checkedItem).topLeft()), navy) > 5);
        // The File menu is closed before the second menu opens, so two pop-ups are not up
        // together.
        s.fx.file->hide();

        // In a menu without pictures: only while highlighted.
        plain.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitFor([&] { return plain.isVisible(); }));
        const QRect r = plain.actionGeometry(checked);
        shot = plain.grab().toImage();
        // Although the item is checked, no mark appears here: without pictures there is no gutter
        // to hold it until the item is highlighted.
        QCOMPARE(CountColor(shot, glyph.translated(r.topLeft()), navy), 0);
        plain.setActiveAction(checked);
        shot = plain.grab().toImage();
        QVERIFY(CountColor(shot, glyph.translated(r.topLeft()), navy) > 5);
        // The glyph's key colour never shows.
        QCOMPARE(CountColor(shot, r, qRgb(0xFF, 0x00, 0xFF)), 0);
    }

    void menuBarItems()
    {
        Styled s;
        // Opens Help rather than File, so one shot shows a highlighted entry and a plain one side
        // by side.
        s.fx.bar->setActiveAction(s.fx.help->menuAction());
        QVERIFY(QTest::qWaitFor([&] { return s.fx.help->isVisible(); }));
        const QImage shot = s.fx.bar->grab().toImage();
        const TqzColorScheme &cs = *s.styler->ColorScheme();
        const QRect file = s.fx.bar->actionGeometry(s.fx.file->menuAction());
        const QRect help = s.fx.bar->actionGeometry(s.fx.help->menuAction());
        QCOMPARE(file.left(), 0);
        QCOMPARE(help.left(), file.right() + 1);
        // No gutter in the bar; the open item carries the gradient and its outline.
        QCOMPARE(At(shot, 1, file.top() + 1), Rgb(cs.ItemBackgroundColor()));
        QCOMPARE(At(shot, help.right() - 2, help.top()), Rgb(cs.SeperatorLineColor()));
        // Row 1 lies just below the outline. Bar entries have no hint part, so one gradient runs
        // over the full height.
        QCOMPARE(At(shot, help.right() - 2, help.top() + 1),
                 ExpectedBands(help.height(), cs.GradientStart1(), cs.GradientEnd1()).at(1));
        // The rest of the bar in the item background.
        QCOMPARE(At(shot, shot.width() - 2, 2), Rgb(cs.ItemBackgroundColor()));
        // Ink within the first 26 columns shows that the caption starts near the left edge, with
        // no gutter kept free before it.
        const QRect leftPart(file.left(), file.top(), 26, file.height());
        QVERIFY(CountColor(shot, leftPart, Rgb(cs.FontColor())) > 5);
        // The caption is centred in the bar, not drawn from its top edge.
        int inkTop = -1, inkBottom = -1;
        // Finds the first and last rows that contain caption ink. If none were found, inkTop would
        // stay at -1 and the margin check below would fail.
        for (int y = file.top(); y <= file.bottom(); ++y) {
            if (CountColor(shot, QRect(file.left(), y, file.width(), 1), Rgb(cs.FontColor())) > 0) {
                inkTop = inkTop < 0 ? y : inkTop;
                inkBottom = y;
            }
        }
        QVERIFY(inkTop - file.top() >= s.styler->MarginY());
        QVERIFY(file.bottom() - inkBottom >= s.styler->MarginY());

        // A right-to-left bar right-aligns its captions.
        s.fx.help->hide();
        s.fx.bar->setLayoutDirection(Qt::RightToLeft);
        // The new direction takes effect through a later layout; the File entry leaving the left
        // edge is the sign that it has happened.
        QTRY_VERIFY(s.fx.bar->actionGeometry(s.fx.file->menuAction()).left() > 0);
        const QImage rtl = s.fx.bar->grab().toImage();
        const QRect f = s.fx.bar->actionGeometry(s.fx.file->menuAction());
        // The 26 columns that held ink in the left-to-right bar must now be empty, and the next
        // check makes sure the caption is still drawn somewhere in the entry.
        QCOMPARE(CountColor(rtl, QRect(f.left(), f.top(), 26, f.height()), Rgb(cs.FontColor())), 0);
        QVERIFY(CountColor(rtl, f, Rgb(cs.FontColor())) > 5);
    }

    void fillGradient()
    {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        // A band count of zero or less returns false and paints nothing, so all 30 * 20 = 600
        // pixels stay white.
        QCOMPARE(TqzMenuStyler::FillGradient(p, image.rect(), 0, 0x000000FF, 0x00FF0000, 0), false);
        QCOMPARE(TqzMenuStyler::FillGradient(p, image.rect(), -3, 0x000000FF, 0x00FF0000, 0), false);
        QCOMPARE(CountColor(image, image.rect(), qRgb(255, 255, 255)), 600);

        // Four bands over 20 rows: one step in at the top, the end colour at the bottom.
        QVERIFY(TqzMenuStyler::FillGradient(p, image.rect(), 4, 0x00000000, 0x00000064, 0));
        QCOMPARE(At(image, 5, 0), qRgb(25, 0, 0));
        QCOMPARE(At(image, 5, 4), qRgb(25, 0, 0));
        QCOMPARE(At(image, 5, 5), qRgb(50, 0, 0));
        QCOMPARE(At(image, 29, 19), qRgb(100, 0, 0));

        // Left to right over 10 columns, halves rounded to even in places and in colours:
        // breaks at 2.5 -> 2, 5, 7.5 -> 8; blue steps of 2.5 give 2, 5, 8, 10.
        QVERIFY(TqzMenuStyler::FillGradient(p, QRect(0, 0, 10, 20), 4, 0x00000000, 0x000A0000, 1));
        // Columns 0 and 1 form the first band, 2 to 4 the second, 5 to 7 the third, and 8 and 9
        // the last; the probes sit on both sides of the rounded breaks.
        QCOMPARE(At(image, 1, 3), qRgb(0, 0, 2));
        QCOMPARE(At(image, 2, 3), qRgb(0, 0, 5));
        QCOMPARE(At(image, 7, 3), qRgb(0, 0, 8));
        QCOMPARE(At(image, 8, 3), qRgb(0, 0, 10));
        QCOMPARE(At(image, 10, 3), qRgb(25, 0, 0)); // outside the rectangle: untouched

        // Start equal to end: one flat colour.
        QVERIFY(TqzMenuStyler::FillGradient(p, image.rect(), 256, 0x00336699, 0x00336699, 0));
        // With equal ends every step is zero, so rounding must not shift a channel anywhere in the
        // 600 pixels.
        QCOMPARE(CountColor(image, image.rect(), qRgb(0x99, 0x66, 0x33)), 600);
        // clNone never paints.
        QVERIFY(TqzMenuStyler::FillGradient(p, image.rect(), 256, clNone, 0x00000000, 0));
        // The call with clNone returns true, unlike a bad band count, yet the earlier colour must
        // remain on every pixel.
        QCOMPARE(CountColor(image, image.rect(), qRgb(0x99, 0x66, 0x33)), 600);
    }

private:
    // Stands outside the slots section, so Qt Test does not run it as a test.
    static int ImageIndexOf(const QAction *a) { return TqzMenuStyler::ImageIndex(a); }
};

// Supplies main() with an application object, which must exist before widgets and fonts are used.
// The .moc include that follows is needed because the Q_OBJECT class is declared in a source file
// rather than a header.
QTEST_MAIN(TestMenuStyler)
#include "tst_menustyler.moc"
