/*
 * Turns a finished count or a commit history into a ReportDocument, the neutral form of title,
 * facts, tables and charts that the report writers consume. Line totals are read from the run's
 * parser and passed through the two shared builders, for kinds and for languages, before the
 * per-file table is added. A history needs no parser: its points supply both the chart and the
 * commits table. Headers, numeric flags and row cells are parallel lists, so a column added to one
 * must be added to the others.
 */
#include "CountReports.h"

#include "CodeBaseParser.h"
#include "History.h"
#include "NumberFormat.h"
#include "ResultsTable.h"
#include "RevisionHistory.h"
#include "RunReport.h"
#include "o_QZProjectParser.h"

namespace vnto {

namespace {

// Gives the percentage as text: 1 of 4 lines is 25 percent. A total of zero, as in a run that
// found no lines, yields 0 instead of a division by zero.
QString Share(qint64 count, qint64 total)
{
    return FormatFixed(total > 0 ? double(count) / double(total) * 100.0 : 0.0);
}

} // namespace

// The shares are taken against counts.totalLines as passed in; the four kinds are not summed here,
// so the caller must fill in the total as well.
ReportTable KindTotalsTable(qint64 documents, const TqzLineCounts &counts)
{
    ReportTable table;
    table.title = QStringLiteral("Totals");
    table.header = {QStringLiteral("Kind"), QStringLiteral("Lines"), QStringLiteral("Share %")};
    table.numeric = {false, true, true};
    const std::pair<const char *, qint64> kinds[] = {{"Normal", counts.normalLines},
                                                     {"Mixed", counts.mixedLines},
                                                     {"Comment", counts.commentLines},
                                                     {"Empty", counts.emptyLines}};
    for (const auto &[name, count] : kinds)
        table.rows << QStringList{QString::fromLatin1(name), QString::number(count), Share(count, counts.totalLines)};
    // The last two rows carry an empty share cell, which keeps them as wide as the three-column
    // header.
    table.rows << QStringList{QStringLiteral("Total"), QString::number(counts.totalLines), QString()};
    table.rows << QStringList{QStringLiteral("Documents"), QString::number(documents), QString()};
    return table;
}

// Appends to the document's tables and charts in the order of the given languages, and adds
// neither when there are none.
void AddLanguageSections(ReportDocument &document, const std::vector<LanguageSummary> &languages)
{
    if (languages.empty())
        return;
    ReportTable table;
    table.title = QStringLiteral("Languages");
    table.header = {QStringLiteral("Language"), QStringLiteral("Files"), QStringLiteral("Total"), QStringLiteral("Normal"),
                    QStringLiteral("Mixed"),    QStringLiteral("Comment"), QStringLiteral("Empty")};
    table.numeric = {false, true, true, true, true, true, true};
    ReportChart chart;
    chart.title = QStringLiteral("Lines by language");
    chart.series = {QStringLiteral("Normal"), QStringLiteral("Mixed"), QStringLiteral("Comment"), QStringLiteral("Empty")};
    // One value list per series, in the order of chart.series. Position i in each list belongs to
    // label i, so the loop must push one label and four values per language.
    chart.values.resize(4);
    for (const LanguageSummary &l : languages) {
        table.rows << QStringList{l.name,
                                  QString::number(l.files),
                                  QString::number(l.counts.totalLines),
                                  QString::number(l.counts.normalLines),
                                  QString::number(l.counts.mixedLines),
                                  QString::number(l.counts.commentLines),
                                  QString::number(l.counts.emptyLines)};
        chart.labels << l.name;
        chart.values[0].push_back(double(l.counts.normalLines));
        chart.values[1].push_back(double(l.counts.mixedLines));
        chart.values[2].push_back(double(l.counts.commentLines));
        chart.values[3].push_back(double(l.counts.emptyLines));
    }
    document.tables.push_back(table);
    document.charts.push_back(chart);
}

// The order of the push_back calls is the order of the sections: totals, languages, files.
ReportDocument CountReportDocument(const RunReport &report, const QString &folder)
{
    const TqzProjectParser &parser = report.parser;
    ReportDocument document;
    document.title = report.projectRun ? QStringLiteral("Line count of %1").arg(parser.ProjectFile())
                                       : QStringLiteral("Line count of %1").arg(folder);
    // The parser offers its totals through separate getters; they are gathered here into the
    // struct that KindTotalsTable takes.
    TqzLineCounts counts;
    counts.totalLines = parser.TotalLineCount();
    counts.normalLines = parser.NormaLinesCount();
    counts.mixedLines = parser.MixedLinesCount();
    counts.commentLines = parser.CommentLinesCount();
    counts.emptyLines = parser.EmptyLinesCount();
    document.tables.push_back(KindTotalsTable(parser.Count(), counts));
    if (report.allLanguages)
        AddLanguageSections(document, SummarizeLanguages(parser));

    ReportTable files;
    files.title = QStringLiteral("Files");
    files.listsFiles = true;
    // The shift binds tighter than the conditional, so "Path" is appended to
    // DetailColumnCaptions() alone; the all-languages captions are used as they come. The row
    // cells below follow the same split.
    files.header = report.allLanguages ? LanguageDetailColumnCaptions() : DetailColumnCaptions() << QStringLiteral("Path");
    // Starts with every column numeric, then clears the exceptions: the first and the last, and in
    // an all-languages run the one before the last too. With 8 columns that leaves indexes 1 to 5
    // numeric.
    files.numeric = QList<bool>(files.header.size(), true);
    files.numeric[0] = false;
    files.numeric.back() = false;
    if (report.allLanguages)
        files.numeric[files.header.size() - 2] = false;
    for (int i = 0; i < parser.Count(); ++i) {
        files.rows << (report.allLanguages ? LanguageDocumentRowCells(parser, i)
                                           : DocumentRowCells(parser, i) << parser.DocumentFile(i));
    }
    document.tables.push_back(files);
    return document;
}

ReportDocument HistoryReportDocument(const std::vector<HistoryPoint> &points, const QString &folder)
{
    ReportDocument document;
    document.title = QStringLiteral("Line count history of %1").arg(folder);
    document.facts << std::pair(QStringLiteral("Commits"), QString::number(points.size()));
    ReportChart chart;
    chart.title = QStringLiteral("Lines over time");
    chart.overTime = true;
    // Mixed lines have no curve of their own here; they show in Total and in the commits table.
    chart.series = {QStringLiteral("Total"), QStringLiteral("Normal"), QStringLiteral("Comment"), QStringLiteral("Empty")};
    chart.values.resize(4);
    // Oldest first, left to right.
    for (auto point = points.rbegin(); point != points.rend(); ++point) {
        // The label joins the day and the short id, as in "2024-03-05 1a2b3c4", so two commits of
        // one day stay distinct.
        chart.labels << point->commit.date.date().toString(Qt::ISODate) + u' ' + point->commit.shortId;
        chart.values[0].push_back(double(point->counts.totalLines));
        chart.values[1].push_back(double(point->counts.normalLines));
        chart.values[2].push_back(double(point->counts.commentLines));
        chart.values[3].push_back(double(point->counts.emptyLines));
    }
    // Without points there is no chart, but the commits table is still added, with its header
    // alone.
    if (!points.empty())
        document.charts.push_back(chart);
    ReportTable commits;
    commits.title = QStringLiteral("Commits");
    commits.header = HistoryColumnCaptions() << QStringLiteral("Subject");
    commits.numeric = QList<bool>(commits.header.size(), true);
    // The id and the date at the front and the subject at the end are text; the columns between
    // them are counts and percentages.
    commits.numeric[0] = commits.numeric[1] = false;
    commits.numeric.back() = false;
    // The rows keep the order of the points, the reverse of the chart's.
    for (const HistoryPoint &point : points)
        commits.rows << (HistoryRowCells(point) << point.commit.subject);
    document.tables.push_back(commits);
    return document;
}

} // namespace vnto
