#include "o_FileInfoListView.h"

#include "Exceptions.h"
#include "TrimText.h"

#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>

TqzFileInfoListView::TqzFileInfoListView(QWidget *AOwner)
    : QTreeWidget(AOwner)
    , FFileInfo(new TqzFileInfo(this))
{
    setRootIsDecorated(false);
    setColumnCount(0);
    // The columns keep the widths they are given instead of stretching the last one.
    header()->setStretchLastSection(false);
    resize(254, 166);
    if (parentWidget())
        FillItems();
}

void TqzFileInfoListView::SetFileName(const QString &Value)
{
    FFileName = Value;
    if (!TrimText(FFileName).isEmpty() && !QFileInfo(FFileName).isFile())
        throw EVntoError(QStringLiteral("%1 file does not exist!").arg(FFileName));
    if (FFileInfo) {
        FFileInfo->SetFileName(FFileName);
        FillItems();
    }
}

void TqzFileInfoListView::changeEvent(QEvent *event)
{
    QTreeWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange && parentWidget())
        FillItems();
}

void TqzFileInfoListView::FillItems()
{
    clear();
    setColumnCount(0);
    setHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    setColumnWidth(0, width() / 2);
    setColumnWidth(1, width() / 2);

    const TqzFileInfo *info = FFileInfo;
    if (!info)
        return;
    const std::pair<const char *, QString> rows[] = {
        {"CompanyName", info->CompanyName()},
        {"File Description", info->FileDescription()},
        {"FileName", info->FileName()},
        {"File Version", info->FileVersion()},
        {"Internal Name", info->InternalName()},
        {"Legal Copyright", info->LegalCopyright()},
        {"Legal TradeMarks", info->LegalTrademarks()},
        {"Original Filename", info->OriginalFilename()},
        {"Product Name", info->ProductName()},
        {"Product Version", info->ProductVersion()},
    };
    for (const auto &[caption, value] : rows)
        addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(caption), value}));
}

QString TqzFileInfoListView::RowCaption(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->text(0) : QString();
}

QString TqzFileInfoListView::RowValue(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->text(1) : QString();
}
