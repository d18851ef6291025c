/*
 * Turns a report document into a single HTML page, held in one string and encoded as UTF-8 at the
 * end. FormatHtml writes the title, facts, charts and tables in that order; charts become SVG text
 * from BarChart or LineChart, which share the legend, the colours and the number format. The
 * page's script and stylesheet are tied to the markup by class names, ids and attributes, so a
 * name changed in one place must be changed in the others. Text from the document goes through
 * Escape before it is placed in the markup.
 */
#include "ReportDocument.h"

#include <algorithm>
#include <cmath>

namespace vnto {

namespace {

// Replaces <, >, & and the double quote, so the result fits element text and the double-quoted
// attributes used here; a single-quoted attribute would need more.
QString Escape(const QString &text)
{
    return text.toHtmlEscaped();
}

// Series colours, told apart also without colour vision by their order in the legend.
const char *const Colours[] = {"#4e79a7", "#59a14f", "#f28e2b", "#e15759", "#76b7b2", "#edc948", "#b07aa1", "#9c755f"};

// One decimal with a point whatever the locale, as SVG attributes need: 433.333 becomes 433.3.
QString Number(double value)
{
    return QString::number(value, 'f', 1);
}

// y is the baseline of the text; the swatch reaches from 9 above it to 1 below. Entries stand 120
// apart and do not wrap: with x at 180 the third starts at 420, its text at 434.
QString Legend(const ReportChart &chart, double x, double y)
{
    QString svg;
    for (qsizetype s = 0; s < chart.series.size(); ++s) {
        const double left = x + double(s) * 120;
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"10\" height=\"10\" fill=\"%3\"/>")
                   .arg(Number(left), Number(y - 9), QLatin1String(Colours[s % 8]));
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\">%3</text>").arg(Number(left + 14), Number(y), Escape(chart.series[s]));
    }
    return svg;
}

// Stacked bars, one per label.
QString BarChart(const ReportChart &chart)
{
    // Each series in values needs a number for every label, and a name in chart.series, since both
    // are indexed without a check.
    const qsizetype count = chart.labels.size();
    const double rowHeight = 22, labelWidth = 180, barWidth = 520, top = 28;
    double maxTotal = 0;
    for (qsizetype i = 0; i < count; ++i) {
        double total = 0;
        for (const std::vector<double> &series : chart.values)
            total += series[size_t(i)];
        maxTotal = std::max(maxTotal, total);
    }
    const double height = top + rowHeight * double(count) + 8;
    // The 90 beyond the longest bar leaves room for the total printed after it.
    QString svg = QStringLiteral("<svg class=\"chart\" role=\"img\" aria-label=\"%1\" viewBox=\"0 0 %2 %3\" width=\"%2\" height=\"%3\">")
                      .arg(Escape(chart.title), Number(labelWidth + barWidth + 90), Number(height));
    svg += Legend(chart, labelWidth, 14);
    for (qsizetype i = 0; i < count; ++i) {
        const double y = top + rowHeight * double(i);
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>")
                   .arg(Number(labelWidth - 6), Number(y + 14), Escape(chart.labels[i]));
        double x = labelWidth, total = 0;
        for (size_t s = 0; s < chart.values.size(); ++s) {
            const double value = chart.values[s][size_t(i)];
            total += value;
            // With a largest total of 200, a value of 50 is 130 wide. When the largest total is
            // zero the widths are zero too, which avoids a division by zero.
            const double width = maxTotal > 0 ? value / maxTotal * barWidth : 0;
            // All six texts go into one arg call: chained calls would also replace a %1 that
            // stands in a label or series name.
            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"16\" fill=\"%4\"><title>%5: %6</title></rect>")
                       .arg(Number(x), Number(y + 2), Number(width), QLatin1String(Colours[s % 8]),
                            Escape(chart.series[qsizetype(s)]), QString::number(qint64(value)));
            // Moves on by the width just drawn, which puts the next series to the right of this
            // one and leaves x at the bar's end for the total.
            x += width;
        }
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\">%3</text>").arg(Number(x + 4), Number(y + 14), QString::number(qint64(total)));
    }
    return svg + QLatin1String("</svg>");
}

// Lines over time, the first label leftmost.
QString LineChart(const ReportChart &chart)
{
    const double left = 70, width = 640, top = 28, height = 240;
    const qsizetype count = chart.labels.size();
    double maxValue = 0;
    for (const std::vector<double> &series : chart.values) {
        for (const double v : series)
            maxValue = std::max(maxValue, v);
    }
    QString svg = QStringLiteral("<svg class=\"chart\" role=\"img\" aria-label=\"%1\" viewBox=\"0 0 %2 %3\" width=\"%2\" height=\"%3\">")
                      .arg(Escape(chart.title), Number(left + width + 20), Number(top + height + 40));
    svg += Legend(chart, left, 14);
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#888\"/>").arg(Number(left), Number(top), Number(top + height));
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#888\"/>").arg(Number(left), Number(top + height), Number(left + width));
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>").arg(Number(left - 4), Number(top + 4), QString::number(qint64(maxValue)));
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">0</text>").arg(Number(left - 4), Number(top + height));
    // first() and last() need a label to exist. With a single label the same text stands at both
    // ends.
    if (count > 0) {
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\">%3</text>").arg(Number(left), Number(top + height + 16), Escape(chart.labels.first()));
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>")
                   .arg(Number(left + width), Number(top + height + 16), Escape(chart.labels.last()));
    }
    for (size_t s = 0; s < chart.values.size(); ++s) {
        QString points;
        for (qsizetype i = 0; i < count; ++i) {
            // Three points fall at 70, 390 and 710; a single one goes to the middle, 390, as count
            // - 1 would make the divisor zero.
            const double x = left + (count > 1 ? width * double(i) / double(count - 1) : width / 2);
            // SVG's y grows downwards, so the value is taken off the base line: 100 of a maximum
            // of 400 gives 268 - 60 = 208.
            const double y = top + height - (maxValue > 0 ? chart.values[s][size_t(i)] / maxValue * height : 0);
            points += Number(x) + u',' + Number(y) + u' ';
        }
        svg += QStringLiteral("<polyline fill=\"none\" stroke-width=\"2\" stroke=\"%1\" points=\"%2\"/>")
                   .arg(QLatin1String(Colours[s % 8]), points.trimmed());
    }
    return svg + QLatin1String("</svg>");
}

// A raw string, so that the backslashes of the arrow codes reach the stylesheet. The arrows hang
// on aria-sort, which the script sets on the clicked header and takes off the others.
const char Style[] = R"(
body{font:14px/1.4 system-ui,sans-serif;margin:24px;color:#222;background:#fff}
h1{font-size:20px}h2{font-size:16px;margin-top:28px}
table{border-collapse:collapse;margin:8px 0}
th,td{border:1px solid #ccc;padding:3px 8px}
th{background:#f0f0f0;cursor:pointer;user-select:none;white-space:nowrap}
th[aria-sort=ascending]::after{content:" \25B2"}th[aria-sort=descending]::after{content:" \25BC"}
td.n{text-align:right;font-variant-numeric:tabular-nums}
dl{display:grid;grid-template-columns:max-content auto;gap:2px 12px}dt{font-weight:600}dd{margin:0}
.chart text{font-size:12px;fill:#222}
input.filter{margin:4px 0;padding:3px 6px;width:320px}
)";

// Sorting by any column (numbers as numbers) and filtering rows by text; no network, no library.
const char Script[] = R"(
document.querySelectorAll('table.report').forEach(function(table){
  var body=table.tBodies[0];
  table.querySelectorAll('th').forEach(function(th,column){
    th.addEventListener('click',function(){
      var ascending=th.getAttribute('aria-sort')!=='ascending';
      table.querySelectorAll('th').forEach(function(h){h.removeAttribute('aria-sort');});
      th.setAttribute('aria-sort',ascending?'ascending':'descending');
      var numeric=th.classList.contains('n');
      var rows=Array.prototype.slice.call(body.rows);
      rows.sort(function(a,b){
        var x=a.cells[column].textContent,y=b.cells[column].textContent;
        var order=numeric?(parseFloat(x.replace(',','.'))||0)-(parseFloat(y.replace(',','.'))||0):x.localeCompare(y);
        return ascending?order:-order;
      });
      rows.forEach(function(r){body.appendChild(r);});
    });
  });
});
document.querySelectorAll('input.filter').forEach(function(input){
  var body=document.getElementById(input.dataset.table).tBodies[0];
  input.addEventListener('input',function(){
    var text=input.value.toLowerCase();
    Array.prototype.forEach.call(body.rows,function(r){r.hidden=text!==''&&r.textContent.toLowerCase().indexOf(text)<0;});
  });
});
)";

} // namespace

QByteArray FormatHtml(const ReportDocument &document)
{
    QString out;
    // The policy refuses loads from elsewhere and admits inline style and script, so new parts of
    // the page have to be inline too.
    out += QLatin1String("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n<title>");
    out += Escape(document.title);
    out += QLatin1String("</title>\n<style>");
    out += QLatin1String(Style);
    out += QLatin1String("</style>\n</head>\n<body>\n<h1>") + Escape(document.title) + QLatin1String("</h1>\n");
    if (!document.facts.isEmpty()) {
        out += QLatin1String("<dl>\n");
        for (const auto &[label, value] : document.facts)
            out += QLatin1String("<dt>") + Escape(label) + QLatin1String("</dt><dd>") + Escape(value) + QLatin1String("</dd>\n");
        out += QLatin1String("</dl>\n");
    }
    for (const ReportChart &chart : document.charts) {
        out += QLatin1String("<h2>") + Escape(chart.title) + QLatin1String("</h2>\n");
        out += chart.overTime ? LineChart(chart) : BarChart(chart);
        out += u'\n';
    }
    int index = 0;
    for (const ReportTable &table : document.tables) {
        // Ids count from table1 in document order; the filter box names its table by this id, and
        // the script looks it up.
        const QString id = QStringLiteral("table%1").arg(++index);
        out += QLatin1String("<h2>") + Escape(table.title) + QLatin1String("</h2>\n");
        if (table.listsFiles)
            out += QStringLiteral("<input class=\"filter\" type=\"search\" placeholder=\"Filter\" aria-label=\"Filter %1\" data-table=\"%2\">\n")
                       .arg(Escape(table.title), id);
        out += QStringLiteral("<table class=\"report\" id=\"%1\">\n<thead><tr>").arg(id);
        for (qsizetype c = 0; c < table.header.size(); ++c) {
            // numeric may be shorter than the header; columns past its end count as text.
            const bool numeric = c < table.numeric.size() && table.numeric[c];
            // Class n on a header makes the script compare that column as numbers; on a cell below
            // it aligns the text right.
            out += numeric ? QLatin1String("<th class=\"n\">") : QLatin1String("<th>");
            out += Escape(table.header[c]) + QLatin1String("</th>");
        }
        out += QLatin1String("</tr></thead>\n<tbody>\n");
        for (const QStringList &row : table.rows) {
            out += QLatin1String("<tr>");
            for (qsizetype c = 0; c < row.size(); ++c) {
                const bool numeric = c < table.numeric.size() && table.numeric[c];
                out += numeric ? QLatin1String("<td class=\"n\">") : QLatin1String("<td>");
                out += Escape(row[c]) + QLatin1String("</td>");
            }
            out += QLatin1String("</tr>\n");
        }
        out += QLatin1String("</tbody>\n</table>\n");
    }
    // Comes after the tables because it runs as soon as it is read and looks for them then. Its
    // text goes in unescaped, so it must not contain a closing script tag.
    out += QLatin1String("<script>");
    out += QLatin1String(Script);
    out += QLatin1String("</script>\n</body>\n</html>\n");
    return out.toUtf8();
}

} // namespace vnto
