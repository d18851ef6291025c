#include "f_About.h"

#include "VntoConfig.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>
#include <QTextDocument>
#include <QUrl>

#include <memory>

TFrmAbout *FrmAbout = nullptr;

namespace {

// Opens no editor, so the column it serves stays read-only while other cells of a row edit.
class ReadOnlyColumn : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return nullptr;
    }
};

// The key captions can be edited, as in the form the window was designed as; the values read
// from the file cannot, since nothing would write them back.
void LetCaptionsBeEdited(QTreeWidget &List)
{
    List.setItemDelegateForColumn(1, new ReadOnlyColumn(&List));
    for (int row = 0; row < List.topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = List.topLevelItem(row);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

} // namespace

QUrl HomePageUrl()
{
    return QUrl::fromUserInput(QString::fromUtf8(VntoConfig::HomePage));
}

QString HomePageCaption()
{
    const QUrl url = HomePageUrl();
    return url.host().isEmpty() ? QString::fromUtf8(VntoConfig::HomePage) : url.host();
}

TFrmAbout::TFrmAbout(QWidget *AOwner)
    : QDialog(AOwner)
{
    setupUi(this);
    // Minimise and close, no maximise: the window's content has one natural size. Escape closes
    // it as Ok does (QDialog's key): there is nothing to cancel, and it is the key users try.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);

    // The description sits on the panel like printed text: the panel's background, and dark
    // text although the memo is disabled (it only must not take focus or edits).
    QPalette memoPalette = InfoMemo->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        memoPalette.setColor(group, QPalette::Base, Panel2->palette().color(QPalette::Window));
        memoPalette.setColor(group, QPalette::Text,
                             Panel2->palette().color(QPalette::Active, QPalette::WindowText));
    }
    InfoMemo->setPalette(memoPalette);
    // The key column and the description lines are laid out for a narrow bitmap font; a
    // condensed face keeps "Original Filename" whole and the lines unbroken at these widths.
    QFont narrow(QStringLiteral("DejaVu Sans Condensed"));
    narrow.setStretch(QFont::Condensed);
    narrow.setPointSizeF(7.5);
    InfoMemo->setFont(narrow);
    qzFileInfoListView1->setFont(narrow);
    InfoMemo->document()->setDocumentMargin(2);

    qzLinkLabel1->setText(HomePageCaption());
    qzLinkLabel1->SetURL(HomePageUrl().toString());
    qzLinkLabel1->SetLinkType(ltURL);

    Image1->installEventFilter(this);
}

void TFrmAbout::Image1Click()
{
    QDesktopServices::openUrl(HomePageUrl());
}

bool TFrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                FImage1Pressed = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && FImage1Pressed) {
                FImage1Pressed = false;
                if (Image1->rect().contains(mouse->position().toPoint()))
                    Image1Click();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAbout()
{
    ShowAboutFor(QCoreApplication::applicationFilePath());
}

void ShowAboutFor(const QString &ExeName)
{
    auto window = std::make_unique<TFrmAbout>();
    FrmAbout = window.get();
    // Declared after the window, so it runs first: the variable never points at a freed window.
    const auto forget = qScopeGuard([] { FrmAbout = nullptr; });

    window->qzFileInfoListView1->SetFileName(ExeName);
    // Replaces the half-width columns the list view makes when it reads a file.
    window->qzFileInfoListView1->setColumnWidth(0, 100);
    window->qzFileInfoListView1->setColumnWidth(1, 135);
    LetCaptionsBeEdited(*window->qzFileInfoListView1);
    window->exec();
}
