#pragma once

// A report as tables and charts, whatever it reports (a count, a history, a comparison, a sum),
// so the plain table, markdown and html forms are writers over one shape.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vnto {

struct ReportTable
{
    QString title;
    QStringList header;
    QList<QStringList> rows;
    QList<bool> numeric;      // per column: right-aligned, sorted as numbers
    bool listsFiles = false;  // the per-file table: in markdown and plain text only when asked for
};

// Bars per category (languages) or a line over time (commits, oldest first).
struct ReportChart
{
    QString title;
    bool overTime = false;
    QStringList labels;                 // one per bar group or point
    QStringList series;                 // names of the values
    std::vector<std::vector<double>> values; // [series][label]
};

struct ReportDocument
{
    QString title;
    QList<std::pair<QString, QString>> facts; // label, value
    std::vector<ReportTable> tables;
    std::vector<ReportChart> charts;
};

// GitHub-flavoured markdown: a heading, the facts, then a table per section.
QByteArray FormatMarkdown(const ReportDocument &document, bool withFiles);
// One self-contained page: inline style, script and SVG; tables sortable and filterable.
QByteArray FormatHtml(const ReportDocument &document);
// Aligned plain text, as the table forms print.
QByteArray FormatPlainReport(const ReportDocument &document, bool withFiles);

// Escapes a cell for a markdown table: pipes, backslashes and line ends cannot break its row.
QString MarkdownCell(const QString &text);

} // namespace vnto
