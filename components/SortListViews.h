#pragma once

#include "ImageList.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

// Takes over the comparison of one column: Res enters as 0 and Handled as false; set Res
// (< 0: Str1 first in ascending order, 0: equal, > 0: Str2 first) and Handled = true to use it.
// The list applies the direction afterwards; an unhandled column sorts as text.
using TSLVOnCustomSort = std::function<void(QObject *Sender, int ColIndex, const QString &Str1,
                                            const QString &Str2, int &Res, bool &Handled)>;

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
    TImageList *SmallImages() const { return FArrowState->SmallImages(); }
    void SetSmallImages(TImageList *Value) { FArrowState->SetSmallImages(Value); }

    int IndexUp() const { return FArrowState->IndexUp(); }
    int IndexDown() const { return FArrowState->IndexDown(); }
    int LastSortIndex() const { return FArrowState->LastSortIndex(); }
    bool LastSortAsc() const { return FArrowState->LastSortAsc(); }
    // Image index shown in a column's header, -1 for none.
    int ColumnImageIndex(int Column) const { return FArrowState->ColumnImageIndex(Column); }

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
    void ShowSortArrow() { FArrowState->ShowSortArrow(); }

public Q_SLOTS:
    // The header click: sorts by logical column Column and moves the arrow. Connected to the
    // header's sectionClicked; an owner that wants clicks for itself disconnects it.
    void SortColumnClick(int Column);

private:
    // Destroyed before the tree widget's model: it reads the header while it lets go of images.
    std::unique_ptr<TSortArrows> FArrowState;
    TSLVOnCustomSort FOnCustomSort;
};

// The rows behind a TSortModelView, read by index when the view asks: a list of a million rows
// keeps no item per row. Indices run from 0 to Count() - 1 in the source's own order.
class TSortRowSource
{
public:
    virtual ~TSortRowSource() = default;
    virtual int Count() const = 0;
    // Every cell of one row, column 0 first; a missing cell reads as empty.
    virtual QStringList Cells(int Source) const = 0;
    // One cell, for sorting by a text column; a source that can read it alone saves the rest.
    virtual QString Cell(int Source, int Column) const { return Cells(Source).value(Column); }
    // A column that sorts by number gives one key per row, by source index, and returns true;
    // the keys must order the rows as the column's owner compares its cells.
    virtual bool NumericKeys(int /*Column*/, std::vector<qint64> & /*Keys*/) const { return false; }
    // The row's item data, as TSortListView's rows carry it.
    virtual void *Data(int /*Source*/) const { return nullptr; }
    virtual QString ToolTip(int /*Source*/) const { return {}; }
};

// A table over a row source whose display order is a permutation of the source's rows, sorted
// with keys read once per sort. Holds the header's captions and pictures itself.
class TSortRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TSortRowsModel(QObject *Parent = nullptr);
    ~TSortRowsModel() override;

    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    bool setHeaderData(int Section, Qt::Orientation Orientation, const QVariant &Value,
                       int Role = Qt::EditRole) override;

    // Columns come and go at the end; the others keep their header data.
    void SetColumnCount(int Count);

    const TSortRowSource *Source() const { return FSource.get(); }
    // The source's rows replace the model's, in the source's order.
    void SetSource(std::unique_ptr<TSortRowSource> Source);
    void ClearRows() { SetSource(nullptr); }
    // The source index of display row Row, -1 for none.
    int SourceRow(int Row) const;
    QString CellText(int Row, int Column) const;
    void *RowData(int Row) const;

    // Stable: rows that compare equal keep the order they have. A column the source gives keys
    // for sorts by them; any other by Handler (as TSortListView calls it) or else as text.
    void Sort(int Column, bool Ascending, const TSLVOnCustomSort &Handler = {}, QObject *Sender = nullptr);

private:
    const QStringList &CachedCells(int Source) const;

    std::unique_ptr<TSortRowSource> FSource;
    std::vector<int> FOrder;
    std::vector<QHash<int, QVariant>> FHeader;
    // A view paints a row's cells one after another: the row is formatted once for all of them.
    mutable int FCachedSource = -1;
    mutable QStringList FCachedCells;
};

// TSortListView's header behaviour over a TSortRowsModel that it owns: the same clicks, arrows
// and sort, for lists too long to hold an item per row. Rows come from a TSortRowSource. A
// sibling rather than a mode of TSortListView, since a tree widget cannot take another model.
class TSortModelView : public QTreeView
{
    Q_OBJECT
public:
    explicit TSortModelView(QWidget *AOwner = nullptr);
    ~TSortModelView() override;

    TSLVOnCustomSort OnCustomSort() const { return FOnCustomSort; }
    void SetOnCustomSort(TSLVOnCustomSort Value) { FOnCustomSort = std::move(Value); }

    TImageList *SmallImages() const { return FArrowState->SmallImages(); }
    void SetSmallImages(TImageList *Value) { FArrowState->SetSmallImages(Value); }
    int IndexUp() const { return FArrowState->IndexUp(); }
    int IndexDown() const { return FArrowState->IndexDown(); }
    int LastSortIndex() const { return FArrowState->LastSortIndex(); }
    bool LastSortAsc() const { return FArrowState->LastSortAsc(); }
    int ColumnImageIndex(int Column) const { return FArrowState->ColumnImageIndex(Column); }

    TSortRowsModel *Rows() const { return FRows; }
    int AddColumn(const QString &Caption, int Width);
    // Drops the columns from Count on (or adds empty ones).
    void SetColumnCount(int Count) { FRows->SetColumnCount(Count); }
    int ColumnCount() const { return FRows->columnCount(); }
    // Rows stand in the source's order until SortRows.
    void SetRowSource(std::unique_ptr<TSortRowSource> Source) { FRows->SetSource(std::move(Source)); }
    int RowCount() const { return FRows->rowCount(); }
    void ClearRows() { FRows->ClearRows(); }
    // Row and column indices are in display order; a missing cell reads as empty.
    QString ColumnCaption(int Column) const;
    QString CellText(int Row, int Column) const;
    void *RowData(int Row) const { return FRows->RowData(Row); }
    // The current row in display order, -1 for none; setting -1 leaves no current row.
    int CurrentRow() const;
    void SetCurrentRow(int Row);

    void SortRows();
    void ShowSortArrow() { FArrowState->ShowSortArrow(); }

public Q_SLOTS:
    void SortColumnClick(int Column);

private:
    // A Qt child: it outlives the view's own teardown, which still reads it.
    TSortRowsModel *FRows;
    std::unique_ptr<TSortArrows> FArrowState;
    TSLVOnCustomSort FOnCustomSort;
};
