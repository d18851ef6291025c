/*
 * Writes a report document as markdown or as aligned plain text, title, facts and tables only;
 * charts are left out. Both writers pass over tables that list files unless withFiles is set.
 * Markdown text goes through MarkdownCell, while the plain form measures its columns first and
 * then pads.
 */
#include "ReportDocument.h"

#include <algorithm>

namespace vnto {

// Puts a backslash before characters markdown would act on, and a space for each line end or tab:
// a|b_c becomes a\|b\_c, and CR LF gives two spaces.
QString MarkdownCell(const QString &text)
{
    QString cell;
    cell.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'|' || c == u'\\' || c == u'`' || c == u'*' || c == u'_' || c == u'<' || c == u'>' || c == u'[' || c == u']') {
            cell += u'\\';
            cell += c;
        } else if (c == u'\n' || c == u'\r' || c == u'\t') {
            cell += u' ';
        } else {
            cell += c;
        }
    }
    return cell;
}

namespace {

void AppendRow(QString &out, const QStringList &cells)
{
    out += QLatin1String("|");
    for (const QString &cell : cells) {
        out += u' ';
        out += MarkdownCell(cell);
        out += QLatin1String(" |");
    }
    out += u'\n';
}

} // namespace

QByteArray FormatMarkdown(const ReportDocument &document, bool withFiles)
{
    QString out;
    out += QLatin1String("## ") + MarkdownCell(document.title) + QLatin1String("\n\n");
    for (const auto &[label, value] : document.facts)
        out += QLatin1String("- ") + MarkdownCell(label) + QLatin1String(": ") + MarkdownCell(value) + u'\n';
    if (!document.facts.isEmpty())
        out += u'\n';
    for (const ReportTable &table : document.tables) {
        if (table.listsFiles && !withFiles)
            continue;
        out += QLatin1String("### ") + MarkdownCell(table.title) + QLatin1String("\n\n");
        AppendRow(out, table.header);
        // The delimiter row needs exactly as many cells as the header, or the lines are not read
        // as a table.
        out += QLatin1String("|");
        for (qsizetype c = 0; c < table.header.size(); ++c)
            out += c < table.numeric.size() && table.numeric[c] ? QLatin1String(" ---: |") : QLatin1String(" --- |");
        out += u'\n';
        for (const QStringList &row : table.rows)
            AppendRow(out, row);
        out += u'\n';
    }
    return out.toUtf8();
}

QByteArray FormatPlainReport(const ReportDocument &document, bool withFiles)
{
    QString out;
    out += document.title + u'\n';
    qsizetype labelWidth = 0;
    // The one more is for the colon. With Files and Total lines as labels this gives 12, and
    // values start after 13 characters.
    for (const auto &fact : document.facts)
        labelWidth = std::max(labelWidth, fact.first.size() + 1);
    for (const auto &[label, value] : document.facts)
        out += QString(label + u':').leftJustified(labelWidth + 1) + value + u'\n';
    for (const ReportTable &table : document.tables) {
        if (table.listsFiles && !withFiles)
            continue;
        out += u'\n' + table.title + u'\n';
        QList<qsizetype> widths;
        for (const QString &caption : table.header)
            widths << caption.size();
        for (const QStringList &row : table.rows) {
            // Cells beyond the header's columns are neither measured nor printed.
            for (qsizetype c = 0; c < row.size() && c < widths.size(); ++c)
                widths[c] = std::max(widths[c], row[c].size());
        }
        const auto line = [&](const QStringList &cells) {
            QString text;
            for (qsizetype c = 0; c < cells.size() && c < widths.size(); ++c) {
                if (c > 0)
                    text += QLatin1String("  ");
                const bool right = c < table.numeric.size() && table.numeric[c];
                // A left-aligned last cell gets width 0, so no padding, and the line does not end
                // in blanks.
                text += right ? cells[c].rightJustified(widths[c]) : cells[c].leftJustified(c + 1 < cells.size() ? widths[c] : 0);
            }
            out += text + u'\n';
        };
        line(table.header);
        for (const QStringList &row : table.rows)
            line(row);
    }
    return out.toUtf8();
}

} // namespace vnto
