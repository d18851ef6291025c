#include "Vnto.h"

#include "CodeBaseParser.h"
#include "CommandLine.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "FileInfoRows.h"
#include "IgnoreRules.h"
#include "Languages.h"
#include "RunReport.h"
#include "SaveFile.h"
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

void PrintError(const QString &message)
{
    std::fprintf(stderr, "vnto: %s\n", message.toLocal8Bit().constData());
}

int UsageError(const QString &message)
{
    PrintError(message + QLatin1String("; try 'vnto --help'"));
    return ExitUsage;
}

bool WriteAll(std::FILE *stream, const QByteArray &bytes)
{
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) == std::size_t(bytes.size())
        && std::fflush(stream) == 0;
}

// The whole output is produced before anything is written, so a failed analysis never
// leaves a partial file, and an existing one is replaced only on success.
int WriteOutput(const Options &options, const QByteArray &bytes)
{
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

QByteArray Format(const Options &options, const RunReport &report)
{
    switch (options.format) {
    case OutputFormat::Csv:
        return FormatCsv(report);
    case OutputFormat::Tsv:
        return FormatTsv(report);
    case OutputFormat::Json:
        return FormatJson(report);
    case OutputFormat::Table:
        break;
    }
    return FormatTable(report);
}

std::unique_ptr<TqzProjectParser> CreateParser(bool pascalProject)
{
    if (pascalProject)
        return std::make_unique<TqzDelphiProject>();
    return std::make_unique<TqzProjectParser>();
}

int RunAnalysis(const Options &options)
{
    std::unique_ptr<IgnoreRules> rules; // outlives the parser that asks it
    std::unique_ptr<TqzProjectParser> parser;
    const bool projectRun = options.command == Command::Project;
    if (projectRun) {
        if (!FileExists(options.target)) {
            PrintError(QStringLiteral("project file \"%1\" not found").arg(options.target));
            return ExitAnalysisFailed;
        }
        parser = CreateParser(true);
        parser->SetDocumentClass(&TqzDelphiDocument::Create);
        // Relative unit names then resolve against the project's own folder.
        parser->SetProjectFile(AbsolutePath(options.target));
    } else {
        if (!DirectoryExists(options.target)) {
            PrintError(QStringLiteral("folder \"%1\" not found").arg(options.target));
            return ExitAnalysisFailed;
        }
        if (AllLanguages(options)) {
            parser = std::make_unique<TqzCodeBaseParser>();
        } else {
            const TqzLanguage &language = *FindLanguage(options.language);
            parser = CreateParser(language.PascalProject);
            ConfigureLanguageParser(*parser, language);
        }
        // A one-language run honours only the user's own exclusions: it stays the plain search.
        IgnoreRules::Options ignore;
        ignore.honourGit = AllLanguages(options) && !options.noIgnore;
        ignore.excludes = options.excludes;
        try {
            rules = std::make_unique<IgnoreRules>(options.target, ignore);
        } catch (const EVntoError &error) {
            PrintError(error.message());
            return ExitAnalysisFailed;
        }
        if (!rules->ignoresNothing()) {
            parser->SetExclusion([r = rules.get()](QStringView path, bool folder) { return r->isIgnored(path, folder); });
        }
    }

    std::unique_ptr<TerminalProgress> progress;
    if (::isatty(STDERR_FILENO)) {
        progress = std::make_unique<TerminalProgress>(stderr);
        parser->SetProgressBar(progress.get());
        parser->SetProcessMessages([bar = progress.get()] { bar->tick(); });
    }

    const auto start = std::chrono::steady_clock::now();
    try {
        if (projectRun)
            parser->AnalyzeProject();
        else
            parser->AnalyzeFolder(options.target, true);
    } catch (const EVntoError &error) {
        if (progress)
            progress->finish();
        PrintError(error.message());
        return ExitAnalysisFailed;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (progress) {
        progress->finish();
        parser->SetProgressBar(nullptr);
    }

    return WriteOutput(options, Format(options, RunReport{*parser, elapsed, projectRun, AllLanguages(options)}));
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
    const Options &options = *parsed.options;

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
    case Command::Count:
    case Command::Project:
        break;
    }
    try {
        return RunAnalysis(options);
    } catch (const std::exception &error) {
        PrintError(QString::fromLocal8Bit(error.what()));
        return ExitAnalysisFailed;
    }
}

} // namespace vnto
