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

QStringList DocumentRowCells(const TqzProjectDocument &document)
{
    return {document.Name(),
            QString::number(document.TotalLineCount()),
            QString::number(document.NormaLinesCount()),
            QString::number(document.MixedLinesCount()),
            QString::number(document.CommentLinesCount()),
            QString::number(document.EmptyLinesCount()),
            FormatFixed(document.NormaLinesPercent(), 8),
            FormatFixed(document.MixedLinesPercent(), 8),
            FormatFixed(document.CommentLinesPercent(), 8),
            FormatFixed(document.EmptyLinesPercent(), 8)};
}

QStringList LanguageDetailColumnCaptions()
{
    return DetailColumnCaptions() << QStringLiteral("Language") << QStringLiteral("Path");
}

QStringList LanguageDocumentRowCells(const TqzProjectDocument &document)
{
    QStringList cells = DocumentRowCells(document);
    if (const auto *d = qobject_cast<const TqzLanguageDocument *>(&document))
        cells << d->Language() << d->RelativePath();
    else
        cells << QString() << document.ProjectFile();
    return cells;
}

namespace {

double PercentOf(qint64 count, qint64 total)
{
    return total > 0 ? double(count) / double(total) * 100.0 : 0.0;
}

} // namespace

QStringList DocumentRowCells(const TqzProjectParser &parser, int index)
{
    const TqzLineCounts c = parser.DocumentCounts(index);
    return {parser.DocumentName(index),
            QString::number(c.TotalLineCount),
            QString::number(c.NormaLinesCount),
            QString::number(c.MixedLinesCount),
            QString::number(c.CommentLinesCount),
            QString::number(c.EmptyLinesCount),
            FormatFixed(PercentOf(c.NormaLinesCount, c.TotalLineCount), 8),
            FormatFixed(PercentOf(c.MixedLinesCount, c.TotalLineCount), 8),
            FormatFixed(PercentOf(c.CommentLinesCount, c.TotalLineCount), 8),
            FormatFixed(PercentOf(c.EmptyLinesCount, c.TotalLineCount), 8)};
}

QStringList LanguageDocumentRowCells(const TqzProjectParser &parser, int index)
{
    QStringList cells = DocumentRowCells(parser, index);
    const LanguageDefinition *language = parser.DocumentLanguage(index);
    cells << (language ? QString::fromLatin1(language->name) : QString()) << parser.DocumentRelativePath(index);
    return cells;
}

void AppendDelimitedLine(QString &text, const QStringList &cells, QChar delimiter)
{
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
