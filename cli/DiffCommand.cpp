#include "DiffCommand.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "JsonText.h"
#include "FolderCommands.h"
#include "ResultsTable.h"

namespace vnto {

namespace {

const char *const ChangeNames[LineChangeCount] = {"same", "modified", "added", "removed"};
const char *const KindNames[ChangeKindCount] = {"normal", "comment", "mixed", "empty"};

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
    QStringList captions;
    for (const char *change : ChangeNames) {
        for (const char *kind : KindNames)
            captions << Capitalised(change) + u' ' + QString::fromLatin1(kind);
    }
    return captions;
}

QStringList SplitCells(const ChangeCounts &counts)
{
    QStringList cells;
    for (int c = 0; c < LineChangeCount; ++c) {
        for (int k = 0; k < ChangeKindCount; ++k)
            cells << QString::number(counts.at(LineChange(c), ChangeKind(k)));
    }
    return cells;
}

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

QByteArray FormatJson(const DiffReport &report)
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

// One row per file, then one per skipped file, as the exports delimit them.
QByteArray FormatDelimitedDiff(const TreeDiffResult &result, QChar delimiter)
{
    QStringList header{QStringLiteral("Path"), QStringLiteral("Old path"), QStringLiteral("Status"), QStringLiteral("Language")};
    header << SplitCaptions();
    QList<QStringList> rows;
    for (const FileChange &file : result.files)
        rows << (QStringList{file.path, file.oldPath, FileChangeStatusName(file.status), file.language} << SplitCells(file.counts));
    for (const SkippedFile &skipped : result.skipped) {
        QStringList row{skipped.path, QString(), QStringLiteral("skipped"), skipped.reason};
        for (int i = 0; i < LineChangeCount * ChangeKindCount; ++i)
            row << QString();
        rows << row;
    }
    return FormatDelimited(header, rows, delimiter);
}

} // namespace

DiffSide DiffSideOf(const QString &operand, const QString &folder)
{
    if (DirectoryExists(operand))
        return {operand, QString()};
    return {folder, operand};
}

ReportDocument DiffReportDocument(const DiffReport &report)
{
    const TreeDiffResult &result = report.result;
    ReportDocument document;
    document.title = QStringLiteral("Changes from %1 to %2").arg(report.oldName, report.newName);
    const ChangeCounts total = TotalChanges(result);
    document.facts << std::pair(QStringLiteral("Files"), QString::number(result.files.size()))
                   << std::pair(QStringLiteral("Lines added"), QString::number(total.gitAdded()))
                   << std::pair(QStringLiteral("Lines removed"), QString::number(total.gitRemoved()))
                   << std::pair(QStringLiteral("Skipped"), QString::number(result.skipped.size()));
    const QStringList changeCaptions{QStringLiteral("Same"), QStringLiteral("Modified"), QStringLiteral("Added"),
                                     QStringLiteral("Removed")};

    ReportTable totals;
    totals.title = QStringLiteral("Totals");
    totals.header = QStringList{QStringLiteral("Kind")} << changeCaptions;
    totals.numeric = {false, true, true, true, true};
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
    languages.header = QStringList{QStringLiteral("Language"), QStringLiteral("Files")} << changeCaptions;
    languages.numeric = {false, true, true, true, true, true};
    // The unchanged lines would dwarf the changes: the chart shows the changes alone.
    ReportChart chart;
    chart.title = QStringLiteral("Changed lines by language");
    chart.series = changeCaptions.mid(1);
    chart.values.resize(LineChangeCount - 1);
    for (const LanguageChanges &language : SummarizeChanges(result)) {
        languages.rows << (QStringList{language.language, QString::number(language.files)} << ChangeTotals(language.counts));
        if (language.counts.gitAdded() + language.counts.gitRemoved() == 0)
            continue;
        chart.labels << language.language;
        for (int c = 1; c < LineChangeCount; ++c)
            chart.values[size_t(c - 1)].push_back(double(language.counts.total(LineChange(c))));
    }
    document.tables.push_back(languages);
    if (!chart.labels.isEmpty())
        document.charts.push_back(chart);

    ReportTable files;
    files.title = QStringLiteral("Files");
    files.listsFiles = true;
    files.header = QStringList{QStringLiteral("Path"), QStringLiteral("Status"), QStringLiteral("Language")} << changeCaptions;
    files.numeric = {false, false, false, true, true, true, true};
    for (const FileChange &file : result.files) {
        const QString path = file.oldPath.isEmpty() ? file.path : file.oldPath + QLatin1String(" -> ") + file.path;
        files.rows << (QStringList{path, FileChangeStatusName(file.status), file.language} << ChangeTotals(file.counts));
    }
    document.tables.push_back(files);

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

QByteArray FormatDiff(const DiffReport &report, OutputFormat format, bool byFile)
{
    switch (format) {
    case OutputFormat::Csv:
        return FormatDelimitedDiff(report.result, QLatin1Char(';'));
    case OutputFormat::Tsv:
        return FormatDelimitedDiff(report.result, QLatin1Char('\t'));
    case OutputFormat::Json:
        return FormatJson(report);
    case OutputFormat::Markdown:
        return FormatMarkdown(DiffReportDocument(report), byFile);
    case OutputFormat::Html:
        return FormatHtml(DiffReportDocument(report));
    case OutputFormat::Table:
        break;
    }
    return FormatPlainReport(DiffReportDocument(report), byFile);
}

QByteArray DiffOutput(const Options &options)
{
    const QString &oldName = options.operands.at(0);
    const QString &newName = options.operands.at(1);
    TreeDiffSettings settings;
    settings.language = AllLanguages(options) ? nullptr : FindLanguage(options.language);
    settings.rows = options.rows;
    settings.noIgnore = options.noIgnore;
    settings.excludes = options.excludes;
    settings.jobs = options.jobs;
    settings.rules = RulesForRun(!AllLanguages(options), options.rules);
    settings.lexical.docStringsAsComments = options.docStringsAsComments;
    const DiffSide oldSide = DiffSideOf(oldName, options.target);
    const DiffSide newSide = DiffSideOf(newName, options.target);
    if (options.operands.size() > 2 && oldSide.revision.isEmpty() && newSide.revision.isEmpty())
        throw EVntoError(QStringLiteral("FOLDER \"%1\" names the folder of revisions, but \"%2\" and \"%3\" are both folders")
                             .arg(options.target, oldName, newName));
    const TreeDiffResult result = DiffTrees(oldSide, newSide, settings);
    return FormatDiff({result, oldName, newName}, options.format, options.byFile);
}

} // namespace vnto
