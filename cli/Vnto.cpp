/*
 * Runs one command line from raw arguments to exit code. Run decodes and parses the words and
 * dispatches on the command. Count and project go through RunAnalysis, which sets up a parser,
 * lets it work and hands it to WriteReport to be streamed; history, diff, sum, languages and file
 * info produce their bytes whole and pass them to WriteOutput. Messages and progress go to
 * standard error, which keeps them out of a report sent to standard output.
 */
#include "Vnto.h"

#include "CodeBaseParser.h"
#include "CommandLine.h"
#include "CountReports.h"
#include "DiffCommand.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "FileInfoRows.h"
#include "History.h"
#include "IgnoreRules.h"
#include "FolderCommands.h"
#include "NameText.h"
#include "RevisionHistory.h"
#include "RevisionParser.h"
#include "RunReport.h"
#include "SaveFile.h"
#include "SumCommand.h"
#include "TerminalProgress.h"
#include "VntoConfig.h"
#include "o_QZProjectParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace vnto {

namespace {

// Messages name files: their control characters and undecodable bytes are shown escaped.
void PrintError(const QString &message)
{
    // The converted bytes are a temporary that lives until the call ends, so constData stays valid
    // for fprintf.
    std::fprintf(stderr, "vnto: %s\n", TerminalText(message).toLocal8Bit().constData());
}

// For a command line that cannot be understood; failures of the work itself return
// ExitAnalysisFailed instead.
int UsageError(const QString &message)
{
    PrintError(message + QLatin1String("; try 'vnto --help'"));
    return ExitUsage;
}

// The flush is part of the check: stdio may accept bytes into its buffer and meet a full disk only
// when they are written out. Empty output passes, as 0 bytes are asked for and 0 written.
bool WriteAll(std::FILE *stream, const QByteArray &bytes)
{
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size())
        && std::fflush(stream) == 0;
}

// The whole output is produced before anything is written, so a failed analysis never
// leaves a partial file, and an existing one is replaced only on success.
int WriteOutput(const Options &options, const QByteArray &bytes)
{
    // An empty file name selects standard output.
    if (options.outputFile.isEmpty()) {
        if (!WriteAll(stdout, bytes)) {
            PrintError(QStringLiteral("cannot write to standard output"));
            return ExitAnalysisFailed;
        }
        return ExitSuccess;
    }
    try {
        SaveBytesToFile(options.outputFile, bytes);
    } catch (const EVntoError &error) {
        PrintError(error.message());
        return ExitAnalysisFailed;
    }
    return ExitSuccess;
}

// A finished run's report, written as it is made: a run of a million files would otherwise hold
// its whole report beside its results. The file is still replaced only once all of it is written.
// Writes what `make` returns; its failure is reported as the analysis's.
template <typename Make>
int WriteReported(const Options &options, const Make &make)
{
    // make runs inside the try and before WriteOutput is entered, so when it throws nothing has
    // been written. EVntoError has its own handler for its message; std::exception takes others,
    // such as a failed allocation.
    try {
        return WriteOutput(options, make());
    } catch (const EVntoError &error) {
        PrintError(error.message());
    } catch (const std::exception &error) {
        PrintError(QString::fromLocal8Bit(error.what()));
    }
    return ExitAnalysisFailed;
}

// Streams a finished run's report piece by piece to standard output or into the file. The parser
// behind the report is read while writing, so it must still exist.
int WriteReport(const Options &options, const RunReport &report)
{
    // One producer serves both destinations; only the sink differs. CSV, TSV, JSON and the table
    // arrive in pieces, whereas Markdown and HTML are built whole and handed over as a single
    // piece.
    const auto produce = [&](const ReportSink &sink) {
        switch (options.format) {
        case OutputFormat::Csv:
            return WriteCsv(report, sink);
        case OutputFormat::Tsv:
            return WriteTsv(report, sink);
        case OutputFormat::Json:
            return WriteJson(report, sink);
        case OutputFormat::Markdown:
            return sink(FormatMarkdown(CountReportDocument(report, options.target), options.byFile));
        case OutputFormat::Html:
            return sink(FormatHtml(CountReportDocument(report, options.target)));
        case OutputFormat::Table:
            break;
        }
        WriteTable(report, sink);
    };
    if (options.outputFile.isEmpty()) {
        bool written = true;
        produce([&written](QByteArrayView piece) {
            // The sink cannot report failure to the writer, so the flag remembers it. After the
            // first short write the && skips fwrite for the remaining pieces, and no later piece
            // lands behind a gap.
            written = written && std::fwrite(piece.data(), 1, std::size_t(piece.size()), stdout) == std::size_t(piece.size());
        });
        // Flushed even when every fwrite succeeded, because buffered bytes can still fail here.
        if (!written || std::fflush(stdout) != 0) {
            PrintError(QStringLiteral("cannot write to standard output"));
            return ExitAnalysisFailed;
        }
        return ExitSuccess;
    }
    try {
        // Here a failure arrives as an EVntoError rather than through a flag.
        SaveToFile(options.outputFile, [&](const SaveFileWriter &write) { produce(write); });
    } catch (const EVntoError &error) {
        PrintError(error.message());
        return ExitAnalysisFailed;
    }
    return ExitSuccess;
}

std::unique_ptr<TqzProjectParser> CreateParser(bool pascalProject)
{
    if (pascalProject)
        return std::make_unique<TqzDelphiProject>();
    return std::make_unique<TqzProjectParser>();
}

// Checks the target, chooses and configures a parser, runs it and writes the report. Everything
// the parser is told has to be set before the Analyze call.
int RunAnalysis(const Options &options)
{
    // Locals are destroyed in reverse order, so declaring the rules before the parser keeps the
    // raw pointer in its exclusion callback valid.
    std::unique_ptr<IgnoreRules> rules; // outlives the parser that asks it
    std::unique_ptr<TqzProjectParser> parser;
    const bool projectRun = options.command == Command::Project;
    if (projectRun) {
        if (!FileExists(options.target)) {
            PrintError(QStringLiteral("project file \"%1\" not found").arg(options.target));
            return ExitAnalysisFailed;
        }
        parser = CreateParser(true);
        const CodeBaseCounting counting = CountingOf(options);
        // rulesFor(true) asks for the rules of a one-language run; RunHistory passes the same flag
        // as !AllLanguages(options).
        parser->SetDocumentClass(DocumentClassFor(*FindLanguage(u"delphi"), counting.rulesFor(true), counting.lexical));
        // Relative unit names then resolve against the project's own folder.
        parser->SetProjectFile(AbsolutePath(options.target));
    } else {
        if (!DirectoryExists(options.target)) {
            PrintError(QStringLiteral("folder \"%1\" not found").arg(options.target));
            return ExitAnalysisFailed;
        }
        const bool atRevision = !options.revision.isEmpty();
        if (atRevision) {
            // Held by its concrete type until it is set up, then moved into the common pointer. A
            // null language stands for all languages.
            auto revisionParser = std::make_unique<TqzRevisionParser>();
            revisionParser->SetRevision(options.revision);
            revisionParser->SetLanguage(AllLanguages(options) ? nullptr : FindLanguage(options.language));
            revisionParser->SetCounting(CountingOf(options));
            parser = std::move(revisionParser);
        } else if (AllLanguages(options)) {
            auto codeBaseParser = std::make_unique<TqzCodeBaseParser>();
            codeBaseParser->SetCounting(CountingOf(options));
            parser = std::move(codeBaseParser);
        } else {
            // The name must be one that FindLanguage knows, since its result is dereferenced at
            // once.
            const TqzLanguage &language = *FindLanguage(options.language);
            parser = CreateParser(language.PascalProject);
            ConfigureLanguageParser(*parser, language);
            const CodeBaseCounting counting = CountingOf(options);
            parser->SetDocumentClass(DocumentClassFor(language, counting.rulesFor(true), counting.lexical));
        }
        // A one-language run honours only the user's own exclusions: it stays the plain search.
        IgnoreRules::Options ignore;
        // A commit holds what was committed: at a revision no ignore file applies.
        ignore.honourGit = AllLanguages(options) && !options.noIgnore && !atRevision;
        // The user's exclusions apply to every folder run, at a revision too; only git's ignore
        // files depend on the conditions above.
        ignore.excludes = options.excludes;
        // Handlers are tried in order, so the narrower RepositoryError comes first; only it gets
        // the hint about --no-ignore.
        try {
            rules = std::make_unique<IgnoreRules>(options.target, ignore);
        } catch (const IgnoreRules::RepositoryError &error) {
            PrintError(error.message() + QStringLiteral(" (--no-ignore counts without git's ignore rules)"));
            return ExitAnalysisFailed;
        } catch (const EVntoError &error) {
            PrintError(error.message());
            return ExitAnalysisFailed;
        }
        // Without anything to ignore no callback is installed, which spares the search a call for
        // each path. The callback borrows the rules and does not own them.
        if (!rules->ignoresNothing()) {
            parser->SetExclusion([r = rules.get()](QStringView path, bool folder) { return r->isIgnored(path, folder); });
        }
    }

    parser->SetJobs(options.jobs);

    std::unique_ptr<TerminalProgress> progress;
    // Tests standard error, where the bar is drawn: a report redirected to a file still shows
    // progress, while a redirected error stream gets no control sequences.
    if (::isatty(STDERR_FILENO)) {
        progress = std::make_unique<TerminalProgress>(stderr);
        parser->SetProgressBar(progress.get());
        parser->SetProcessMessages([bar = progress.get()] { bar->tick(); });
    }

    // A steady clock is not moved by changes to the system time. Only the analysis is timed,
    // neither the set-up before it nor the writing of the report.
    const auto start = std::chrono::steady_clock::now();
    try {
        if (projectRun)
            parser->AnalyzeProject();
        else
            parser->AnalyzeFolder(options.target, true);
    } catch (const EVntoError &error) {
        // The bar is erased before the message is printed, or the message would continue on the
        // bar's line. For other exceptions the bar's destructor does this while the stack unwinds
        // to Run.
        if (progress)
            progress->finish();
        PrintError(error.message());
        return ExitAnalysisFailed;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Erased before the report is written, as both may go to the same terminal. The parser lives
    // on to serve the report, so it lets go of the bar here.
    if (progress) {
        progress->finish();
        parser->SetProgressBar(nullptr);
    }

    // RunReport keeps a reference to the parser, which this function owns until WriteReport has
    // returned.
    return WriteReport(options, RunReport{*parser, elapsed, projectRun, AllLanguages(options)});
}

// Copies the options into a HistoryOptions, builds the points and writes them in the chosen
// format. No parser is set up here; BuildHistory reports its progress through the callback.
int RunHistory(const Options &options)
{
    HistoryOptions history;
    // Assigned only when given, so that otherwise the default of HistoryOptions stands.
    if (!options.revision.isEmpty())
        history.revision = options.revision;
    history.maxCommits = options.maxCommits;
    history.since = options.since;
    history.every = options.every;
    history.language = AllLanguages(options) ? nullptr : FindLanguage(options.language);
    history.jobs = options.jobs;
    history.counting = CountingOf(options);

    std::unique_ptr<TerminalProgress> progress;
    if (::isatty(STDERR_FILENO))
        progress = std::make_unique<TerminalProgress>(stderr);
    HistoryResult result;
    try {
        // The pointer is null when standard error is not a terminal, hence the test inside the
        // callback.
        result = BuildHistory(options.target, history, [bar = progress.get()](int done, int total) {
            if (bar) {
                // setMaximum is what switches the line from the search count to the bar.
                bar->setMaximum(total);
                bar->setValue(done);
            }
        });
    } catch (const EVntoError &error) {
        if (progress)
            progress->finish();
        PrintError(error.message());
        return ExitAnalysisFailed;
    }
    if (progress)
        progress->finish();
    // A folder command's history by its own marker rules reads as it always did.
    const CountingRules counted = history.counting.rulesFor(!AllLanguages(options));
    // Names the rules for an all-language history, and for a one-language one only if they are not
    // Marker; in the remaining case the pointer is null. Only the JSON and table forms take it.
    const char *rules = AllLanguages(options) || counted != CountingRules::Marker ? RulesName(counted) : nullptr;
    switch (options.format) {
    case OutputFormat::Csv:
        return WriteOutput(options, FormatHistoryDelimited(result.points, QLatin1Char(';')));
    case OutputFormat::Tsv:
        return WriteOutput(options, FormatHistoryDelimited(result.points, QLatin1Char('\t')));
    case OutputFormat::Json:
        return WriteOutput(options, FormatHistoryJson(result.points, rules));
    case OutputFormat::Markdown:
        return WriteOutput(options, FormatMarkdown(HistoryReportDocument(result.points, options.target), true));
    case OutputFormat::Html:
        return WriteOutput(options, FormatHtml(HistoryReportDocument(result.points, options.target)));
    case OutputFormat::Table:
        break;
    }
    return WriteOutput(options, FormatHistoryTable(result.points, rules));
}

} // namespace

int Run(const QByteArrayList &arguments)
{
    QStringList words;
    // Decoded as the engine decodes names, so a folder whose name is not UTF-8 can be counted.
    for (const QByteArray &raw : arguments)
        words << DecodeFileName(raw);

    const ParseResult parsed = ParseCommandLine(words);
    if (!parsed.options)
        return UsageError(parsed.usageError);
    // Refers into parsed, which stays alive until Run returns.
    const Options &options = *parsed.options;

    // Each command returns from its case except Count and Project, which leave the switch for the
    // analysis below.
    switch (options.command) {
    case Command::Help:
        return WriteAll(stdout, HelpText().toUtf8()) ? ExitSuccess : ExitAnalysisFailed;
    case Command::Version:
        return WriteAll(stdout, QByteArray("vnto ") + VntoConfig::Version + '\n') ? ExitSuccess
                                                                                  : ExitAnalysisFailed;
    case Command::FileInfo:
        try {
            return WriteOutput(options, FormatFileInfo(options.target));
        } catch (const EVntoError &error) {
            PrintError(error.message());
            return ExitAnalysisFailed;
        }
    case Command::Languages:
        return WriteOutput(options, options.format == OutputFormat::Json ? FormatLanguageTableJson()
                                                                         : FormatLanguageTable());
    case Command::History:
        // RunHistory reports an EVntoError from building the history itself; this handler turns
        // other standard exceptions into an exit code.
        try {
            return RunHistory(options);
        } catch (const std::exception &error) {
            PrintError(QString::fromLocal8Bit(error.what()));
            return ExitAnalysisFailed;
        }
    case Command::Diff:
        // Passed as a lambda so that the work starts inside WriteReported's try block; a plain
        // argument would be evaluated before it.
        return WriteReported(options, [&] { return DiffOutput(options); });
    case Command::Sum:
        return WriteReported(options, [&] { return SumOutput(options); });
    case Command::Count:
    case Command::Project:
        break;
    }
    // By the time this handler prints, RunAnalysis has unwound and its progress bar is gone from
    // the terminal.
    try {
        return RunAnalysis(options);
    } catch (const std::exception &error) {
        PrintError(QString::fromLocal8Bit(error.what()));
        return ExitAnalysisFailed;
    }
}

} // namespace vnto
