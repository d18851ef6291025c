/*
 * Presents the parser's counted files as rows for a sortable list, and builds the text filter for
 * them. Cells, sort keys and tooltips are read from the parser on each call, so nothing is cached
 * here and a row number is the parser's document index. DocumentFilter() returns a function that
 * casts its source back to DocumentRows, so it may only be used with such rows.
 */
#include "DocumentRows.h"

#include "LanguageTable.h"
#include "ResultsTable.h"
#include "o_QZProjectParser.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <array>

namespace {

// The cell's "%8.2f" read back as an integer: the formatting FormatFixed does before it puts in
// the locale's separator and the padding, so the key rounds exactly as the text does.
qint64 shownHundredths(qint64 count, qint64 total)
{
    // Two decimals are always written, so the digits without the separator are the hundredths: 1
    // of 3 gives "33.33" and the key 3333. A total of 0 gives 0.
    const double percent = total > 0 ? double(count) / double(total) * 100.0 : 0.0;
    const QString text = QString::number(percent, 'f', 2);
    qint64 value = 0;
    for (const QChar c : text)
        if (c.isDigit())
            value = value * 10 + c.digitValue();
    return value;
}

} // namespace

QString DocumentPath(const TqzProjectParser &parser, int index)
{
    const QString file = parser.DocumentFile(index);
    return file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
}

DocumentRows::DocumentRows(const TqzProjectParser &parser, bool allLanguages)
    : m_parser(parser)
    , m_allLanguages(allLanguages)
{
}

int DocumentRows::Count() const
{
    return m_parser.Count();
}

QStringList DocumentRows::Cells(int source) const
{
    return m_allLanguages ? LanguageDocumentRowCells(m_parser, source) : DocumentRowCells(m_parser, source);
}

QString DocumentRows::Cell(int source, int column) const
{
    // The name and the path are answered alone; the other columns build the whole row and take one
    // cell from it. Column 11 is the path only in the all-languages layout.
    if (column == 0)
        return m_parser.DocumentName(source);
    if (m_allLanguages && column == 11)
        return m_parser.DocumentRelativePath(source);
    return Cells(source).value(column);
}

bool DocumentRows::NumericKeys(int column, std::vector<qint64> &keys) const
{
    if (column < 1 || column > 9)
        return false;
    keys.resize(size_t(m_parser.Count()));
    for (int source = 0; source < m_parser.Count(); ++source) {
        const TqzLineCounts c = m_parser.DocumentCounts(source);
        // In the columns' order: Total, Normal, Mixed, Comment, Empty.
        const std::array<qint64, 5> counts{c.totalLines, c.normalLines, c.mixedLines,
                                           c.commentLines, c.emptyLines};
        // Columns 1 to 5 are the counts and 6 to 9 the shares of Normal to Empty. Column 7 takes
        // counts[2], the mixed lines, as a share of the total; Total has no share column.
        keys[size_t(source)] = column <= 5 ? counts[size_t(column - 1)]
                                           : shownHundredths(counts[size_t(column - 5)], c.totalLines);
    }
    return true;
}

void *DocumentRows::Data(int source) const
{
    return m_parser.Documents(source);
}

QString DocumentRows::ToolTip(int source) const
{
    return DocumentPath(m_parser, source);
}

TSortRowFilter DocumentFilter(const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return {};
    const bool glob = wanted.contains(QLatin1Char('*')) || wanted.contains(QLatin1Char('?'))
        || wanted.contains(QLatin1Char('['));
    // The converted pattern is anchored, so a glob has to match a whole text and not just a part
    // of it.
    const QRegularExpression pattern(glob ? QRegularExpression::wildcardToRegularExpression(wanted) : QString(),
                                     QRegularExpression::CaseInsensitiveOption);
    return [wanted, glob, pattern](const TSortRowSource &rows, int source) {
        const TqzProjectParser &parser = static_cast<const DocumentRows &>(rows).parser();
        const QString path = parser.DocumentRelativePath(source);
        const LanguageDefinition *language = parser.DocumentLanguage(source);
        const QString languageName = language ? QString::fromLatin1(language->name) : QString();
        if (!glob)
            return path.contains(wanted, Qt::CaseInsensitive) || languageName.contains(wanted, Qt::CaseInsensitive);
        // `*` does not cross a slash in the converted pattern: "*.cpp" fails on "src/a.cpp" but
        // matches the name "a.cpp". Without a slash, lastIndexOf gives -1 and the whole path is
        // the name.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        return pattern.match(path).hasMatch() || pattern.match(name).hasMatch()
            || (!languageName.isEmpty() && pattern.match(languageName).hasMatch());
    };
}
