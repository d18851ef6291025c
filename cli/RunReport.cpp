/*
 * Writes the counts of a finished run as CSV, TSV, JSON or aligned text, and the table of known
 * languages as text or JSON. The run's Write functions append to a ReportBuffer, which passes
 * pieces to the caller's sink; their Format twins run the same writers through Collect and return
 * the whole. CSV, TSV and JSON rows come from WriteRows, which may call the row formatter on
 * several threads, so a formatter must only read shared data. The text table measures its columns
 * first, then writes row by row. Each user of a buffer has to flush it, since its destructor hands
 * nothing over.
 */
#include "RunReport.h"

#include "CodeBaseParser.h"
#include "JsonText.h"
#include "NameText.h"
#include "LanguageSyntax.h"
#include "FolderCommands.h"
#include "LexicalSyntax.h"
#include "NumberFormat.h"
#include "ResultsTable.h"
#include "VntoConfig.h"
#include "o_QZProjectParser.h"

#include <QList>
#include <QVariant>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vnto {

namespace {

// Bytes on their way to a sink, handed over a piece at a time: a report of a million files never
// lies whole in memory.
class ReportBuffer
{
public:
    // Keeps a reference, so the sink must outlive the buffer.
    explicit ReportBuffer(const ReportSink &sink) : m_sink(sink) {}
    ~ReportBuffer() = default;
    // Writers append here directly and call lineDone between lines, or flush at the end.
    QByteArray out;

    // Between two lines: hands over what has gathered once it is enough.
    void lineDone()
    {
        if (out.size() >= PieceBytes)
            flush();
    }
    // Must be called after the last line, or the tail is lost. An empty buffer is not passed on,
    // so the sink gets no empty pieces.
    void flush()
    {
        // A sink that takes only a view has to use or copy the bytes before it returns, as the
        // next piece overwrites them.
        if (!out.isEmpty())
            m_sink(out);
        out.resize(0); // keeps the capacity for the next piece
    }

private:
    // A threshold of 1 MiB, not a limit: a piece grows past it by whatever the last append added.
    static constexpr qsizetype PieceBytes = 1 << 20;
    const ReportSink &m_sink;
};

// The rows of a large report are formatted on as many threads as the run counted on, a window of
// pieces at a time, and handed on in order: on one thread they were a tenth of a run over small
// files. format(out, i) appends row i and may run on any of those threads.
template <class FormatRow>
void WriteRows(ReportBuffer &buffer, const TqzProjectParser &parser, const FormatRow &format)
{
    constexpr int RowsPerPiece = 2048;
    const int count = parser.Count();
    // Formatting waits on nothing: threads beyond the cores would only hold more rows at once.
    const int cores = TqzProjectParser::CoreCount();
    // The last term allows one thread for each full 2048 rows, so below 4096 rows the plain loop
    // runs. With 10000 rows, Jobs() at 0 and 8 cores the result is 4.
    const int threads = std::min({parser.Jobs() > 0 ? parser.Jobs() : cores, cores, count / RowsPerPiece});
    if (threads < 2) {
        for (int i = 0; i < count; ++i) {
            format(buffer.out, i);
            buffer.lineDone();
        }
        return;
    }
    // One slot per thread index for text and failure; no two threads write the same slot, so no
    // lock is needed.
    std::vector<QByteArray> pieces(static_cast<size_t>(threads));
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    // Each round covers one piece per thread and ends with all of them handed on, which bounds the
    // rows held at once. 10000 rows on 4 threads take two rounds, from 0 and from 8192.
    for (int start = 0; start < count; start += RowsPerPiece * threads) {
        const auto formatPiece = [&](int t) {
            // An exception that leaves a thread's function ends the program, so it is kept here
            // for the calling thread.
            try {
                QByteArray &out = pieces[size_t(t)];
                // Emptied even when no rows are left for this index: in the last round the piece
                // would otherwise still hold, and repeat, the rows of the round before.
                out.resize(0);
                const int from = start + t * RowsPerPiece;
                for (int i = from; i < std::min(count, from + RowsPerPiece); ++i)
                    format(out, i);
            } catch (...) {
                failures[size_t(t)] = std::current_exception();
            }
        };
        std::vector<std::thread> helpers;
        // Reserved first: a vector growing with threads started could fail and never join them.
        helpers.reserve(size_t(threads - 1));
        // Lives outside the try because after a failed start it tells which pieces have no thread.
        int t = 1;
        try {
            for (; t < threads; ++t)
                helpers.emplace_back(formatPiece, t);
        } catch (const std::system_error &) {
        }
        // These pieces are formatted here instead, so a system short of threads gives a slower
        // report and not one with a gap.
        for (int rest = t; rest < threads; ++rest)
            formatPiece(rest);
        formatPiece(0);
        for (std::thread &helper : helpers)
            helper.join();
        // Only after each helper is joined, as destroying a thread object not yet joined would end
        // the program. Text from earlier rounds stays with the buffer or sink; nothing of this
        // round is added.
        for (const std::exception_ptr &failure : failures) {
            if (failure)
                std::rethrow_exception(failure);
        }
        // Index order is row order, whichever thread finished first.
        for (const QByteArray &piece : pieces) {
            buffer.out += piece;
            buffer.lineDone();
        }
    }
}

QByteArray Collect(const std::function<void(const ReportSink &)> &write)
{
    QByteArray all;
    write([&all](QByteArrayView piece) { all += piece; });
    return all;
}

// Every document's row goes straight into the bytes: no document object, no text of the whole
// output in UTF-16 beside it. Names are written as their own bytes.
void WriteDetails(const RunReport &report, QChar delimiter, const ReportSink &sink)
{
    const TqzProjectParser &parser = report.parser;
    ReportBuffer buffer(sink);
    // Builds its own line and holds the delimiter by value, so several threads may call it at
    // once.
    const auto append = [delimiter](QByteArray &out, const QStringList &cells) {
        QString line;
        AppendDelimitedLine(line, cells, delimiter);
        out += NameBytes(line);
    };
    // Written before WriteRows, so it precedes the first row; both branches must match the cells
    // chosen for the rows below.
    append(buffer.out, report.allLanguages ? LanguageDetailColumnCaptions() : DetailColumnCaptions());
    WriteRows(buffer, parser, [&](QByteArray &out, int i) {
        append(out, report.allLanguages ? LanguageDocumentRowCells(parser, i) : DocumentRowCells(parser, i));
    });
    buffer.flush();
}

// A document's counts and percentages as AppendStatistics reads them, from the parser's record.
class RecordStatistics
{
public:
    // Copies the record, so a temporary from DocumentCounts can be passed. The method names are
    // those of the parser, which lets AppendStatistics take either.
    explicit RecordStatistics(const TqzLineCounts &counts) : m_counts(counts) {}
    qint64 TotalLineCount() const { return m_counts.totalLines; }
    qint64 NormaLinesCount() const { return m_counts.normalLines; }
    qint64 MixedLinesCount() const { return m_counts.mixedLines; }
    qint64 CommentLinesCount() const { return m_counts.commentLines; }
    qint64 EmptyLinesCount() const { return m_counts.emptyLines; }
    double NormaLinesPercent() const { return Percent(m_counts.normalLines); }
    double MixedLinesPercent() const { return Percent(m_counts.mixedLines); }
    double CommentLinesPercent() const { return Percent(m_counts.commentLines); }
    double EmptyLinesPercent() const { return Percent(m_counts.emptyLines); }

private:
    // As a document computes them: none of an empty file.
    double Percent(qint64 count) const
    {
        return LineShare(count, m_counts.totalLines);
    }
    TqzLineCounts m_counts;
};

QString LanguageName(const TqzProjectParser &parser, int index)
{
    const LanguageDefinition *language = parser.DocumentLanguage(index);
    return language ? QString::fromLatin1(language->name) : QString();
}

// Shortest text that reads back as the same double.
void AppendNumber(QByteArray &out, double value)
{
    std::array<char, 32> buffer{};
    // Independent of the locale. The longest such text of a double has 24 characters, so 32 are
    // enough and the error code is not needed.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr - buffer.data());
}

// Whole numbers are kept apart from doubles so that none loses digits. A plain int would fit both
// overloads equally and not compile, hence the casts to qint64 at the calls.
void AppendNumber(QByteArray &out, qint64 value)
{
    out += QByteArray::number(value);
}


template <typename T>
void AppendField(QByteArray &out, const char *key, const T &value, bool first = false)
{
    // first is set for the first field of an object, or after the caller has written the separator
    // itself.
    if (!first)
        out += ", ";
    // The key goes in unescaped, so it must be plain text without quotes or backslashes.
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

// The same keys in the same order as AppendStatistics, read from the summary's fields instead of
// methods; change the two together.
void AppendSummaryStatistics(QByteArray &out, const LanguageSummary &l)
{
    AppendField(out, "total", l.counts.totalLines);
    AppendField(out, "normal", l.counts.normalLines);
    AppendField(out, "mixed", l.counts.mixedLines);
    AppendField(out, "comment", l.counts.commentLines);
    AppendField(out, "empty", l.counts.emptyLines);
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
// which columns are names and `widths` how wide each is (at least its caption and every cell).
// `row(i)` gives row i's cells, made as they are written, so no caller holds every row at once.
template <typename Row>
void AlignedLines(const QList<qsizetype> &widths, qsizetype rowCount, const Row &row, const QList<bool> &left,
                  ReportBuffer &buffer)
{
    QString line;
    const auto formatLine = [&](const QStringList &cells) {
        line.clear();
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c > 0)
                line += QLatin1String("  ");
            // widths needs an entry for each column but the last, which is not looked up; a column
            // beyond the end of left counts as a number.
            if (c == cells.size() - 1)
                line += cells.at(c);
            else if (left.value(c))
                line += cells.at(c).leftJustified(widths[c]);
            else
                line += cells.at(c).rightJustified(widths[c]);
        }
        line += QLatin1Char('\n');
        buffer.out += line.toUtf8();
        buffer.lineDone();
    };
    for (qsizetype r = 0; r < rowCount; ++r)
        formatLine(row(r));
}

QList<qsizetype> CaptionWidths(const QStringList &header)
{
    QList<qsizetype> widths;
    for (const QString &caption : header)
        widths << caption.size();
    return widths;
}

// For rows already in memory: measures each cell, then gives the header as row 0, which is why the
// count is one higher. A row must not have more cells than the header, since widths has one entry
// per caption.
void AlignedLines(const QStringList &header, const QList<QStringList> &rows, const QList<bool> &left,
                  ReportBuffer &buffer)
{
    QList<qsizetype> widths = CaptionWidths(header);
    for (const QStringList &cells : rows) {
        for (qsizetype c = 0; c < cells.size(); ++c)
            widths[c] = std::max(widths[c], cells.at(c).size());
    }
    AlignedLines(widths, rows.size() + 1,
                 [&](qsizetype r) -> const QStringList & { return r == 0 ? header : rows.at(r - 1); }, left, buffer);
}

qsizetype DecimalWidth(qint64 value)
{
    // A negative value starts at 2, one of them for the sign. 1234 passes the loop three times and
    // gives 4; -120 gives 2 + 2 = 4.
    qsizetype width = value < 0 ? 2 : 1;
    // The magnitude is taken in unsigned arithmetic, where the lowest qint64 does not overflow as
    // its negation would.
    for (quint64 rest = value < 0 ? 0 - quint64(value) : quint64(value); rest >= 10; rest /= 10)
        ++width;
    return width;
}

// The widths of the documents' columns, from the records: the cells of the percentages, the dearest
// to make, are as wide as that of 100 for any share of a file's lines.
QList<qsizetype> DocumentColumnWidths(const TqzProjectParser &parser, const QStringList &header, bool allLanguages)
{
    // Indexes follow the row's cells: 0 the name, 1 to 5 the counts, 6 to 9 the percentages, 10
    // the language. The path comes last and needs no width.
    QList<qsizetype> widths = CaptionWidths(header);
    const qsizetype percentWidth = FormatFixed(100.0, 8).size();
    for (int i = 0; i < parser.Count(); ++i) {
        const TqzLineCounts c = parser.DocumentCounts(i);
        // Measured as WriteTable prints it: an undecodable byte is one unit in the name but four
        // characters in the table.
        widths[0] = std::max(widths[0], TerminalText(parser.DocumentName(i)).size());
        const qint64 counts[] = {c.totalLines, c.normalLines, c.mixedLines, c.commentLines,
                                 c.emptyLines};
        // Stays true while each count lies between 0 and the total, so that its share cannot pass
        // 100.
        bool shares = c.totalLines >= 0;
        for (int k = 0; k < 5; ++k) {
            widths[1 + k] = std::max(widths[1 + k], DecimalWidth(counts[k]));
            shares = shares && counts[k] >= 0 && counts[k] <= c.totalLines;
        }
        // The quick way holds only if 100 really takes 8 characters; otherwise, or with counts out
        // of range, the row's cells are made and measured.
        if (shares && percentWidth == 8) {
            for (int k = 6; k < 10; ++k)
                widths[k] = std::max(widths[k], qsizetype(8));
        } else {
            const QStringList cells = DocumentRowCells(parser, i);
            for (int k = 6; k < 10; ++k)
                widths[k] = std::max(widths[k], cells.at(k).size());
        }
        if (allLanguages) {
            const LanguageDefinition *language = parser.DocumentLanguage(i);
            // The name is Latin-1, one character to a byte, so its byte length is its width.
            widths[10] = std::max(widths[10], language ? qsizetype(qstrlen(language->name)) : 0);
        }
    }
    return widths;
}

} // namespace

void WriteCsv(const RunReport &report, const ReportSink &sink)
{
    WriteDetails(report, QLatin1Char(';'), sink);
}

void WriteTsv(const RunReport &report, const ReportSink &sink)
{
    WriteDetails(report, QLatin1Char('\t'), sink);
}

QByteArray FormatCsv(const RunReport &report)
{
    return Collect([&](const ReportSink &sink) { WriteCsv(report, sink); });
}

QByteArray FormatTsv(const RunReport &report)
{
    return Collect([&](const ReportSink &sink) { WriteTsv(report, sink); });
}

QByteArray FormatJson(const RunReport &report)
{
    return Collect([&](const ReportSink &sink) { WriteJson(report, sink); });
}

QByteArray FormatTable(const RunReport &report)
{
    return Collect([&](const ReportSink &sink) { WriteTable(report, sink); });
}

void WriteJson(const RunReport &report, const ReportSink &sink)
{
    const TqzProjectParser &parser = report.parser;
    ReportBuffer buffer(sink);
    // Stays valid across flushes, as these empty the array and do not replace it.
    QByteArray &out = buffer.out;
    out += "{\n  \"documents\": [";
    WriteRows(buffer, parser, [&](QByteArray &piece, int i) {
        // The separator goes in front of a row, so a piece need not know whether more rows follow
        // it.
        piece += i == 0 ? "\n    {" : ",\n    {";
        const QString path = parser.DocumentFile(i);
        AppendField(piece, "path", path, true);
        // The text above stands in for what is not UTF-8; these are the exact bytes.
        if (HasUndecodableBytes(path)) {
            piece += ", \"pathBytes\": \"";
            piece += NameBytes(path).toBase64();
            piece += '"';
        }
        AppendField(piece, "name", parser.DocumentName(i));
        if (report.allLanguages)
            AppendField(piece, "language", LanguageName(parser, i));
        AppendStatistics(piece, RecordStatistics(parser.DocumentCounts(i)));
        piece += '}';
    });
    out += parser.Count() > 0 ? "\n  ],\n" : "],\n";
    out += "  \"totals\": {";
    AppendField(out, "documents", qint64(parser.Count()), true);
    // The parser itself answers for the totals, through the same method names as RecordStatistics.
    AppendStatistics(out, parser);
    // elapsedSeconds is written in any case and last, so each block before it can end with its own
    // comma.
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
    // The folder commands' and projects' outputs stay as they were under their own rules.
    const CountingRules rules = RulesOfRun(parser);
    if (report.allLanguages || rules != CountingRules::Marker) {
        // A sum adds only reports of the same version and rules.
        AppendField(out, "version", QString::fromLatin1(VntoConfig::Version), true);
        AppendField(out, "rules", QString::fromLatin1(RulesName(rules)));
        out += ",\n  ";
    }
    AppendField(out, "elapsedSeconds", report.elapsedSeconds, true);
    out += "\n}\n";
    buffer.flush();
}

void WriteTable(const RunReport &report, const ReportSink &sink)
{
    const TqzProjectParser &parser = report.parser;
    QStringList header = DetailColumnCaptions();
    if (report.allLanguages)
        header << QStringLiteral("Language");
    header << QStringLiteral("Path");
    // Makes one row's cells on demand, so the rows are not all held at once. Name and path are
    // escaped here because they may hold control characters.
    const auto row = [&](qsizetype r) {
        const int i = int(r);
        QStringList cells = DocumentRowCells(parser, i);
        cells[0] = TerminalText(cells[0]);
        if (report.allLanguages)
            cells << LanguageName(parser, i);
        cells << TerminalText(parser.DocumentFile(i));
        return cells;
    };

    ReportBuffer buffer(sink);
    if (parser.Count() > 0) {
        // Columns are numbers unless marked. Language is the last but one; Path needs no mark, as
        // the last column is not padded.
        QList<bool> left(header.size(), false);
        left[0] = true;
        if (report.allLanguages)
            left[header.size() - 2] = true;
        // Row 0 is the header, hence the count plus one and r - 1 for the documents.
        AlignedLines(DocumentColumnWidths(parser, header, report.allLanguages), parser.Count() + 1,
                     [&](qsizetype r) { return r == 0 ? header : row(r - 1); }, left, buffer);
        buffer.out += '\n';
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
                QStringList cells{l.name, QString::number(l.files)};
                // May add nine cells at most, for the captions after Language and Files, as
                // AlignedLines has one width per caption.
                AppendCountCells(cells, l.counts);
                summaryRows << cells;
            }
            QList<bool> left(captions.size(), false);
            left[0] = true;
            AlignedLines(captions, summaryRows, left, buffer);
            buffer.out += '\n';
        }
    }

    QList<std::pair<QString, QString>> summary;
    summary.append({QStringLiteral("Documents Found :"), QString::number(parser.Count())});
    if (report.projectRun)
        summary.append({QStringLiteral("Project Name:"), TerminalText(parser.ProjectFile())});
    summary.append({QStringLiteral("Total Line Count :"), QString::number(parser.TotalLineCount())});
    summary.append({QStringLiteral("Normal Line Count :"), QString::number(parser.NormaLinesCount())});
    summary.append({QStringLiteral("Empty Line Count :"), QString::number(parser.EmptyLinesCount())});
    summary.append({QStringLiteral("Comment Line Count :"), QString::number(parser.CommentLinesCount())});
    summary.append({QStringLiteral("Mixed Line Count :"), QString::number(parser.MixedLinesCount())});
    // The return type is named because with Qt's string builder the sum is an expression that
    // refers to temporaries, gone once the lambda returns.
    const auto percent = [](double value) -> QString { return FormatFixed(value, 8) + QLatin1String(" %"); };
    summary.append({QStringLiteral("Normal Line Percent:"), percent(parser.NormaLinesPercent())});
    summary.append({QStringLiteral("Mixed Line Percent :"), percent(parser.MixedLinesPercent())});
    summary.append({QStringLiteral("Comment Line Percent :"), percent(parser.CommentLinesPercent())});
    summary.append({QStringLiteral("Empty Line Percent:"), percent(parser.EmptyLinesPercent())});
    // The condition is the one WriteJson uses for version and rules, so both forms name the rules
    // for the same runs.
    if (const CountingRules rules = RulesOfRun(parser); report.allLanguages || rules != CountingRules::Marker)
        summary.append({QStringLiteral("Counting Rules :"), QString::fromLatin1(RulesName(rules))});
    QString text;
    // The longest label has 22 characters, so values start after 23.
    qsizetype labelWidth = 0;
    for (const auto &[label, value] : summary)
        labelWidth = std::max(labelWidth, label.size());
    for (const auto &[label, value] : summary) {
        text += label.leftJustified(labelWidth + 1);
        text += value;
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("Parsed in %1 seconds\n").arg(FormatFixed(report.elapsedSeconds));
    buffer.out += text.toUtf8();
    buffer.flush();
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
    return Collect([&](const ReportSink &sink) {
        ReportBuffer buffer(sink);
        AlignedLines(header, rows, QList<bool>(header.size(), true), buffer);
        QStringList keys;
        // The keys are read from Languages(), so this help text follows a change there.
        for (const TqzLanguage &language : Languages())
            keys << QLatin1String(language.Key);
        buffer.out += QStringLiteral("\n--lang takes all, %1 (the folder commands), or any Language above, several\n"
                                     "separated by commas, ignoring case.\n")
                          .arg(keys.join(QLatin1String(", ")))
                          .toUtf8();
        buffer.flush();
    });
}

namespace {

// A row's literal syntax, nesting and documentation rules, as the lexical rules read them.
void AppendLexicalSyntax(QByteArray &out, const LanguageDefinition &l)
{
    const LexicalSyntax &syntax = SyntaxOf(l);
    // Starts with a comma because it continues the object the caller has open after lineComments.
    out += ", \"literals\": [";
    for (size_t q = 0; q < syntax.quotes.size(); ++q) {
        const QuoteRule &rule = syntax.quotes[q];
        out += q == 0 ? "{" : ", {";
        // The first flag that matches names the form, so a rule with several of these flags is
        // reported by the topmost.
        const char *form = rule.flags & QuoteCppRaw ? "raw-delimited"
            : rule.flags & QuoteHashed              ? "hash-delimited"
            : rule.flags & QuoteLongBracket         ? "level-bracket"
            : rule.flags & QuoteShortChar           ? "character"
                                                    : "quoted";
        AppendField(out, "open", QString::fromLatin1(rule.open), true);
        AppendField(out, "close", QString::fromLatin1(rule.close));
        AppendField(out, "form", QString::fromLatin1(form));
        out += ", \"escapes\": ";
        out += rule.flags & QuoteEscapes ? "true" : "false";
        out += ", \"doubled\": ";
        out += rule.flags & QuoteDoubled ? "true" : "false";
        out += ", \"multiline\": ";
        out += rule.flags & QuoteMultiline ? "true" : "false";
        out += '}';
    }
    out += "], \"nestedComments\": ";
    out += syntax.nestedComments ? "true" : "false";
    out += ", \"levelComments\": ";
    // The key is present in each row; null stands for a language without such comments.
    if (syntax.longBracketComment)
        AppendJsonString(out, QString::fromLatin1(syntax.longBracketComment));
    else
        out += "null";
    out += ", \"lineCommentPlace\": ";
    // Indexed by the enum's value, so the order and number of these words have to follow the enum.
    static const char *const places[] = {"anywhere", "word-start", "not-after-dollar", "line-start"};
    AppendJsonString(out, QString::fromLatin1(places[int(syntax.lineCommentPlace)]));
    out += ", \"documentationBlocks\": [";
    for (size_t b = 0; b < syntax.lineStartComments.size(); ++b) {
        if (b > 0)
            out += ", ";
        AppendStringArray(out, {syntax.lineStartComments[b].open, syntax.lineStartComments[b].close});
    }
    out += "], \"docStrings\": ";
    // One list for both kinds: the word statement comes first when set, then the prefixes.
    std::vector<const char *> docs;
    if (syntax.statementDocStrings)
        docs.push_back("statement");
    docs.insert(docs.end(), syntax.docPrefixes.begin(), syntax.docPrefixes.end());
    AppendStringArray(out, docs);
}

} // namespace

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
            // Each pair becomes an array of two, opening text first.
            AppendStringArray(out, {l.blockComments[b].open, l.blockComments[b].close});
        }
        out += "], \"lineComments\": ";
        AppendStringArray(out, l.lineComments);
        AppendLexicalSyntax(out, l);
        out += '}';
    }
    out += "\n]\n";
    return out;
}

} // namespace vnto
