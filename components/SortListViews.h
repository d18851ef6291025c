#pragma once

#include "ImageList.h"

#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <memory>

// Takes over the comparison of one column: Res enters as 0 and Handled as false; set Res
// (< 0: Str1 first in ascending order, 0: equal, > 0: Str2 first) and Handled = true to use it.
// The list applies the direction afterwards; an unhandled column sorts as text.
using TSLVOnCustomSort = std::function<void(QObject *Sender, int ColIndex, const QString &Str1,
                                            const QString &Str2, int &Res, bool &Handled)>;

// A report-style list that sorts its rows by the clicked column header: the first click sorts
// ascending, each further click on the same column reverses; the header shows an up or down arrow.
// Column 0 holds a row's caption, column n its sub-item n - 1.
class TSortListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TSortListView(QWidget *AOwner = nullptr);
    ~TSortListView() override;

    TSLVOnCustomSort OnCustomSort() const { return FOnCustomSort; }
    void SetOnCustomSort(TSLVOnCustomSort Value) { FOnCustomSort = std::move(Value); }

    // The list the arrows are taken from. A list created in code has its own 16 x 16 list;
    // a supplied list (not owned) grows by a transparent image, the up and the down arrow, and
    // the own list is dropped. Null goes back to an own list.
    TImageList *SmallImages() const { return FSmallImages.data(); }
    void SetSmallImages(TImageList *Value);

    int IndexUp() const { return FIndexUp; }
    int IndexDown() const { return FIndexDown; }
    int LastSortIndex() const { return FLastSortIndex; }
    bool LastSortAsc() const { return FLastSortAsc; }
    // Image index shown in a column's header, -1 for none.
    int ColumnImageIndex(int Column) const;

    // Columns and rows for owners that fill the list in code.
    int AddColumn(const QString &Caption, int Width);
    QTreeWidgetItem *AddRow(const QString &Caption, const QStringList &SubItems = {}, void *Data = nullptr);
    int RowCount() const;
    int ColumnCount() const { return columnCount(); }
    void ClearRows();
    // Row and column indices are in display order; a missing cell reads as empty.
    QString ColumnCaption(int Column) const;
    QString CellText(int Row, int Column) const;
    void *RowData(int Row) const;
    static void *ItemData(const QTreeWidgetItem *Item);
    static void SetItemData(QTreeWidgetItem *Item, void *Data);

    // Sorts the rows by the column and direction the header shows; nothing before the first
    // header click. Rows added later stand in the order they came until this is called.
    void SortRows();
    // Puts the arrow on the column sorted last, as after columns that were removed come back.
    void ShowSortArrow();

public Q_SLOTS:
    // The header click: sorts by logical column Column and moves the arrow. Connected to the
    // header's sectionClicked; an owner that wants clicks for itself disconnects it.
    void SortColumnClick(int Column);

private:
    void AddArrowImages(TImageList *ImageList);
    void CreateArrowImages();
    void UseSmallImages();
    void SetColumnImageIndex(int Column, int Index);
    void RefreshHeaderImages();
    void WatchSmallImages();
    int DefaultSortProc(const QString &S1, const QString &S2) const;
    int CustomSortProc(const QString &S1, const QString &S2);

    bool UpdatingImages = false;
    int FIndexUp = -1;
    int FIndexDown = -1;
    int FLastSortIndex = -1;
    bool FLastSortAsc = true;
    std::unique_ptr<TImageList> FArrows;
    QPointer<TImageList> FSmallImages;
    QMetaObject::Connection FSmallImagesChanged;
    TSLVOnCustomSort FOnCustomSort;
};
