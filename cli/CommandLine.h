#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vnto {

enum class Command { Count, Project, FileInfo, Help, Version };
enum class OutputFormat { Table, Csv, Tsv, Json };

struct Options
{
    Command command = Command::Help;
    QString language;        // --lang of `count`
    QString target;          // FOLDER of `count`, FILE of `project` and `fileinfo`
    OutputFormat format = OutputFormat::Table;
    bool formatGiven = false;
    QString outputFile;      // empty: standard output
};

struct ParseResult
{
    std::optional<Options> options;
    QString usageError;      // one line, set when options is empty
};

// `arguments` without the program name.
ParseResult ParseCommandLine(const QStringList &arguments);

QString HelpText();

} // namespace vnto
