/*
 * Turns line counts into rows of text cells, and rows into delimited text. Rows built from a
 * document and rows read from a parser by index meet in FileRowCells, so the cell order is set
 * once, in AppendCountCells, and must match the captions. The language variants add two cells
 * behind those ten. FormatDelimited sends the header and the rows through the same line writer.
 */
#include "ResultsTable.h"

#include "CodeBaseParser.h"
#include "NumberFormat.h"
#include "o_QZProjectParser.h"

QStringList DetailColumnCaptions()
{
    return {QStringLiteral("FileName"), QStringLiteral("Total"),   QStringLiteral("Normal"),
            QStringLiteral("Mixed"),    QStringLiteral("Comment"), QStringLiteral("Empty"),
            QStringLiteral("Normal%"),  QStringLiteral("Mixed%"),  QStringLiteral("Com.%"),
            QStringLiteral("Empty%")};
}

void AppendCountCells(QStringList &cells, const TqzLineCounts &c, int shareWidth)
{
    cells << QString::number(c.totalLines) << QString::number(c.normalLines) << QString::number(c.mixedLines)
          << QString::number(c.commentLines) << QString::number(c.emptyLines)
          << FormatFixed(LineShare(c.normalLines, c.totalLines), shareWidth)
          << FormatFixed(LineShare(c.mixedLines, c.totalLines), shareWidth)
          << FormatFixed(LineShare(c.commentLines, c.totalLines), shareWidth)
          << FormatFixed(LineShare(c.emptyLines, c.totalLines), shareWidth);
}

namespace {

// A file's row: its name, then its counts.
QStringList FileRowCells(const QString &name, const TqzLineCounts &counts)
{
    QStringList cells;
    // Room for the ten cells made here and the two that the language rows append.
    cells.reserve(12);
    cells << name;
    AppendCountCells(cells, counts);
    return cells;
}

} // namespace

// A document's percentages are those of its counts.
QStringList DocumentRowCells(const TqzProjectDocument &document)
{
    return FileRowCells(document.Name(), document.Counts());
}

QStringList LanguageDetailColumnCaptions()
{
    return DetailColumnCaptions() << QStringLiteral("Language") << QStringLiteral("Path");
}

QStringList LanguageDocumentRowCells(const TqzProjectDocument &document)
{
    QStringList cells = DocumentRowCells(document);
    // A document of another type has no language: its cell stays empty and the project file takes
    // the path's place, so the row still has twelve cells.
    if (const auto *d = qobject_cast<const TqzLanguageDocument *>(&document))
        cells << d->Language() << d->RelativePath();
    else
        cells << QString() << document.ProjectFile();
    return cells;
}

QStringList DocumentRowCells(const TqzProjectParser &parser, int index)
{
    return FileRowCells(parser.DocumentName(index), parser.DocumentCounts(index));
}

QStringList LanguageDocumentRowCells(const TqzProjectParser &parser, int index)
{
    QStringList cells = DocumentRowCells(parser, index);
    const LanguageDefinition *language = parser.DocumentLanguage(index);
    // A missing language gives an empty cell rather than none, which keeps the path in the twelfth
    // column.
    cells << (language ? QString::fromLatin1(language->name) : QString()) << parser.DocumentRelativePath(index);
    return cells;
}

void AppendDelimitedLine(QString &text, const QStringList &cells, QChar delimiter)
{
    // The delimiter also follows the last cell: "a" and "b" with ";" give "a;b;" and then the line
    // end.
    for (const QString &cell : cells) {
        text += cell;
        text += delimiter;
    }
    text += QLatin1String("\r\n");
}

QByteArray FormatDelimited(const QStringList &header, const QList<QStringList> &rows, QChar delimiter)
{
    QString text;
    // One allocation for the whole text: a row of the details list is well under 128 characters.
    text.reserve((rows.size() + 1) * 128);
    AppendDelimitedLine(text, header, delimiter);
    for (const QStringList &row : rows)
        AppendDelimitedLine(text, row, delimiter);
    return text.toUtf8();
}
