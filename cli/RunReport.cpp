#include "RunReport.h"

#include "CodeBaseParser.h"
#include "JsonText.h"
#include "NumberFormat.h"
#include "ResultsTable.h"
#include "o_QZProjectParser.h"

#include <QList>
#include <QVariant>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>

namespace vnto {

namespace {

// Row by row: holding every row's cells at once cost more in allocations than counting the
// files on a tree of many small ones.
QByteArray FormatDetails(const RunReport &report, QChar delimiter)
{
    const TqzProjectParser &parser = report.parser;
    QString text;
    text.reserve((qsizetype(parser.Count()) + 1) * 128);
    AppendDelimitedLine(text, report.allLanguages ? LanguageDetailColumnCaptions() : DetailColumnCaptions(), delimiter);
    for (int i = 0; i < parser.Count(); ++i) {
        const TqzProjectDocument &document = *parser.Documents(i);
        AppendDelimitedLine(text, report.allLanguages ? LanguageDocumentRowCells(document) : DocumentRowCells(document),
                            delimiter);
    }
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


template <typename T>
void AppendField(QByteArray &out, const char *key, const T &value, bool first = false)
{
    if (!first)
        out += ", ";
    out += '"';
    out += key;
    out += "\": ";
    if constexpr (std::is_same_v<T, QString>)
        AppendJsonString(out, value);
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

void AppendSummaryStatistics(QByteArray &out, const LanguageSummary &l)
{
    AppendField(out, "total", l.counts.TotalLineCount);
    AppendField(out, "normal", l.counts.NormaLinesCount);
    AppendField(out, "mixed", l.counts.MixedLinesCount);
    AppendField(out, "comment", l.counts.CommentLinesCount);
    AppendField(out, "empty", l.counts.EmptyLinesCount);
    AppendField(out, "normalPercent", l.normalPercent);
    AppendField(out, "mixedPercent", l.mixedPercent);
    AppendField(out, "commentPercent", l.commentPercent);
    AppendField(out, "emptyPercent", l.emptyPercent);
}

void AppendStringArray(QByteArray &out, const std::vector<const char *> &words)
{
    out += '[';
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += ", ";
        AppendJsonString(out, QString::fromLatin1(words[i]));
    }
    out += ']';
}

// Names left, numbers right, the last column unpadded so no line ends in blanks; `left` tells
// which columns are names.
QString AlignedLines(const QStringList &header, const QList<QStringList> &rows, const QList<bool> &left)
{
    QList<qsizetype> widths;
    for (const QString &caption : header)
        widths << caption.size();
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row.at(c).size());
    }
    const auto formatLine = [&](const QStringList &cells) -> QString {
        QString line;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c > 0)
                line += QLatin1String("  ");
            if (c == cells.size() - 1)
                line += cells.at(c);
            else if (left.value(c))
                line += cells.at(c).leftJustified(widths[c]);
            else
                line += cells.at(c).rightJustified(widths[c]);
        }
        return line + QLatin1Char('\n');
    };
    QString text = formatLine(header);
    for (const QStringList &row : rows)
        text += formatLine(row);
    return text;
}

} // namespace

QByteArray FormatCsv(const RunReport &report)
{
    return FormatDetails(report, QLatin1Char(';'));
}

QByteArray FormatTsv(const RunReport &report)
{
    return FormatDetails(report, QLatin1Char('\t'));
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
        if (report.allLanguages)
            AppendField(out, "language", document.property("Language").toString());
        AppendStatistics(out, document);
        out += '}';
    }
    out += parser.Count() > 0 ? "\n  ],\n" : "],\n";
    out += "  \"totals\": {";
    AppendField(out, "documents", qint64(parser.Count()), true);
    AppendStatistics(out, parser);
    out += "},\n  ";
    if (report.allLanguages) {
        out += "\"languages\": [";
        const std::vector<LanguageSummary> languages = SummarizeLanguages(parser);
        for (size_t i = 0; i < languages.size(); ++i) {
            const LanguageSummary &l = languages[i];
            out += i == 0 ? "\n    {" : ",\n    {";
            AppendField(out, "name", l.name, true);
            AppendField(out, "files", l.files);
            AppendSummaryStatistics(out, l);
            out += '}';
        }
        out += languages.empty() ? "],\n  " : "\n  ],\n  ";
    }
    AppendField(out, "elapsedSeconds", report.elapsedSeconds, true);
    out += "\n}\n";
    return out;
}

QByteArray FormatTable(const RunReport &report)
{
    const TqzProjectParser &parser = report.parser;
    QStringList header = DetailColumnCaptions();
    if (report.allLanguages)
        header << QStringLiteral("Language");
    header << QStringLiteral("Path");
    // The table aligns its columns, so it needs every row before it writes one.
    QList<QStringList> rows;
    rows.reserve(parser.Count());
    for (int i = 0; i < parser.Count(); ++i) {
        QStringList cells = DocumentRowCells(*parser.Documents(i));
        if (report.allLanguages)
            cells << parser.Documents(i)->property("Language").toString();
        cells << parser.Documents(i)->ProjectFile();
        rows << cells;
    }

    QString text;
    if (!rows.isEmpty()) {
        QList<bool> left(header.size(), false);
        left[0] = true;
        if (report.allLanguages)
            left[header.size() - 2] = true;
        text += AlignedLines(header, rows, left);
        text += QLatin1Char('\n');
    }

    if (report.allLanguages) {
        const std::vector<LanguageSummary> languages = SummarizeLanguages(parser);
        if (!languages.empty()) {
            const QStringList captions{QStringLiteral("Language"), QStringLiteral("Files"), QStringLiteral("Total"),
                                       QStringLiteral("Normal"), QStringLiteral("Mixed"), QStringLiteral("Comment"),
                                       QStringLiteral("Empty"), QStringLiteral("Normal%"), QStringLiteral("Mixed%"),
                                       QStringLiteral("Comment%"), QStringLiteral("Empty%")};
            QList<QStringList> summaryRows;
            for (const LanguageSummary &l : languages) {
                summaryRows << QStringList{l.name,
                                           QString::number(l.files),
                                           QString::number(l.counts.TotalLineCount),
                                           QString::number(l.counts.NormaLinesCount),
                                           QString::number(l.counts.MixedLinesCount),
                                           QString::number(l.counts.CommentLinesCount),
                                           QString::number(l.counts.EmptyLinesCount),
                                           FormatFixed(l.normalPercent, 8),
                                           FormatFixed(l.mixedPercent, 8),
                                           FormatFixed(l.commentPercent, 8),
                                           FormatFixed(l.emptyPercent, 8)};
            }
            QList<bool> left(captions.size(), false);
            left[0] = true;
            text += AlignedLines(captions, summaryRows, left);
            text += QLatin1Char('\n');
        }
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

QByteArray FormatLanguageTable()
{
    const auto join = [](const std::vector<const char *> &words, const char *separator) {
        QStringList parts;
        for (const char *w : words)
            parts << QString::fromLatin1(w);
        return parts.join(QLatin1String(separator));
    };
    QList<QStringList> rows;
    for (const LanguageDefinition &l : LanguageDefinitions()) {
        QStringList blocks;
        for (const CommentPair &pair : l.blockComments)
            blocks << QString::fromLatin1(pair.open) + QLatin1Char(' ') + QString::fromLatin1(pair.close);
        QStringList files;
        for (const char *e : l.extensions)
            files << QStringLiteral("*.") + QString::fromLatin1(e);
        for (const char *n : l.fileNames)
            files << QString::fromLatin1(n);
        rows << QStringList{QString::fromLatin1(l.name), blocks.join(QLatin1String(", ")),
                            join(l.lineComments, " "), files.join(QLatin1Char(' '))};
    }
    const QStringList header{QStringLiteral("Language"), QStringLiteral("Block comments"),
                             QStringLiteral("Line comments"), QStringLiteral("Files")};
    return AlignedLines(header, rows, QList<bool>(header.size(), true)).toUtf8();
}

QByteArray FormatLanguageTableJson()
{
    QByteArray out = "[";
    const std::vector<LanguageDefinition> &table = LanguageDefinitions();
    for (size_t i = 0; i < table.size(); ++i) {
        const LanguageDefinition &l = table[i];
        out += i == 0 ? "\n  {" : ",\n  {";
        AppendField(out, "name", QString::fromLatin1(l.name), true);
        out += ", \"extensions\": ";
        AppendStringArray(out, l.extensions);
        out += ", \"fileNames\": ";
        AppendStringArray(out, l.fileNames);
        out += ", \"blockComments\": [";
        for (size_t b = 0; b < l.blockComments.size(); ++b) {
            if (b > 0)
                out += ", ";
            AppendStringArray(out, {l.blockComments[b].open, l.blockComments[b].close});
        }
        out += "], \"lineComments\": ";
        AppendStringArray(out, l.lineComments);
        out += '}';
    }
    out += "\n]\n";
    return out;
}

} // namespace vnto
