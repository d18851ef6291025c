// `vnto count` over whole code bases: every language of the table, and git's ignore rules.
#include "LanguageTable.h"
#include "LexicalScanner.h"
#include "MarkerClassifier.h"
#include "ProcessRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

using Result = ProcessResult;

// Takes RunProcess's last two arguments in reverse order, so that most callers can leave both out.
// Without them the program gets this process's environment and an empty working directory. The git
// calls pass both, since git finds its repository from the folder it runs in.
Result Run(const QString &program, const QStringList &arguments, const QString &workingDirectory = {},
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return RunProcess(program, arguments, environment, workingDirectory);
}

// VNTO_BINARY has to be defined as a string literal at build time, because QStringLiteral accepts
// nothing else. The test therefore runs one fixed binary, not whatever a PATH lookup would find.
// No working directory is passed, so the fixtures are named by absolute paths.
Result RunVnto(const QStringList &arguments)
{
    return Run(QStringLiteral(VNTO_BINARY), arguments);
}

// Relative path and language of each document, in output order.
QList<QPair<QString, QString>> Documents(const QByteArray &json, const QString &root)
{
    // Unparsable output gives an empty list instead of an error. A caller that may expect no
    // documents must therefore check the exit code as well.
    QList<QPair<QString, QString>> documents;
    const QJsonArray array = QJsonDocument::fromJson(json).object().value(u"documents").toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject document = value.toObject();
        QString path = document.value(u"path").toString();
        // The root must end in a slash: with "/t/tree/", "/t/tree/sub/x.lua" becomes "sub/x.lua".
        // A path outside the root stays whole, so it shows up as a mismatch in the caller's
        // comparison.
        if (path.startsWith(root))
            path = path.mid(root.size());
        // The language is an empty string where the report has no such key, as in a run over one
        // folder language.
        documents.append({path, document.value(u"language").toString()});
    }
    return documents;
}

QStringList Paths(const QList<QPair<QString, QString>> &documents)
{
    // Keeps order and duplicates, so comparing the list also checks the order of the output.
    QStringList paths;
    for (const auto &d : documents)
        paths << d.first;
    return paths;
}

// A git that reads no configuration but the fixture's own.
QProcessEnvironment GitEnvironment(const QString &home)
{
    // Starts from the system environment so that PATH and the like stay usable, then overrides
    // single variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME moves the per-user .gitconfig into the fixture, and GIT_CONFIG_NOSYSTEM below drops the
    // system-wide file. Otherwise a developer's own settings could change what git lists.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("t"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("t@example.invalid"));
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("t"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("t@example.invalid"));
    return environment;
}

} // namespace

// Qt Test runs initTestCase first, then the private slots in declaration order, and calls a slot
// once for each row of its _data partner. The tests share m_tree and only read it; those that need
// other files build them in sibling folders of m_dir or in a temporary directory of their own. A
// new file in m_tree therefore affects several tests at once: the expected list, the count of 9
// documents and the per-language sums.
class TestVntoCodeBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyKnownFileInSearchOrder();
    void eachFileCountsByItsOwnMarkers_data();
    void eachFileCountsByItsOwnMarkers();
    void langAllIsTheDefault();
    void delimitedFormatsAddLanguageAndPath_data();
    void delimitedFormatsAddLanguageAndPath();
    void jsonSummarisesLanguagesByLines();
    void tableShowsTheLanguageSummary();
    void countedSetIsWhatGitLists();
    void noIgnoreAndExclude();
    void refusedRepositoryFailsTheRun();
    void excludeAppliesToTheFiveLanguages();
    void usageErrors_data();
    void usageErrors();
    void languagesCommand();
    void envOptionsHidTheInterpreter_data();
    void envOptionsHidTheInterpreter();
    void unreadableScriptWasSkippedSilently_data();
    void unreadableScriptWasSkippedSilently();
    void namedLanguagesAndRules();

private:
    // Owns the fixture on disk: the directory and its contents are removed when this object is
    // destroyed.
    QTemporaryDir m_dir;
    // Absolute and without a trailing slash; tests add "/" where they strip it from reported
    // paths.
    QString m_tree;
};

void TestVntoCodeBase::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The folder is not created here or for the subfolders below: WriteFile is relied on to make
    // missing parents.
    m_tree = m_dir.filePath(QStringLiteral("tree"));
    QVERIFY(WriteFile(m_tree + "/Main.pas", "unit Main;\n{ c }\n// x\n"));
    // Three lines, the last one empty: the final newline ends a line and does not start a fourth.
    // Together with the two lines of "tool" this gives the Python total of 5 that the table test
    // looks for.
    QVERIFY(WriteFile(m_tree + "/b.py", "# c\nx = 1  # m\n\n"));
    QVERIFY(WriteFile(m_tree + "/A.sql", "select 1; -- m\n/* a\nb */\n"));
    QVERIFY(WriteFile(m_tree + "/.eslintrc.js", "// hidden files count\nmodule.exports = {};\n"));
    // Has no extension, so only the interpreter in its first line can make it Python. "data" below
    // holds "#!" too, but not at the start, and must stay uncounted.
    QVERIFY(WriteFile(m_tree + "/tool", "#!/usr/bin/env python3\nprint(1)  # m\n"));
    QVERIFY(WriteFile(m_tree + "/notes.txt", "not a language\n"));
    QVERIFY(WriteFile(m_tree + "/data", "no #! line\n"));
    // Recognised by its whole name, as is CMakeLists.txt below, whose .txt extension alone would
    // not count: notes.txt is left out.
    QVERIFY(WriteFile(m_tree + "/Makefile", "all:\n\t@true # m\n"));
    QVERIFY(WriteFile(m_tree + "/sub/x.lua", "--[[ a\n]]\nx = 1 -- m\n"));
    QVERIFY(WriteFile(m_tree + "/sub/CMakeLists.txt", "# c\nproject(x)\n"));
    // The upper-case extension checks that extensions match in any case.
    QVERIFY(WriteFile(m_tree + "/sub/page.HTML", "<!-- a -->\n<p>\n"));
    // A hidden folder is skipped although a hidden file such as .eslintrc.js is counted.
    QVERIFY(WriteFile(m_tree + "/.hidden/skipped.py", "x = 1\n"));
    // A link to a folder must not be followed, or the three files of "sub" would appear a second
    // time under "linked".
    QVERIFY(QFile::link(m_tree + "/sub", m_tree + "/linked"));
}

void TestVntoCodeBase::everyKnownFileInSearchOrder()
{
    const Result result = RunVnto({"count", "--format", "json", m_tree});
    QCOMPARE(result.exitCode, 0);
    // The order is part of the check. Names sort without regard to case, so b.py comes before
    // Main.pas, which plain byte order would reverse. A folder's own files come before its
    // subfolders, so "tool" precedes "sub/...".
    const QList<QPair<QString, QString>> expected{
        {".eslintrc.js", "JavaScript"}, {"A.sql", "SQL"},      {"b.py", "Python"},
        {"Main.pas", "Pascal"},         {"Makefile", "Makefile"}, {"tool", "Python"},
        {"sub/CMakeLists.txt", "CMake"}, {"sub/page.HTML", "HTML"}, {"sub/x.lua", "Lua"},
    };
    QCOMPARE(Documents(result.out, m_tree + "/"), expected);
}

void TestVntoCodeBase::eachFileCountsByItsOwnMarkers_data()
{
    QTest::addColumn<QStringList>("options");
    // Selects both the rule name the report must carry and the library function that supplies the
    // expected counts.
    QTest::addColumn<bool>("lexical");
    QTest::newRow("lexical by default") << QStringList{} << true;
    QTest::newRow("marker rule") << QStringList{"--rules", "marker"} << false;
    // Upper case on purpose: the option takes the rule's name in any case, while the report writes
    // it in lower case.
    QTest::newRow("lexical chosen") << QStringList{"--rules", "LEXICAL"} << true;
}

void TestVntoCodeBase::eachFileCountsByItsOwnMarkers()
{
    QFETCH(QStringList, options);
    QFETCH(bool, lexical);
    const Result result = RunVnto(QStringList{"count", "--format", "json"} + options + QStringList{m_tree});
    QCOMPARE(result.exitCode, 0);
    const QJsonObject report = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(report.value(u"rules").toString(), lexical ? u"lexical"_qs : u"marker"_qs);
    const QJsonArray documents = report.value(u"documents").toArray();
    // Without this an empty report would pass, as the loop below would check nothing.
    QVERIFY(!documents.isEmpty());
    for (const QJsonValue &value : documents) {
        const QJsonObject document = value.toObject();
        // The reported path is opened as it stands, which works because m_tree is absolute.
        QFile file(document.value(u"path").toString());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const LanguageDefinition *language = FindLanguageDefinition(document.value(u"language").toString());
        QVERIFY(language);
        const QByteArray bytes = file.readAll();
        // The expected numbers come from the same library functions, called in this process. So
        // this checks that the tool picks the right language and rule for a file and reports the
        // result unchanged; it says nothing about whether the counting itself is right.
        const TqzLineCounts expected = lexical ? CountTextLexically(*language, bytes) : CountTextLines(*language, bytes);
        QCOMPARE(document.value(u"total").toInteger(), expected.totalLines);
        QCOMPARE(document.value(u"comment").toInteger(), expected.commentLines);
        QCOMPARE(document.value(u"mixed").toInteger(), expected.mixedLines);
        QCOMPARE(document.value(u"normal").toInteger(), expected.normalLines);
        QCOMPARE(document.value(u"empty").toInteger(), expected.emptyLines);
    }
}

void TestVntoCodeBase::langAllIsTheDefault()
{
    for (const QString &format : {u"csv"_qs, u"json"_qs, u"table"_qs}) {
        Result plain = RunVnto({"count", "--format", format, m_tree});
        Result all = RunVnto({"count", "--lang", "all", "--format", format, m_tree});
        QCOMPARE(plain.exitCode, 0);
        // The elapsed time is the one thing that may differ.
        const auto withoutTime = [](QByteArray text) {
            // The missing first letter lets the search match both "Elapsed" and "elapsed". The
            // text is cut at the later of the two markers, an absent one being -1, so whatever
            // follows the time is not compared either.
            const qsizetype at = text.lastIndexOf("lapsed");
            const qsizetype parsed = text.lastIndexOf("Parsed in");
            return text.left(std::max(at, parsed));
        };
        QCOMPARE(withoutTime(all.out), withoutTime(plain.out));
    }
}

void TestVntoCodeBase::delimitedFormatsAddLanguageAndPath_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("delimiter");
    QTest::newRow("csv") << "csv" << QByteArray(";");
    QTest::newRow("tsv") << "tsv" << QByteArray("\t");
}

void TestVntoCodeBase::delimitedFormatsAddLanguageAndPath()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, delimiter);
    const Result result = RunVnto({"count", "--format", format, m_tree});
    QCOMPARE(result.exitCode, 0);
    const QList<QByteArray> lines = result.out.split('\n');
    // Twelve cells, each closed by a delimiter, even the last. The "\r" remains because the output
    // ends its lines with "\r\n" and was split at "\n" alone.
    QCOMPARE(lines.first(), "FileName" + delimiter + "Total" + delimiter + "Normal" + delimiter + "Mixed" + delimiter
                                + "Comment" + delimiter + "Empty" + delimiter + "Normal%" + delimiter + "Mixed%"
                                + delimiter + "Com.%" + delimiter + "Empty%" + delimiter + "Language" + delimiter
                                + "Path" + delimiter + "\r");
    // The output ends in a newline, so the last piece of the split is empty and the one before it
    // is the last row. That is x.lua, the last file in search order.
    const QByteArray lua = lines.at(lines.size() - 2);
    // The first cell is the file name without its extension, then the total of 3 lines. The path
    // cell checked next is relative to the counted folder, unlike the path in the json report.
    QVERIFY2(lua.startsWith(QByteArray("x" + delimiter + "3" + delimiter)), lua.constData());
    QVERIFY2(lua.endsWith(QByteArray(delimiter + "Lua" + delimiter + "sub/x.lua" + delimiter + "\r")), lua.constData());
    // A one-language run keeps its ten cells.
    const Result single = RunVnto({"count", "--lang", "delphi", "--format", format, m_tree});
    // Every cell ends in a delimiter, so counting delimiters counts cells: 10 here against 12 in a
    // run over all languages.
    QCOMPARE(single.out.split('\n').first().count(delimiter), 10);
}

void TestVntoCodeBase::jsonSummarisesLanguagesByLines()
{
    const Result result = RunVnto({"count", "--format", "json", m_tree});
    QCOMPARE(result.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(result.out).object();
    // Sums up the documents independently, so that the summary is checked against the same
    // report's details and not against fixed numbers.
    QHash<QString, qint64> files, totals, comments;
    for (const QJsonValue &value : object.value(u"documents").toArray()) {
        const QJsonObject d = value.toObject();
        ++files[d.value(u"language").toString()];
        totals[d.value(u"language").toString()] += d.value(u"total").toInteger();
        comments[d.value(u"language").toString()] += d.value(u"comment").toInteger();
    }
    const QJsonArray languages = object.value(u"languages").toArray();
    // With equal sizes and each name looked up below, a language without files cannot slip into
    // the summary.
    QCOMPARE(languages.size(), files.size());
    // Starts at the largest value so that the first language passes. After that the totals may
    // only fall or stay equal, as several languages here share a total.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const QJsonValue &value : languages) {
        const QJsonObject l = value.toObject();
        const QString name = l.value(u"name").toString();
        // An exact number of keys, so a field added to the summary or dropped from it fails here.
        QCOMPARE(l.keys().size(), 11);
        QCOMPARE(l.value(u"files").toInteger(), files.value(name));
        QCOMPARE(l.value(u"total").toInteger(), totals.value(name));
        QCOMPARE(l.value(u"comment").toInteger(), comments.value(name));
        // The divisor is not zero: each fixture file has at least one line, and a name missing
        // from the documents would already have failed the files check above.
        QCOMPARE(l.value(u"commentPercent").toDouble(),
                 double(comments.value(name)) / double(totals.value(name)) * 100.0);
        QVERIFY(l.value(u"total").toInteger() <= previous);
        previous = l.value(u"total").toInteger();
    }
    // A one-language run's json is as it was.
    const QJsonObject single =
        QJsonDocument::fromJson(RunVnto({"count", "--lang", "delphi", "--format", "json", m_tree}).out).object();
    QVERIFY(!single.contains(u"languages"));
    QVERIFY(!single.value(u"documents").toArray().first().toObject().contains(u"language"));
}

void TestVntoCodeBase::tableShowsTheLanguageSummary()
{
    const Result result = RunVnto({"count", m_tree});
    QCOMPARE(result.exitCode, 0);
    const QString text = QString::fromUtf8(result.out);
    // The two newlines require a blank line ahead of the summary's heading.
    QVERIFY2(text.contains(QRegularExpression(u"\n\nLanguage +Files +Total"_qs)), qPrintable(text));
    // Two files, b.py with 3 lines and "tool" with 2, make 5.
    QVERIFY(text.contains(QRegularExpression(u"\nPython +2 +5 "_qs)));
    QVERIFY(text.contains(QRegularExpression(u"\nDocuments Found : +9\n"_qs)));
}

// Uses git itself as the reference: the files vnto counts must be those git lists as tracked or
// not ignored, narrowed to names that have a language.
void TestVntoCodeBase::countedSetIsWhatGitLists()
{
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty())
        QSKIP("git is not installed");
    const QString repo = m_dir.filePath(QStringLiteral("repo"));
    const QProcessEnvironment environment = GitEnvironment(m_dir.path());
    QVERIFY(WriteFile(repo + "/.gitignore", "build/\n*.gen.py\n/top.c\n!keep.gen.py\nlogs/**/*.sql\n"));
    QVERIFY(WriteFile(repo + "/src/main.c", "int x;\n"));
    QVERIFY(WriteFile(repo + "/src/top.c", "int x;\n"));            // anchored pattern: not this one
    QVERIFY(WriteFile(repo + "/top.c", "int x;\n"));                // ignored
    QVERIFY(WriteFile(repo + "/src/a.gen.py", "x = 1\n"));          // ignored
    QVERIFY(WriteFile(repo + "/src/keep.gen.py", "x = 1\n"));       // negated
    QVERIFY(WriteFile(repo + "/build/out.c", "int x;\n"));          // ignored folder
    QVERIFY(WriteFile(repo + "/logs/a/b/q.sql", "select 1;\n"));    // ** pattern
    QVERIFY(WriteFile(repo + "/logs/q.sql", "select 1;\n"));
    QVERIFY(WriteFile(repo + "/lib/.gitignore", "*.h\n"));
    QVERIFY(WriteFile(repo + "/lib/x.h", "int x;\n"));              // nested rule
    QVERIFY(WriteFile(repo + "/lib/tracked.h", "int x;\n"));        // tracked despite the rule
    QVERIFY(WriteFile(repo + "/lib/x.c", "int x;\n"));
    QVERIFY(WriteFile(repo + "/tmp.rs", "fn main() {}\n"));
    QCOMPARE(Run(git, {"init", "-q"}, repo, environment).exitCode, 0);
    // A further source of rules beside the .gitignore files: --exclude-standard reads it, so the
    // count has to respect it too.
    QVERIFY(WriteFile(repo + "/.git/info/exclude", "tmp.rs\n"));
    // The -f is needed because lib/.gitignore covers *.h and git would refuse the file. Once it is
    // in the index, ignore rules no longer apply to it.
    QCOMPARE(Run(git, {"add", "-f", "lib/tracked.h"}, repo, environment).exitCode, 0);

    // The second round starts inside the work tree, where the repository has to be found from a
    // subfolder. git ls-files prints paths relative to the folder it runs in, so both sides strip
    // down to the same form.
    for (const QString &folder : {repo, QString(repo + "/lib")}) {
        const Result listed = Run(git, {"ls-files", "--cached", "--others", "--exclude-standard"}, folder, environment);
        QCOMPARE(listed.exitCode, 0);
        // Sets, because git and vnto list files in different orders.
        QSet<QString> expected;
        for (const QByteArray &line : listed.out.split('\n')) {
            const QString path = QString::fromUtf8(line);
            // Takes the part after the last slash, "keep.gen.py" from "src/keep.gen.py"; without a
            // slash lastIndexOf gives -1 and the whole name is used. Only names are looked at, so
            // a script known by its first line alone would be missing from the expected set and
            // must not be added to this fixture.
            if (!path.isEmpty() && LanguageOfFileName(path.mid(path.lastIndexOf(u'/') + 1)))
                expected.insert(path);
        }
        const Result counted = RunVnto({"count", "--format", "json", folder});
        QCOMPARE(counted.exitCode, 0);
        const QStringList paths = Paths(Documents(counted.out, folder + "/"));
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()), expected);
    }
}

void TestVntoCodeBase::noIgnoreAndExclude()
{
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty())
        QSKIP("git is not installed");
    const QString repo = m_dir.filePath(QStringLiteral("repo2"));
    QVERIFY(WriteFile(repo + "/.gitignore", "gen/\n"));
    QVERIFY(WriteFile(repo + "/gen/a.c", "int x;\n"));
    QVERIFY(WriteFile(repo + "/src/b.c", "int x;\n"));
    QVERIFY(WriteFile(repo + "/src/vendor/c.c", "int x;\n"));
    QCOMPARE(Run(git, {"init", "-q"}, repo, GitEnvironment(m_dir.path())).exitCode, 0);

    const auto paths = [&](const QStringList &options) {
        const Result result = RunVnto(QStringList{"count", "--format", "json"} + options + QStringList{repo});
        // A failed run yields a list that no expectation contains, so it cannot be mistaken for a
        // run that found no files.
        return result.exitCode == 0 ? Paths(Documents(result.out, repo + "/")) : QStringList{u"failed"_qs};
    };
    QCOMPARE(paths({}), (QStringList{"src/b.c", "src/vendor/c.c"}));
    QCOMPARE(paths({"--no-ignore"}), (QStringList{"gen/a.c", "src/b.c", "src/vendor/c.c"}));
    // A pattern without a leading slash matches at any depth, here src/vendor. The next case
    // anchors "/src" at the counted folder and switches git's rules off, which leaves only the
    // otherwise ignored gen/a.c.
    QCOMPARE(paths({"--exclude", "vendor/"}), (QStringList{"src/b.c"}));
    QCOMPARE(paths({"--no-ignore", "--exclude", "/src"}), (QStringList{"gen/a.c"}));
    // Repeated options keep their order and the last match wins: "*.c" drops all three files, then
    // "!b.c" brings one back.
    QCOMPARE(paths({"--exclude", "*.c", "--exclude", "!b.c"}), (QStringList{"src/b.c"}));
}

// A work tree whose .git file names a gitdir that is gone once counted as if it held no rules.
void TestVntoCodeBase::refusedRepositoryFailsTheRun()
{
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty())
        QSKIP("git is not installed");
    const QString repo = m_dir.filePath(QStringLiteral("moved"));
    QVERIFY(WriteFile(repo + "/.gitignore", "gen/\n"));
    QVERIFY(WriteFile(repo + "/gen/a.c", "int x;\n"));
    QVERIFY(WriteFile(repo + "/.git", "gitdir: " + m_dir.filePath(QStringLiteral("gone/.git")).toUtf8() + "\n"));
    // Asks git for its own message first, so the test does not depend on how the installed git
    // words it.
    const Result status = Run(git, {"status"}, repo, GitEnvironment(m_dir.path()));
    QVERIFY(status.exitCode != 0);
    const QByteArray reason = status.err.split('\n').first().replace("fatal: ", "");
    // Every text contains the empty string, so an empty reason would make the checks below pass
    // whatever vnto printed.
    QVERIFY(!reason.isEmpty());

    const Result counted = RunVnto({"count", repo});
    QCOMPARE(counted.exitCode, 1);
    QVERIFY2(counted.err.contains(reason) && counted.err.contains("--no-ignore"), counted.err.constData());
    // The failure must come before any output, so that a partial count cannot be taken for a full
    // one.
    QVERIFY(counted.out.isEmpty());
    // With git's rules switched off the broken repository does not matter and the count succeeds.
    QCOMPARE(RunVnto({"count", "--no-ignore", repo}).exitCode, 0);
    // These two read the repository's history, so only git's reason is required of them and not
    // the hint at --no-ignore.
    for (const QStringList &arguments : {QStringList{"count", "--rev", "HEAD", repo}, QStringList{"history", repo}}) {
        const Result result = RunVnto(arguments);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(reason), result.err.constData());
    }
}

void TestVntoCodeBase::excludeAppliesToTheFiveLanguages()
{
    // This tree is not a repository, so --exclude has to work without git's rules. "skip" has no
    // trailing slash and still takes out the whole folder.
    const QString tree = m_dir.filePath(QStringLiteral("five"));
    QVERIFY(WriteFile(tree + "/a.pas", "x\n"));
    QVERIFY(WriteFile(tree + "/skip/b.pas", "x\n"));
    QVERIFY(WriteFile(tree + "/keep/c.pas", "x\n"));
    const Result result = RunVnto({"count", "--lang", "delphi", "--exclude", "skip", "--format", "json", tree});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(Paths(Documents(result.out, tree + "/")), (QStringList{"a.pas", "keep/c.pas"}));
}

void TestVntoCodeBase::usageErrors_data()
{
    // Each row is a command line that must be turned down for its form: options that do not go
    // together, an empty pattern, an unknown name or an argument the command does not take.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no-ignore with one language") << QStringList{"count", "--lang", "delphi", "--no-ignore", "."};
    QTest::newRow("exclude without pattern") << QStringList{"count", "--exclude=", "."};
    QTest::newRow("exclude on project") << QStringList{"project", "--exclude", "x", "a.dpr"};
    QTest::newRow("unknown language") << QStringList{"count", "--lang", "klingon", "."};
    QTest::newRow("languages with csv") << QStringList{"languages", "--format", "csv"};
    QTest::newRow("languages with a folder") << QStringList{"languages", "."};
}

void TestVntoCodeBase::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Result result = RunVnto(arguments);
    // 2 stands for a wrong command line; a run that starts and then fails, as with an unreadable
    // file, gives 1. Scripts can tell the two apart, so the codes must not be mixed.
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY(result.err.contains("try 'vnto --help'"));
}

void TestVntoCodeBase::languagesCommand()
{
    const Result json = RunVnto({"languages", "--format", "json"});
    QCOMPARE(json.exitCode, 0);
    QJsonParseError error;
    const QJsonArray rows = QJsonDocument::fromJson(json.out, &error).array();
    // A failed parse would give an empty array, so the parser's own verdict is checked as well.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(rows.size(), qsizetype(LanguageDefinitions().size()));
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        // QJsonObject returns its keys sorted, so a new key has to be put in its alphabetical
        // place here, whatever order the tool writes.
        QCOMPARE(row.keys(), (QStringList{"blockComments", "docStrings", "documentationBlocks", "extensions", "fileNames",
                                          "levelComments", "lineCommentPlace", "lineComments", "literals", "name",
                                          "nestedComments"}));
        const LanguageDefinition *language = FindLanguageDefinition(row.value(u"name").toString());
        QVERIFY(language);
        QCOMPARE(row.value(u"extensions").toArray().size(), qsizetype(language->extensions.size()));
        // Each block comment is a pair of its opening and closing marker.
        for (const QJsonValue &pair : row.value(u"blockComments").toArray())
            QCOMPARE(pair.toArray().size(), 2);
    }
    // The rows follow the order of the table, so the distance of Lua's entry from the table's
    // start is its row index. This needs FindLanguageDefinition to return a pointer into that same
    // table.
    const QJsonObject lua = rows.at(qsizetype(FindLanguageDefinition(u"Lua") - LanguageDefinitions().data())).toObject();
    QCOMPARE(lua.value(u"blockComments").toArray().first().toArray(), (QJsonArray{"--[[", "]]"}));
    QCOMPARE(lua.value(u"lineComments").toArray(), (QJsonArray{"--"}));

    const Result table = RunVnto({"languages"});
    QCOMPARE(table.exitCode, 0);
    QVERIFY(table.out.startsWith("Language "));
    QVERIFY(QString::fromUtf8(table.out).contains(QRegularExpression(u"\nCMake +# +\\*\\.cmake CMakeLists\\.txt\n"_qs)));
}

// env's options that take a value were read as the interpreter's name.
void TestVntoCodeBase::envOptionsHidTheInterpreter_data()
{
    QTest::addColumn<QByteArray>("line");
    // The language expected in the report; empty means the file must not be counted at all.
    QTest::addColumn<QString>("language");
    QTest::newRow("-u VAR") << QByteArray("#!/usr/bin/env -u PYTHONPATH python3\n") << "Python";
    QTest::newRow("-uVAR") << QByteArray("#!/usr/bin/env -uPYTHONPATH python3\n") << "Python";
    QTest::newRow("--unset VAR") << QByteArray("#!/usr/bin/env --unset PYTHONPATH python3\n") << "Python";
    QTest::newRow("--unset=VAR") << QByteArray("#!/usr/bin/env --unset=PYTHONPATH python3\n") << "Python";
    QTest::newRow("-i") << QByteArray("#!/usr/bin/env -i python3\n") << "Python";
    // Joined short options: -i takes no value, but the -u at the end takes the next word, so "A"
    // is a variable and ruby the interpreter.
    QTest::newRow("-iu VAR") << QByteArray("#!/usr/bin/env -iu A ruby\n") << "Ruby";
    // -S passes on the rest of the line as the command, so this -u comes after python3 and belongs
    // to it, not to env.
    QTest::newRow("-S") << QByteArray("#!/usr/bin/env -S python3 -u\n") << "Python";
    QTest::newRow("-S joined") << QByteArray("#!/usr/bin/env -Sperl -w\n") << "Perl";
    QTest::newRow("--split-string=") << QByteArray("#!/usr/bin/env --split-string=python3\n") << "Python";
    // Both the folder after -C and the assignment A=1 have to be passed over before bash is
    // reached.
    QTest::newRow("-C DIR and an assignment") << QByteArray("#!/usr/bin/env -C /tmp A=1 bash\n") << "Shell";
    QTest::newRow("-u VAR --") << QByteArray("#!/usr/bin/env -u A -- python3\n") << "Python";
    // Here -u takes "python3" as its variable, which leaves no command and so no language.
    QTest::newRow("-u without a command") << QByteArray("#!/usr/bin/env -u python3\n") << "";
}

// Despite the name, the checks demand that the interpreter is found behind env's options.
void TestVntoCodeBase::envOptionsHidTheInterpreter()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, language);
    QTemporaryDir dir;
    // The name has no extension, so nothing but the first line can decide the language.
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("tool")), line + "x = 1\n"));
    const Result result = RunVnto({"count", "--format", "json", dir.path()});
    QCOMPARE(result.exitCode, 0);
    QList<QPair<QString, QString>> expected;
    if (!language.isEmpty())
        expected.append({QStringLiteral("tool"), language});
    QCOMPARE(Documents(result.out, dir.path() + "/"), expected);
}

// A file that cannot be read fails the run whether its name or its first line would make it
// counted: an unreadable script was left out and the run reported success. What is not a file
// (a FIFO, a broken link) is no script and is passed over.
void TestVntoCodeBase::unreadableScriptWasSkippedSilently_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("linkTo"); // empty: a FIFO
    // True if the run must fail on this entry, false if it must pass over it and still count the
    // rest.
    QTest::addColumn<bool>("fails");
    // Refused for reading even to root.
    const QString writeOnly = QStringLiteral("/proc/sys/vm/compact_memory");
    QTest::newRow("unreadable, without extension") << "tool" << writeOnly << true;
    QTest::newRow("unreadable, by its extension") << "x.c" << writeOnly << true;
    QTest::newRow("FIFO without extension") << "pipe" << QString() << false;
    QTest::newRow("broken link without extension") << "gone" << "/nonexistent/x" << false;
    QTest::newRow("link to a folder without extension") << "folder" << "/tmp" << false;
}

// Despite the name, an unreadable script has to stop the run with an error.
void TestVntoCodeBase::unreadableScriptWasSkippedSilently()
{
    QFETCH(QString, name);
    QFETCH(QString, linkTo);
    QFETCH(bool, fails);
    QTemporaryDir dir;
    // A readable file beside the special entry: it gives the passing runs something to count, and
    // shows that a failing run holds back even the rows it could have printed.
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("a.py")), "x = 1\n"));
    const QString path = dir.filePath(name);
    // Nothing ever writes to the FIFO, so a plain blocking open for reading would wait forever.
    // The tool has to see what kind of entry it is before it looks for a first line.
    if (linkTo.isEmpty())
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(linkTo, path));
    const Result result = RunVnto({"count", "--format", "csv", dir.path()});
    if (fails) {
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QByteArray());
        // The message is compared in full and names the entry inside the counted folder, not the
        // target of the link.
        QCOMPARE(result.err, "vnto: Cannot open file \"" + QFile::encodeName(path) + "\". Permission denied\n");
    } else {
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(result.exitCode, 0);
        // Two line ends: the header and the row of a.py.
        QCOMPARE(result.out.count('\n'), 2);
    }
}

// --lang names table rows (any case, several with commas); the folder commands keep their outputs
// unless other rules are asked for; a shared extension goes by the file's content.
void TestVntoCodeBase::namedLanguagesAndRules()
{
    const QString tree = m_dir.filePath(QStringLiteral("named"));
    // The marker stands inside a string, as does "--" in b.sql below. Lexical rules must see plain
    // code there, which the zero for mixed lines further down confirms.
    QVERIFY(WriteFile(tree + "/a.py", "x = '#'\n"));
    QVERIFY(WriteFile(tree + "/b.sql", "select '--';\n"));
    QVERIFY(WriteFile(tree + "/c.lua", "x = t[k[1]]\n"));
    // The extension .pp is shared by Puppet and Pascal, so this file and Unit.pp can only be told
    // apart by what they contain.
    QVERIFY(WriteFile(tree + "/site.pp", "class site {\n  file { '/x': ensure => present }\n}\n"));
    QVERIFY(WriteFile(tree + "/Unit.pp", "unit Unit;\ninterface\nend.\n"));
    // The first line is code with a comment under either rule. The second separates them: the "{"
    // in the string opens a comment for the marker rule and is plain text for the lexical one.
    QVERIFY(WriteFile(tree + "/U.pas", "unit U; // c\ns := '{';\n"));

    const Result named = RunVnto({"count", "--format", "json", "--lang", "PYTHON,sql", tree});
    QCOMPARE(named.exitCode, 0);
    QCOMPARE(Documents(named.out, tree + "/"),
             (QList<QPair<QString, QString>>{{"a.py", "Python"}, {"b.sql", "SQL"}}));
    const QJsonObject namedReport = QJsonDocument::fromJson(named.out).object();
    QCOMPARE(namedReport.value(u"totals").toObject().value(u"mixed").toInteger(), 0);

    const Result all = RunVnto({"count", "--format", "json", tree});
    QCOMPARE(all.exitCode, 0);
    const QList<QPair<QString, QString>> documents = Documents(all.out, tree + "/");
    QVERIFY(documents.contains(qMakePair(u"site.pp"_qs, u"Puppet"_qs)));
    QVERIFY(documents.contains(qMakePair(u"Unit.pp"_qs, u"Pascal"_qs)));

    // A folder command: its own bytes by default; lexical counts, and saying so, when asked.
    const Result delphi = RunVnto({"count", "--format", "json", "--lang", "delphi", tree});
    QCOMPARE(delphi.exitCode, 0);
    const QJsonObject marker = QJsonDocument::fromJson(delphi.out).object();
    // A folder command leaves the key out unless rules are asked for, while a run over all
    // languages reports it even by default.
    QVERIFY(!marker.contains(u"rules"));
    QCOMPARE(marker.value(u"totals").toObject().value(u"mixed").toInteger(), 1);
    // This is the second line of U.pas, taken for a comment because of its "{".
    QCOMPARE(marker.value(u"totals").toObject().value(u"comment").toInteger(), 1);
    const Result lexical = RunVnto({"count", "--format", "json", "--lang", "Delphi", "--rules", "lexical", tree});
    QCOMPARE(lexical.exitCode, 0);
    const QJsonObject lexicalReport = QJsonDocument::fromJson(lexical.out).object();
    QCOMPARE(lexicalReport.value(u"rules").toString(), u"lexical"_qs);
    QCOMPARE(lexicalReport.value(u"totals").toObject().value(u"mixed").toInteger(), 1);
    // The same line is now normal. The total of 1 also shows that the delphi run does not take in
    // Unit.pp, which would add its own lines of code.
    QCOMPARE(lexicalReport.value(u"totals").toObject().value(u"normal").toInteger(), 1);
    const Result table = RunVnto({"count", "--lang", "lua", tree});
    // "lua" is a row of the table and not a folder command, so lexical rules apply without being
    // asked for, and the table says so.
    QVERIFY(table.out.contains("\nCounting Rules :       lexical\n"));
    // The languages command counts nothing and takes no rules; the next line gives a rule name
    // that does not exist. Both are usage errors.
    QCOMPARE(RunVnto({"languages", "--rules", "marker"}).exitCode, 2);
    QCOMPARE(RunVnto({"count", "--rules", "tokens", tree}).exitCode, 2);
}

// Creates a main with QCoreApplication, so the test runs without a display. The .moc include after
// it is needed because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVntoCodeBase)
#include "tst_vnto_codebase.moc"
