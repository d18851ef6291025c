/*
 * Measures and paints the entries of menus and menu bars in a chosen colour scheme, through a
 * proxy style set on the hooked menus. Hooking a menu saves its former style, and hooking an
 * action records whether it is an item or a separator. Qt then calls the proxy style, which finds
 * the action, asks HookKind and passes the work to the measuring and drawing methods of
 * TqzMenuStyler; an action that is not hooked goes to the base style. Measuring and drawing share
 * fonts, margins and gutter width, so a change to one side needs the same change on the other.
 */
#include "o_QZMenuStyler.h"

#include "Exceptions.h"
#include "ImageList.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QRegion>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidgetAction>

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Colours

TColor ColorToRGB(TColor AColor)
{
    // The top byte separates the two kinds of value: with clSystemColor there, the low byte is an
    // index into the switch below; otherwise the lower 24 bits already are the colour.
    if ((AColor & 0xFF000000u) != clSystemColor)
        return AColor & 0x00FFFFFFu;
    // Windows' system colour indices, answered from the application palette.
    const QPalette palette = QGuiApplication::palette();
    QColor c;
    switch (AColor & 0xFFu) {
    case 0: c = palette.color(QPalette::Button); break;
    case 1: c = palette.color(QPalette::Window); break;
    case 2: c = palette.color(QPalette::Highlight); break;
    case 3: c = palette.color(QPalette::Mid); break;
    case 4: c = palette.color(QPalette::Window); break;
    case 5: c = palette.color(QPalette::Base); break;
    case 6: c = palette.color(QPalette::Shadow); break;
    case 7: c = palette.color(QPalette::WindowText); break;
    case 8: c = palette.color(QPalette::Text); break;
    case 9: c = palette.color(QPalette::HighlightedText); break;
    case 10: case 11: c = palette.color(QPalette::Window); break;
    case 12: c = palette.color(QPalette::Dark); break;
    case 13: c = palette.color(QPalette::Highlight); break;
    case 14: c = palette.color(QPalette::HighlightedText); break;
    case 15: c = palette.color(QPalette::Button); break;
    case 16: c = palette.color(QPalette::Dark); break;
    case 17: c = palette.color(QPalette::Disabled, QPalette::Text); break;
    case 18: c = palette.color(QPalette::ButtonText); break;
    case 19: c = palette.color(QPalette::Inactive, QPalette::Text); break;
    case 20: c = palette.color(QPalette::Light); break;
    case 21: c = palette.color(QPalette::Shadow); break;
    case 22: c = palette.color(QPalette::Midlight); break;
    case 23: c = palette.color(QPalette::ToolTipText); break;
    case 24: c = palette.color(QPalette::ToolTipBase); break;
    case 26: c = palette.color(QPalette::Link); break;
    case 27: case 29: c = palette.color(QPalette::Highlight); break;
    case 28: c = palette.color(QPalette::Mid); break;
    case 30: c = palette.color(QPalette::Window); break;
    // An index without a case, such as 25 or 31, comes out as black.
    default: return 0;
    }
    // Red goes into the lowest byte and blue into the third, so pure red becomes 0x000000FF and
    // pure blue 0x00FF0000.
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

bool ColorToQColor(TColor AColor, QColor &AResult)
{
    // These two values mean "no colour". They must be caught before ColorToRGB, which returns a
    // paintable colour for whatever it is given. AResult stays untouched, so callers have to test
    // the result before using it.
    if (AColor == clNone || AColor == clDefault)
        return false;
    const TColor rgb = ColorToRGB(AColor);
    AResult = QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
    return true;
}

TqzColorScheme::TqzColorScheme(QObject *AOwner)
    : QObject(AOwner)
{
}

void TqzColorScheme::Assign(const QObject *Source)
{
    const auto *scheme = qobject_cast<const TqzColorScheme *>(Source);
    // A null Source and an object of another class both end here, because qobject_cast gives null
    // for either. The copying below reads through scheme, so it relies on RaiseAssignError not
    // returning.
    if (!scheme)
        RaiseAssignError(Source ? Source->metaObject()->className() : nullptr,
                         staticMetaObject.className());
    FGradientStart1 = scheme->FGradientStart1;
    FGutterColor = scheme->FGutterColor;
    FItemSelectedColor = scheme->FItemSelectedColor;
    FGradientEnd2 = scheme->FGradientEnd2;
    FFontColor = scheme->FFontColor;
    FGradientStart2 = scheme->FGradientStart2;
    FGradientEnd1 = scheme->FGradientEnd1;
    FSeperatorBackgroundColor = scheme->FSeperatorBackgroundColor;
    FSeperatorLineColor = scheme->FSeperatorLineColor;
    FFontDisabledColor = scheme->FFontDisabledColor;
    FItemBackgroundColor = scheme->FItemBackgroundColor;
    FCheckedColor = scheme->FCheckedColor;
}

// The twelve parameters share one type, so two swapped arguments in a preset still compile and
// show up only as wrong colours. Gradient 1 fills an item, or just its caption part when there is
// a hint; gradient 2 fills the hint part.
void TqzColorScheme::Fill(TColor SeperatorBackground, TColor SeperatorLine, TColor Gutter,
                          TColor ItemBackground, TColor ItemSelected, TColor Font, TColor FontDisabled,
                          TColor Start1, TColor End1, TColor Start2, TColor End2, TColor Checked)
{
    FSeperatorBackgroundColor = SeperatorBackground;
    FSeperatorLineColor = SeperatorLine;
    FGutterColor = Gutter;
    FItemBackgroundColor = ItemBackground;
    FItemSelectedColor = ItemSelected;
    FFontColor = Font;
    FFontDisabledColor = FontDisabled;
    FGradientStart1 = Start1;
    FGradientEnd1 = End1;
    FGradientStart2 = Start2;
    FGradientEnd2 = End2;
    FCheckedColor = Checked;
}

void TqzColorScheme::ColorSchemeDefault()
{
    // The same twelve values as in ColorSchemeOfficeBlue, so msDefault and msOfficeBlue look
    // alike.
    Fill(0x00EEE7DD, 0x00C5C5C5, 0x00EEEEE9, 0x00FAFAFA, 0x00E6D5CB, 0x006E1500, 0x00DEC5D8,
         0x00EFE8E4, 0x00DEC5B8, 0x00D8BAAB, 0x00EFE8E4, 0x00E6D5CB);
}

void TqzColorScheme::ColorSchemeOfficeBlue()
{
    Fill(0x00EEE7DD, 0x00C5C5C5, 0x00EEEEE9, 0x00FAFAFA, 0x00E6D5CB, 0x006E1500, 0x00DEC5D8,
         0x00EFE8E4, 0x00DEC5B8, 0x00D8BAAB, 0x00EFE8E4, 0x00E6D5CB);
}

void TqzColorScheme::ColorSchemeObsidian()
{
    // Bytes run blue, green, red: 0x0069D6FF is red 255, green 214, blue 105. Luna and Silver use
    // the same four gradient values as this scheme.
    Fill(clWhite, 0x00C5C5C5, 0x00676767, clWhite, 0x00464646, 0x00464646, clSilver,
         0x00EBFDFF, 0x00ABEBFF, 0x0069D6FF, 0x0096E4FF, 0x00E6D5CB);
}

void TqzColorScheme::ColorSchemeLuna()
{
    Fill(clCream, 0x00C5C5C5, 0x00F2DAC2, clWhite, clNavy, clNavy, clSilver,
         0x00EBFDFF, 0x00ABEBFF, 0x0069D6FF, 0x0096E4FF, 0x00E6D5CB);
}

void TqzColorScheme::ColorSchemeSilver()
{
    Fill(clWhite, 0x00C5C5C5, 0x00E0E4E7, clWhite, 0x004C535C, 0x004C535C, clSilver,
         0x00EBFDFF, 0x00ABEBFF, 0x0069D6FF, 0x0096E4FF, 0x00E6D5CB);
}

void TqzColorScheme::ColorSchemeVista()
{
    Fill(0x00E0E0E0, clWhite, 0x00F0F0F0, 0x00F0F0F0, clNone, clBlack, clSilver,
         0x00F4F1EB, 0x00F3EBDA, 0x00F3EBDA, 0x00F4F1EB, 0x00E6D5CB);
}

// ---------------------------------------------------------------------------------------------
// Painting helpers

namespace {

// Extra width a drop-down item with a sub-menu gets for its arrow, as the platform reserves it
// beside owner-drawn items.
constexpr int kSubMenuArrowSpace = 12;

// A rectangle given as left, top and exclusive right, bottom.
QRect WinRect(int Left, int Top, int Right, int Bottom)
{
    return QRect(Left, Top, Right - Left, Bottom - Top);
}

// One past the last column, unlike QRect::right(): x 10 and width 5 give 15 here and 14 there.
// This is the exclusive edge that WinRect expects.
int RightOf(const QRect &r) { return r.x() + r.width(); }
int BottomOf(const QRect &r) { return r.y() + r.height(); }

void FillSolid(QPainter &p, const QRect &r, TColor color)
{
    // Empty or inverted rectangles and the "no colour" values are skipped, so callers can pass the
    // edge lines of a very small item without checking them first.
    QColor c;
    if (r.width() > 0 && r.height() > 0 && ColorToQColor(color, c))
        p.fillRect(r, c);
}

// Windows' rounding: to the nearest integer, halves to the even neighbour.
int RoundEven(double v)
{
    // Since floor goes downwards, the fraction is never negative, also for a falling gradient. 2.5
    // stays at the even 2, 3.5 goes up to 4 and -1.5 stays at -2.
    double f = std::floor(v);
    const double frac = v - f;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0))
        f += 1.0;
    return int(f);
}

QFont StyledFont(const QFont &base, bool bold)
{
    // Family and size come from the base font. The other attributes are reset, so a caption and
    // its hint differ in weight alone.
    QFont f(base);
    f.setBold(bold);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    return f;
}

QFont MenuFont(const QWidget *menu)
{
    return menu ? menu->font() : QApplication::font("QMenu");
}

// The size text takes when drawn unclipped from (0, 0); an ampersand marks a mnemonic.
QRect CalcText(const QFont &font, const QString &text)
{
    // No flag limits the text to a single line, so a line break in it adds to the height.
    return QFontMetrics(font).boundingRect(QRect(0, 0, 0, 0), Qt::TextShowMnemonic, text);
}

QString ShortCutToText(const QAction *item)
{
    return item->shortcut().toString(QKeySequence::NativeText);
}

// The highlight shape: the item rectangle with its four corner pixels cut off.
QRegion RoundRegion(const QRect &r)
{
    QRegion region(r);
    // Cutting the corners of a 2 x 2 rectangle would leave nothing of it, so anything narrower or
    // lower than 3 pixels stays whole.
    if (r.width() < 3 || r.height() < 3)
        return region;
    region -= QRect(r.left(), r.top(), 1, 1);
    region -= QRect(r.right(), r.top(), 1, 1);
    region -= QRect(r.left(), r.bottom(), 1, 1);
    region -= QRect(r.right(), r.bottom(), 1, 1);
    return region;
}

void RoundOutline(QPainter &p, const QRect &r, TColor color)
{
    // Same limit as in RoundRegion, so shape and outline agree. A one-pixel pen makes drawRect
    // cover one column and one row more than the size it is given, hence the -1.
    if (r.width() < 3 || r.height() < 3) {
        QColor c;
        if (ColorToQColor(color, c)) {
            p.setPen(c);
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        return;
    }
    // The edges leave out the corner pixels that RoundRegion cuts off: a 100 x 20 item gets
    // horizontal lines of 98 pixels and vertical lines of 18.
    FillSolid(p, QRect(r.left() + 1, r.top(), r.width() - 2, 1), color);
    FillSolid(p, QRect(r.left() + 1, r.bottom(), r.width() - 2, 1), color);
    FillSolid(p, QRect(r.left(), r.top() + 1, 1, r.height() - 2), color);
    FillSolid(p, QRect(r.right(), r.top() + 1, 1, r.height() - 2), color);
}

// The menu or menu bar a drop-down hangs from, or null.
QWidget *ParentMenuOf(const QWidget *menu)
{
    const auto *popup = qobject_cast<const QMenu *>(menu);
    if (!popup)
        return nullptr;
    // The menu's own action knows the objects it was added to. Anything other than a menu or menu
    // bar is passed over, and if several menus show this one, the first in the list counts. A menu
    // bar is no QMenu and has returned null above, which ends a climb.
    const QList<QObject *> shownIn = popup->menuAction()->associatedObjects();
    for (QObject *o : shownIn) {
        if (o != popup && (qobject_cast<QMenu *>(o) || qobject_cast<QMenuBar *>(o)))
            return static_cast<QWidget *>(o);
    }
    return nullptr;
}

bool HangsFromMenuBar(const QWidget *menu)
{
    // Climbs from menu to parent menu until a bar is met; a context menu runs out of parents and
    // gives false. The depth limit ends the loop even if menus contain one another in a circle.
    for (int depth = 0; menu && depth < 64; ++depth) {
        if (qobject_cast<const QMenuBar *>(menu))
            return true;
        menu = ParentMenuOf(menu);
    }
    return false;
}

QString CaptionPart(const QString &text)
{
    // "Open\tCtrl+O" gives "Open"; text without a tab comes back whole.
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? text : text.left(tab);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The proxy style: Qt's side of owner drawing

class TqzMenuProxyStyle : public QProxyStyle
{
public:
    // QProxyStyle takes ownership of base. The styler is not owned: it holds this style itself, in
    // FStyle, so the pointer is good for as long as the style exists.
    TqzMenuProxyStyle(TqzMenuStyler *styler, QStyle *base)
        : QProxyStyle(base)
        , m_styler(styler)
    {
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        // Without frame and margins an item's rectangle reaches the edges of the menu, and so do
        // its gutter and highlight. The spacing inside an item comes from MarginX and MarginY in
        // the styler's measures instead.
        case PM_MenuPanelWidth:
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuBarPanelWidth:
        case PM_MenuBarItemSpacing:
        case PM_MenuBarHMargin:
        case PM_MenuBarVMargin:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        switch (hint) {
        case SH_Menu_AllowActiveAndDisabled:
            return 1; // a disabled item highlights like any other
        case SH_Menu_FlashTriggeredItem:
        case SH_Menu_FadeOutOnHide:
            return 0;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        // Qt hands over an option but no action, so MatchAction has to find the action again.
        // Whatever finds no hooked action drops to the base style at the end.
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (item && type == CT_MenuItem) {
            if (const auto *menu = qobject_cast<const QMenu *>(widget)) {
                if (QAction *action = MatchAction(menu, menu->actions(), *item)) {
                    const auto kind = m_styler->HookKind(action);
                    if (kind != TqzMenuStyler::THookKind::hkNone) {
                        // With a measured width of 180 and a shortcut column of 50, 130 is
                        // returned, and QMenu's own addition brings the column back to 180.
                        QSize sz = kind == TqzMenuStyler::THookKind::hkSeparator
                                       ? m_styler->SeparatorMeasure(action, menu)
                                       : m_styler->ItemMeasure(action, menu);
                        if (kind == TqzMenuStyler::THookKind::hkItem && action->menu())
                            sz.rwidth() += kSubMenuArrowSpace;
                        // Qt widens the whole column by the shortcut column; the measure already holds it.
                        sz.setWidth(qMax(1, sz.width() - ShortcutColumn(menu)));
                        sz.setHeight(qMax(1, sz.height()));
                        return sz;
                    }
                }
            }
        } else if (item && type == CT_MenuBarItem) {
            if (const auto *bar = qobject_cast<const QMenuBar *>(widget)) {
                if (QAction *action = MatchAction(bar, bar->actions(), *item);
                    action && m_styler->HookKind(action) == TqzMenuStyler::THookKind::hkItem) {
                    // A bar is one line high whatever the measure says, as on the platform.
                    const QSize sz = m_styler->ItemMeasure(action, bar);
                    // Only the height is computed afresh: a caption of 16 with a MarginY of 3
                    // gives 22. The width is that of ItemMeasure, which also counts the shortcut
                    // and the hint.
                    return QSize(qMax(1, sz.width()),
                                 qMax(1, m_styler->CaptionHeight(action, bar) + 2 * m_styler->MarginY()));
                }
            }
        } else if (type == CT_Menu && qobject_cast<const QMenu *>(widget)) {
            // The outer size is taken as it comes, in line with the zero margins in pixelMetric.
            return size;
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        switch (element) {
        case CE_MenuItem:
            if (const auto *menu = qobject_cast<const QMenu *>(widget)) {
                // While painting, the items already have their places, so the centre of the
                // rectangle identifies the action and captions need no comparing.
                QAction *action = menu->actionAt(option->rect.center());
                const auto kind = action ? m_styler->HookKind(action) : TqzMenuStyler::THookKind::hkNone;
                // The break leads to the base style's drawControl below the switch, which paints
                // actions that are not hooked.
                if (kind == TqzMenuStyler::THookKind::hkNone)
                    break;
                const bool selected = option->state & State_Selected;
                // The drawing methods change pen and font; save and restore keep that from
                // reaching the next item painted.
                painter->save();
                if (kind == TqzMenuStyler::THookKind::hkSeparator) {
                    m_styler->SeparatorDraw(action, *painter, option->rect, selected, menu);
                } else {
                    m_styler->ItemDraw(action, *painter, option->rect, selected, menu);
                    // The arrow has to follow ItemDraw, which fills the whole rectangle first.
                    if (action->menu())
                        DrawSubMenuArrow(*painter, option->rect, action, menu);
                }
                painter->restore();
                return;
            }
            break;
        case CE_MenuBarItem:
            if (const auto *bar = qobject_cast<const QMenuBar *>(widget)) {
                QAction *action = bar->actionAt(option->rect.center());
                if (!action || m_styler->HookKind(action) != TqzMenuStyler::THookKind::hkItem)
                    break;
                painter->save();
                // A bar item counts as selected while it is highlighted and also while it is
                // pressed.
                m_styler->ItemDraw(action, *painter, option->rect,
                                   option->state & (State_Selected | State_Sunken), bar);
                painter->restore();
                return;
            }
            break;
        case CE_MenuEmptyArea:
        case CE_MenuBarEmptyArea:
            FillSolid(*painter, option->rect, m_styler->ColorScheme()->ItemBackgroundColor());
            return;
        default:
            break;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        switch (element) {
        case PE_PanelMenu:
            FillSolid(*painter, option->rect, m_styler->ColorScheme()->ItemBackgroundColor());
            return;
        case PE_FrameMenu:
        // Nothing is drawn for the frame, whose width is zero, nor for the bar's panel: the items
        // and the empty area beside them are filled in drawControl.
        case PE_PanelMenuBar:
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    // Has to run before a menu is measured anew, so that matching starts at its first action
    // again, and when a menu dies, because the key is a bare pointer that a later object could
    // reuse.
    void Forget(const QObject *menu) { m_cursor.remove(menu); }

private:
    // Qt measures a menu's visible actions in order; the caption finds the action, and for equal
    // captions the one after the action matched last.
    QAction *MatchAction(const QWidget *menu, const QList<QAction *> &actions,
                         const QStyleOptionMenuItem &item) const
    {
        const qsizetype n = actions.size();
        if (n == 0)
            return nullptr;
        const bool separator = item.menuItemType == QStyleOptionMenuItem::Separator;
        const QString caption = CaptionPart(item.text);
        // The search begins behind the last match and wraps around. With two "Open" items at 0 and
        // 3 of five, the first call finds 0; the next starts at 1 and finds 3. A menu not seen
        // before yields -1, hence start 0.
        const qsizetype start = (m_cursor.value(menu, -1) + 1) % n;
        for (qsizetype k = 0; k < n; ++k) {
            const qsizetype i = (start + k) % n;
            QAction *a = actions.at(i);
            // Only the part before the tab is compared, because QMenu may append the shortcut to
            // the option's text behind a tab while the action's own text lacks it.
            if (!a->isVisible() || a->isSeparator() != separator || CaptionPart(a->text()) != caption)
                continue;
            m_cursor.insert(menu, int(i));
            return a;
        }
        return nullptr;
    }

    // The width QMenu adds to its column for shortcut texts.
    static int ShortcutColumn(const QMenu *menu)
    {
        // This has to follow QMenu's own calculation, since sizeFromContents subtracts the result
        // from the measured width. Any difference would leave the column too wide or too narrow.
        const QFontMetrics fm(menu->font());
        const bool fromBar = HangsFromMenuBar(menu);
        int width = 0;
        const QList<QAction *> actions = menu->actions();
        for (const QAction *a : actions) {
            if (!a->isVisible() || (a->isSeparator() && a->text().isEmpty()) || qobject_cast<const QWidgetAction *>(a))
                continue;
            const QString text = a->text();
            const qsizetype tab = text.indexOf(u'\t');
            // Text behind a tab takes precedence over the action's shortcut. A shortcut without
            // such text counts if the action shows it in context menus or the menu hangs from a
            // bar.
            if (tab >= 0)
                width = qMax(width, fm.horizontalAdvance(text.mid(tab + 1)));
            else if ((a->isShortcutVisibleInContextMenu() || fromBar) && !a->shortcut().isEmpty())
                width = qMax(width, fm.horizontalAdvance(ShortCutToText(a)));
        }
        return width;
    }

    void DrawSubMenuArrow(QPainter &p, const QRect &r, const QAction *action, const QMenu *menu) const
    {
        const TqzColorScheme *cs = m_styler->ColorScheme();
        QColor c;
        if (!ColorToQColor(action->isEnabled() ? cs->FontColor() : cs->FontDisabledColor(), c))
            return;
        // The arrow is centred on the caption line, not on the item, so a hint below the caption
        // does not pull it down.
        const int cy = r.top() + m_styler->MarginY() + m_styler->CaptionHeight(action, menu) / 2;
        const int x = RightOf(r) - m_styler->MarginX() - 4;
        // Four one-pixel columns, 7, 5, 3 and 1 high, each starting one row lower than the last,
        // form a triangle pointing right.
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRect(x + i, cy - 3 + i, 1, 7 - 2 * i), c);
    }

    TqzMenuStyler *m_styler;
    // For each menu, the index of the action matched last. It is mutable because Qt measures
    // through const methods, which have to move it on.
    mutable QHash<const QObject *, int> m_cursor;
};

// ---------------------------------------------------------------------------------------------
// The styler

namespace {

QStyle *NewBaseStyle()
{
    // A new instance of the application's style is made because QProxyStyle deletes its base;
    // handing over the application's own object would give it two owners. A style that the factory
    // cannot create by name leads to the null below.
    QStyle *appStyle = QApplication::style();
    if (appStyle) {
        if (QStyle *copy = QStyleFactory::create(appStyle->name()))
            return copy;
    }
    return nullptr; // QProxyStyle then makes the platform's default style
}

} // namespace

// The proxy style receives this while the styler is still being built, so its constructor may only
// store the pointer.
TqzMenuStyler::TqzMenuStyler(QObject *AOwner)
    : QObject(AOwner)
    , FColorScheme(std::make_unique<TqzColorScheme>())
    , FStyle(std::make_unique<TqzMenuProxyStyle>(this, NewBaseStyle()))
{
    FColorScheme->ColorSchemeDefault();
}

TqzMenuStyler::~TqzMenuStyler()
{
    // While the owner deletes its children our own slot in its list is already cleared; its
    // remaining menus are about to go as well and need no restyling.
    const bool ownerGoing = parent() && !parent()->children().contains(this);
    // Menus must get their former style back here, while FStyle still exists: setStyle does not
    // take ownership, and FStyle is destroyed with the members after this body. The list is a
    // copy, because UnhookWidget removes entries from FHookedMenus during the loop.
    const QList<QWidget *> menus = HookedMenus();
    for (QWidget *menu : menus) {
        disconnect(menu, nullptr, this, nullptr);
        if (!ownerGoing)
            UnhookWidget(menu);
    }
    FHookedMenus.clear();
}

void TqzMenuStyler::SetMenuStyle(TqzMenuStyle Value)
{
    // Setting the current value again leaves the scheme alone, so colours brought in through
    // Assign survive it. A real change overwrites all twelve.
    if (Value == FMenuStyle)
        return;
    FMenuStyle = Value;
    switch (Value) {
    case msDefault: FColorScheme->ColorSchemeDefault(); break;
    case msOfficeBlue: FColorScheme->ColorSchemeOfficeBlue(); break;
    case msObsidian: FColorScheme->ColorSchemeObsidian(); break;
    case msLuna: FColorScheme->ColorSchemeLuna(); break;
    case msSilver: FColorScheme->ColorSchemeSilver(); break;
    case msVista: FColorScheme->ColorSchemeVista(); break;
    }
    if (FHookAllMenus)
        RefreshOwnerMenus();
    else
        RefreshMenu(FMenu);
}

void TqzMenuStyler::SetHookAllMenus(bool Value)
{
    // The flag must be set before HookMenus, which reads it to choose between the owner's menus
    // and the single one.
    FHookAllMenus = Value;
    if (Value) {
        HookMenus();
        RefreshOwnerMenus();
        return;
    }
    // Switching off leaves exactly the scope of Menu styled: everything hooked through the
    // owner is released first.
    const QList<QWidget *> menus = HookedMenus();
    for (QWidget *menu : menus)
        UnhookWidget(menu);
    // The kinds of all actions are dropped too; HookMenus then enters only those of FMenu again.
    FHookedItems.clear();
    HookMenus();
    RefreshMenu(FMenu);
}

void TqzMenuStyler::SetMenu(QWidget *Value)
{
    if (Value && !qobject_cast<QMenuBar *>(Value) && !qobject_cast<QMenu *>(Value))
        RaiseAssignError(Value->metaObject()->className(), "QMenu");
    // UnhookMenus finds its targets through FMenu, so it has to run before the new value is
    // stored.
    if (FMenu)
        UnhookMenus();
    FMenu = Value;
    if (Value) {
        HookMenus();
        RefreshMenu(Value);
    }
}

void TqzMenuStyler::CollectScope(bool AOwnerWide, QList<QWidget *> &AMenus, QList<QAction *> &AItems) const
{
    if (AOwnerWide) {
        QObject *owner = parent();
        if (!owner)
            return;
        // findChildren searches all levels below the owner. Actions are collected wherever they
        // sit, whether or not a menu shows them.
        const QList<QObject *> components = owner->findChildren<QObject *>();
        for (QObject *o : components) {
            if (qobject_cast<QMenuBar *>(o) || qobject_cast<QMenu *>(o))
                AMenus.append(static_cast<QWidget *>(o));
            else if (auto *action = qobject_cast<QAction *>(o))
                AItems.append(action);
        }
        return;
    }
    if (!FMenu)
        return;
    // The narrow scope is this one menu and its direct actions. Sub-menus and their contents are
    // not included.
    AMenus.append(FMenu);
    AItems = FMenu->actions();
}

void TqzMenuStyler::HookMenus()
{
    // Hooking has two halves: HookWidget installs the style, and HookItem decides which actions
    // that style takes over. An action added to a hooked menu later counts as hkNone, and is
    // painted by the base style, until it is hooked too.
    QList<QWidget *> menus;
    QList<QAction *> items;
    CollectScope(FHookAllMenus, menus, items);
    for (QWidget *menu : std::as_const(menus))
        HookWidget(menu);
    for (QAction *item : std::as_const(items))
        HookItem(item);
}

void TqzMenuStyler::UnhookMenus()
{
    // Only the entries are removed. The connections to destroyed stay; their slots merely remove
    // keys, which does nothing for a key that is already gone.
    QList<QWidget *> menus;
    QList<QAction *> items;
    CollectScope(FHookAllMenus, menus, items);
    for (QWidget *menu : std::as_const(menus))
        UnhookWidget(menu);
    for (QAction *item : std::as_const(items))
        FHookedItems.remove(item);
}

QList<QWidget *> TqzMenuStyler::HookedMenus() const
{
    QList<QWidget *> menus;
    for (const THookedMenu &hooked : FHookedMenus) {
        if (hooked.Menu)
            menus.append(hooked.Menu);
    }
    return menus;
}

void TqzMenuStyler::HookWidget(QWidget *AMenu)
{
    // The former state is saved on the first hooking only. Doing it again would store FStyle
    // itself as the previous style, and unhooking could no longer bring back the old look.
    if (!FHookedMenus.contains(AMenu)) {
        THookedMenu saved;
        saved.Menu = AMenu;
        // Only a style set on this very widget is remembered. For an inherited one PreviousStyle
        // stays null, and setStyle(nullptr) later lets the menu inherit again.
        if (AMenu->testAttribute(Qt::WA_SetStyle))
            saved.PreviousStyle = AMenu->style();
        if (auto *popup = qobject_cast<QMenu *>(AMenu))
            saved.PreviousCollapsible = popup->separatorsCollapsible();
        FHookedMenus.insert(AMenu, saved);
        connect(AMenu, &QObject::destroyed, this, &TqzMenuStyler::OnMenuDestroyed, Qt::UniqueConnection);
    }
    // A heading separator at the top of a menu must not vanish.
    if (auto *popup = qobject_cast<QMenu *>(AMenu))
        popup->setSeparatorsCollapsible(false);
    if (AMenu->style() != FStyle.get())
        AMenu->setStyle(FStyle.get());
}

void TqzMenuStyler::UnhookWidget(QWidget *AMenu)
{
    const auto it = FHookedMenus.constFind(AMenu);
    if (it == FHookedMenus.constEnd())
        return;
    // Copied out first, because erase invalidates the iterator and the saved values are needed
    // afterwards.
    const THookedMenu saved = it.value();
    FHookedMenus.erase(it);
    FStyle->Forget(AMenu);
    if (auto *popup = qobject_cast<QMenu *>(AMenu))
        popup->setSeparatorsCollapsible(saved.PreviousCollapsible);
    AMenu->setStyle(saved.PreviousStyle.data());
}

void TqzMenuStyler::HookItem(QAction *AItem)
{
    // The kind is fixed at this moment. An action that becomes a separator later keeps its old
    // kind until it is hooked again, which overwrites the entry.
    FHookedItems.insert(AItem, AItem->isSeparator() ? THookKind::hkSeparator : THookKind::hkItem);
    connect(AItem, &QObject::destroyed, this, &TqzMenuStyler::OnItemDestroyed, Qt::UniqueConnection);
}

void TqzMenuStyler::OnMenuDestroyed(QObject *AMenu)
{
    // QObject emits destroyed from its own destructor, when the menu part of the object is already
    // gone. AMenu serves only as a key here and must not be cast to a widget or called.
    FHookedMenus.remove(AMenu);
    FMenuImages.remove(AMenu);
    FStyle->Forget(AMenu);
}

void TqzMenuStyler::OnItemDestroyed(QObject *AItem)
{
    FHookedItems.remove(AItem);
}

void TqzMenuStyler::RefreshMenu(QWidget *AMenu)
{
    if (!AMenu)
        return;
    // A style change makes QMenu and QMenuBar drop their item sizes and measure anew; the
    // window around them is neither hidden nor shown.
    FStyle->Forget(AMenu);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(AMenu, &change);
    AMenu->updateGeometry();
    // An open popup has to be resized at once, as it would otherwise keep the window size of the
    // old measures.
    if (auto *popup = qobject_cast<QMenu *>(AMenu); popup && popup->isVisible())
        popup->adjustSize();
    AMenu->update();
}

void TqzMenuStyler::RefreshOwnerMenus()
{
    if (!parent())
        return;
    // Covers the menus and bars below the owner whether they are hooked or not.
    const QList<QWidget *> widgets = parent()->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (qobject_cast<QMenuBar *>(w) || qobject_cast<QMenu *>(w))
            RefreshMenu(w);
    }
}

void TqzMenuStyler::RefreshHookedMenus()
{
    const QList<QWidget *> menus = HookedMenus();
    for (QWidget *menu : menus)
        RefreshMenu(menu);
}

bool TqzMenuStyler::IsHooked(const QWidget *AMenu) const
{
    // Both conditions are needed: a menu still on the list that has since been given another style
    // does not count as hooked.
    return FHookedMenus.contains(AMenu) && AMenu->style() == FStyle.get();
}

TqzMenuStyler::THookKind TqzMenuStyler::HookKind(const QAction *AItem) const
{
    return FHookedItems.value(AItem, THookKind::hkNone);
}

void TqzMenuStyler::SetImages(QWidget *AMenu, TImageList *AImages)
{
    if (!AMenu)
        return;
    if (AImages) {
        FMenuImages.insert(AMenu, AImages);
        // The menu need not be hooked, so its removal from FMenuImages needs a connection of its
        // own. UniqueConnection keeps a second one from being added if HookWidget has already made
        // it.
        connect(AMenu, &QObject::destroyed, this, &TqzMenuStyler::OnMenuDestroyed, Qt::UniqueConnection);
    } else {
        FMenuImages.remove(AMenu);
    }
    // A list that comes or goes changes every width beneath this menu.
    RefreshHookedMenus();
}

TImageList *TqzMenuStyler::Images(const QWidget *AMenu) const
{
    // Looks at this menu only; GetImageList is the one that also asks the menus above.
    return FMenuImages.value(AMenu);
}

TImageList *TqzMenuStyler::GetImageList(const QWidget *AMenu) const
{
    // The nearest menu upwards that has a list of its own wins, so a list set on a menu bar serves
    // its whole tree until a sub-menu sets another. The depth limit guards against menus nested in
    // a circle.
    for (int depth = 0; AMenu && depth < 64; ++depth) {
        if (TImageList *images = FMenuImages.value(AMenu))
            return images;
        AMenu = ParentMenuOf(AMenu);
    }
    return nullptr;
}

void TqzMenuStyler::SetImageIndex(QAction *AItem, int AIndex)
{
    if (AItem)
        AItem->setProperty("ImageIndex", AIndex);
}

int TqzMenuStyler::ImageIndex(const QAction *AItem)
{
    bool ok = false;
    // The index lives in a dynamic property of the action, under the name SetImageIndex writes. A
    // null action, a missing property and a value that is no number all give -1.
    const int index = AItem ? AItem->property("ImageIndex").toInt(&ok) : -1;
    return ok ? index : -1;
}

// ---------------------------------------------------------------------------------------------
// Measuring

int TqzMenuStyler::CaptionHeight(const QAction *Sender, const QWidget *AMenu) const
{
    // Bold like the caption in ItemDraw. The bar's height and the position of the sub-menu arrow
    // depend on this being the same height.
    return CalcText(StyledFont(MenuFont(AMenu), true), Sender->text()).height();
}

QSize TqzMenuStyler::ItemMeasure(const QAction *Sender, const QWidget *AMenu) const
{
    const QFont base = MenuFont(AMenu);
    const QFont bold = StyledFont(base, true);
    const QRect caption = CalcText(bold, Sender->text());
    int textWidth = caption.width();
    const QString shortcut = ShortCutToText(Sender);
    if (!shortcut.isEmpty())
        textWidth += CalcText(bold, shortcut).width() + 2 * FMarginX;
    const QRect hint = CalcText(StyledFont(base, false), Sender->statusTip());
    // With a caption of 60, a shortcut of 40, a MarginX of 5 and a hint of 80, the caption line
    // needs 60 + 40 + 10 = 110. That exceeds the hint, so the width is 120 plus the gutter, if
    // there is one.
    int width = qMax(hint.width(), textWidth) + 2 * FMarginX;
    if (GetImageList(AMenu))
        width += FGutterWidth;
    // ItemDraw starts the hint two margins below the caption's height; the other two margins
    // remain beneath it.
    return QSize(width, caption.height() + hint.height() + 4 * FMarginY);
}

QSize TqzMenuStyler::SeparatorMeasure(const QAction *Sender, const QWidget *AMenu) const
{
    const QString hint = Sender->statusTip();
    // Without a hint the separator is a mere line, too narrow to widen the menu; with one it is a
    // heading with its own text.
    if (hint.isEmpty())
        return QSize(10, 4);
    const QRect r = CalcText(StyledFont(MenuFont(AMenu), true), hint);
    return QSize(r.width() + 2 * FMarginX + FSeparatorLead, r.height() + 4 * FMarginY);
}

// ---------------------------------------------------------------------------------------------
// Painting

bool TqzMenuStyler::FillGradient(QPainter &DC, const QRect &Rect, int Count, TColor StartColor,
                                 TColor EndColor, quint8 Direction)
{
    // Also keeps the divisions by Count below from dividing by zero.
    if (Count < 1)
        return false;
    QColor probe;
    if (!ColorToQColor(StartColor, probe) || !ColorToQColor(EndColor, probe))
        return true; // no colour to run from or to: nothing is painted
    const TColor start = ColorToRGB(StartColor);
    const TColor end = ColorToRGB(EndColor);
    const int sr = int(start & 0xFF), sg = int((start >> 8) & 0xFF), sb = int((start >> 16) & 0xFF);
    const double dr = (int(end & 0xFF) - sr) / double(Count);
    const double dg = (int((end >> 8) & 0xFF) - sg) / double(Count);
    const double db = (int((end >> 16) & 0xFF) - sb) / double(Count);
    const int w = Rect.width();
    const int h = Rect.height();
    // The band size stays fractional. For 256 bands on 20 rows it is 0.078, so most bands round to
    // nothing and are skipped; on a tall rectangle one band covers several rows.
    const double step = (Direction == 0 ? h : w) / double(Count);
    for (int i = 0; i < Count; ++i) {
        // Using i + 1 makes the last band exactly the end colour. Red from 228 to 184 in 256 steps
        // changes by -0.17 a band: the first band rounds to 228, the last gets 228 - 44 = 184.
        const QColor band((sr + RoundEven((i + 1) * dr)) & 0xFF, (sg + RoundEven((i + 1) * dg)) & 0xFF,
                          (sb + RoundEven((i + 1) * db)) & 0xFF);
        const int from = RoundEven(i * step);
        // The end of one band is computed just like the start of the next, so rounding leaves
        // neither gaps nor overlaps between them.
        const int to = RoundEven((i + 1) * step);
        // Direction 0 runs from top to bottom, any other value from left to right. The bands are
        // laid out from (0, 0) and moved to Rect only when painted.
        const QRect r = Direction == 0 ? WinRect(0, from, w, to) : WinRect(from, 0, to, h);
        if (r.width() > 0 && r.height() > 0)
            DC.fillRect(r.translated(Rect.topLeft()), band);
    }
    return true;
}

void TqzMenuStyler::DrawCheckMark(QPainter &ACanvas, int X, int Y) const
{
    // The glyph's bottom-left pixel names its transparent colour.
    static const QImage glyph = [] {
        // Loaded on the first call and then shared by all stylers. If the resource cannot be read,
        // the image stays null and no mark is drawn.
        QImage image(QStringLiteral(":/MENUITEMCHECKED.bmp"));
        if (image.isNull())
            return image;
        // The conversion gives 32 bits per pixel, which the QRgb access to the scan lines below
        // depends on.
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = image.pixel(0, image.height() - 1);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (line[x] == key)
                    line[x] = qRgba(0, 0, 0, 0);
            }
        }
        return image;
    }();
    if (!glyph.isNull())
        ACanvas.drawImage(X, Y, glyph);
}

void TqzMenuStyler::ItemDraw(const QAction *Sender, QPainter &ACanvas, const QRect &ARect, bool Selected,
                             const QWidget *AMenu) const
{
    const TqzColorScheme &cs = *FColorScheme;
    const QString hint = Sender->statusTip();
    const QString caption = Sender->text();
    const QFont base = MenuFont(AMenu);
    const QFont bold = StyledFont(base, true);
    const int captionHeight = CalcText(bold, caption).height();
    const int left = ARect.x(), top = ARect.y(), right = RightOf(ARect), bottom = BottomOf(ARect);

    FillSolid(ACanvas, ARect, cs.ItemBackgroundColor());

    // Paints the selected look over whatever is there, so anything that must stay visible has to
    // be drawn after it.
    const auto highlight = [&] {
        ACanvas.save();
        // The clip spares the corner pixels, which keep the background already painted.
        // IntersectClip only narrows a clip that the painter already has.
        ACanvas.setClipRegion(RoundRegion(ARect), Qt::IntersectClip);
        if (!hint.isEmpty()) {
            // The second gradient begins exactly where the hint text does: for an item at 0 with a
            // caption of 16 and a MarginY of 3, both start at 22.
            const int split = top + captionHeight + 2 * FMarginY;
            FillGradient(ACanvas, WinRect(left, top, right, split), 256, cs.GradientStart1(), cs.GradientEnd1(), 0);
            FillGradient(ACanvas, WinRect(left, split, right, bottom), 256, cs.GradientStart2(), cs.GradientEnd2(), 0);
        } else {
            FillGradient(ACanvas, ARect, 256, cs.GradientStart1(), cs.GradientEnd1(), 0);
        }
        ACanvas.restore();
        RoundOutline(ACanvas, ARect, cs.SeperatorLineColor());
    };
    QColor textColor;
    const bool hasTextColor = ColorToQColor(Sender->isEnabled() ? cs.FontColor() : cs.FontDisabledColor(), textColor);

    // A bar item shows its caption alone; gutter, image, check mark, shortcut and hint belong to
    // drop-down menus.
    if (qobject_cast<const QMenuBar *>(AMenu)) {
        if (Selected)
            highlight();
        if (!hasTextColor)
            return;
        ACanvas.setFont(bold);
        ACanvas.setPen(textColor);
        const bool rtl = AMenu->layoutDirection() == Qt::RightToLeft;
        // Centred, where the original draws from the item's top: its bar has the system's height,
        // barely taller than the caption, while ours is measured a caption plus 2 x MarginY high.
        // Drawn from the top, the caption would sit on the bar's upper edge with the margins below.
        const int align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        ACanvas.drawText(WinRect(left + FMarginX, top, right, bottom), align | Qt::TextShowMnemonic, caption);
        return;
    }

    TImageList *images = GetImageList(AMenu);
    const int imageIndex = ImageIndex(Sender);
    // An action with an image index shows its image in the place where the mark would go.
    const bool checkMark = Sender->isChecked() && imageIndex < 0;
    if (images) {
        FillSolid(ACanvas, WinRect(left, top, left + FGutterWidth, bottom), cs.GutterColor());
        // The dividing line lies just right of the gutter, in the column at left + FGutterWidth.
        FillSolid(ACanvas, WinRect(left + FGutterWidth, top, left + FGutterWidth + 1, bottom), cs.SeperatorLineColor());
        if (checkMark)
            DrawCheckMark(ACanvas, left + 3, top + 5);
    }
    if (Selected) {
        highlight();
        // The highlight has just covered the gutter together with its mark, so the mark is drawn
        // again on top.
        if (checkMark)
            DrawCheckMark(ACanvas, left + 3, top + 5);
    }

    if (hasTextColor) {
        // The rectangle reaches down to the item's bottom edge because it is used twice: for the
        // caption line and, with its top moved down, for the hint.
        QRect text = WinRect(left + FMarginX + (images ? FGutterWidth : 0), top + FMarginY, right - FMarginX, bottom);
        ACanvas.setPen(textColor);
        ACanvas.setFont(bold);
        ACanvas.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, caption);
        const QString shortcut = ShortCutToText(Sender);
        // The shortcut shares the caption's rectangle from the right; the 2 x MarginX that
        // ItemMeasure adds keeps the two apart.
        if (!shortcut.isEmpty())
            ACanvas.drawText(text, Qt::AlignRight | Qt::AlignTop | Qt::TextShowMnemonic, shortcut);
        ACanvas.setFont(StyledFont(base, false));
        // setTop moves the upper edge and leaves the lower one, so the height shrinks. If nothing
        // remains, the hint is left out.
        text.setTop(top + captionHeight + 2 * FMarginY);
        if (!hint.isEmpty() && text.height() > 0)
            ACanvas.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, hint);
    }

    // Drawn last so that the highlight cannot cover the image.
    if (imageIndex >= 0 && images)
        images->Draw(ACanvas, left + FMarginX, top + FMarginY, imageIndex, true);
}

void TqzMenuStyler::SeparatorDraw(const QAction *Sender, QPainter &ACanvas, const QRect &ARect, bool Selected,
                                  const QWidget *AMenu) const
{
    Q_UNUSED(Selected)
    const TqzColorScheme &cs = *FColorScheme;
    const bool hasImages = GetImageList(AMenu) != nullptr;
    const int left = ARect.x(), top = ARect.y(), right = RightOf(ARect), bottom = BottomOf(ARect);

    FillSolid(ACanvas, ARect, cs.SeperatorBackgroundColor());
    // The last two rows are a line and a strip of item background. In a separator 4 pixels high,
    // rows 0 and 1 keep the separator background, row 2 is the line and row 3 belongs to the
    // items.
    FillSolid(ACanvas, WinRect(left, bottom - 2, right, bottom - 1), cs.SeperatorLineColor());
    FillSolid(ACanvas, WinRect(left, bottom - 1, right, bottom), cs.ItemBackgroundColor());

    const QString hint = Sender->statusTip();
    if (!hint.isEmpty()) {
        QColor c;
        if (!ColorToQColor(cs.FontColor(), c))
            return;
        ACanvas.setPen(c);
        ACanvas.setFont(StyledFont(MenuFont(AMenu), true));
        const QRect text = WinRect(left + FMarginX + (hasImages ? FSeparatorLead : 0), top, right - FMarginX, bottom);
        ACanvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, hint);
    } else if (hasImages) {
        // Painted over the finished separator, so the gutter and its dividing line run on unbroken
        // between the items above and below. A heading with text leaves them out and spans the
        // full width.
        FillSolid(ACanvas, WinRect(left, top, left + FGutterWidth, bottom), cs.GutterColor());
        FillSolid(ACanvas, WinRect(left + FGutterWidth, top, left + FGutterWidth + 1, bottom), cs.SeperatorLineColor());
    }
}
