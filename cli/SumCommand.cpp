/*
 * Adds line-count reports saved as JSON into one sum and renders it. AddReports reads the files in
 * the order given, checks each against the first and against its own totals, and gathers
 * everything in a Sum. SumOutput then picks the form: JSON and the delimited forms are written
 * straight from the Sum, while Markdown, HTML and the plain table share the ReportDocument built
 * by SumReportDocument. Input that cannot be added is refused by throwing EVntoError, before any
 * output bytes are made.
 */
#include "SumCommand.h"

#include "CodeBaseParser.h"
#include "CountReports.h"
#include "Exceptions.h"
#include "JsonText.h"
#include "NumberFormat.h"
#include "ResultsTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace vnto {

namespace {

// One document's row, tied to its source by position: report indexes Sum::reports, so the order of
// that vector must not change once documents refer to it.
struct SummedDocument
{
    int report = 0;
    QString path;
    QString name;
    QString language;
    TqzLineCounts counts;
};

// The counts here are added up from the report's documents, not copied from its "totals";
// AddReports compares the two.
struct SourceReport
{
    QString file;
    qint64 documents = 0;
    TqzLineCounts counts;
};

// Version and rules come from the first report and hold for all, since AddReports refuses a report
// that differs in either.
struct Sum
{
    QString version;
    QString rules;
    std::vector<SourceReport> reports;
    std::vector<SummedDocument> documents;
    std::vector<LanguageSummary> languages; // table order, then percentages and order once finished
    TqzLineCounts totals;
    double elapsedSeconds = 0;
};

// Reads a count that must be present, whole and not negative. A missing key yields an undefined
// value, which is not a double and so is refused like text would be; zero is accepted. The file is
// passed along only to name it in the message.
qint64 Whole(const QJsonObject &object, QStringView key, const QString &file)
{
    const QJsonValue value = object.value(key);
    // toInteger gives 0 for a number that is not whole, so 2.5 is compared with 0 and refused,
    // while 3.0 equals 3 and passes.
    if (!value.isDouble() || value.toDouble() < 0 || value.toDouble() != double(value.toInteger()))
        throw EVntoError(QStringLiteral("report \"%1\": \"%2\" is not a count").arg(file, key));
    return value.toInteger();
}

TqzLineCounts CountsOf(const QJsonObject &object, const QString &file)
{
    TqzLineCounts counts;
    counts.totalLines = Whole(object, u"total", file);
    counts.normalLines = Whole(object, u"normal", file);
    counts.mixedLines = Whole(object, u"mixed", file);
    counts.commentLines = Whole(object, u"comment", file);
    counts.emptyLines = Whole(object, u"empty", file);
    return counts;
}

// Used at each level of the sum: documents into their report, reports into the totals, and
// language rows into the row of the same name.
void Add(TqzLineCounts &sum, const TqzLineCounts &counts)
{
    sum.totalLines += counts.totalLines;
    sum.normalLines += counts.normalLines;
    sum.mixedLines += counts.mixedLines;
    sum.commentLines += counts.commentLines;
    sum.emptyLines += counts.emptyLines;
}

// Reads each report and adds it, refusing one that was counted otherwise than the first.
Sum AddReports(const QStringList &files)
{
    Sum sum;
    // Keyed by name, so a language found in several reports ends in one row: 3 files in one and 4
    // in another make 7.
    std::map<QString, LanguageSummary> languages;
    for (const QString &file : files) {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly))
            throw EVntoError(QStringLiteral("cannot read report \"%1\": %2").arg(file, input.errorString()));
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(input.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !json.isObject())
            throw EVntoError(QStringLiteral("report \"%1\" is not json: %2").arg(file, error.errorString()));
        const QJsonObject report = json.object();
        // toString gives an empty string for a missing key or a value of another type, so the
        // emptiness test below covers those cases too.
        const QString version = report.value(u"version").toString();
        const QString rules = report.value(u"rules").toString();
        if (version.isEmpty() || rules.isEmpty() || !report.value(u"documents").isArray() || !report.value(u"totals").isObject())
            throw EVntoError(QStringLiteral("report \"%1\" was not written by 'vnto count --format json'").arg(file));
        // Reports are pushed at the end of the loop body, so this holds for the first file only;
        // later ones are compared with what it set.
        if (sum.reports.empty()) {
            sum.version = version;
            sum.rules = rules;
        } else if (version != sum.version) {
            throw EVntoError(QStringLiteral("report \"%1\" was written by vnto %2, \"%3\" by vnto %4: counts of different versions are not added")
                                 .arg(file, version, sum.reports.front().file, sum.version));
        } else if (rules != sum.rules) {
            throw EVntoError(QStringLiteral("report \"%1\" counted by the rules '%2', \"%3\" by '%4': they cannot be added")
                                 .arg(file, rules, sum.reports.front().file, sum.rules));
        }
        SourceReport source;
        source.file = file;
        // Taken before this report is pushed, so it is the position the report will have: the
        // second file sees a size of 1 and gets index 1.
        const int index = int(sum.reports.size());
        for (const QJsonValue &value : report.value(u"documents").toArray()) {
            // An element that is not an object becomes an empty one here. Its path, name and
            // language would then be empty, but CountsOf throws for the missing "total".
            const QJsonObject document = value.toObject();
            SummedDocument summed;
            summed.report = index;
            summed.path = document.value(u"path").toString();
            summed.name = document.value(u"name").toString();
            summed.language = document.value(u"language").toString();
            summed.counts = CountsOf(document, file);
            Add(source.counts, summed.counts);
            sum.documents.push_back(std::move(summed));
            ++source.documents;
        }
        // The report's own totals serve as a check against a damaged or edited file. Two documents
        // of 10 and 5 lines need "documents" 2 and "total" 15 here, and the other kinds must agree
        // as well.
        const QJsonObject totals = report.value(u"totals").toObject();
        if (Whole(totals, u"documents", file) != source.documents || !(CountsOf(totals, file) == source.counts))
            throw EVntoError(QStringLiteral("report \"%1\": its totals are not the sum of its documents").arg(file));
        // A report without "languages" gives an empty array and adds no rows; the overall totals
        // do not suffer, because they come from the documents.
        for (const QJsonValue &value : report.value(u"languages").toArray()) {
            const QJsonObject language = value.toObject();
            const QString name = language.value(u"name").toString();
            LanguageSummary &row = languages[name];
            row.name = name;
            row.files += Whole(language, u"files", file);
            Add(row.counts, CountsOf(language, file));
        }
        Add(sum.totals, source.counts);
        // The runs' times are added up; a report without the number adds 0 instead of being
        // refused.
        sum.elapsedSeconds += report.value(u"elapsedSeconds").toDouble();
        sum.reports.push_back(std::move(source));
    }
    // The table's order first, as a run lists them before ranking.
    std::vector<LanguageSummary> ordered;
    // Walks the language table and takes out each row it finds, so what remains in the map
    // afterwards is exactly the names the table does not have.
    for (const LanguageDefinition &definition : LanguageDefinitions()) {
        const auto found = languages.find(QString::fromLatin1(definition.name));
        if (found != languages.end()) {
            ordered.push_back(found->second);
            languages.erase(found);
        }
    }
    // Names outside the table are kept and follow in the map's string order, so no language row is
    // lost.
    for (auto &rest : languages)
        ordered.push_back(rest.second);
    sum.languages = FinishLanguageSummaries(std::move(ordered));
    return sum;
}

// A document without lines gives 0 in place of a division by zero; 25 lines of 200 give 12.5.
double Percent(qint64 count, qint64 total)
{
    return total > 0 ? double(count) / double(total) * 100.0 : 0.0;
}

// Writes the members without braces or a trailing comma, so the caller supplies the object around
// them and the separator before them. The keys are those CountsOf reads.
void AppendCounts(QByteArray &out, const TqzLineCounts &c)
{
    out += "\"total\": " + QByteArray::number(c.totalLines) + ", \"normal\": " + QByteArray::number(c.normalLines)
        + ", \"mixed\": " + QByteArray::number(c.mixedLines) + ", \"comment\": " + QByteArray::number(c.commentLines)
        + ", \"empty\": " + QByteArray::number(c.emptyLines);
}

// Writes the JSON by hand, section by section. Besides "reports" it carries the keys AddReports
// reads, with totals that match its documents, so a sum can itself be an operand of a later sum.
QByteArray FormatJson(const Sum &sum)
{
    QByteArray out = "{\n  \"reports\": [";
    for (size_t i = 0; i < sum.reports.size(); ++i) {
        // The comma belongs to the start of every element but the first, which leaves none after
        // the last.
        out += i == 0 ? "\n    {\"file\": " : ",\n    {\"file\": ";
        AppendJsonString(out, sum.reports[i].file);
        out += ", \"documents\": " + QByteArray::number(sum.reports[i].documents) + ", ";
        AppendCounts(out, sum.reports[i].counts);
        out += '}';
    }
    out += "\n  ],\n  \"documents\": [";
    for (size_t i = 0; i < sum.documents.size(); ++i) {
        const SummedDocument &d = sum.documents[i];
        out += i == 0 ? "\n    {\"report\": " : ",\n    {\"report\": ";
        // Each document names its report by file, looked up through the index, so a reader of the
        // JSON needs no positions.
        AppendJsonString(out, sum.reports[size_t(d.report)].file);
        out += ", \"path\": ";
        AppendJsonString(out, d.path);
        out += ", \"name\": ";
        AppendJsonString(out, d.name);
        // The key is left out for a document without a language; reading it back gives the same
        // empty string.
        if (!d.language.isEmpty()) {
            out += ", \"language\": ";
            AppendJsonString(out, d.language);
        }
        out += ", ";
        AppendCounts(out, d.counts);
        out += '}';
    }
    out += sum.documents.empty() ? "],\n" : "\n  ],\n";
    out += "  \"totals\": {\"documents\": " + QByteArray::number(qint64(sum.documents.size())) + ", ";
    AppendCounts(out, sum.totals);
    out += "},\n  \"languages\": [";
    for (size_t i = 0; i < sum.languages.size(); ++i) {
        out += i == 0 ? "\n    {\"name\": " : ",\n    {\"name\": ";
        AppendJsonString(out, sum.languages[i].name);
        out += ", \"files\": " + QByteArray::number(sum.languages[i].files) + ", ";
        AppendCounts(out, sum.languages[i].counts);
        out += '}';
    }
    out += sum.languages.empty() ? "],\n" : "\n  ],\n";
    out += "  \"version\": ";
    AppendJsonString(out, sum.version);
    out += ", \"rules\": ";
    AppendJsonString(out, sum.rules);
    out += ",\n  \"elapsedSeconds\": " + QByteArray::number(sum.elapsedSeconds) + "\n}\n";
    return out;
}

// One row for the delimited forms and the Files table alike. The cells must stay in the order of
// DocumentCaptions: name, five counts, four shares of the document's own total, then language,
// path and report.
QStringList DocumentCells(const Sum &sum, const SummedDocument &d)
{
    const TqzLineCounts &c = d.counts;
    return {d.name,
            QString::number(c.totalLines),
            QString::number(c.normalLines),
            QString::number(c.mixedLines),
            QString::number(c.commentLines),
            QString::number(c.emptyLines),
            FormatFixed(Percent(c.normalLines, c.totalLines), 8),
            FormatFixed(Percent(c.mixedLines, c.totalLines), 8),
            FormatFixed(Percent(c.commentLines, c.totalLines), 8),
            FormatFixed(Percent(c.emptyLines, c.totalLines), 8),
            d.language,
            d.path,
            sum.reports[size_t(d.report)].file};
}

// The three captions added here head the last three cells of DocumentCells; a column added to one
// must be added to the other.
QStringList DocumentCaptions()
{
    return DetailColumnCaptions() << QStringLiteral("Language") << QStringLiteral("Path") << QStringLiteral("Report");
}

// The tables appear in the order they are pushed: totals, language sections, reports, files.
ReportDocument SumReportDocument(const Sum &sum)
{
    ReportDocument document;
    document.title = QStringLiteral("Line count of %1 reports").arg(sum.reports.size());
    document.facts << std::pair(QStringLiteral("Rules"), sum.rules) << std::pair(QStringLiteral("vnto"), sum.version);
    document.tables.push_back(KindTotalsTable(qint64(sum.documents.size()), sum.totals));
    AddLanguageSections(document, sum.languages);
    ReportTable reports;
    reports.title = QStringLiteral("Reports");
    reports.header = {QStringLiteral("Report"), QStringLiteral("Documents"), QStringLiteral("Total")};
    reports.numeric = {false, true, true};
    for (const SourceReport &report : sum.reports)
        reports.rows << QStringList{report.file, QString::number(report.documents), QString::number(report.counts.totalLines)};
    document.tables.push_back(reports);
    ReportTable files;
    files.title = QStringLiteral("Files");
    files.listsFiles = true;
    files.header = DocumentCaptions();
    // Starts with all columns numeric, then clears the name and the last three. For the thirteen
    // cells of DocumentCells that leaves columns 1 to 9 numeric and 0, 10, 11 and 12 as text.
    files.numeric = QList<bool>(files.header.size(), true);
    files.numeric[0] = false;
    for (qsizetype c = files.header.size() - 3; c < files.header.size(); ++c)
        files.numeric[c] = false;
    for (const SummedDocument &d : sum.documents)
        files.rows << DocumentCells(sum, d);
    document.tables.push_back(files);
    return document;
}

} // namespace

QByteArray SumOutput(const Options &options)
{
    // All reports are read and checked first, so a bad last file fails the command whatever the
    // format.
    const Sum sum = AddReports(options.operands);
    switch (options.format) {
    case OutputFormat::Json:
        return FormatJson(sum);
    case OutputFormat::Csv:
    // Both forms differ only in the delimiter.
    case OutputFormat::Tsv: {
        QList<QStringList> rows;
        for (const SummedDocument &d : sum.documents)
            rows << DocumentCells(sum, d);
        return FormatDelimited(DocumentCaptions(), rows, options.format == OutputFormat::Csv ? QLatin1Char(';') : QLatin1Char('\t'));
    }
    case OutputFormat::Markdown:
        return FormatMarkdown(SumReportDocument(sum), options.byFile);
    case OutputFormat::Html:
        return FormatHtml(SumReportDocument(sum));
    // Leaves the switch for the plain report below it.
    case OutputFormat::Table:
        break;
    }
    return FormatPlainReport(SumReportDocument(sum), options.byFile);
}

} // namespace vnto
