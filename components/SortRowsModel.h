#pragma once

#include "CompareText.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Takes over the comparison of one column: Res enters as 0 and Handled as false; set Res
// (< 0: Str1 first in ascending order, 0: equal, > 0: Str2 first) and Handled = true to use it.
// The list applies the direction afterwards; an unhandled column sorts as text.
using TSLVOnCustomSort = std::function<void(QObject *Sender, int ColIndex, const QString &Str1,
                                            const QString &Str2, int &Res, bool &Handled)>;

namespace SortText {

// The owner's comparison of two cells, with the direction applied; unhandled cells compare as text.
inline int HandledCompare(const TSLVOnCustomSort &Handler, QObject *Sender, int Column, bool Ascending,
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

} // namespace SortText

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

// Keeps the source rows it is true for.
using TSortRowFilter = std::function<bool(const TSortRowSource &Rows, int Source)>;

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
    // Only the rows the filter keeps stand in the model, in the source's order; the filter stays
    // for later sources. An empty filter keeps every row.
    void SetFilter(TSortRowFilter Filter);
    bool IsFiltered() const { return bool(FFilter); }
    // The source index of display row Row, -1 for none.
    int SourceRow(int Row) const;
    QString CellText(int Row, int Column) const;
    void *RowData(int Row) const;

    // Stable: rows that compare equal keep the order they have. A column the source gives keys
    // for sorts by them; any other by Handler (as TSortListView calls it) or else as text.
    void Sort(int Column, bool Ascending, const TSLVOnCustomSort &Handler = {}, QObject *Sender = nullptr);

private:
    const QStringList &CachedCells(int Source) const;
    void FillOrder();

    std::unique_ptr<TSortRowSource> FSource;
    TSortRowFilter FFilter;
    std::vector<int> FOrder;
    std::vector<QHash<int, QVariant>> FHeader;
    // A view paints a row's cells one after another: the row is formatted once for all of them.
    mutable int FCachedSource = -1;
    mutable QStringList FCachedCells;
};
