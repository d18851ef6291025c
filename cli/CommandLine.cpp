/*
 * Turns the argument list into either a filled Options value or one message for the user.
 * ParseCommandLine first walks the arguments, storing option values and setting the rest aside as
 * positional; only then is the command known, so the second half checks which options belong to it
 * and settles the target. The first mistake met ends the parse. CheckLanguage must run before
 * AllLanguages or CountingOf is asked, since it normalises the language and fills the table rows
 * they rely on. Whether a path or revision exists is not checked here.
 */
#include "CommandLine.h"

#include <algorithm>

#include "LanguageTable.h"
#include "FolderCommands.h"

#include <algorithm>

namespace vnto {

namespace {

// Built from Languages() on each call, so the error message and the help text both follow that
// table without a second list to maintain.
QString LanguageKeys()
{
    QStringList keys;
    for (const TqzLanguage &language : Languages())
        keys << QLatin1String(language.Key);
    return keys.join(QLatin1Char('|'));
}

// Matches the exact lower-case spelling: "csv" is taken, "CSV" gives nullopt, unlike --lang, which
// ignores case. A format added here must also be added to the error text in ParseCommandLine and
// to HelpText.
std::optional<OutputFormat> ParseFormat(const QString &text)
{
    if (text == QLatin1String("table"))
        return OutputFormat::Table;
    if (text == QLatin1String("csv"))
        return OutputFormat::Csv;
    if (text == QLatin1String("tsv"))
        return OutputFormat::Tsv;
    if (text == QLatin1String("json"))
        return OutputFormat::Json;
    if (text == QLatin1String("markdown"))
        return OutputFormat::Markdown;
    if (text == QLatin1String("html"))
        return OutputFormat::Html;
    return std::nullopt;
}

// An error is a result without options, so callers test the options first and read the message
// only when they are absent.
ParseResult Fail(const QString &message)
{
    return {std::nullopt, message};
}

// Decimal digits and nothing else: QString::toInt would also take blanks around them and a sign.
std::optional<int> ParseDigits(const QString &text)
{
    // The empty text needs its own test because all_of is true over nothing. Comparing against '0'
    // to '9' also keeps out the digits of other scripts, which QChar::isDigit would accept.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    // Digits alone can still overflow an int: "2147483648" passes the test above, but toInt clears
    // ok and the result is nullopt instead of a wrong number.
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Zero is refused here, while ParseJobs accepts it: "0" parses to 0, fails the test and gives
// nullopt, whereas "007" gives 7.
std::optional<int> ParsePositive(const QString &text)
{
    const std::optional<int> value = ParseDigits(text);
    return value && *value > 0 ? value : std::nullopt;
}

// A day (its start, local time) or an ISO 8601 time, with or without an offset.
std::optional<QDateTime> ParseDate(const QString &text)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid())
        return day.startOfDay();
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

// Beyond this many threads a run only waits on the disk and the scheduler.
constexpr int MaxJobs = 256;

// Zero is a valid answer, meaning one thread per core, so callers must test the optional itself
// and not the number in it. "256" passes, "257" gives nullopt.
std::optional<int> ParseJobs(const QString &text)
{
    const std::optional<int> jobs = ParseDigits(text);
    return jobs && *jobs <= MaxJobs ? jobs : std::nullopt;
}

// The table rows --lang names, separated by commas, ignoring case; empty when one is unknown.
std::vector<const LanguageDefinition *> RowsNamed(const QString &names, QString &unknown)
{
    // The pointers are the ones FindLanguageDefinition returns; nothing here owns or copies the
    // definitions, so the table has to outlive the options.
    std::vector<const LanguageDefinition *> rows;
    for (const QString &name : names.split(QLatin1Char(','))) {
        const LanguageDefinition *row = FindLanguageDefinition(QStringView(name).trimmed());
        if (!row) {
            // One unknown name discards the rows already found: "rust,nosuch" returns no rows and
            // reports "nosuch". An empty result therefore means failure to the caller, as split
            // yields at least one name.
            unknown = name.trimmed();
            return {};
        }
        // A row named twice, or through two names that lead to the same definition, is kept once
        // at its first place, so "rust,go,rust" gives two rows.
        if (std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    return rows;
}

// A --lang value: "all", a folder command's key (normalised to its spelling), or table rows.
std::optional<QString> CheckLanguage(Options &options)
{
    // "all" and no --lang at all become the same empty string, so later code has a single form of
    // "every language" to test. Here nullopt means success; a string is the error message.
    if (options.language.isEmpty() || options.language.compare(u"all", Qt::CaseInsensitive) == 0) {
        options.language.clear();
        return std::nullopt;
    }
    // Folder command keys are tried before table rows, so a name that is both selects the folder
    // command. Only the whole value is compared: a key inside a comma-separated list is looked up
    // as a table row instead.
    for (const TqzLanguage &language : Languages()) {
        if (options.language.compare(QLatin1String(language.Key), Qt::CaseInsensitive) == 0) {
            options.language = QLatin1String(language.Key);
            return std::nullopt;
        }
    }
    QString unknown;
    // On success the language keeps the text as typed and the rows carry the meaning; AllLanguages
    // counts on that text not being a folder command's key.
    options.rows = RowsNamed(options.language, unknown);
    if (!options.rows.empty())
        return std::nullopt;
    // The two-argument form of arg fills both places in one pass, so a "%2" typed by the user
    // inside the name is printed as it is and not replaced by the keys.
    return QStringLiteral("unknown language '%1' (all|%2, or names `vnto languages` lists, separated by commas)")
        .arg(unknown, LanguageKeys());
}

} // namespace

// True also for named table rows, not only for "all": what matters is that no folder command was
// chosen. So --no-ignore goes with --lang rust but not with a folder command's key. The command
// must already be set in the options, or the answer is false.
bool AllLanguages(const Options &options)
{
    return (options.command == Command::Count || options.command == Command::History || options.command == Command::Diff)
        && !FindLanguage(options.language);
}

// Without --rules the choice stays empty rather than being given a default here, because the
// default differs between a count of all languages and a folder command.
CodeBaseCounting CountingOf(const Options &options)
{
    CodeBaseCounting counting;
    counting.chosen = options.rules;
    counting.lexical.docStringsAsComments = options.docStringsAsComments;
    counting.rows = options.rows;
    return counting;
}

// Options may stand before or after the command, since positional arguments are only collected
// during the loop and interpreted after it. A successful result for Help or Version carries no
// target; for the other commands the target has been set, and is empty only for languages and for
// fileinfo without a FILE.
ParseResult ParseCommandLine(const QStringList &arguments)
{
    Options options;
    QStringList positional;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    QStringList historyOptions; // --max, --since, --every: checked once the command is known

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A lone "-" counts as a positional argument, not as an option. Once "--" has been seen
        // everything goes this way, so a folder whose name begins with a dash can be given.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            positional << argument;
            continue;
        }
        // Only the first "--" is dropped; a second one is caught by the test above and becomes a
        // positional argument.
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            version = true;
            continue;
        }
        if (argument == QLatin1String("--no-ignore")) {
            options.noIgnore = true;
            continue;
        }
        if (argument == QLatin1String("--doc-strings-as-comments")) {
            options.docStringsAsComments = true;
            continue;
        }
        if (argument == QLatin1String("--by-file")) {
            options.byFile = true;
            continue;
        }

        // Options with a value: "--name value" or "--name=value" (and "-jN", as make and rg take it).
        QString name = argument;
        // Optional, so that "--lang=" (a value that is empty) stays distinct from "--lang" (no
        // value yet, the next argument is taken).
        std::optional<QString> value;
        // The split is at the first equals sign, so "--exclude=a=b" gives the pattern "a=b".
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        } else if (argument.startsWith(QLatin1String("-j")) && argument.size() > 2) {
            // "-j8" becomes the name "-j" and the value "8". The form "-j=8" has already been
            // split by the branch above.
            name = argument.left(2);
            value = argument.mid(2);
        }
        // Checked before a value is fetched, so a mistyped last option is reported as unknown and
        // not as lacking a value. Flags written with a value, such as "--by-file=1", also end
        // here, because their names are not in this list.
        const bool known = name == QLatin1String("--lang") || name == QLatin1String("--format")
            || name == QLatin1String("--output") || name == QLatin1String("-o")
            || name == QLatin1String("--exclude") || name == QLatin1String("--rev")
            || name == QLatin1String("--max") || name == QLatin1String("--since")
            || name == QLatin1String("--every") || name == QLatin1String("--jobs") || name == QLatin1String("-j")
            || name == QLatin1String("--rules");
        if (!known)
            return Fail(QStringLiteral("unknown option '%1'").arg(argument));
        if (!value) {
            if (i + 1 >= arguments.size())
                return Fail(QStringLiteral("option '%1' needs a value").arg(name));
            // The next argument is taken whatever it looks like: "--exclude --by-file" excludes
            // the pattern "--by-file". Advancing i keeps the loop from reading it again as an
            // argument of its own.
            value = arguments.at(++i);
        }
        if (name == QLatin1String("--lang")) {
            // Only stored here, and a later --lang replaces it. CheckLanguage looks at it once the
            // command is known, as commands other than count, history and diff refuse the option
            // altogether.
            options.language = *value;
        } else if (name == QLatin1String("--rules")) {
            options.rules = ParseRulesName(*value);
            if (!options.rules)
                return Fail(QStringLiteral("unknown rules '%1' (lexical|marker)").arg(*value));
        } else if (name == QLatin1String("--rev")) {
            // An empty revision is how the later checks recognise that --rev was not given, so an
            // explicit empty one has to be refused here.
            if (value->isEmpty())
                return Fail(QStringLiteral("option '--rev' needs a revision"));
            options.revision = *value;
        } else if (name == QLatin1String("--max") || name == QLatin1String("--every")) {
            const std::optional<int> number = ParsePositive(*value);
            if (!number)
                return Fail(QStringLiteral("option '%1' needs a whole number above 0").arg(name));
            (name == QLatin1String("--max") ? options.maxCommits : options.every) = *number;
            // The name is remembered, not just the value, so that the check after the loop can
            // tell the user which option does not belong.
            historyOptions << name;
        } else if (name == QLatin1String("--since")) {
            options.since = ParseDate(*value);
            if (!options.since)
                return Fail(QStringLiteral("option '--since' needs a date such as 2024-01-31 or 2024-01-31T12:00:00Z"));
            historyOptions << name;
        } else if (name == QLatin1String("--exclude")) {
            if (value->isEmpty())
                return Fail(QStringLiteral("option '--exclude' needs a pattern"));
            // Patterns add up over repeated --exclude options, where the other options with a
            // value keep the last one given.
            options.excludes << *value;
        } else if (name == QLatin1String("--jobs") || name == QLatin1String("-j")) {
            const std::optional<int> jobs = ParseJobs(*value);
            if (!jobs)
                return Fail(QStringLiteral("option '%1' takes a number of threads from 0 (one per core) to %2")
                                .arg(name).arg(MaxJobs));
            options.jobs = *jobs;
            // A separate flag is needed because "--jobs 0" is a legitimate value: the number alone
            // could not show that the option was given to a command that does not take it.
            options.jobsGiven = true;
        } else if (name == QLatin1String("--format")) {
            const std::optional<OutputFormat> format = ParseFormat(*value);
            if (!format)
                return Fail(QStringLiteral("unknown format '%1' (table|csv|tsv|json|markdown|html)").arg(*value));
            options.format = *format;
            // Lets fileinfo refuse even "--format table", which the stored format alone could not
            // tell from the default.
            options.formatGiven = true;
        } else {
            // Reached by --output and -o, the names left over from the known list. An option added
            // to that list without a branch of its own would end up here and overwrite the output
            // file name.
            if (value->isEmpty())
                return Fail(QStringLiteral("option '%1' needs a file name").arg(name));
            options.outputFile = *value;
        }
    }

    // Answered after the loop, so a bad option anywhere on the line still fails, but before the
    // command is examined, so "vnto --help" and "vnto count --help" both work. Help wins when
    // --version is given too.
    if (help) {
        options.command = Command::Help;
        return {options, {}};
    }
    if (version) {
        options.command = Command::Version;
        return {options, {}};
    }
    if (positional.isEmpty())
        return Fail(QStringLiteral("missing command (count, project, languages or fileinfo)"));

    // Taking the command out leaves just its operands in the list, which the branches below reduce
    // to what the common checks at the end expect.
    const QString command = positional.takeFirst();
    if (command == QLatin1String("count")) {
        // The command is set before the language checks because AllLanguages reads it; in the
        // other order it would be false and every --no-ignore would be refused.
        options.command = Command::Count;
        if (const std::optional<QString> error = CheckLanguage(options))
            return Fail(*error);
        if (options.noIgnore && !AllLanguages(options))
            return Fail(QStringLiteral("--no-ignore belongs to a count of all languages"));
        if (positional.isEmpty())
            return Fail(QStringLiteral("count needs a FOLDER"));
    } else if (command == QLatin1String("history")) {
        options.command = Command::History;
        if (const std::optional<QString> error = CheckLanguage(options))
            return Fail(*error);
        if (positional.isEmpty())
            return Fail(QStringLiteral("history needs a FOLDER"));
    } else if (command == QLatin1String("diff")) {
        options.command = Command::Diff;
        if (const std::optional<QString> error = CheckLanguage(options))
            return Fail(*error);
        if (options.noIgnore && !AllLanguages(options))
            return Fail(QStringLiteral("--no-ignore belongs to a comparison of all languages"));
        if (positional.size() < 2)
            return Fail(QStringLiteral("diff needs OLD and NEW (revisions or folders)"));
        // At this point the command is already removed, so index 3 is the fourth operand, the
        // first one too many after OLD, NEW and FOLDER.
        if (positional.size() > 3)
            return Fail(QStringLiteral("unexpected argument '%1'").arg(positional.at(3)));
        for (const QString &side : std::as_const(positional)) {
            if (side.isEmpty())
                return Fail(QStringLiteral("empty path or revision"));
        }
        // OLD, NEW and FOLDER when given: FOLDER belongs to revisions only.
        options.operands = positional;
        // Leaves exactly one entry, so the shared single-operand check passes and the target
        // becomes FOLDER: "diff v1 v2 src" gives the target "src", "diff v1 v2" gives ".". OLD and
        // NEW live on in the operands.
        positional = QStringList{positional.size() == 3 ? positional.at(2) : QStringLiteral(".")};
    } else if (command == QLatin1String("sum")) {
        options.command = Command::Sum;
        if (positional.isEmpty())
            return Fail(QStringLiteral("sum needs one or more REPORT.json files"));
        for (const QString &report : std::as_const(positional)) {
            if (report.isEmpty())
                return Fail(QStringLiteral("empty path"));
        }
        options.operands = positional;
        // The full list of reports is in the operands; the first is kept as the target only to
        // satisfy the common checks, which allow a single positional argument and no empty path.
        positional = QStringList{positional.first()};
    } else if (command == QLatin1String("project")) {
        options.command = Command::Project;
        if (positional.isEmpty())
            return Fail(QStringLiteral("project needs a FILE (.dpr or .dpk)"));
    } else if (command == QLatin1String("languages")) {
        options.command = Command::Languages;
        if (options.format != OutputFormat::Table && options.format != OutputFormat::Json)
            return Fail(QStringLiteral("languages prints a table or json"));
        if (!positional.isEmpty())
            return Fail(QStringLiteral("unexpected argument '%1'").arg(positional.first()));
        // An empty placeholder, since the end of the function calls first() on the list, which
        // must not be empty.
        positional << QString();
    } else if (command == QLatin1String("fileinfo")) {
        options.command = Command::FileInfo;
        if (options.formatGiven)
            return Fail(QStringLiteral("--format belongs to the count and project commands"));
        // Without a FILE: the version information of vnto itself.
        if (positional.isEmpty())
            positional << QString();
    } else {
        return Fail(QStringLiteral("unknown command '%1'").arg(command));
    }
    // CheckLanguage has not run for the commands refused here, so the text is still as typed and
    // even "--lang all" is rejected for them.
    if (!options.language.isEmpty() && options.command != Command::Count && options.command != Command::History
        && options.command != Command::Diff)
        return Fail(QStringLiteral("--lang belongs to the count, history and diff commands"));
    // diff is left out on purpose of this rule: its revisions come as OLD and NEW, not through
    // --rev.
    if (!options.revision.isEmpty() && options.command != Command::Count && options.command != Command::History)
        return Fail(QStringLiteral("--rev belongs to the count and history commands"));
    // The options are kept in the order typed, so the message names the first one that does not
    // belong.
    for (const QString &option : std::as_const(historyOptions)) {
        if (options.command != Command::History)
            return Fail(QStringLiteral("%1 belongs to the history command").arg(option));
    }
    // This is also what refuses --no-ignore for history, whose branch above has no test of its
    // own.
    if ((options.noIgnore || !options.excludes.isEmpty()) && options.command != Command::Count
        && options.command != Command::Diff)
        return Fail(QStringLiteral("--no-ignore and --exclude belong to the count and diff commands"));
    if (options.jobsGiven && options.command != Command::Count && options.command != Command::Project
        && options.command != Command::History && options.command != Command::Diff)
        return Fail(QStringLiteral("--jobs belongs to the count, project, history and diff commands"));
    if ((options.rules || options.docStringsAsComments) && options.command != Command::Count
        && options.command != Command::History && options.command != Command::Project
        && options.command != Command::Diff)
        return Fail(QStringLiteral("--rules and --doc-strings-as-comments belong to the count, project, history and diff commands"));
    if (options.byFile && options.command != Command::Count && options.command != Command::Diff
        && options.command != Command::Sum)
        return Fail(QStringLiteral("--by-file belongs to the count, diff and sum commands"));
    if ((options.format == OutputFormat::Markdown || options.format == OutputFormat::Html)
        && options.command == Command::Project)
        return Fail(QStringLiteral("project writes table, csv, tsv or json"));
    // Each branch has left at least one entry, so a second one is surplus: "count a b" reports
    // "b".
    if (positional.size() > 1)
        return Fail(QStringLiteral("unexpected argument '%1'").arg(positional.at(1)));
    // Only fileinfo and languages may have an empty target, as they put the placeholder there
    // themselves. For the rest an empty argument, such as an unset shell variable in quotes, is an
    // error.
    if (positional.first().isEmpty() && options.command != Command::FileInfo
        && options.command != Command::Languages)
        return Fail(QStringLiteral("empty path"));
    options.target = positional.first();
    return {options, {}};
}

QString HelpText()
{
    // One arg call fills every %1 in the text. Any other percent sign followed by a digit would be
    // taken for a place to fill as well, so none may be added to the wording.
    return QStringLiteral(
               "Usage: vnto [options] count [--lang all|%1] FOLDER\n"
               "       vnto [options] count --rev REV [--lang all|%1] FOLDER\n"
               "       vnto [options] history [--rev REV] [--max N] [--since DATE] [--every K] FOLDER\n"
               "       vnto [options] diff [--lang all|%1] OLD NEW [FOLDER]\n"
               "       vnto [options] sum REPORT.json...\n"
               "       vnto [options] project FILE.dpr|FILE.dpk\n"
               "       vnto [--format table|json] languages\n"
               "       vnto [-o FILE] fileinfo [FILE]   (version information; vnto's own without FILE)\n"
               "\n"
               "Counts normal, comment, mixed and empty lines of source files. Without --lang (or\n"
               "with --lang all), count takes every file of a language it knows, each read through\n"
               "its own comment and literal syntax (the lexical rules), and leaves out what git\n"
               "ignores when FOLDER is in a work tree.\n"
               "With --rev, count reads FOLDER as committed at REV from git's object database\n"
               "(ignore files do not apply); history counts it at each first-parent commit.\n"
               "diff compares two versions, each a revision of the work tree holding FOLDER\n"
               "(default .) or a folder on disk, read as count reads them: every line is same,\n"
               "modified, added or removed, and normal, comment, mixed or empty in its own file;\n"
               "between revisions git's rename detection pairs moved files. sum adds up the json\n"
               "reports of vnto count.\n"
               "\n"
               "Options:\n"
               "  --lang LANGUAGE     count only one language's files, with its file mask (count);\n"
               "                      or names from `vnto languages`, separated by commas: those\n"
               "                      languages' files (count, history, diff), e.g. --lang rust,go\n"
               "  --rules RULES       lexical or marker: how lines are counted; by default lexical for\n"
               "                      a count of all or named languages, marker for the five folder\n"
               "                      commands and projects (count, project, history, diff)\n"
               "  --doc-strings-as-comments\n"
               "                      lexical rules: documentation strings (Python, Elixir) count as\n"
               "                      comments rather than code\n"
               "  --no-ignore         count ignored files too (count or diff of all languages)\n"
               "  --exclude GLOB      leave out more: a .gitignore pattern relative to FOLDER\n"
               "                      (count, diff; may be repeated)\n"
               "  --rev REV           a revision git accepts: HEAD~3, a tag, a commit id, @{2024-01-31}\n"
               "                      (count: instead of the files on disk; history: from REV, not HEAD)\n"
               "  --max N             history: list at most N commits (default 200)\n"
               "  --since DATE        history: stop at the first commit older than DATE\n"
               "                      (2024-01-31 or 2024-01-31T12:00:00+01:00)\n"
               "  --every K           history: list every K-th commit of the walk\n"
               "  -j, --jobs N        count on N threads (count, project, history); the default, 0,\n"
               "                      takes one per core, 1 counts on one thread; the output is the\n"
               "                      same at any N\n"
               "  --format FORMAT     table (default), csv, tsv, json, markdown or html\n"
               "                      (markdown and html: count, history, diff and sum)\n"
               "  --by-file           table and markdown list each file too (count, diff, sum)\n"
               "  -o, --output FILE   write the result to FILE instead of standard output\n"
               "  -h, --help          show this help\n"
               "      --version       show the version\n"
               "\n"
               "Exit status: 0 success, 1 the analysis failed, 2 usage error.\n")
        .arg(LanguageKeys());
}

} // namespace vnto
