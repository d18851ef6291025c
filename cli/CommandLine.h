#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vnto {

enum class Command { Count, Project, FileInfo, Languages, Help, Version };
enum class OutputFormat { Table, Csv, Tsv, Json };

struct Options
{
    Command command = Command::Help;
    QString language;        // --lang of `count`; empty or "all": every language the table knows
    bool noIgnore = false;   // --no-ignore: git's ignore rules left out of an all-languages run
    QStringList excludes;    // --exclude GLOB, in the order given
    QString target;          // FOLDER of `count`, FILE of `project` and `fileinfo`
    OutputFormat format = OutputFormat::Table;
    bool formatGiven = false;
    QString outputFile;      // empty: standard output
};

// An all-languages count rather than one of the five folder commands.
inline bool AllLanguages(const Options &options)
{
    return options.command == Command::Count
        && (options.language.isEmpty() || options.language == QLatin1String("all"));
}

struct ParseResult
{
    std::optional<Options> options;
    QString usageError;      // one line, set when options is empty
};

// `arguments` without the program name.
ParseResult ParseCommandLine(const QStringList &arguments);

QString HelpText();

} // namespace vnto
