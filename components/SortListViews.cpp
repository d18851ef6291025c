#include "SortListViews.h"

#include "CompareText.h"
#include "ImageList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QImage>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const QColor Fuchsia(255, 0, 255);
constexpr int ArrowCellSize = 16;
constexpr int HeaderImageRole = Qt::UserRole;
constexpr int RowDataRole = Qt::UserRole;

void DrawArrowCell(TImageList *ImageList, const QString &Resource, int &Index)
{
    QImage cell(ImageList->Width(), ImageList->Height(), QImage::Format_RGB32);
    cell.fill(Fuchsia);
    const QImage arrow = QImage(Resource).convertToFormat(QImage::Format_RGB32);
    if (!arrow.isNull() && !cell.isNull()) {
        // The arrow's fuchsia background stays out, as its bottom-left pixel says.
        const QImage shape = arrow.createMaskFromColor(arrow.pixel(0, arrow.height() - 1), Qt::MaskOutColor);
        QImage masked = arrow.convertToFormat(QImage::Format_ARGB32);
        masked.setAlphaChannel(shape.convertToFormat(QImage::Format_Grayscale8));
        QPainter painter(&cell);
        // Integer division truncates toward zero in C++, as the centring rule asks.
        painter.drawImage((cell.width() - arrow.width()) / 2, (cell.height() - arrow.height()) / 2, masked);
    }
    Index = ImageList->AddMasked(cell, Fuchsia);
}

// The owner's comparison of two cells, with the direction applied; unhandled cells compare as text.
int HandledCompare(const TSLVOnCustomSort &Handler, QObject *Sender, int Column, bool Ascending,
                   const QString &S1, const QString &S2)
{
    int Res = 0;
    bool Handled = false;
    Handler(Sender, Column, S1, S2, Res, Handled);
    if (!Handled)
        Res = CompareText(S1, S2);
    // Negating INT_MIN would overflow; its sign is all that counts.
    if (!Ascending)
        return Res < 0 ? 1 : (Res > 0 ? -1 : 0);
    return Res;
}

// Rows keyed by their cell text, sorted stably as the header's direction and the handler say.
template <class Row>
void SortByText(std::vector<std::pair<QString, Row>> &Keyed, const TSLVOnCustomSort &Handler, QObject *Sender,
                int Column, bool Ascending)
{
    if (Handler) {
        std::stable_sort(Keyed.begin(), Keyed.end(), [&](const auto &a, const auto &b) {
            return HandledCompare(Handler, Sender, Column, Ascending, a.first, b.first) < 0;
        });
    } else {
        std::stable_sort(Keyed.begin(), Keyed.end(), [Ascending](const auto &a, const auto &b) {
            const int r = CompareText(a.first, b.first);
            return Ascending ? r < 0 : r > 0;
        });
    }
}

// A row's text key for CompareText's order without a handler: its cell with only a to z folded
// onto A to Z, compared by code unit. The cells lie end to end in one buffer; each record leads
// with its first eight code units, so most comparisons end inside the records being merged.
struct FoldedTextKey {
    quint64 Lead[2];
    size_t Offset;
    quint32 Length;
    int Source;
};

std::vector<int> OrderByFoldedText(const TSortRowSource &Rows, const std::vector<int> &Order, int Column,
                                   bool Ascending)
{
    std::vector<char16_t> text;
    text.reserve(Order.size() * 16);
    std::vector<FoldedTextKey> keys;
    keys.reserve(Order.size());
    for (int source : Order) {
        const QString cell = Rows.Cell(source, Column);
        FoldedTextKey key{{0, 0}, text.size(), quint32(cell.size()), source};
        for (qsizetype i = 0; i < cell.size(); ++i) {
            char16_t unit = cell[i].unicode();
            if (unit >= u'a' && unit <= u'z')
                unit = char16_t(unit - (u'a' - u'A'));
            text.push_back(unit);
            // A shorter text's lead ends in zeros and sorts first, as CompareText puts it.
            if (i < 8)
                key.Lead[i / 4] |= quint64(unit) << (48 - 16 * (i % 4));
        }
        keys.push_back(key);
    }
    const char16_t *const units = text.data();
    const auto less = [units](const FoldedTextKey &a, const FoldedTextKey &b) {
        if (a.Lead[0] != b.Lead[0])
            return a.Lead[0] < b.Lead[0];
        if (a.Lead[1] != b.Lead[1])
            return a.Lead[1] < b.Lead[1];
        return std::u16string_view(units + a.Offset, a.Length) < std::u16string_view(units + b.Offset, b.Length);
    };
    if (Ascending)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(), [&less](const auto &a, const auto &b) { return less(b, a); });
    std::vector<int> sorted;
    sorted.reserve(keys.size());
    for (const FoldedTextKey &key : keys)
        sorted.push_back(key.Source);
    return sorted;
}

} // namespace

TSortArrows::TSortArrows(QAbstractItemView *View)
    : FView(View)
{
    CreateArrowImages();
}

TSortArrows::~TSortArrows()
{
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
    UpdatingImages = true;
    FArrows = std::make_unique<TImageList>(ArrowCellSize, ArrowCellSize);
    AddArrowImages(FArrows.get());
    FSmallImages = FArrows.get();
    WatchSmallImages();
    UpdatingImages = false;
    ShowSortArrow();
}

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
    if (FLastSortIndex >= 0)
        SetColumnImageIndex(FLastSortIndex, FLastSortAsc ? FIndexUp : FIndexDown);
    RefreshHeaderImages();
}

void TSortArrows::SetSmallImages(TImageList *Value)
{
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
        const int index = ColumnImageIndex(column);
        if (index >= 0)
            SetColumnImageIndex(column, index);
    }
}

bool TSortArrows::Click(int Column)
{
    if (Column < 0 || Column >= ColumnCount())
        return false;
    if (FLastSortIndex != -1 && FLastSortIndex != Column)
        SetColumnImageIndex(FLastSortIndex, -1);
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
    setColumnCount(0);
    SetUpReportView(*this);
    connect(header(), &QHeaderView::sectionClicked, this, &TSortListView::SortColumnClick);
    FArrowState = std::make_unique<TSortArrows>(this);
}

TSortListView::~TSortListView() = default;

void TSortListView::SortColumnClick(int Column)
{
    if (FArrowState->Click(Column))
        SortRows();
}

void TSortListView::SortRows()
{
    const int Column = LastSortIndex();
    if (Column < 0 || Column >= columnCount() || topLevelItemCount() == 0)
        return;

    // Each row's key is read once; the rows leave the model once and come back once.
    QTreeWidgetItem *current = currentItem();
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
        SortByText(keyed, FOnCustomSort, this, Column, LastSortAsc());
    }

    for (QTreeWidgetItem *row : selected)
        row->setSelected(true);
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
    clear();
}

QString TSortListView::ColumnCaption(int Column) const
{
    if (Column < 0 || Column >= columnCount())
        return {};
    return headerItem()->text(header()->logicalIndex(Column));
}

QString TSortListView::CellText(int Row, int Column) const
{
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
    return Item ? reinterpret_cast<void *>(Item->data(0, RowDataRole).value<quintptr>()) : nullptr;
}

void TSortListView::SetItemData(QTreeWidgetItem *Item, void *Data)
{
    if (Item)
        Item->setData(0, RowDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(Data)));
}

TSortRowsModel::TSortRowsModel(QObject *Parent)
    : QAbstractTableModel(Parent)
{
}

TSortRowsModel::~TSortRowsModel() = default;

int TSortRowsModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FOrder.size());
}

int TSortRowsModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FHeader.size());
}

const QStringList &TSortRowsModel::CachedCells(int Source) const
{
    if (Source != FCachedSource) {
        FCachedCells = FSource->Cells(Source);
        FCachedSource = Source;
    }
    return FCachedCells;
}

QVariant TSortRowsModel::data(const QModelIndex &Index, int Role) const
{
    const int source = Index.isValid() ? SourceRow(Index.row()) : -1;
    if (source < 0 || Index.column() >= columnCount())
        return {};
    if (Role == Qt::DisplayRole)
        return CachedCells(source).value(Index.column());
    if (Role == Qt::ToolTipRole) {
        const QString tip = FSource->ToolTip(source);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    return {};
}

QVariant TSortRowsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= columnCount())
        return {};
    return FHeader[size_t(Section)].value(Role == Qt::EditRole ? int(Qt::DisplayRole) : Role);
}

bool TSortRowsModel::setHeaderData(int Section, Qt::Orientation Orientation, const QVariant &Value, int Role)
{
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= columnCount())
        return false;
    QHash<int, QVariant> &roles = FHeader[size_t(Section)];
    const int role = Role == Qt::EditRole ? int(Qt::DisplayRole) : Role;
    if (Value.isValid())
        roles.insert(role, Value);
    else
        roles.remove(role);
    emit headerDataChanged(Qt::Horizontal, Section, Section);
    return true;
}

void TSortRowsModel::SetColumnCount(int Count)
{
    const int old = columnCount();
    Count = std::max(Count, 0);
    if (Count < old) {
        beginRemoveColumns({}, Count, old - 1);
        FHeader.resize(size_t(Count));
        endRemoveColumns();
    } else if (Count > old) {
        beginInsertColumns({}, old, Count - 1);
        FHeader.resize(size_t(Count));
        endInsertColumns();
    }
}

void TSortRowsModel::SetSource(std::unique_ptr<TSortRowSource> Source)
{
    // A reset, not row removals and insertions: the view drops its per-row state in one step.
    beginResetModel();
    FCachedSource = -1;
    FCachedCells.clear();
    FOrder.clear();
    FOrder.shrink_to_fit();
    FSource = std::move(Source);
    if (FSource) {
        FOrder.resize(size_t(std::max(FSource->Count(), 0)));
        std::iota(FOrder.begin(), FOrder.end(), 0);
    }
    endResetModel();
}

int TSortRowsModel::SourceRow(int Row) const
{
    return Row >= 0 && size_t(Row) < FOrder.size() ? FOrder[size_t(Row)] : -1;
}

QString TSortRowsModel::CellText(int Row, int Column) const
{
    const int source = SourceRow(Row);
    if (source < 0 || Column < 0 || Column >= columnCount())
        return {};
    return CachedCells(source).value(Column);
}

void *TSortRowsModel::RowData(int Row) const
{
    const int source = SourceRow(Row);
    return source < 0 ? nullptr : FSource->Data(source);
}

void TSortRowsModel::Sort(int Column, bool Ascending, const TSLVOnCustomSort &Handler, QObject *Sender)
{
    if (Column < 0 || Column >= columnCount() || FOrder.empty())
        return;

    // The new order is built aside: a throwing handler leaves the rows as they were.
    std::vector<int> order;
    std::vector<qint64> numbers;
    if (FSource->NumericKeys(Column, numbers) && numbers.size() == size_t(FSource->Count())) {
        std::vector<std::pair<qint64, int>> keyed;
        keyed.reserve(FOrder.size());
        for (int source : FOrder)
            keyed.emplace_back(numbers[size_t(source)], source);
        numbers = {};
        order.reserve(keyed.size());
        std::stable_sort(keyed.begin(), keyed.end(), [Ascending](const auto &a, const auto &b) {
            return Ascending ? a.first < b.first : b.first < a.first;
        });
        for (const auto &entry : keyed)
            order.push_back(entry.second);
    } else if (Handler) {
        std::vector<std::pair<QString, int>> keyed;
        keyed.reserve(FOrder.size());
        for (int source : FOrder)
            keyed.emplace_back(FSource->Cell(source, Column), source);
        SortByText(keyed, Handler, Sender, Column, Ascending);
        order.reserve(keyed.size());
        for (const auto &entry : keyed)
            order.push_back(entry.second);
    } else {
        order = OrderByFoldedText(*FSource, FOrder, Column, Ascending);
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The current row and the selection follow their rows.
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        std::vector<int> position(order.size());
        for (size_t row = 0; row < order.size(); ++row)
            position[size_t(order[row])] = int(row);
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to.append(index.isValid() && SourceRow(index.row()) >= 0
                          ? this->index(position[size_t(SourceRow(index.row()))], index.column())
                          : QModelIndex());
        FOrder = std::move(order);
        changePersistentIndexList(from, to);
    } else {
        FOrder = std::move(order);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

TSortModelView::TSortModelView(QWidget *AOwner)
    : QTreeView(AOwner)
    , FRows(new TSortRowsModel(this))
{
    setModel(FRows);
    SetUpReportView(*this);
    connect(header(), &QHeaderView::sectionClicked, this, &TSortModelView::SortColumnClick);
    FArrowState = std::make_unique<TSortArrows>(this);
}

TSortModelView::~TSortModelView() = default;

int TSortModelView::AddColumn(const QString &Caption, int Width)
{
    const int column = ColumnCount();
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
    setCurrentIndex(Row >= 0 && Row < RowCount() ? FRows->index(Row, 0) : QModelIndex());
}

void TSortModelView::SortColumnClick(int Column)
{
    if (FArrowState->Click(Column))
        SortRows();
}

void TSortModelView::SortRows()
{
    FRows->Sort(LastSortIndex(), LastSortAsc(), FOnCustomSort, this);
}
