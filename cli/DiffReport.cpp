/*
 * Shapes the result of a tree comparison for output: JSON and delimited text are written straight
 * from it, while the other forms go through a ReportDocument of tables and a chart. The shared
 * caption and cell functions keep header and rows in step. All of it rests on one order of
 * changes, same, modified, added, removed, which the name arrays, the captions and the loops over
 * LineChange have in common.
 */
#include "DiffReport.h"

#include "JsonText.h"
#include "ResultsTable.h"

#include <charconv>

namespace vnto {


namespace {

// Indexed by the numeric value of LineChange, so the order must follow that enum. The words also
// serve as JSON keys, and changing one changes the output format.
const char *const ChangeNames[LineChangeCount] = {"same", "modified", "added", "removed"};
// Indexed by ChangeKind in the same way.
const char *const KindNames[ChangeKindCount] = {"normal", "comment", "mixed", "empty"};

// Needs a word of at least one letter, since it writes to text[0].
QString Capitalised(const char *word)
{
    QString text = QString::fromLatin1(word);
    text[0] = text[0].toUpper();
    return text;
}

QStringList ChangeTotals(const ChangeCounts &counts)
{
    QStringList cells;
    for (int c = 0; c < LineChangeCount; ++c)
        cells << QString::number(counts.total(LineChange(c)));
    return cells;
}

// "Same normal", "Same comment", ... "Removed empty".
QStringList SplitCaptions()
{
    // Change is the outer loop and kind the inner one. FormatDiffDelimited writes its numbers in
    // this order, so the two must change together.
    QStringList captions;
    for (const char *change : ChangeNames) {
        for (const char *kind : KindNames)
            captions << Capitalised(change) + u' ' + QString::fromLatin1(kind);
    }
    return captions;
}

// Starts with a comma, so the caller must already have written a member into an open object, and
// must close that object itself. A change comes out as , "same": {"normal": 3, "comment": 1, and
// so on, ending with its total.
void AppendSplit(QByteArray &out, const ChangeCounts &counts)
{
    for (int c = 0; c < LineChangeCount; ++c) {
        out += ", \"";
        out += ChangeNames[c];
        out += "\": {";
        for (int k = 0; k < ChangeKindCount; ++k) {
            out += k == 0 ? "\"" : ", \"";
            out += KindNames[k];
            out += "\": " + QByteArray::number(counts.at(LineChange(c), ChangeKind(k)));
        }
        out += ", \"total\": " + QByteArray::number(counts.total(LineChange(c))) + '}';
    }
}

} // namespace

// The captions stand in LineChange order, because ChangeTotals emits its cells by counting through
// that enum.
QStringList ChangeColumnCaptions()
{
    return {QStringLiteral("Same"), QStringLiteral("Modified"), QStringLiteral("Added"), QStringLiteral("Removed")};
}

QStringList DiffFileColumnCaptions()
{
    return QStringList{QStringLiteral("Path"), QStringLiteral("Status"), QStringLiteral("Language")} << ChangeColumnCaptions();
}

QStringList DiffFileRowCells(const FileChange &file)
{
    // An empty oldPath means there is no earlier name to show; otherwise the cell reads like
    // "a.cpp -> b.cpp".
    const QString path = file.oldPath.isEmpty() ? file.path : file.oldPath + QLatin1String(" -> ") + file.path;
    return QStringList{path, FileChangeStatusName(file.status), file.language} << ChangeTotals(file.counts);
}

QStringList DiffLanguageColumnCaptions()
{
    return QStringList{QStringLiteral("Language"), QStringLiteral("Files")} << ChangeColumnCaptions();
}

QStringList DiffLanguageRowCells(const LanguageChanges &language)
{
    return QStringList{language.language, QString::number(language.files)} << ChangeTotals(language.counts);
}

// Built by hand as text. Names, paths and reasons go through AppendJsonString for quoting; keys
// and numbers are written directly.
QByteArray FormatDiffJson(const DiffReport &report)
{
    const TreeDiffResult &result = report.result;
    QByteArray out = "{\n  \"old\": ";
    AppendJsonString(out, report.oldName);
    out += ",\n  \"new\": ";
    AppendJsonString(out, report.newName);
    out += ",\n  \"files\": [";
    for (size_t i = 0; i < result.files.size(); ++i) {
        const FileChange &file = result.files[i];
        out += i == 0 ? "\n    {\"path\": " : ",\n    {\"path\": ";
        AppendJsonString(out, file.path);
        // The oldPath key is left out when there is no old path, so a reader must treat it as
        // optional.
        if (!file.oldPath.isEmpty()) {
            out += ", \"oldPath\": ";
            AppendJsonString(out, file.oldPath);
        }
        out += ", \"status\": ";
        AppendJsonString(out, FileChangeStatusName(file.status));
        out += ", \"language\": ";
        AppendJsonString(out, file.language);
        AppendSplit(out, file.counts);
        out += '}';
    }
    // An empty list closes on the same line as "[]"; otherwise the bracket goes on a line of its
    // own. The lists below do the same.
    out += result.files.empty() ? "],\n" : "\n  ],\n";
    out += "  \"languages\": [";
    const std::vector<LanguageChanges> languages = SummarizeChanges(result);
    for (size_t i = 0; i < languages.size(); ++i) {
        out += i == 0 ? "\n    {\"name\": " : ",\n    {\"name\": ";
        AppendJsonString(out, languages[i].language);
        out += ", \"files\": " + QByteArray::number(languages[i].files);
        AppendSplit(out, languages[i].counts);
        out += '}';
    }
    out += languages.empty() ? "],\n" : "\n  ],\n";
    // The "files" member comes first, which gives AppendSplit the member its leading comma needs.
    out += "  \"totals\": {\"files\": " + QByteArray::number(qint64(result.files.size()));
    AppendSplit(out, TotalChanges(result));
    out += "},\n  \"skipped\": [";
    for (size_t i = 0; i < result.skipped.size(); ++i) {
        out += i == 0 ? "\n    {\"path\": " : ",\n    {\"path\": ";
        AppendJsonString(out, result.skipped[i].path);
        out += ", \"reason\": ";
        AppendJsonString(out, result.skipped[i].reason);
        out += '}';
    }
    out += result.skipped.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

// Rows have 20 columns: four of text, then 4 changes times 4 kinds. Unlike the tables, this form
// keeps the old path in a column of its own.
QByteArray FormatDiffDelimited(const TreeDiffResult &result, QChar delimiter)
{
    QStringList header{QStringLiteral("Path"), QStringLiteral("Old path"), QStringLiteral("Status"), QStringLiteral("Language")};
    header << SplitCaptions();
    // Written cell by cell, as FormatDelimited writes them: a list of cells for each of many
    // files costs more than comparing them.
    QString text;
    // An estimate of 128 characters a line, the header included, to avoid repeated growth; longer
    // lines still fit, as the string can grow.
    text.reserve(qsizetype(result.files.size() + result.skipped.size() + 1) * 128);
    AppendDelimitedLine(text, header, delimiter);
    // The delimiter follows each value instead of separating values, so a row ends with one before
    // its line break.
    const auto cell = [&](QStringView value) {
        text += value;
        text += delimiter;
    };
    for (const FileChange &file : result.files) {
        cell(file.path);
        cell(file.oldPath);
        cell(FileChangeStatusName(file.status));
        cell(file.language);
        // Walks the counts by change and then by kind, matching SplitCaptions.
        for (const auto &byKind : file.counts.lines) {
            for (const qint64 n : byKind) {
                // The longest qint64 takes 20 characters with its sign, so 24 suffice and the
                // conversion cannot run out of room. to_chars writes no terminator, hence the
                // explicit end pointer.
                char digits[24];
                const char *end = std::to_chars(digits, digits + sizeof digits, n).ptr;
                text += QLatin1String(digits, end);
                text += delimiter;
            }
        }
        text += QLatin1String("\r\n");
    }
    for (const SkippedFile &skipped : result.skipped) {
        cell(skipped.path);
        cell(QString());
        // A skipped file shares the columns of the compared ones: "skipped" stands under Status
        // and the reason under Language.
        cell(u"skipped");
        cell(skipped.reason);
        // Sixteen delimiters stand for sixteen empty count cells, which keeps the row as wide as
        // the others and does not pass off an uncompared file as one with zero lines.
        text += QString(LineChangeCount * ChangeKindCount, delimiter);
        text += QLatin1String("\r\n");
    }
    return text.toUtf8();
}

ReportDocument DiffReportDocument(const DiffReport &report)
{
    const TreeDiffResult &result = report.result;
    ReportDocument document;
    document.title = QStringLiteral("Changes from %1 to %2").arg(report.oldName, report.newName);
    const ChangeCounts total = TotalChanges(result);
    // The added and removed facts come from gitAdded() and gitRemoved(), not from the totals that
    // fill the Added and Removed columns.
    document.facts << std::pair(QStringLiteral("Files"), QString::number(result.files.size()))
                   << std::pair(QStringLiteral("Lines added"), QString::number(total.gitAdded()))
                   << std::pair(QStringLiteral("Lines removed"), QString::number(total.gitRemoved()))
                   << std::pair(QStringLiteral("Skipped"), QString::number(result.skipped.size()));
    const QStringList changeCaptions = ChangeColumnCaptions();

    ReportTable totals;
    totals.title = QStringLiteral("Totals");
    totals.header = QStringList{QStringLiteral("Kind")} << changeCaptions;
    totals.numeric = {false, true, true, true, true};
    // One row per kind with the changes across, so the captions used as rows' cells in the JSON
    // become columns here.
    for (int k = 0; k < ChangeKindCount; ++k) {
        QStringList row{Capitalised(KindNames[k])};
        for (int c = 0; c < LineChangeCount; ++c)
            row << QString::number(total.at(LineChange(c), ChangeKind(k)));
        totals.rows << row;
    }
    totals.rows << (QStringList{QStringLiteral("Total")} << ChangeTotals(total));
    document.tables.push_back(totals);

    ReportTable languages;
    languages.title = QStringLiteral("Languages");
    languages.header = DiffLanguageColumnCaptions();
    languages.numeric = {false, true, true, true, true, true};
    // The unchanged lines would dwarf the changes: the chart shows the changes alone.
    ReportChart chart;
    chart.title = QStringLiteral("Changed lines by language");
    // Dropping "Same" shifts the series by one: LineChange 1, modified, is series 0, which is why
    // the loop below stores at c - 1.
    chart.series = changeCaptions.mid(1);
    chart.values.resize(LineChangeCount - 1);
    for (const LanguageChanges &language : SummarizeChanges(result)) {
        languages.rows << DiffLanguageRowCells(language);
        // A language without changes keeps its table row but gets neither label nor values, so
        // labels and values stay aligned.
        if (language.counts.gitAdded() + language.counts.gitRemoved() == 0)
            continue;
        chart.labels << language.language;
        for (int c = 1; c < LineChangeCount; ++c)
            chart.values[size_t(c - 1)].push_back(double(language.counts.total(LineChange(c))));
    }
    document.tables.push_back(languages);
    // When no language changed there is nothing to draw, and the chart is left out.
    if (!chart.labels.isEmpty())
        document.charts.push_back(chart);

    ReportTable files;
    files.title = QStringLiteral("Files");
    files.listsFiles = true;
    files.header = DiffFileColumnCaptions();
    // Three text columns, path, status and language, then the four change totals.
    files.numeric = {false, false, false, true, true, true, true};
    for (const FileChange &file : result.files) {
        files.rows << DiffFileRowCells(file);
    }
    document.tables.push_back(files);

    // The table appears just when something was skipped; the "Skipped" fact above is there even at
    // zero.
    if (!result.skipped.empty()) {
        ReportTable skipped;
        skipped.title = QStringLiteral("Skipped");
        skipped.header = {QStringLiteral("Path"), QStringLiteral("Reason")};
        skipped.numeric = {false, false};
        for (const SkippedFile &file : result.skipped)
            skipped.rows << QStringList{file.path, file.reason};
        document.tables.push_back(skipped);
    }
    return document;
}

} // namespace vnto
