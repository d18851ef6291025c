/*
 * Writes a commit history as an aligned text table, as delimited text or as JSON. The table and
 * the delimited form share HistoryColumnCaptions and HistoryRowCells, so they show the same twelve
 * columns; JSON adds full commit ids, subjects and counts per language. Points are written in the
 * order received.
 */
#include "History.h"

#include "JsonText.h"
#include "NumberFormat.h"
#include "ResultsTable.h"
#include "RevisionHistory.h"

#include <algorithm>

namespace vnto {

namespace {

// ISO 8601 in the committer's own offset, as git shows it with --date=iso-strict.
QString DateText(const QDateTime &date)
{
    // The offset is in seconds and may be negative. For -12600 the minutes are 210, giving
    // "-03:30"; the sign is taken from the offset, as the division works on the absolute value.
    // Zero gives "+00:00".
    const int offset = date.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}


// Writes bare members with no braces and no outer commas, so it can serve both a commit and a
// language inside it; the caller supplies the separators.
void AppendCounts(QByteArray &out, qint64 files, const TqzLineCounts &counts)
{
    out += "\"files\": " + QByteArray::number(files);
    out += ", \"total\": " + QByteArray::number(counts.totalLines);
    out += ", \"normal\": " + QByteArray::number(counts.normalLines);
    out += ", \"mixed\": " + QByteArray::number(counts.mixedLines);
    out += ", \"comment\": " + QByteArray::number(counts.commentLines);
    out += ", \"empty\": " + QByteArray::number(counts.emptyLines);
}

} // namespace

QStringList HistoryColumnCaptions()
{
    return {QStringLiteral("Commit"), QStringLiteral("Date"),    QStringLiteral("Total"),
            QStringLiteral("Normal"), QStringLiteral("Mixed"),   QStringLiteral("Comment"),
            QStringLiteral("Empty"),  QStringLiteral("Normal%"), QStringLiteral("Mixed%"),
            QStringLiteral("Com.%"),  QStringLiteral("Empty%"),  QStringLiteral("Files")};
}

QStringList HistoryRowCells(const HistoryPoint &point)
{
    QStringList cells{point.commit.shortId, DateText(point.commit.date)};
    // Must add nine cells, totals and percentages, to fill the captions between Date and Files.
    AppendCountCells(cells, point.counts, 0);
    return cells << QString::number(point.files);
}

QByteArray FormatHistoryTable(const std::vector<HistoryPoint> &points, const char *rules)
{
    const QStringList header = HistoryColumnCaptions();
    // The rows are kept because the column widths depend on all of them before the first line can
    // be written.
    QList<QStringList> rows;
    rows.reserve(qsizetype(points.size()));
    for (const HistoryPoint &point : points)
        rows << HistoryRowCells(point);
    // Starting from the captions keeps the header aligned even when there are no points.
    QList<qsizetype> widths;
    for (const QString &caption : header)
        widths << caption.size();
    // as_const keeps the loop from detaching, and so copying, the shared Qt list.
    for (const QStringList &row : std::as_const(rows)) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row.at(c).size());
    }
    // Id and date left, numbers right.
    const auto formatLine = [&](const QStringList &cells) -> QString {
        QString line;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c > 0)
                line += QLatin1String("  ");
            line += c < 2 ? cells.at(c).leftJustified(widths[c]) : cells.at(c).rightJustified(widths[c]);
        }
        return line + u'\n';
    };
    QString text = formatLine(header);
    for (const QStringList &row : std::as_const(rows))
        text += formatLine(row);
    // A null rules pointer means no closing line; the JSON form leaves out its "rules" member
    // likewise.
    if (rules)
        text += QStringLiteral("\nCounting Rules : %1\n").arg(QLatin1String(rules));
    return text.toUtf8();
}

QByteArray FormatHistoryDelimited(const std::vector<HistoryPoint> &points, QChar delimiter)
{
    QString text;
    AppendDelimitedLine(text, HistoryColumnCaptions(), delimiter);
    for (const HistoryPoint &point : points)
        AppendDelimitedLine(text, HistoryRowCells(point), delimiter);
    return text.toUtf8();
}

QByteArray FormatHistoryJson(const std::vector<HistoryPoint> &points, const char *rules)
{
    QByteArray out = "{\n  \"commits\": [";
    for (size_t i = 0; i < points.size(); ++i) {
        const HistoryPoint &point = points[i];
        out += i == 0 ? "\n    {" : ",\n    {";
        // Hexadecimal digits need no escaping, so the id is quoted directly, while date and
        // subject go through AppendJsonString.
        out += "\"commit\": \"" + point.commit.hexId().toLatin1() + '"';
        out += ", \"date\": ";
        AppendJsonString(out, DateText(point.commit.date));
        out += ", \"subject\": ";
        AppendJsonString(out, point.commit.subject);
        out += ", ";
        AppendCounts(out, point.files, point.counts);
        // The languages stay on the commit's line, and a commit without any gets an empty array.
        out += ", \"languages\": [";
        for (size_t l = 0; l < point.languages.size(); ++l) {
            out += l == 0 ? "{\"name\": " : ", {\"name\": ";
            AppendJsonString(out, point.languages[l].name);
            out += ", ";
            AppendCounts(out, point.languages[l].files, point.languages[l].counts);
            out += '}';
        }
        out += "]}";
    }
    // Without commits the array closes at once as "[]", and the document remains valid JSON.
    out += points.empty() ? "]" : "\n  ]";
    if (rules) {
        out += ",\n  \"rules\": ";
        AppendJsonString(out, QString::fromLatin1(rules));
    }
    out += "\n}\n";
    return out;
}

} // namespace vnto
