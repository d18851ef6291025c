#pragma once

#include "SortListViews.h"

#include <QString>

class TqzProjectParser;

// The full path of counted file `index`, as its Detailed View row names it; empty without a file.
QString DocumentPath(const TqzProjectParser &parser, int index);

// The Detailed View's rows: the parser's counted files, read through its light accessors, so
// showing or sorting a row builds no document object. The parser must outlive the rows.
class DocumentRows : public TSortRowSource
{
public:
    DocumentRows(const TqzProjectParser &parser, bool allLanguages);

    int Count() const override;
    QStringList Cells(int source) const override;
    QString Cell(int source, int column) const override;
    // The five counts sort as numbers; the four percentages as the hundredths their cells
    // show, so rows whose cells read alike keep their order.
    bool NumericKeys(int column, std::vector<qint64> &keys) const override;
    // The document object, built on demand for the one row asked about.
    void *Data(int source) const override;
    QString ToolTip(int source) const override;
    const TqzProjectParser &parser() const { return m_parser; }

private:
    const TqzProjectParser &m_parser;
    bool m_allLanguages;
};

// The Detailed View's filter for `text`: the rows whose path below the counted folder or whose
// language contains it, without regard to case; text with a wildcard (* ? [) is a glob that
// must match the path, the file's name or the language. Empty text keeps every row.
TSortRowFilter DocumentFilter(const QString &text);
