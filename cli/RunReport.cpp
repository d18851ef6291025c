#include "RunReport.h"

#include "NumberFormat.h"
#include "ResultsTable.h"
#include "o_QZProjectParser.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>

namespace vnto {

namespace {

// Row by row: holding every row's cells at once cost more in allocations than counting the
// files on a tree of many small ones.
QByteArray FormatDetails(const TqzProjectParser &parser, QChar delimiter)
{
    QString text;
    text.reserve((qsizetype(parser.Count()) + 1) * 128);
    AppendDelimitedLine(text, DetailColumnCaptions(), delimiter);
    for (int i = 0; i < parser.Count(); ++i)
        AppendDelimitedLine(text, DocumentRowCells(*parser.Documents(i)), delimiter);
    return text.toUtf8();
}

// Shortest text that reads back as the same double.
void AppendNumber(QByteArray &out, double value)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr - buffer.data());
}

void AppendNumber(QByteArray &out, qint64 value)
{
    out += QByteArray::number(value);
}

void AppendString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

template <typename T>
void AppendField(QByteArray &out, const char *key, const T &value, bool first = false)
{
    if (!first)
        out += ", ";
    out += '"';
    out += key;
    out += "\": ";
    if constexpr (std::is_same_v<T, QString>)
        AppendString(out, value);
    else
        AppendNumber(out, value);
}

// The counts and percentages, shared by a document and the totals.
template <typename Stats>
void AppendStatistics(QByteArray &out, const Stats &stats)
{
    AppendField(out, "total", qint64(stats.TotalLineCount()));
    AppendField(out, "normal", qint64(stats.NormaLinesCount()));
    AppendField(out, "mixed", qint64(stats.MixedLinesCount()));
    AppendField(out, "comment", qint64(stats.CommentLinesCount()));
    AppendField(out, "empty", qint64(stats.EmptyLinesCount()));
    AppendField(out, "normalPercent", stats.NormaLinesPercent());
    AppendField(out, "mixedPercent", stats.MixedLinesPercent());
    AppendField(out, "commentPercent", stats.CommentLinesPercent());
    AppendField(out, "emptyPercent", stats.EmptyLinesPercent());
}

} // namespace

QByteArray FormatCsv(const RunReport &report)
{
    return FormatDetails(report.parser, QLatin1Char(';'));
}

QByteArray FormatTsv(const RunReport &report)
{
    return FormatDetails(report.parser, QLatin1Char('\t'));
}

QByteArray FormatJson(const RunReport &report)
{
    const TqzProjectParser &parser = report.parser;
    QByteArray out;
    out.reserve(128 + qsizetype(parser.Count()) * 320);
    out += "{\n  \"documents\": [";
    for (int i = 0; i < parser.Count(); ++i) {
        const TqzProjectDocument &document = *parser.Documents(i);
        out += i == 0 ? "\n    {" : ",\n    {";
        AppendField(out, "path", document.ProjectFile(), true);
        AppendField(out, "name", document.Name());
        AppendStatistics(out, document);
        out += '}';
    }
    out += parser.Count() > 0 ? "\n  ],\n" : "],\n";
    out += "  \"totals\": {";
    AppendField(out, "documents", qint64(parser.Count()), true);
    AppendStatistics(out, parser);
    out += "},\n  ";
    AppendField(out, "elapsedSeconds", report.elapsedSeconds, true);
    out += "\n}\n";
    return out;
}

QByteArray FormatTable(const RunReport &report)
{
    const TqzProjectParser &parser = report.parser;
    QStringList header = DetailColumnCaptions();
    header << QStringLiteral("Path");
    // The table aligns its columns, so it needs every row before it writes one.
    QList<QStringList> rows;
    rows.reserve(parser.Count());
    for (int i = 0; i < parser.Count(); ++i) {
        QStringList cells = DocumentRowCells(*parser.Documents(i));
        cells << parser.Documents(i)->ProjectFile();
        rows << cells;
    }

    QList<qsizetype> widths;
    for (const QString &caption : header)
        widths << caption.size();
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row.at(c).size());
    }

    // Names left, numbers right; the last column unpadded so no line ends in blanks.
    const auto formatLine = [&](const QStringList &cells) -> QString {
        QString line;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c > 0)
                line += QLatin1String("  ");
            if (c == cells.size() - 1)
                line += cells.at(c);
            else if (c == 0)
                line += cells.at(c).leftJustified(widths[c]);
            else
                line += cells.at(c).rightJustified(widths[c]);
        }
        return line + QLatin1Char('\n');
    };

    QString text;
    if (!rows.isEmpty()) {
        text += formatLine(header);
        for (const QStringList &row : rows)
            text += formatLine(row);
        text += QLatin1Char('\n');
    }

    QList<std::pair<QString, QString>> summary;
    summary.append({QStringLiteral("Documents Found :"), QString::number(parser.Count())});
    if (report.projectRun)
        summary.append({QStringLiteral("Project Name:"), parser.ProjectFile()});
    summary.append({QStringLiteral("Total Line Count :"), QString::number(parser.TotalLineCount())});
    summary.append({QStringLiteral("Normal Line Count :"), QString::number(parser.NormaLinesCount())});
    summary.append({QStringLiteral("Empty Line Count :"), QString::number(parser.EmptyLinesCount())});
    summary.append({QStringLiteral("Comment Line Count :"), QString::number(parser.CommentLinesCount())});
    summary.append({QStringLiteral("Mixed Line Count :"), QString::number(parser.MixedLinesCount())});
    const auto percent = [](double value) -> QString { return FormatFixed(value, 8) + QLatin1String(" %"); };
    summary.append({QStringLiteral("Normal Line Percent:"), percent(parser.NormaLinesPercent())});
    summary.append({QStringLiteral("Mixed Line Percent :"), percent(parser.MixedLinesPercent())});
    summary.append({QStringLiteral("Comment Line Percent :"), percent(parser.CommentLinesPercent())});
    summary.append({QStringLiteral("Empty Line Percent:"), percent(parser.EmptyLinesPercent())});
    qsizetype labelWidth = 0;
    for (const auto &[label, value] : summary)
        labelWidth = std::max(labelWidth, label.size());
    for (const auto &[label, value] : summary) {
        text += label.leftJustified(labelWidth + 1);
        text += value;
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("Parsed in %1 seconds\n").arg(FormatFixed(report.elapsedSeconds));
    return text.toUtf8();
}

} // namespace vnto
