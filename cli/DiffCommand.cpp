/*
 * Carries out a diff from parsed options to finished bytes. Each operand is resolved to a side, a
 * folder on disk or a revision, the two trees are compared, and the result is handed to the writer
 * of the chosen format.
 */
#include "DiffCommand.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "FolderCommands.h"

namespace vnto {

DiffSide DiffSideOf(const QString &operand, const QString &folder)
{
    // A folder on disk wins over a revision of the same name. The empty revision is what marks a
    // side as read from disk, and DiffOutput tests for it.
    if (DirectoryExists(operand))
        return {operand, QString()};
    return {folder, operand};
}

QByteArray FormatDiff(const DiffReport &report, OutputFormat format, bool byFile)
{
    switch (format) {
    case OutputFormat::Csv:
        return FormatDiffDelimited(report.result, QLatin1Char(';'));
    case OutputFormat::Tsv:
        return FormatDiffDelimited(report.result, QLatin1Char('\t'));
    case OutputFormat::Json:
        return FormatDiffJson(report);
    case OutputFormat::Markdown:
        return FormatMarkdown(DiffReportDocument(report), byFile);
    case OutputFormat::Html:
        return FormatHtml(DiffReportDocument(report));
    // Leaves the switch for the plain report below. With each format listed and no default, a
    // compiler can warn when a new one is added.
    case OutputFormat::Table:
        break;
    }
    return FormatPlainReport(DiffReportDocument(report), byFile);
}

QByteArray DiffOutput(const Options &options)
{
    // Needs at least two operands; at() does not tolerate a missing one.
    const QString &oldName = options.operands.at(0);
    const QString &newName = options.operands.at(1);
    TreeDiffSettings settings;
    // A null language stands for a run over the language table.
    settings.language = AllLanguages(options) ? nullptr : FindLanguage(options.language);
    settings.rows = options.rows;
    settings.noIgnore = options.noIgnore;
    settings.excludes = options.excludes;
    settings.jobs = options.jobs;
    settings.rules = RulesForRun(!AllLanguages(options), options.rules);
    settings.lexical.docStringsAsComments = options.docStringsAsComments;
    const DiffSide oldSide = DiffSideOf(oldName, options.target);
    const DiffSide newSide = DiffSideOf(newName, options.target);
    // A third operand is FOLDER, which matters just to sides that are revisions. If both sides are
    // folders it would go unused, so the command is refused.
    if (options.operands.size() > 2 && oldSide.revision.isEmpty() && newSide.revision.isEmpty())
        throw EVntoError(QStringLiteral("FOLDER \"%1\" names the folder of revisions, but \"%2\" and \"%3\" are both folders")
                             .arg(options.target, oldName, newName));
    const TreeDiffResult result = DiffTrees(oldSide, newSide, settings);
    return FormatDiff({result, oldName, newName}, options.format, options.byFile);
}

} // namespace vnto
