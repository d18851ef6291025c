/*
 * Shows the version entries of one file as rows of caption and value. The rows are thrown away and
 * rebuilt from FFileInfo by FillItems, which runs on construction with a parent, after a file name
 * has passed its check and when the list gets a new parent.
 */
#include "o_FileInfoListView.h"


#include <QEvent>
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
    // The check throws before FFileInfo is touched, so a refused name leaves the rows of the
    // previous file standing.
    CheckFileInfoName(FFileName);
    if (FFileInfo) {
        FFileInfo->SetFileName(FFileName);
        FillItems();
    }
}

void TqzFileInfoListView::changeEvent(QEvent *event)
{
    QTreeWidget::changeEvent(event);
    // Losing the parent raises the same event, but then parentWidget() is null and nothing is
    // refilled.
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
    for (const auto &[caption, value] : FileInfoRows(*info))
        addTopLevelItem(new QTreeWidgetItem(QStringList{caption, value}));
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
