#include "Vnto.h"

#include "CommandLine.h"
#include "Exceptions.h"
#include "FileInfoRows.h"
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

// A path that does not survive the trip through QString (bytes that are not valid in the
// locale's encoding) would name another file; refuse it rather than count the wrong thing.
bool RoundTrips(const QByteArray &raw)
{
    return QFile::encodeName(QFile::decodeName(raw)) == raw;
}

// Exposes the collected paths, so names the engine could not decode are found after a run.
template <class Parser>
class TCliParser : public Parser
{
public:
    using Parser::Parser;
    const QStringList &CollectedFiles() const { return this->FClensedProjectFiles; }
};

std::unique_ptr<TqzProjectParser> CreateParser(bool pascalProject)
{
    if (pascalProject)
        return std::make_unique<TCliParser<TqzDelphiProject>>();
    return std::make_unique<TCliParser<TqzProjectParser>>();
}

const QStringList &CollectedFiles(const TqzProjectParser &parser)
{
    if (const auto *pascal = dynamic_cast<const TCliParser<TqzDelphiProject> *>(&parser))
        return pascal->CollectedFiles();
    return static_cast<const TCliParser<TqzProjectParser> &>(parser).CollectedFiles();
}

// A file name that is not valid in the locale's encoding reaches the engine with replacement
// characters, no longer names the file and would be skipped without a word: fail instead.
bool ReportUndecodableNames(const TqzProjectParser &parser)
{
    bool found = false;
    for (const QString &path : CollectedFiles(parser)) {
        if (path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path)) {
            PrintError(QStringLiteral("cannot read \"%1\": its name is not valid in the locale's encoding")
                           .arg(path));
            found = true;
        }
    }
    return found;
}

int RunAnalysis(const Options &options)
{
    std::unique_ptr<TqzProjectParser> parser;
    const bool projectRun = options.command == Command::Project;
    if (projectRun) {
        const QFileInfo project(options.target);
        if (!project.isFile()) {
            PrintError(QStringLiteral("project file \"%1\" not found").arg(options.target));
            return ExitAnalysisFailed;
        }
        parser = CreateParser(true);
        parser->SetDocumentClass(&TqzDelphiDocument::Create);
        // Relative unit names then resolve against the project's own folder.
        parser->SetProjectFile(project.absoluteFilePath());
    } else {
        if (!QFileInfo(options.target).isDir()) {
            PrintError(QStringLiteral("folder \"%1\" not found").arg(options.target));
            return ExitAnalysisFailed;
        }
        const TqzLanguage &language = *FindLanguage(options.language);
        parser = CreateParser(language.PascalProject);
        ConfigureLanguageParser(*parser, language);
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

    if (ReportUndecodableNames(*parser))
        return ExitAnalysisFailed;
    return WriteOutput(options, Format(options, RunReport{*parser, elapsed, projectRun}));
}

} // namespace

int Run(const QByteArrayList &arguments)
{
    QStringList words;
    for (const QByteArray &raw : arguments) {
        if (!RoundTrips(raw))
            return UsageError(QStringLiteral("argument is not valid in the locale's encoding: %1")
                                  .arg(QFile::decodeName(raw)));
        words << QFile::decodeName(raw);
    }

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
