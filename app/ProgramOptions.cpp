/*
 * Turns the command line into either a text to print with an exit code, or a path to open and the
 * smoke flag. The checks run in a fixed order and the first that applies returns: a parse error
 * wins over help, help over version, and version over a surplus or empty path.
 */
#include "ProgramOptions.h"

#include "VntoConfig.h"

#include <QCommandLineParser>
#include <QFileInfo>

ProgramOptions ReadProgramOptions(const QStringList &Arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Counts the code, comment, mixed and empty lines of a source tree."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this summary and quit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and quit."));
    const QCommandLineOption smoke(QStringLiteral("smoke"),
                                   QStringLiteral("Show the main window, then quit (checks that the window starts)."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(smoke);
    parser.addPositionalArgument(
        QStringLiteral("PATH"),
        QStringLiteral("A folder (FOLDER) to count in every language, or a Delphi project (.dpr) or "
                       "package (.dpk) file (PROJECT) to count the units it names."),
        QStringLiteral("[PATH]"));

    ProgramOptions options;
    // Returns a copy of the filled `options`, so a check can report and leave in one return
    // statement.
    const auto stop = [&options](int exitCode, const QString &output) {
        options.Stop = true;
        options.ExitCode = exitCode;
        options.Output = output;
        return options;
    };
    // parse() reports a bad option through its result; process() would print and exit by itself.
    if (!parser.parse(Arguments))
        return stop(2, QStringLiteral("varnetto: %1\nTry 'varnetto --help'.\n").arg(parser.errorText()));
    if (parser.isSet(help)) {
        // The usage line names the program as installed, whatever argv[0] was.
        const QString details = parser.helpText().section(QLatin1Char('\n'), 1);
        // `details` starts after the first newline, so this line takes the place of the parser's
        // own usage line.
        return stop(0, QStringLiteral("Usage: varnetto [options] [PATH]\n") + details);
    }
    if (parser.isSet(version))
        return stop(0, QStringLiteral("varnetto %1\n").arg(QString::fromLatin1(VntoConfig::Version)));
    const QStringList paths = parser.positionalArguments();
    if (paths.size() > 1)
        return stop(2, QStringLiteral("varnetto: one folder or project file at a time\nTry 'varnetto --help'.\n"));
    options.Smoke = parser.isSet(smoke);
    if (!paths.isEmpty()) {
        // An argument of "" still counts as one path, but an empty Path means nothing to open, so
        // it is refused here.
        if (paths.first().isEmpty())
            return stop(2, QStringLiteral("varnetto: the path is empty\nTry 'varnetto --help'.\n"));
        options.Path = QFileInfo(paths.first()).absoluteFilePath();
    }
    return options;
}
