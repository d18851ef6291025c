/*
 * Serves rows from a TSortRowSource as a flat table and sorts or filters them without touching the
 * source. FOrder holds the source index of each displayed row: FillOrder builds it, Sort permutes
 * it, and reads go through SourceRow. Changing the source or filter resets the model and returns
 * to source order, so a caller who wants the sort kept must call Sort again. Header data lives
 * here by column and role.
 */
#include "SortRowsModel.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

namespace {

// A row's text key for CompareText's order without a handler: its cell with only a to z folded
// onto A to Z, compared by code unit. The cells lie end to end in one buffer; each record leads
// with its first eight code units, so most comparisons end inside the records being merged.
struct FoldedTextKey {
    // Four code units to a number, the first in the highest bits, so comparing numbers compares
    // texts unit by unit. "ab" folds to "AB" and gives 0x0041004200000000 in Lead[0] and 0 in
    // Lead[1].
    quint64 Lead[2];
    // An offset rather than a pointer, since the buffer may move while later cells are appended.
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
    // Taken only now that the buffer has stopped growing.
    const char16_t *const units = text.data();
    const auto less = [units](const FoldedTextKey &a, const FoldedTextKey &b) {
        if (a.Lead[0] != b.Lead[0])
            return a.Lead[0] < b.Lead[0];
        if (a.Lead[1] != b.Lead[1])
            return a.Lead[1] < b.Lead[1];
        // Reached when the first eight units agree. It compares the whole text, so length settles
        // the case where a zero in the lead is a real character and not padding.
        return std::u16string_view(units + a.Offset, a.Length) < std::u16string_view(units + b.Offset, b.Length);
    };
    // Descending swaps the arguments instead of reversing the result, so rows with equal text keep
    // their present order in both directions.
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

// Keeps the cells of the last row asked for, so reading a row's columns in turn asks the source
// once. The reference is overwritten by a call for another row. Source must be a valid source
// index.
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
    // A source row with fewer cells than there are columns reads as empty in the rest.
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
    // Display and edit text share one entry, as headerData reads them. An invalid value removes
    // the role, which is how a header icon is cleared.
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
    // Going from 5 columns to 3 removes 3 to 4, and back again inserts 3 to 4 without header data;
    // the columns below keep theirs.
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
    // The same index names another row in the new source, so the cached cells must go. The filter
    // stays and is applied to the new source by FillOrder.
    FCachedSource = -1;
    FCachedCells.clear();
    FOrder.clear();
    FOrder.shrink_to_fit();
    FSource = std::move(Source);
    FillOrder();
    endResetModel();
}

void TSortRowsModel::SetFilter(TSortRowFilter Filter)
{
    beginResetModel();
    FFilter = std::move(Filter);
    // The cell cache can stay, as it goes by source index and the source is the same.
    FOrder.clear();
    FillOrder();
    endResetModel();
}

// Expects FOrder to be empty, because filtered rows are appended. With five source rows of which
// the filter keeps 1 and 3, FOrder becomes {1, 3}; without a source it stays empty.
void TSortRowsModel::FillOrder()
{
    if (!FSource)
        return;
    const int count = std::max(FSource->Count(), 0);
    if (!FFilter) {
        FOrder.resize(size_t(count));
        std::iota(FOrder.begin(), FOrder.end(), 0);
        return;
    }
    for (int source = 0; source < count; ++source) {
        if (FFilter(*FSource, source))
            FOrder.push_back(source);
    }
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

// Numeric keys come first, then the handler, then folded text; a handler is not asked about a
// column with numeric keys. Each way starts from the present order.
void TSortRowsModel::Sort(int Column, bool Ascending, const TSLVOnCustomSort &Handler, QObject *Sender)
{
    if (Column < 0 || Column >= columnCount() || FOrder.empty())
        return;

    // The new order is built aside: a throwing handler leaves the rows as they were.
    std::vector<int> order;
    std::vector<qint64> numbers;
    // Keys are looked up by source index, so there must be one for each source row, even when a
    // filter hides some; any other number falls through to text.
    if (FSource->NumericKeys(Column, numbers) && numbers.size() == size_t(FSource->Count())) {
        std::vector<std::pair<qint64, int>> keyed;
        keyed.reserve(FOrder.size());
        for (int source : FOrder)
            keyed.emplace_back(numbers[size_t(source)], source);
        numbers = {};
        order.reserve(keyed.size());
        // Only the numbers are compared. Keys 5, 5, 2 for rows 0, 1, 2 give 2, 0, 1 ascending and
        // 0, 1, 2 descending.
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
        SortText::SortByText(keyed, Handler, Sender, Column, Ascending);
        order.reserve(keyed.size());
        for (const auto &entry : keyed)
            order.push_back(entry.second);
    } else {
        order = OrderByFoldedText(*FSource, FOrder, Column, Ascending);
    }

    // Sent before persistentIndexList is read, because views may save their state as persistent
    // indexes in answer to it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The current row and the selection follow their rows.
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        // By source index: a filtered model holds fewer rows than its source.
        std::vector<int> position(size_t(std::max(FSource->Count(), 0)));
        // Inverts the order. If it is {4, 1, 3}, position[4] is 0, position[1] is 1 and
        // position[3] is 2, so an index on source row 3 moves to display row 2.
        for (size_t row = 0; row < order.size(); ++row)
            position[size_t(order[row])] = int(row);
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to.append(index.isValid() && SourceRow(index.row()) >= 0
                          ? this->index(position[size_t(SourceRow(index.row()))], index.column())
                          : QModelIndex());
        // Only after the loop, since SourceRow there must still read the old order.
        FOrder = std::move(order);
        changePersistentIndexList(from, to);
    } else {
        FOrder = std::move(order);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
