// `vnto diff`: every pair's added and removed lines against `git diff --numstat -M` over a
// fixture history, folders against revisions, and the markdown form read back as tables.
#include "Exceptions.h"
#include "ProcessRun.h"
#include "TreeDiff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the built binary in the environment the test was started with, not in m_environment, which
// serves the git calls.
ProcessResult RunVnto(const QStringList &arguments, const QString &folder = {})
{
    return RunProcess(QStringLiteral(VNTO_BINARY), arguments, QProcessEnvironment::systemEnvironment(), folder);
}

// Added and removed lines per path (the new one for a rename), and the old path of each rename.
struct PairLines
{
    // The -1 defaults mark a path that is not there. QMap::value() returns such a PairLines for a
    // missing key, so comparing it with a count of 0 fails instead of passing by accident.
    qint64 added = -1;
    qint64 removed = -1;
    QString oldPath;
    friend bool operator==(const PairLines &, const PairLines &) = default;
};

// Turns vnto's counts into git's. A modified line shows in git as one removed and one added, so it
// goes into both sums: 2 modified, 1 added and 0 removed become 3 added and 2 removed.
QMap<QString, PairLines> FromJson(const QByteArray &json, bool changedOnly)
{
    QMap<QString, PairLines> pairs;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).object().value(u"files").toArray()) {
        const QJsonObject file = value.toObject();
        const auto total = [&](const char *change) { return qint64(file.value(QLatin1String(change)).toObject().value(u"total").toInteger()); };
        PairLines lines{total("modified") + total("added"), total("modified") + total("removed"),
                        file.value(u"oldPath").toString()};
        // A pure rename has zero lines on both sides, but git still lists it, so a pair with an
        // old path is kept even when nothing in it changed.
        if (changedOnly && lines.added == 0 && lines.removed == 0 && lines.oldPath.isEmpty())
            continue;
        pairs.insert(file.value(u"path").toString(), lines);
    }
    return pairs;
}

} // namespace

// One history of three commits is built in initTestCase and shared by the tests, which pick
// revisions by index from m_commits. Some tests also read the checked out files of m_repo, so a
// test that edits that folder or adds commits would change what they find.
class TestVntoDiff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pairsMatchGitNumstat_data();
    void pairsMatchGitNumstat();
    void foldersMatchRevisions();
    void skippedFilesAreListed();
    void delimitedRowsMatchTheJson_data();
    void delimitedRowsMatchTheJson();
    void filesAndLanguagesAreCountsOwn_data();
    void filesAndLanguagesAreCountsOwn();
    void sameOutputOnAnyThreads();
    void markdownTablesReadBack_data();
    void markdownTablesReadBack();
    void failures_data();
    void failures();
    void damagedObjectIsRefused();
    void stopFlagEndsTheComparison();

private:
    ProcessResult Git(const QStringList &arguments, const QString &folder = {});
    void Commit(const QString &message);
    QMap<QString, PairLines> Numstat(const QString &from, const QString &to);

    // Holds the repository, the extra work trees and the damaged repository, and removes them all
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_git;
    QString m_repo;
    QProcessEnvironment m_environment;
    // Full commit ids, oldest first: 0 is the start, 1 the edits and moves, 2 the removed folder
    // and new files.
    QStringList m_commits;
};

// An empty folder means the shared repository; damagedObjectIsRefused passes its own.
ProcessResult TestVntoDiff::Git(const QStringList &arguments, const QString &folder)
{
    return RunProcess(m_git, arguments, m_environment, folder.isEmpty() ? m_repo : folder);
}

void TestVntoDiff::Commit(const QString &message)
{
    QCOMPARE(Git({"add", "-A"}).exitCode, 0);
    QCOMPARE(Git({"commit", "-qm", message}).exitCode, 0);
    m_commits << QString::fromLatin1(Git({"rev-parse", "HEAD"}).out.trimmed());
}

// git's own pairs and line counts, text files the diff counts only (binary ones show "-").
QMap<QString, PairLines> TestVntoDiff::Numstat(const QString &from, const QString &to)
{
    // With -z a plain record is "1\t0\tpath" and a NUL. A rename leaves the path empty and puts
    // the two names in fields of their own: "1\t0\t", old, new. Paths come unquoted, so they
    // compare directly with the json ones.
    const ProcessResult result = Git({"diff", "--numstat", "-z", "-M", from, to});
    QMap<QString, PairLines> pairs;
    const QList<QByteArray> fields = result.out.split('\0');
    // The output ends with a NUL, so split() leaves an empty last field; i + 1 < size() stops
    // before it, and an empty diff runs no round at all.
    for (qsizetype i = 0; i + 1 < fields.size();) {
        const QList<QByteArray> head = fields[i].split('\t');
        // For a binary file both columns are "-", which toLongLong() turns into 0. The entry is
        // dropped below, after i has moved past its fields.
        PairLines lines{head[0].toLongLong(), head[1].toLongLong(), {}};
        QString path;
        if (head.size() > 2 && !head[2].isEmpty()) {
            path = QString::fromUtf8(head[2]);
            i += 1;
        } else {
            // The third column was empty, so this is a rename: the old name is the next field, the
            // new one follows, and three fields are used up.
            lines.oldPath = QString::fromUtf8(fields[i + 1]);
            path = QString::fromUtf8(fields[i + 2]);
            i += 3;
        }
        if (head[0] != "-")
            pairs.insert(path, lines);
    }
    return pairs;
}

void TestVntoDiff::initTestCase()
{
    // A skip in initTestCase makes Qt Test skip the other test functions too, so none of them runs
    // without the fixture.
    m_git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    QVERIFY(m_dir.isValid());
    m_environment = QProcessEnvironment::systemEnvironment();
    // A HOME inside the temporary folder and no system configuration keep the user's git settings,
    // such as line ending conversion or commit signing, from changing the fixture.
    m_environment.insert(QStringLiteral("HOME"), m_dir.path());
    m_environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    // With no configuration to read a name from, git commit needs the identity from these
    // variables.
    for (const char *who : {"AUTHOR", "COMMITTER"}) {
        m_environment.insert(QStringLiteral("GIT_%1_NAME").arg(QLatin1String(who)), QStringLiteral("t"));
        m_environment.insert(QStringLiteral("GIT_%1_EMAIL").arg(QLatin1String(who)), QStringLiteral("t@example.invalid"));
    }
    m_repo = m_dir.filePath(QStringLiteral("repo"));
    QVERIFY(QDir().mkpath(m_repo));
    QCOMPARE(Git({"init", "-q", "-b", "main"}).exitCode, 0);

    QByteArray body;
    // Forty lines such as "int value20 = 140; // v". The next commit searches for parts of this
    // text, so the format and the factor 7 must stay in step with it.
    for (int i = 0; i < 40; ++i)
        body += "int value" + QByteArray::number(i) + " = " + QByteArray::number(i * 7) + "; // v\n";
    QVERIFY(WriteFile(m_repo + "/src/main.c", "/* main\n   file */\n#include \"util.h\"\n\nint main() {\n  return 0;\n}\n"));
    QVERIFY(WriteFile(m_repo + "/src/table.c", body));
    QVERIFY(WriteFile(m_repo + "/lib/util.h", "// util\nint util(void);\n"));
    QVERIFY(WriteFile(m_repo + "/py/tool.py", "# tool\nimport os\n\nprint(os.name)\n"));
    QVERIFY(WriteFile(m_repo + "/run", "#!/bin/sh\necho run\n"));
    QVERIFY(WriteFile(m_repo + "/crlf.c", "int a;\r\n// c\r\nint b;\r\n"));
    // The explicit length is needed because the data starts with a NUL, where a plain C string
    // would end: 3 control bytes, 6 letters and the line feed make 10.
    QVERIFY(WriteFile(m_repo + "/data.c", QByteArray("\0\1\2binary\n", 10)));
    QVERIFY(WriteFile(m_repo + "/notes.txt", "not counted\n"));
    Commit("start");

    // Edits, a line turning from code into comment, a rename with an edit, a move, a deletion.
    QVERIFY(WriteFile(m_repo + "/src/main.c", "/* main\n   file */\n#include \"util.h\"\n\nint main() {\n  // return 1;\n  return 0;\n}\n"));
    // The space after value3 keeps value30 to value39 from matching. One line turns into a comment
    // and one disappears, which git counts as 1 added and 2 removed.
    QVERIFY(WriteFile(m_repo + "/src/table.c", QByteArray(body).replace("int value3 ", "// int value3 ").replace("int value20 = 140; // v\n", "")));
    // Renaming does not create folders, so the first attempt fails while include/ is absent; the
    // second half makes the folder and tries again.
    QVERIFY(QFile::rename(m_repo + "/lib/util.h", m_repo + "/include/util.h") || (QDir().mkpath(m_repo + "/include") && QFile::rename(m_repo + "/lib/util.h", m_repo + "/include/util.h")));
    QVERIFY(QDir().mkpath(m_repo + "/tools"));
    QVERIFY(QFile::rename(m_repo + "/py/tool.py", m_repo + "/tools/tool.py"));
    // The appended line keeps the file similar enough for -M: 33 of its 47 bytes are the old ones,
    // about 70 percent, above git's default of 50.
    QVERIFY(WriteFile(m_repo + "/tools/tool.py", "# tool\nimport os\n\nprint(os.name)\nprint(os.sep)\n"));
    QVERIFY(QFile::remove(m_repo + "/run"));
    // One line replaced and one appended, all with CR LF ends: 2 added and 1 removed.
    QVERIFY(WriteFile(m_repo + "/crlf.c", "int a;\r\n/* c */\r\nint b;\r\nint c;\r\n"));
    QVERIFY(WriteFile(m_repo + "/data.c", QByteArray("\0\1\3binary\n", 10)));
    Commit("edit, rename, move, delete");

    // A whole folder gone, a text file turning binary, a comment block opened above code.
    QVERIFY(QDir(m_repo + "/tools").removeRecursively());
    // The NUL inside the first line is what makes git treat the file as binary. The length of 9
    // keeps the bytes after it.
    QVERIFY(WriteFile(m_repo + "/crlf.c", QByteArray("int a;\0\r\n", 9)));
    QVERIFY(WriteFile(m_repo + "/src/main.c", "/* main\n   file\n#include \"util.h\"\n\nint main() {\n  // return 1;\n  return 0;\n}\n*/\n"));
    QVERIFY(WriteFile(m_repo + "/src/new.cpp", "// new\nint n;\n"));
    // The .h extension serves both C and C++; filesAndLanguagesAreCountsOwn expects this one to be
    // reported as C++.
    QVERIFY(WriteFile(m_repo + "/src/shape.h", "// a C++ header by its content\nclass Shape {\npublic:\n  virtual ~Shape();\n};\n"));
    // The pipe in the name tests the escaping in markdown tables, where a bare one would start a
    // new cell.
    QVERIFY(WriteFile(m_repo + "/src/pipe|name.c", "int p; // |\n"));
    Commit("remove a folder, add");
}

void TestVntoDiff::pairsMatchGitNumstat_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // All six ordered pairs, so each change is also compared backwards, with deletions as
    // additions and renames the other way round.
    for (int from = 0; from < 3; ++from) {
        for (int to = 0; to < 3; ++to) {
            if (from != to)
                QTest::addRow("%d to %d", from, to) << from << to;
        }
    }
}

void TestVntoDiff::pairsMatchGitNumstat()
{
    QFETCH(int, from);
    QFETCH(int, to);
    const ProcessResult run = RunVnto({"diff", "--format", "json", m_commits[from], m_commits[to], m_repo});
    QCOMPARE(run.exitCode, 0);
    // Unchanged files are left out because git does not list them. Binary ones are absent from
    // both maps: Numstat drops them and vnto reports them under "skipped".
    QMap<QString, PairLines> ours = FromJson(run.out, true);
    QMap<QString, PairLines> git = Numstat(m_commits[from], m_commits[to]);
    // Files no language takes are not vnto's to count.
    git.remove(QStringLiteral("notes.txt"));
    // Two empty maps would compare equal, so a run that reported nothing must fail here.
    QVERIFY(!ours.isEmpty());
    QCOMPARE(ours, git);
}

// Two folders are paired by path: the same counts as their revisions, with moves as removed and added.
void TestVntoDiff::foldersMatchRevisions()
{
    const QString oldFolder = m_dir.filePath(QStringLiteral("old"));
    const QString newFolder = m_dir.filePath(QStringLiteral("new"));
    // Detached work trees give real folders with the content of each commit, without creating
    // branches or touching the files in m_repo.
    QCOMPARE(Git({"worktree", "add", "-q", "--detach", oldFolder, m_commits[0]}).exitCode, 0);
    QCOMPARE(Git({"worktree", "add", "-q", "--detach", newFolder, m_commits[1]}).exitCode, 0);
    const ProcessResult folders = RunVnto({"diff", "--format", "json", oldFolder, newFolder});
    const ProcessResult revisions = RunVnto({"diff", "--format", "json", m_commits[0], m_commits[1], m_repo});
    QCOMPARE(folders.exitCode, 0);
    QCOMPARE(revisions.exitCode, 0);
    QMap<QString, PairLines> expected = FromJson(revisions.out, false);
    // Folders are paired by path alone, so their pairs carry no old path to compare.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        it->oldPath.clear();
    // Without rename detection a moved file is removed at its old path and added at its new one.
    const QMap<QString, PairLines> fromFolders = FromJson(folders.out, false);
    // A missing path would give -1, so these checks prove that both halves of each move are listed
    // as well as that their other side is zero.
    for (const QString &moved : {u"include/util.h"_qs, u"tools/tool.py"_qs})
        QCOMPARE(fromFolders.value(moved).removed, 0);
    QCOMPARE(fromFolders.value(u"lib/util.h"_qs).added, 0);
    QCOMPARE(fromFolders.value(u"py/tool.py"_qs).added, 0);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Moved files differ by design: tools/tool.py has 1 added line as a rename, but all 5 of
        // its lines are added when the folders are compared.
        if (it.key() == u"include/util.h" || it.key() == u"tools/tool.py")
            continue;
        QCOMPARE(fromFolders.value(it.key()), it.value());
    }
    // A revision on one side and a folder on the other.
    const ProcessResult mixed = RunVnto({"diff", "--format", "json", m_commits[0], newFolder, m_repo});
    QCOMPARE(mixed.exitCode, 0);
    QCOMPARE(FromJson(mixed.out, false), fromFolders);
}

void TestVntoDiff::skippedFilesAreListed()
{
    const ProcessResult run = RunVnto({"diff", "--format", "json", m_commits[1], m_commits[2], m_repo});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    QStringList skipped;
    for (const QJsonValue &value : report.value(u"skipped").toArray())
        skipped << value.toObject().value(u"path").toString() + u':' + value.toObject().value(u"reason").toString();
    // The list is compared whole, so its order counts too. crlf.c is binary on the new side only,
    // and data.c is listed although this commit left it untouched.
    QCOMPARE(skipped, (QStringList{u"crlf.c:binary"_qs, u"data.c:binary"_qs}));
    for (const QJsonValue &value : report.value(u"files").toArray())
        QVERIFY(!value.toObject().value(u"path").toString().startsWith(u"data.c"));
}

// The delimited rows, written cell by cell, hold what the json report holds.
void TestVntoDiff::delimitedRowsMatchTheJson_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("delimiter");
    QTest::newRow("csv") << "csv" << ";";
    QTest::newRow("tsv") << "tsv" << "\t";
}

void TestVntoDiff::delimitedRowsMatchTheJson()
{
    QFETCH(QString, format);
    QFETCH(QString, delimiter);
    for (const int from : {0, 1}) {
        const QStringList range{m_commits[from], m_commits[2], m_repo};
        const ProcessResult json = RunVnto(QStringList{"diff", "--format", "json"} + range);
        const ProcessResult delimited = RunVnto(QStringList{"diff", "--format", format} + range);
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(delimited.exitCode, 0);
        const QJsonObject report = QJsonDocument::fromJson(json.out).object();
        QStringList expected;
        for (const QJsonValue &value : report.value(u"files").toArray()) {
            const QJsonObject file = value.toObject();
            // A row has 20 cells: these four, then four kinds for each of the four changes.
            QStringList cells{file.value(u"path").toString(), file.value(u"oldPath").toString(),
                              file.value(u"status").toString(), file.value(u"language").toString()};
            for (const char *change : {"same", "modified", "added", "removed"}) {
                // A count missing from the json becomes -1, which no row holds, instead of passing
                // as 0.
                for (const char *kind : {"normal", "comment", "mixed", "empty"})
                    cells << QString::number(file.value(QLatin1String(change)).toObject().value(QLatin1String(kind)).toInteger(-1));
            }
            // Each row also ends with a delimiter, so 20 cells carry 20 of them. A plain join is
            // enough because the fixture's paths hold no semicolon, tab or quote.
            expected << cells.join(delimiter) + delimiter;
        }
        for (const QJsonValue &value : report.value(u"skipped").toArray()) {
            const QJsonObject file = value.toObject();
            // Skipped rows are filled up to the same width: 3 delimiters between the four cells
            // and 17 after them make 20.
            expected << QStringList{file.value(u"path").toString(), QString(), u"skipped"_qs, file.value(u"reason").toString()}.join(delimiter)
                    + delimiter.repeated(17);
        }
        QVERIFY(expected.size() > 5);
        QStringList lines = QString::fromUtf8(delimited.out).split(u"\r\n"_qs);
        // Splitting after the final CR LF leaves one empty string, which proves that the last line
        // is ended as well.
        QCOMPARE(lines.takeLast(), QString()); // CR LF ends the last line too
        lines.removeFirst();                   // the captions
        QCOMPARE(lines, expected);
    }
}

// The new side of a comparison holds the files, in the languages, that count finds at that
// revision: a shared extension decided by content, and --lang naming table rows, alike.
void TestVntoDiff::filesAndLanguagesAreCountsOwn_data()
{
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("lang");
    // Starts at 1 because commit 0 is the old side of each of these comparisons.
    for (int to = 1; to < 3; ++to) {
        QTest::addRow("all languages at %d", to) << to << QStringList();
        QTest::addRow("named rows at %d", to) << to << QStringList{"--lang", "c++,python"};
        QTest::addRow("one named row at %d", to) << to << QStringList{"--lang", "C"};
    }
}

void TestVntoDiff::filesAndLanguagesAreCountsOwn()
{
    QFETCH(int, to);
    QFETCH(QStringList, lang);
    const ProcessResult diff = RunVnto(QStringList{"diff", "--format", "json"} + lang + QStringList{m_commits[0], m_commits[to], m_repo});
    QCOMPARE(diff.exitCode, 0);
    const QJsonObject report = QJsonDocument::fromJson(diff.out).object();
    QMap<QString, QString> ours;
    for (const QJsonValue &value : report.value(u"files").toArray()) {
        const QJsonObject file = value.toObject();
        // A removed file is not in the new revision, so count cannot list it.
        if (file.value(u"status").toString() != u"removed")
            ours.insert(file.value(u"path").toString(), file.value(u"language").toString());
    }
    for (const QJsonValue &value : report.value(u"skipped").toArray())
        ours.insert(value.toObject().value(u"path").toString(), QStringLiteral("skipped"));

    const ProcessResult count = RunVnto(QStringList{"count", "--format", "json", "--rev", m_commits[to]} + lang + QStringList{m_repo});
    QCOMPARE(count.exitCode, 0);
    QMap<QString, QString> counted;
    for (const QJsonValue &value : QJsonDocument::fromJson(count.out).object().value(u"documents").toArray()) {
        const QJsonObject document = value.toObject();
        const QString path = QDir(m_repo).relativeFilePath(document.value(u"path").toString());
        // Files that diff skipped get the same mark here, so only their presence is compared and
        // not their language. A path known to one command alone still makes the maps differ.
        counted.insert(path, ours.value(path) == u"skipped" ? QStringLiteral("skipped") : document.value(u"language").toString());
    }
    QVERIFY(!ours.isEmpty());
    QCOMPARE(ours, counted);
    if (to == 2 && lang.isEmpty())
        QCOMPARE(ours.value(u"src/shape.h"_qs), QStringLiteral("C++"));
}

void TestVntoDiff::sameOutputOnAnyThreads()
{
    const QStringList arguments{"diff", "--format", "json", m_commits[0], m_commits[2], m_repo};
    // The single-threaded output is the reference, and the others must match it byte for byte, the
    // order of the files included.
    const ProcessResult one = RunVnto(QStringList{"-j", "1"} + arguments);
    QCOMPARE(one.exitCode, 0);
    for (const char *jobs : {"2", "7"})
        QCOMPARE(RunVnto(QStringList{"-j", QLatin1String(jobs)} + arguments).out, one.out);
}

// Each markdown table has one header, an alignment row, and rows of as many cells, an escaped
// pipe in a name staying in its cell; the totals are the json's.
void TestVntoDiff::markdownTablesReadBack_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("sections");
    // value() gives an empty string where an index would fail, as the commits may not exist yet
    // when Qt Test only lists the data rows.
    const QString from = m_commits.value(0), to = m_commits.value(2);
    // Sections are written in alphabetical order, because they are compared with the sorted keys
    // of a QMap.
    QTest::newRow("diff --by-file") << QStringList{"diff", "--by-file", from, to, m_repo}
                                    << QStringList{"Files", "Languages", "Skipped", "Totals"};
    QTest::newRow("diff") << QStringList{"diff", from, to, m_repo} << QStringList{"Languages", "Skipped", "Totals"};
    QTest::newRow("count --by-file") << QStringList{"count", "--by-file", m_repo} << QStringList{"Files", "Languages", "Totals"};
    QTest::newRow("count, one language") << QStringList{"count", "--lang", "vcpp", m_repo} << QStringList{"Totals"};
    QTest::newRow("history") << QStringList{"history", m_repo} << QStringList{"Commits"};
}

void TestVntoDiff::markdownTablesReadBack()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, sections);
    const ProcessResult markdown = RunVnto(arguments + QStringList{"--format", "markdown"});
    const ProcessResult json = RunVnto(arguments + QStringList{"--format", "json"});
    QCOMPARE(markdown.exitCode, 0);
    QMap<QString, QList<QStringList>> tables;
    QString section;
    for (const QString &line : QString::fromUtf8(markdown.out).split(u'\n')) {
        if (line.startsWith(u"### ")) {
            section = line.mid(4);
            continue;
        }
        if (!line.startsWith(u'|'))
            continue;
        QVERIFY2(line.endsWith(u" |"), qPrintable(line));
        // Cells split at pipes that are not escaped.
        QStringList cells;
        QString cell;
        // Starts after the leading pipe; each further bare pipe closes a cell, the last one
        // included. So "| a\|b | 3 |" gives the two cells "a|b" and "3".
        for (qsizetype i = 1; i < line.size(); ++i) {
            if (line[i] == u'\\' && i + 1 < line.size()) {
                cell += line[++i];
            } else if (line[i] == u'|') {
                cells << cell.trimmed();
                cell.clear();
            } else {
                cell += line[i];
            }
        }
        // A table ahead of the first heading would land under an empty section name and fail the
        // comparison of the keys.
        tables[section] << cells;
    }
    QCOMPARE(tables.keys(), sections);
    for (const QList<QStringList> &rows : std::as_const(tables)) {
        // Row 0 is the header and row 1 the alignment; data starts at row 2, hence the "- 2" in
        // the checks below.
        QVERIFY(rows.size() >= 2);
        for (const QString &alignment : rows[1])
            QVERIFY(alignment == u"---" || alignment == u"---:");
        for (const QStringList &row : rows)
            QCOMPARE(row.size(), rows[0].size());
    }
    const QJsonObject report = QJsonDocument::fromJson(json.out).object();
    const QJsonObject totals = report.value(u"totals").toObject();
    if (arguments.first() == u"diff") {
        QStringList expected{u"Total"_qs};
        for (const char *change : {"same", "modified", "added", "removed"})
            expected << QString::number(totals.value(QLatin1String(change)).toObject().value(u"total").toInteger());
        QCOMPARE(tables[u"Totals"_qs].last(), expected);
    } else if (arguments.first() == u"count") {
        // For count the row with the overall total is the one before the last, and its number
        // stands in the second cell.
        QCOMPARE(tables[u"Totals"_qs].at(tables[u"Totals"_qs].size() - 2).at(1), QString::number(totals.value(u"total").toInteger()));
    } else {
        QCOMPARE(tables[u"Commits"_qs].size() - 2, report.value(u"commits").toArray().size());
    }
    if (tables.contains(u"Files"_qs)) {
        // diff names its list "files" and count names it "documents".
        const QJsonArray files = report.value(report.contains(u"files") ? u"files" : u"documents").toArray();
        QCOMPARE(tables[u"Files"_qs].size() - 2, files.size());
        bool pipeShown = false;
        // Joining with tabs means the name is found only if its pipe stayed inside one cell; a
        // split name would read "pipe", tab, "name.c".
        for (const QStringList &row : tables[u"Files"_qs])
            pipeShown = pipeShown || row.join(u'\t').contains(u"pipe|name.c");
        QVERIFY(pipeShown);
    }
}

void TestVntoDiff::failures_data()
{
    // Exit code 2 stands for a command line of the wrong form, 1 for a well-formed one whose
    // revisions or folders cannot be used.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown revision") << QStringList{"diff", "no-such-rev", "HEAD"} << 1 << "unknown revision 'no-such-rev'";
    QTest::newRow("folder outside a work tree") << QStringList{"diff", "HEAD~1", "HEAD", "/"} << 1 << "does not lie inside a git work tree";
    QTest::newRow("one side only") << QStringList{"diff", "HEAD"} << 2 << "diff needs OLD and NEW";
    QTest::newRow("too many") << QStringList{"diff", "a", "b", "c", "d"} << 2 << "unexpected argument 'd'";
    QTest::newRow("FOLDER with two folders") << QStringList{"diff", ".", ".", "."} << 1 << "are both folders";
    QTest::newRow("--rev is count's") << QStringList{"diff", "--rev", "HEAD", "a", "b"} << 2 << "--rev belongs to";
}

void TestVntoDiff::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Runs inside the repository, so HEAD and "." resolve without a FOLDER argument.
    const ProcessResult run = RunVnto(arguments, m_repo);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    // Errors go to the error stream only, so a script reading the output never gets half a report.
    QVERIFY(run.out.isEmpty());
}

// A truncated loose object made git's library spin forever; diff reads it through the checked
// reader, as count --rev does, and lists the file as skipped, naming the object.
void TestVntoDiff::damagedObjectIsRefused()
{
    // A repository of its own, so the damage cannot reach the history the other tests share.
    const QString repo = m_dir.filePath(QStringLiteral("damaged"));
    QVERIFY(QDir().mkpath(repo));
    QCOMPARE(Git({"init", "-q", "-b", "main"}, repo).exitCode, 0);
    QVERIFY(WriteFile(repo + "/a.c", "int a;\n"));
    QCOMPARE(Git({"add", "-A"}, repo).exitCode, 0);
    QCOMPARE(Git({"commit", "-qm", "one"}, repo).exitCode, 0);
    QVERIFY(WriteFile(repo + "/a.c", "int a;\n// the second version, long enough to be cut short\n"));
    QCOMPARE(Git({"add", "-A"}, repo).exitCode, 0);
    QCOMPARE(Git({"commit", "-qm", "two"}, repo).exitCode, 0);
    const QString blob = QString::fromLatin1(Git({"rev-parse", "HEAD:a.c"}, repo).out.trimmed());
    QCOMPARE(blob.size(), 40);
    // A loose object lies in a folder named after the first 2 digits of its id, in a file named
    // after the other 38.
    QFile object(repo + "/.git/objects/" + blob.left(2) + "/" + blob.mid(2));
    // Git writes loose objects read-only, so without this the resize would fail.
    QVERIFY(object.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(object.resize(10));

    const ProcessResult run = RunVnto({"diff", "--format", "json", "HEAD~1", "HEAD"}, repo);
    // One unreadable blob does not fail the run; the file moves to the skipped list and the report
    // is still written.
    QCOMPARE(run.exitCode, 0);
    const QJsonArray skipped = QJsonDocument::fromJson(run.out).object().value(u"skipped").toArray();
    QCOMPARE(skipped.size(), 1);
    QVERIFY2(skipped.at(0).toObject().value(u"reason").toString().contains(blob + u" (\""), run.out.constData());
}

// A caller on another thread follows the pairs counted and may end the comparison early.
void TestVntoDiff::stopFlagEndsTheComparison()
{
    // Calls the library directly, since the progress counters and the stop flag cannot be reached
    // through the command line.
    const DiffSide from{m_repo, m_commits[0]}, to{m_repo, m_commits[2]};
    TreeDiffProgress progress;
    std::atomic<bool> stop{false};
    TreeDiffSettings settings;
    settings.rules = CountingRules::Lexical;
    // The settings hold plain pointers, so progress and stop must live until DiffTrees returns.
    settings.progress = &progress;
    settings.stop = &stop;
    const TreeDiffResult result = DiffTrees(from, to, settings);
    // Skipped files count as pairs too, so a finished run ends with done equal to total.
    QCOMPARE(progress.total.load(), qint64(result.files.size() + result.skipped.size()));
    QCOMPARE(progress.done.load(), progress.total.load());

    // Raised before the second call, so the outcome does not depend on timing: the call has to
    // throw instead of returning a partial result.
    stop = true;
    QVERIFY_THROWS_EXCEPTION(EAnalysisStopped, DiffTrees(from, to, settings));
}

// The test needs an event loop and application object but no window system, so it also runs where
// there is no display.
QTEST_GUILESS_MAIN(TestVntoDiff)
#include "tst_vnto_diff.moc"
