#pragma once

#include "ImageList.h"
#include "SortRowsModel.h"

#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

// The sort state and header arrows of a report-style view: which column sorts, in which
// direction, and the arrow pictures its header shows. Works on any view whose model keeps
// horizontal header data (a tree widget's header item, or TSortRowsModel).
class TSortArrows : public QObject
{
    Q_OBJECT
public:
    explicit TSortArrows(QAbstractItemView *View);
    ~TSortArrows() override;

    TImageList *SmallImages() const { return FSmallImages.data(); }
    void SetSmallImages(TImageList *Value);
    int IndexUp() const { return FIndexUp; }
    int IndexDown() const { return FIndexDown; }
    int LastSortIndex() const { return FLastSortIndex; }
    bool LastSortAsc() const { return FLastSortAsc; }
    int ColumnImageIndex(int Column) const;
    // The header click's change of state and arrows; false for a column that is not there.
    bool Click(int Column);
    void ShowSortArrow();
    void RefreshHeaderImages();

private:
    int ColumnCount() const;
    void AddArrowImages(TImageList *ImageList);
    void CreateArrowImages();
    void UseSmallImages();
    void SetColumnImageIndex(int Column, int Index);
    void WatchSmallImages();

    QAbstractItemView *FView;
    bool UpdatingImages = false;
    int FIndexUp = -1;
    int FIndexDown = -1;
    int FLastSortIndex = -1;
    bool FLastSortAsc = true;
    std::unique_ptr<TImageList> FArrows;
    QPointer<TImageList> FSmallImages;
    QMetaObject::Connection FSmallImagesChanged;
};

// The sort-arrow calls both views forward to their TSortArrows. A base after the view's own
// Qt base, so the state goes before the view's model: it reads the header while it lets go of
// images.
class SortArrowForwarding
{
public:
    // The list the arrows are taken from. A list created in code has its own 16 x 16 list;
    // a supplied list (not owned) grows by a transparent image, the up and the down arrow, and
    // the own list is dropped. Null goes back to an own list.
    TImageList *SmallImages() const { return FArrowState->SmallImages(); }
    void SetSmallImages(TImageList *Value) { FArrowState->SetSmallImages(Value); }

    int IndexUp() const { return FArrowState->IndexUp(); }
    int IndexDown() const { return FArrowState->IndexDown(); }
    int LastSortIndex() const { return FArrowState->LastSortIndex(); }
    bool LastSortAsc() const { return FArrowState->LastSortAsc(); }
    // Image index shown in a column's header, -1 for none.
    int ColumnImageIndex(int Column) const { return FArrowState->ColumnImageIndex(Column); }
    // Puts the arrow on the column sorted last, as after columns that were removed come back.
    void ShowSortArrow() { FArrowState->ShowSortArrow(); }

protected:
    SortArrowForwarding() = default;
    ~SortArrowForwarding() = default;
    // Once the view is set up: the state reads its header and model.
    void CreateArrowState(QAbstractItemView *View) { FArrowState = std::make_unique<TSortArrows>(View); }
    TSortArrows &ArrowState() const { return *FArrowState; }

private:
    std::unique_ptr<TSortArrows> FArrowState;
};

// A report-style list that sorts its rows by the clicked column header: the first click sorts
// ascending, each further click on the same column reverses; the header shows an up or down arrow.
// Column 0 holds a row's caption, column n its sub-item n - 1.
class TSortListView : public QTreeWidget, public SortArrowForwarding
{
    Q_OBJECT
public:
    explicit TSortListView(QWidget *AOwner = nullptr);
    ~TSortListView() override;

    TSLVOnCustomSort OnCustomSort() const { return FOnCustomSort; }
    void SetOnCustomSort(TSLVOnCustomSort Value) { FOnCustomSort = std::move(Value); }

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

public Q_SLOTS:
    // The header click: sorts by logical column Column and moves the arrow. Connected to the
    // header's sectionClicked; an owner that wants clicks for itself disconnects it.
    void SortColumnClick(int Column);

private:
    TSLVOnCustomSort FOnCustomSort;
};

// TSortListView's header behaviour over a TSortRowsModel that it owns: the same clicks, arrows
// and sort, for lists too long to hold an item per row. Rows come from a TSortRowSource. A
// sibling rather than a mode of TSortListView, since a tree widget cannot take another model.
class TSortModelView : public QTreeView, public SortArrowForwarding
{
    Q_OBJECT
public:
    explicit TSortModelView(QWidget *AOwner = nullptr);
    ~TSortModelView() override;

    TSLVOnCustomSort OnCustomSort() const { return FOnCustomSort; }
    void SetOnCustomSort(TSLVOnCustomSort Value) { FOnCustomSort = std::move(Value); }

    TSortRowsModel *Rows() const { return FRows; }
    int AddColumn(const QString &Caption, int Width);
    // Drops the columns from Count on (or adds empty ones).
    void SetColumnCount(int Count) { FRows->SetColumnCount(Count); }
    int ColumnCount() const { return FRows->columnCount(); }
    // Rows stand in the source's order until SortRows.
    void SetRowSource(std::unique_ptr<TSortRowSource> Source) { FRows->SetSource(std::move(Source)); }
    // Narrows the rows to those the filter keeps (all for an empty one), in the order the header
    // shows.
    void SetRowFilter(TSortRowFilter Filter);
    int RowCount() const { return FRows->rowCount(); }
    void ClearRows() { FRows->ClearRows(); }
    // Row and column indices are in display order; a missing cell reads as empty.
    QString ColumnCaption(int Column) const;
    QString CellText(int Row, int Column) const;
    void *RowData(int Row) const { return FRows->RowData(Row); }
    // The current row in display order, -1 for none; setting -1 leaves no current row.
    int CurrentRow() const;
    void SetCurrentRow(int Row);
    // Every selected row in display order, its cells in column order joined by tabs, one line
    // each; what Copy (Ctrl+C) puts on the clipboard.
    QString SelectedRowsText() const;
    void CopySelectedRows() const;

    void SortRows();

public Q_SLOTS:
    void SortColumnClick(int Column);

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    // A Qt child: it outlives the view's own teardown, which still reads it.
    TSortRowsModel *FRows;
    TSLVOnCustomSort FOnCustomSort;
};
