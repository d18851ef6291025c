#pragma once

// Owner-drawn menus for a form: a twelve-colour scheme, six presets, and a styler that takes over
// the measuring and painting of a form's menu bar and drop-down menus through a QProxyStyle.
//
// Wiring a form (the styler is owned by the form; menus must exist before hooking):
//     auto *styler = new TqzMenuStyler(this);
//     styler->SetMenuStyle(msLuna);
//     styler->SetMarginX(4); styler->SetMarginY(4);
//     styler->SetGutterWidth(26); styler->SetSeparatorLead(6);
//     styler->SetImages(menuBar(), menuImageList);        // pictures for the bar and its drop-downs
//     TqzMenuStyler::SetImageIndex(actOpenProject, 0);     // per item; -1 (or unset) is "no picture"
//     styler->SetHookAllMenus(true);
// The picture index is the action's property "ImageIndex", so a Designer form may carry it too.
//
// Item texts: the caption is QAction::text() (an ampersand underlines the next character), the
// description line under it is QAction::statusTip(), the shortcut is QAction::shortcut().
// A separator with a status tip is painted as a heading that shows that text.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>

class QAction;
class QColor;
class QFont;
class QPainter;
class QStyle;
class TImageList;

// A colour in the form $00BBGGRR: the low byte is red. System colours carry $80 in the top byte
// and the system colour's index in the low byte.
using TColor = quint32;

inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clNavy = 0x00800000;
inline constexpr TColor clSilver = 0x00C0C0C0;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clCream = 0x00F0FBFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = 0x80000000;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clGrayText = clSystemColor | 17;

// The plain RGB value a colour stands for: system colours resolve to the application palette,
// anything else keeps its low three bytes.
TColor ColorToRGB(TColor AColor);
// The colour to paint with; false for clNone and clDefault, which never paint.
bool ColorToQColor(TColor AColor, QColor &AResult);

namespace QzMenu {
Q_NAMESPACE
enum TqzMenuStyle : quint8 { msDefault, msOfficeBlue, msObsidian, msLuna, msSilver, msVista };
Q_ENUM_NS(TqzMenuStyle)
} // namespace QzMenu
using QzMenu::TqzMenuStyle;
using enum QzMenu::TqzMenuStyle;

// The twelve colours every styled menu is painted with. A new scheme is all black until a preset
// or Assign fills it.
class TqzColorScheme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 SeperatorBackgroundColor READ SeperatorBackgroundColor WRITE SetSeperatorBackgroundColor)
    Q_PROPERTY(quint32 SeperatorLineColor READ SeperatorLineColor WRITE SetSeperatorLineColor)
    Q_PROPERTY(quint32 GutterColor READ GutterColor WRITE SetGutterColor)
    Q_PROPERTY(quint32 ItemBackgroundColor READ ItemBackgroundColor WRITE SetItemBackgroundColor)
    Q_PROPERTY(quint32 ItemSelectedColor READ ItemSelectedColor WRITE SetItemSelectedColor)
    Q_PROPERTY(quint32 FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(quint32 FontDisabledColor READ FontDisabledColor WRITE SetFontDisabledColor)
    Q_PROPERTY(quint32 GradientStart1 READ GradientStart1 WRITE SetGradientStart1)
    Q_PROPERTY(quint32 GradientEnd1 READ GradientEnd1 WRITE SetGradientEnd1)
    Q_PROPERTY(quint32 GradientStart2 READ GradientStart2 WRITE SetGradientStart2)
    Q_PROPERTY(quint32 GradientEnd2 READ GradientEnd2 WRITE SetGradientEnd2)
    Q_PROPERTY(quint32 CheckedColor READ CheckedColor WRITE SetCheckedColor)

public:
    explicit TqzColorScheme(QObject *AOwner = nullptr);

    // Copies all twelve colours from another scheme; anything else (also null) throws
    // EConvertError "Cannot assign a %s to a %s" and leaves every colour as it was.
    void Assign(const QObject *Source);

    void ColorSchemeDefault();
    void ColorSchemeOfficeBlue();
    void ColorSchemeObsidian();
    void ColorSchemeLuna();
    void ColorSchemeSilver();
    void ColorSchemeVista();

    TColor SeperatorBackgroundColor() const { return FSeperatorBackgroundColor; }
    void SetSeperatorBackgroundColor(TColor Value) { FSeperatorBackgroundColor = Value; }
    TColor SeperatorLineColor() const { return FSeperatorLineColor; }
    void SetSeperatorLineColor(TColor Value) { FSeperatorLineColor = Value; }
    TColor GutterColor() const { return FGutterColor; }
    void SetGutterColor(TColor Value) { FGutterColor = Value; }
    TColor ItemBackgroundColor() const { return FItemBackgroundColor; }
    void SetItemBackgroundColor(TColor Value) { FItemBackgroundColor = Value; }
    TColor ItemSelectedColor() const { return FItemSelectedColor; }
    void SetItemSelectedColor(TColor Value) { FItemSelectedColor = Value; }
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value) { FFontColor = Value; }
    TColor FontDisabledColor() const { return FFontDisabledColor; }
    void SetFontDisabledColor(TColor Value) { FFontDisabledColor = Value; }
    TColor GradientStart1() const { return FGradientStart1; }
    void SetGradientStart1(TColor Value) { FGradientStart1 = Value; }
    TColor GradientEnd1() const { return FGradientEnd1; }
    void SetGradientEnd1(TColor Value) { FGradientEnd1 = Value; }
    TColor GradientStart2() const { return FGradientStart2; }
    void SetGradientStart2(TColor Value) { FGradientStart2 = Value; }
    TColor GradientEnd2() const { return FGradientEnd2; }
    void SetGradientEnd2(TColor Value) { FGradientEnd2 = Value; }
    TColor CheckedColor() const { return FCheckedColor; }
    void SetCheckedColor(TColor Value) { FCheckedColor = Value; }

private:
    // The twelve values of one preset, in property order.
    void Fill(TColor SeperatorBackground, TColor SeperatorLine, TColor Gutter, TColor ItemBackground,
              TColor ItemSelected, TColor Font, TColor FontDisabled, TColor Start1, TColor End1,
              TColor Start2, TColor End2, TColor Checked);

    TColor FGradientStart1 = 0;
    TColor FGutterColor = 0;
    TColor FItemSelectedColor = 0;
    TColor FGradientEnd2 = 0;
    TColor FFontColor = 0;
    TColor FGradientStart2 = 0;
    TColor FGradientEnd1 = 0;
    TColor FSeperatorBackgroundColor = 0;
    TColor FSeperatorLineColor = 0;
    TColor FFontDisabledColor = 0;
    TColor FItemBackgroundColor = 0;
    TColor FCheckedColor = 0;
};

class TqzMenuProxyStyle;

// Gives the owner's menus a look of their own. Hooked menu widgets (QMenuBar, QMenu) get the
// styler's proxy style; hooked actions are measured and painted by the handlers below, normal items
// as two-line entries and separators as a double line or a heading.
class TqzMenuStyler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QzMenu::TqzMenuStyle MenuStyle READ MenuStyle WRITE SetMenuStyle)
    Q_PROPERTY(int MarginX READ MarginX WRITE SetMarginX)
    Q_PROPERTY(int MarginY READ MarginY WRITE SetMarginY)
    Q_PROPERTY(int GutterWidth READ GutterWidth WRITE SetGutterWidth)
    Q_PROPERTY(int SeparatorLead READ SeparatorLead WRITE SetSeparatorLead)
    Q_PROPERTY(TqzColorScheme *ColorScheme READ ColorScheme CONSTANT)
    Q_PROPERTY(bool HookAllMenus READ HookAllMenus WRITE SetHookAllMenus)
    Q_PROPERTY(QWidget *Menu READ Menu WRITE SetMenu)

public:
    enum class THookKind : quint8 { hkNone, hkItem, hkSeparator };

    explicit TqzMenuStyler(QObject *AOwner = nullptr);
    // Gives every menu it still styles its previous style back, unless the owner is being torn
    // down together with its menus.
    ~TqzMenuStyler() override;

    TqzMenuStyle MenuStyle() const { return FMenuStyle; }
    // A new value applies its preset and re-measures the menus; the current value changes nothing.
    void SetMenuStyle(TqzMenuStyle Value);
    int MarginX() const { return FMarginX; }
    void SetMarginX(int Value) { FMarginX = Value; }
    int MarginY() const { return FMarginY; }
    void SetMarginY(int Value) { FMarginY = Value; }
    int GutterWidth() const { return FGutterWidth; }
    void SetGutterWidth(int Value) { FGutterWidth = Value; }
    int SeparatorLead() const { return FSeparatorLead; }
    void SetSeparatorLead(int Value) { FSeparatorLead = Value; }
    TqzColorScheme *ColorScheme() const { return FColorScheme.get(); }
    bool HookAllMenus() const { return FHookAllMenus; }
    // True styles every QMenuBar, QMenu and QAction the owner owns at this moment, at any depth.
    // False leaves only the scope of Menu styled.
    void SetHookAllMenus(bool Value);
    QWidget *Menu() const { return FMenu; }
    // A QMenuBar or QMenu (or null); without HookAllMenus only it and its direct items are styled.
    // Dropped by itself when that menu is destroyed. Throws EConvertError for any other widget.
    void SetMenu(QWidget *Value);

    // Pictures of a menu: on a QMenuBar they serve the bar and every drop-down under it, on a QMenu
    // that menu and its sub-menus; the nearest list up the menu chain wins. Null removes the list.
    void SetImages(QWidget *AMenu, TImageList *AImages);
    TImageList *Images(const QWidget *AMenu) const;
    // The list an item shown in AMenu draws its picture from, or null: then it has no gutter.
    TImageList *GetImageList(const QWidget *AMenu) const;
    // An item's picture index, kept as the action's property "ImageIndex"; below 0 or unset: none.
    static void SetImageIndex(QAction *AItem, int AIndex);
    static int ImageIndex(const QAction *AItem);

    // How an action was hooked (decided when it was hooked, by QAction::isSeparator()).
    THookKind HookKind(const QAction *AItem) const;
    // Whether a menu widget currently carries the styler's proxy style.
    bool IsHooked(const QWidget *AMenu) const;

    // Handlers. AMenu is the QMenu or QMenuBar that shows the item; its font is the menu font.
    QSize ItemMeasure(const QAction *Sender, const QWidget *AMenu) const;
    QSize SeparatorMeasure(const QAction *Sender, const QWidget *AMenu) const;
    void ItemDraw(const QAction *Sender, QPainter &ACanvas, const QRect &ARect, bool Selected,
                  const QWidget *AMenu) const;
    void SeparatorDraw(const QAction *Sender, QPainter &ACanvas, const QRect &ARect, bool Selected,
                       const QWidget *AMenu) const;

    // Fills Rect with Count bands from StartColor towards EndColor: Direction 0 stacks them top to
    // bottom, any other value lays them left to right. Count below 1 paints nothing and returns false.
    static bool FillGradient(QPainter &DC, const QRect &Rect, int Count, TColor StartColor,
                             TColor EndColor, quint8 Direction);

    // Height of the bold caption line, as both the measure and the paint use it.
    int CaptionHeight(const QAction *Sender, const QWidget *AMenu) const;

private:
    void HookMenus();
    void UnhookMenus();
    void RefreshMenu(QWidget *AMenu);
    void RefreshOwnerMenus();
    void RefreshHookedMenus();

    QList<QWidget *> HookedMenus() const;
    void HookWidget(QWidget *AMenu);
    void UnhookWidget(QWidget *AMenu);
    void HookItem(QAction *AItem);
    // Menu widgets and actions of one scope: the owner's, or Menu's and its direct items.
    void CollectScope(bool AOwnerWide, QList<QWidget *> &AMenus, QList<QAction *> &AItems) const;
    void DrawCheckMark(QPainter &ACanvas, int X, int Y) const;
    void OnMenuDestroyed(QObject *AMenu);
    void OnItemDestroyed(QObject *AItem);

    friend class TqzMenuProxyStyle;

    bool FHookAllMenus = false;
    int FGutterWidth = 26;
    int FMarginY = 4;
    int FMarginX = 4;
    std::unique_ptr<TqzColorScheme> FColorScheme;
    TqzMenuStyle FMenuStyle = msDefault;
    QPointer<QWidget> FMenu;
    int FSeparatorLead = 6;

    struct THookedMenu {
        QPointer<QWidget> Menu;
        QPointer<QStyle> PreviousStyle;
        bool PreviousCollapsible = true;
    };
    // Keyed by the plain object, so an entry can go while its object is being destroyed.
    std::unique_ptr<TqzMenuProxyStyle> FStyle;
    QHash<const QObject *, THookedMenu> FHookedMenus;
    QHash<const QObject *, THookKind> FHookedItems;
    QHash<const QObject *, QPointer<TImageList>> FMenuImages;
};
