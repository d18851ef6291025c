/*
 * Draws up and down arrows into an image list, shows one in the header of the column a view sorts
 * by, and reorders the rows when a header section is clicked. A click runs through SortColumnClick
 * to TSortArrows::Click, which settles column and direction first; SortRows then reads both back.
 * TSortListView takes its items out of the tree, sorts them and puts them in again, while
 * TSortModelView leaves the ordering to its TSortRowsModel. The image index of a column is kept in
 * the model's header data beside the icon, so icons can be rebuilt when the image list changes.
 */
#include "SortListViews.h"

#include "ImageList.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QImage>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QColor Fuchsia(255, 0, 255);
constexpr int ArrowCellSize = 16;
// The same number as RowDataRole without a clash: this one is written to header data, the other to
// row items.
constexpr int HeaderImageRole = Qt::UserRole;
constexpr int RowDataRole = Qt::UserRole;

// A picture that fails to load still adds a plain fuchsia cell, so Index gets the result of
// AddMasked either way.
void DrawArrowCell(TImageList *ImageList, const QString &Resource, int &Index)
{
    QImage cell(ImageList->Width(), ImageList->Height(), QImage::Format_RGB32);
    cell.fill(Fuchsia);
    const QImage arrow = QImage(Resource).convertToFormat(QImage::Format_RGB32);
    if (!arrow.isNull() && !cell.isNull()) {
        // The arrow's fuchsia background stays out, as its bottom-left pixel says.
        const QImage shape = arrow.createMaskFromColor(arrow.pixel(0, arrow.height() - 1), Qt::MaskOutColor);
        // The mask becomes the alpha channel: pixels of the background colour get alpha 0 and
        // leave the cell's own fuchsia showing.
        QImage masked = arrow.convertToFormat(QImage::Format_ARGB32);
        masked.setAlphaChannel(shape.convertToFormat(QImage::Format_Grayscale8));
        // In a 16-pixel cell a 9-pixel arrow starts at 3, and a 19-pixel one at -1, cropped at
        // both edges. The painter ends with this block, before the cell is handed to the list.
        QPainter painter(&cell);
        // Integer division truncates toward zero in C++, as the centring rule asks.
        painter.drawImage((cell.width() - arrow.width()) / 2, (cell.height() - arrow.height()) / 2, masked);
    }
    Index = ImageList->AddMasked(cell, Fuchsia);
}

} // namespace

TSortArrows::TSortArrows(QAbstractItemView *View)
    : FView(View)
{
    CreateArrowImages();
}

TSortArrows::~TSortArrows()
{
    // The flag turns RefreshHeaderImages into a no-op, so nothing that happens while the own list
    // goes away writes to the view's header.
    UpdatingImages = true;
    QObject::disconnect(FSmallImagesChanged);
    FArrows.reset();
}

int TSortArrows::ColumnCount() const
{
    return FView->model() ? FView->model()->columnCount() : 0;
}

void TSortArrows::AddArrowImages(TImageList *ImageList)
{
    if (!ImageList)
        return;
    QImage blank(ImageList->Width(), ImageList->Height(), QImage::Format_RGB32);
    blank.fill(Fuchsia);
    ImageList->AddMasked(blank, Fuchsia);
    DrawArrowCell(ImageList, QStringLiteral(":/SORT_UP.bmp"), FIndexUp);
    DrawArrowCell(ImageList, QStringLiteral(":/SORT_DOWN.bmp"), FIndexDown);
}

void TSortArrows::CreateArrowImages()
{
    // Held until the new list is complete and watched; a refresh in between would pair old indices
    // with a half-filled list. ShowSortArrow has to come after the flag is cleared, or its refresh
    // would do nothing.
    UpdatingImages = true;
    FArrows = std::make_unique<TImageList>(ArrowCellSize, ArrowCellSize);
    AddArrowImages(FArrows.get());
    FSmallImages = FArrows.get();
    WatchSmallImages();
    UpdatingImages = false;
    ShowSortArrow();
}

// Takes over the list already stored in FSmallImages. The arrows are added before the list is
// watched, so adding them sets off no refresh through the new connection; ShowSortArrow then does
// one for all columns.
void TSortArrows::UseSmallImages()
{
    if (UpdatingImages)
        return;
    TImageList *supplied = FSmallImages.data();
    if (supplied != FArrows.get())
        FArrows.reset();
    AddArrowImages(supplied);
    WatchSmallImages();
    ShowSortArrow();
}

// The arrow indices change with the list: the sorted column shows the arrow of its direction anew.
void TSortArrows::ShowSortArrow()
{
    // SetColumnImageIndex ignores a column beyond the present count, so the sort state outlasts
    // removed columns and a later call can show the arrow again.
    if (FLastSortIndex >= 0)
        SetColumnImageIndex(FLastSortIndex, FLastSortAsc ? FIndexUp : FIndexDown);
    RefreshHeaderImages();
}

void TSortArrows::SetSmallImages(TImageList *Value)
{
    // Null while the own list is in use changes nothing. After a supplied list was dropped or
    // destroyed, FArrows is empty and a new own list is made.
    if (!Value) {
        // Without a supplied list the header arrows would vanish; the control falls back on its own.
        if (!FArrows || FSmallImages.data() != FArrows.get())
            CreateArrowImages();
        return;
    }
    if (Value == FSmallImages.data())
        return;
    FSmallImages = Value;
    UseSmallImages();
}

// Disconnecting first leaves one list at a time driving refreshes through Changed. The unique
// connection keeps a list that is supplied again from calling the slot twice on its destruction;
// by then the QPointer is null, so the refresh clears the icons.
void TSortArrows::WatchSmallImages()
{
    QObject::disconnect(FSmallImagesChanged);
    if (TImageList *list = FSmallImages.data())
        FSmallImagesChanged = connect(list, &TImageList::Changed, this, &TSortArrows::RefreshHeaderImages);
    // A supplied list that is destroyed takes its pictures with it.
    if (FSmallImages && FSmallImages.data() != FArrows.get())
        connect(FSmallImages.data(), &QObject::destroyed, this, &TSortArrows::RefreshHeaderImages, Qt::UniqueConnection);
}

int TSortArrows::ColumnImageIndex(int Column) const
{
    const QAbstractItemModel *model = FView->model();
    const QVariant index = model ? model->headerData(Column, Qt::Horizontal, HeaderImageRole) : QVariant();
    return index.isValid() ? index.toInt() : -1;
}

// Stores the index and the icon made from it under separate roles. With no list the icon is
// removed but the index stays, which lets RefreshHeaderImages restore the picture once there is a
// list again. An Index of -1 clears the picture.
void TSortArrows::SetColumnImageIndex(int Column, int Index)
{
    QAbstractItemModel *model = FView->model();
    if (!model || Column < 0 || Column >= ColumnCount())
        return;
    model->setHeaderData(Column, Qt::Horizontal, Index, HeaderImageRole);
    const TImageList *list = FSmallImages.data();
    const QIcon icon = (list && Index >= 0) ? list->Icon(Index) : QIcon();
    model->setHeaderData(Column, Qt::Horizontal, icon.isNull() ? QVariant() : QVariant(icon), Qt::DecorationRole);
}

void TSortArrows::RefreshHeaderImages()
{
    if (UpdatingImages)
        return;
    for (int column = 0; column < ColumnCount(); ++column) {
        // Columns without an image are skipped, so an icon their owner set under the decoration
        // role is left alone.
        const int index = ColumnImageIndex(column);
        if (index >= 0)
            SetColumnImageIndex(column, index);
    }
}

bool TSortArrows::Click(int Column)
{
    if (Column < 0 || Column >= ColumnCount())
        return false;
    // The old column loses its arrow before the state moves on, as FLastSortIndex is the sole
    // record of where it was.
    if (FLastSortIndex != -1 && FLastSortIndex != Column)
        SetColumnImageIndex(FLastSortIndex, -1);
    // Clicking column 2 twice and then column 0 gives ascending, descending, ascending. The first
    // click is ascending too, because the initial -1 equals no valid column.
    FLastSortAsc = (Column == FLastSortIndex) ? !FLastSortAsc : true;
    FLastSortIndex = Column;
    SetColumnImageIndex(Column, FLastSortAsc ? FIndexUp : FIndexDown);
    return true;
}

namespace {

void SetUpReportView(QTreeView &View)
{
    View.setRootIsDecorated(false);
    View.setItemsExpandable(false);
    View.setUniformRowHeights(true);
    View.setSelectionBehavior(QAbstractItemView::SelectRows);
    View.setSelectionMode(QAbstractItemView::SingleSelection);
    View.setAllColumnsShowFocus(true);
    View.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Turning off the built-in sorting also makes the header unclickable, so
    // setSectionsClickable(true) has to come after it; without that, sectionClicked is not emitted
    // and no sort starts.
    View.setSortingEnabled(false);
    View.header()->setSectionsClickable(true);
    View.header()->setSectionsMovable(false);
    View.header()->setSortIndicatorShown(false);
    View.header()->setStretchLastSection(false);
}

} // namespace

TSortListView::TSortListView(QWidget *AOwner)
    : QTreeWidget(AOwner)
{
    // A tree widget starts with one column; from zero, the first AddColumn returns 0.
    setColumnCount(0);
    SetUpReportView(*this);
    connect(header(), &QHeaderView::sectionClicked, this, &TSortListView::SortColumnClick);
    // Comes last because TSortArrows reads the view's model and header data while it is built.
    CreateArrowState(this);
}

TSortListView::~TSortListView() = default;

void TSortListView::SortColumnClick(int Column)
{
    if (ArrowState().Click(Column))
        SortRows();
}

void TSortListView::SortRows()
{
    const int Column = LastSortIndex();
    if (Column < 0 || Column >= columnCount() || topLevelItemCount() == 0)
        return;

    // Each row's key is read once; the rows leave the model once and come back once.
    QTreeWidgetItem *current = currentItem();
    // Read before the rows are taken out, since a row that leaves the model also leaves the
    // selection. The blocker keeps the widget from announcing these passing changes of selection
    // and current item.
    const QList<QTreeWidgetItem *> selected = selectedItems();
    const QSignalBlocker blockViewSignals(this);
    const bool wasUpdating = updatesEnabled();
    setUpdatesEnabled(false);

    QList<QTreeWidgetItem *> rows = invisibleRootItem()->takeChildren();
    std::vector<std::pair<QString, QTreeWidgetItem *>> keyed;
    keyed.reserve(size_t(rows.size()));
    // Fresh copies made one after another lie close together in memory: the comparisons stay in cache.
    for (QTreeWidgetItem *row : std::as_const(rows)) {
        const QString text = row->text(Column);
        keyed.emplace_back(QString(text.constData(), text.size()), row);
    }

    // A throwing handler must not lose the rows: they go back in whatever order they reached.
    struct PutBack {
        TSortListView *View;
        bool WasUpdating;
        std::vector<std::pair<QString, QTreeWidgetItem *>> &Keyed;
        QList<QTreeWidgetItem *> &Rows;
        // Runs at the end of the inner block, after a normal sort as well as during unwinding. It
        // takes the order from Keyed, which is sorted in place, and turns updates back on only if
        // they were on before.
        ~PutBack()
        {
            Rows.clear();
            for (const auto &entry : Keyed)
                Rows.append(entry.second);
            View->insertTopLevelItems(0, Rows);
            View->setUpdatesEnabled(WasUpdating);
        }
    };
    {
        PutBack putBack{this, wasUpdating, keyed, rows};
        SortText::SortByText(keyed, FOnCustomSort, this, Column, LastSortAsc());
    }

    // The items themselves survive the move, so the saved pointers still name the same rows at
    // their new places.
    for (QTreeWidgetItem *row : selected)
        row->setSelected(true);
    // NoUpdate moves the current item without touching the selection just restored.
    if (current)
        selectionModel()->setCurrentIndex(indexFromItem(current), QItemSelectionModel::NoUpdate);
}

int TSortListView::AddColumn(const QString &Caption, int Width)
{
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, Caption);
    setColumnWidth(column, Width);
    return column;
}

// Sub-items {a, b} land in columns 1 and 2. The tree owns the row from addTopLevelItem on, so the
// returned pointer is good until the row is deleted, as by ClearRows; Data is only stored, not
// owned.
QTreeWidgetItem *TSortListView::AddRow(const QString &Caption, const QStringList &SubItems, void *Data)
{
    auto *row = new QTreeWidgetItem();
    row->setText(0, Caption);
    for (int i = 0; i < SubItems.size(); ++i)
        row->setText(i + 1, SubItems.at(i));
    SetItemData(row, Data);
    addTopLevelItem(row);
    return row;
}

int TSortListView::RowCount() const
{
    return topLevelItemCount();
}

void TSortListView::ClearRows()
{
    // Removes the items but keeps the header, so columns, sort state and arrow stay as they are.
    clear();
}

QString TSortListView::ColumnCaption(int Column) const
{
    if (Column < 0 || Column >= columnCount())
        return {};
    // Column counts from the left as displayed; logicalIndex turns it into the index the item
    // stores its text under.
    return headerItem()->text(header()->logicalIndex(Column));
}

QString TSortListView::CellText(int Row, int Column) const
{
    // topLevelItem gives null for a row out of range, so Row needs no test of its own.
    const QTreeWidgetItem *row = topLevelItem(Row);
    if (!row || Column < 0 || Column >= columnCount())
        return {};
    return row->text(header()->logicalIndex(Column));
}

void *TSortListView::RowData(int Row) const
{
    return ItemData(topLevelItem(Row));
}

void *TSortListView::ItemData(const QTreeWidgetItem *Item)
{
    // The pointer travels as an integer inside the variant. An item that never had one set reads
    // as 0 and so gives null.
    return Item ? reinterpret_cast<void *>(Item->data(0, RowDataRole).value<quintptr>()) : nullptr;
}

void TSortListView::SetItemData(QTreeWidgetItem *Item, void *Data)
{
    if (Item)
        Item->setData(0, RowDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(Data)));
}

TSortModelView::TSortModelView(QWidget *AOwner)
    : QTreeView(AOwner)
    , FRows(new TSortRowsModel(this))
{
    // The model must be in place before CreateArrowState, which writes and reads header data
    // through it.
    setModel(FRows);
    SetUpReportView(*this);
    connect(header(), &QHeaderView::sectionClicked, this, &TSortModelView::SortColumnClick);
    CreateArrowState(this);
}

TSortModelView::~TSortModelView() = default;

int TSortModelView::AddColumn(const QString &Caption, int Width)
{
    const int column = ColumnCount();
    // The column has to exist first: setHeaderData refuses a section beyond the count.
    FRows->SetColumnCount(column + 1);
    FRows->setHeaderData(column, Qt::Horizontal, Caption, Qt::DisplayRole);
    setColumnWidth(column, Width);
    return column;
}

QString TSortModelView::ColumnCaption(int Column) const
{
    if (Column < 0 || Column >= ColumnCount())
        return {};
    return FRows->headerData(header()->logicalIndex(Column), Qt::Horizontal).toString();
}

QString TSortModelView::CellText(int Row, int Column) const
{
    if (Column < 0 || Column >= ColumnCount())
        return {};
    return FRows->CellText(Row, header()->logicalIndex(Column));
}

int TSortModelView::CurrentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TSortModelView::SetCurrentRow(int Row)
{
    // A row past the end is treated like a negative one: both give an invalid index.
    setCurrentIndex(Row >= 0 && Row < RowCount() ? FRows->index(Row, 0) : QModelIndex());
}

void TSortModelView::SortColumnClick(int Column)
{
    if (ArrowState().Click(Column))
        SortRows();
}

void TSortModelView::SortRows()
{
    // Before the first header click LastSortIndex is -1, which Sort turns away, leaving the order
    // untouched.
    FRows->Sort(LastSortIndex(), LastSortAsc(), FOnCustomSort, this);
}

void TSortModelView::SetRowFilter(TSortRowFilter Filter)
{
    // Setting the filter refills the rows in source order, so the sort has to follow it. The model
    // reset also drops the selection and the current row.
    FRows->SetFilter(std::move(Filter));
    SortRows();
}

QString TSortModelView::SelectedRowsText() const
{
    QModelIndexList rows = selectionModel()->selectedRows();
    // The selection model lists rows in no promised order, so they are put in display order here.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex &row : std::as_const(rows)) {
        for (int column = 0; column < ColumnCount(); ++column) {
            if (column > 0)
                text += QLatin1Char('\t');
            text += CellText(row.row(), column);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

void TSortModelView::CopySelectedRows() const
{
    const QString text = SelectedRowsText();
    // Every selected row adds at least a line end, so empty text means nothing was selected; the
    // clipboard then keeps what it had.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TSortModelView::keyPressEvent(QKeyEvent *Event)
{
    // The view's own Copy would take the current cell alone.
    if (Event->matches(QKeySequence::Copy)) {
        // The key counts as handled even with nothing selected, so it goes no further; other keys
        // keep the tree view's navigation.
        CopySelectedRows();
        Event->accept();
        return;
    }
    QTreeView::keyPressEvent(Event);
}
