// The bash completion for vnto, loaded into a real bash and asked as bash asks it, with the built
// vnto first on PATH.
#include "FolderCommands.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An exit code of -1 means bash did not finish in time, 3 that the completion script could not be
// sourced and 4 that its function failed. The words are sorted and hold no empty entries.
struct Completion {
    int exitCode = -1;
    QStringList words;
    QString errors;
};

// Completes LINE (the cursor at its end) in a bash that has sourced the script, in FOLDER.
Completion complete(const QString &line, const QString &folder)
{
    QProcess bash;
    bash.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The old PATH stays behind the build folder, so the script still finds the system's tools.
    env.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(VNTO_BINARY)).absolutePath() + QLatin1Char(':')
                                           + env.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(env);
    // After -c, bash takes the first extra argument as $0 (the completion script) and the next as
    // $1 (the line). The read splits on blanks and leaves quotes in the words, but drops a
    // trailing blank, so an empty word is added for it. "vnto count --lang " gives vnto, count,
    // --lang and '' with COMP_CWORD 3, while "vnto pr" gives COMP_CWORD 1.
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("--norc"), QStringLiteral("-c"),
                QStringLiteral("source \"$0\" || exit 3\n"
                               "read -ra COMP_WORDS <<<\"$1\"\n"
                               "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "_vnto || exit 4\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\""),
                QStringLiteral(VNTO_COMPLETION), line});
    Completion result;
    if (!bash.waitForFinished(30'000))
        return result;
    result.exitCode = bash.exitCode();
    // With no candidates, printf still prints one newline; skipping empty parts turns that into an
    // empty list.
    result.words = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The sort goes by character code, so expected lists must put capitals first, as in App.dpr,
    // Pack.DPK, notes.txt.
    result.words.sort();
    result.errors = QString::fromUtf8(bash.readAllStandardError());
    return result;
}

QStringList sorted(QStringList words)
{
    words.sort();
    return words;
}

} // namespace

class TestCompletion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scriptParses();
    void completes_data();
    void completes();
};

void TestCompletion::scriptParses()
{
    QProcess bash;
    // With -n bash parses the script without running it. Warnings can leave the exit code at 0,
    // hence the separate look at the error output.
    bash.start(QStringLiteral("bash"), {QStringLiteral("-n"), QStringLiteral(VNTO_COMPLETION)});
    QVERIFY(bash.waitForFinished(30'000));
    QCOMPARE(bash.exitCode(), 0);
    QVERIFY2(bash.readAllStandardError().isEmpty(), "bash -n reports nothing");
}

void TestCompletion::completes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    // The language keys come from the program's own table, so a new language is expected here
    // without an edit; the formats, options and commands below are literals and must be kept in
    // step by hand.
    QStringList languages{"all"};
    for (const TqzLanguage &language : Languages())
        languages.append(QString::fromLatin1(language.Key));
    const QStringList formats{"table", "csv", "tsv", "json", "markdown", "html"};
    const QStringList options{"--by-file", "--doc-strings-as-comments", "--every", "--exclude", "--format", "--help",
                              "--jobs", "--lang", "--max", "--no-ignore", "--output", "--rev", "--rules", "--since",
                              "--version", "-h", "-j", "-o"};
    const QStringList commands{"count", "diff", "fileinfo", "history", "languages", "project", "sum"};

    QTest::newRow("commands") << "vnto " << commands;
    QTest::newRow("command prefix") << "vnto pr" << QStringList{"project"};
    QTest::newRow("options") << "vnto -" << options;
    // The filter keeps the entries containing two dashes, which drops -h, -j and -o.
    QTest::newRow("long options after a command") << "vnto count --" << options.filter(QStringLiteral("--"));
    QTest::newRow("--lang") << "vnto count --lang " << sorted(languages);
    QTest::newRow("--lang prefix") << "vnto --lang vc" << QStringList{"vcpp", "vcsharp"};
    QTest::newRow("--format") << "vnto count --format " << sorted(formats);
    QTest::newRow("--format prefix") << "vnto --format t" << QStringList{"table", "tsv"};
    QTest::newRow("command after options") << "vnto --lang delphi --format csv " << commands;
    QTest::newRow("a pattern is typed, not completed") << "vnto count --exclude " << QStringList{};
    QTest::newRow("folder after a pattern") << "vnto count --exclude '*.dpr' " << QStringList{"src", "tools"};
    QTest::newRow("languages takes nothing") << "vnto languages " << QStringList{};
    QTest::newRow("count takes folders") << "vnto count --lang delphi " << QStringList{"src", "tools"};
    // Pack.DPK is expected beside App.dpr, so the extension matches in either case; unit.pas and
    // notes.txt stay out, and folders are offered as a way further down.
    QTest::newRow("project takes project files") << "vnto project " << QStringList{"App.dpr", "Pack.DPK", "src", "tools"};
    QTest::newRow("fileinfo takes any file") << "vnto fileinfo " << QStringList{"App.dpr", "Pack.DPK", "notes.txt", "src", "tools", "unit.pas"};
    QTest::newRow("output file") << "vnto count -o no" << QStringList{"notes.txt"};
}

void TestCompletion::completes()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("src")));
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("tools")));
    // The files stay empty because completion looks at names. Each row gets a fresh folder with
    // the same six entries.
    for (const char *name : {"App.dpr", "Pack.DPK", "unit.pas", "notes.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const Completion completion = complete(line, folder.path());
    QVERIFY2(completion.exitCode == 0, qPrintable(completion.errors));
    QCOMPARE(completion.words, expected);
}

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"
