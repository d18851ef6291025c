#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "LexicalScanner.h"

namespace vnto {

enum class Command { Count, Project, FileInfo, Languages, History, Diff, Sum, Help, Version };
enum class OutputFormat { Table, Csv, Tsv, Json, Markdown, Html };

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
    QString revision;        // --rev of `count` (empty: the folder on disk) and `history` (empty: HEAD)
    int maxCommits = 200;    // --max of `history`
    std::optional<QDateTime> since; // --since of `history`
    int every = 1;           // --every of `history`
    int jobs = 0;            // -j/--jobs: threads that count; 0 = one per core, 1 = the calling thread alone
    bool jobsGiven = false;
    std::optional<CountingRules> rules; // --rules lexical|marker
    bool docStringsAsComments = false;  // --doc-strings-as-comments
    std::vector<const LanguageDefinition *> rows; // --lang naming table rows: those only
    bool byFile = false;     // --by-file: the table and markdown forms list each file too
    QStringList operands;    // OLD, NEW (and FOLDER, when given) of `diff`, the reports of `sum`
};

// A count (or history) over the language table, all of it or the rows --lang names, rather than
// one of the five folder commands.
bool AllLanguages(const Options &options);

// How a run over the language table counts and which rows it takes; and the rules of any run.
CodeBaseCounting CountingOf(const Options &options);

struct ParseResult
{
    std::optional<Options> options;
    QString usageError;      // one line, set when options is empty
};

// `arguments` without the program name.
ParseResult ParseCommandLine(const QStringList &arguments);

QString HelpText();

} // namespace vnto
