// `vnto count --rev` and `vnto history`: counts read from git's object database, checked against
// counting the same revision checked out, and against git's own listing of commits.
#include "../hardening/SpecialFiles.h"
#include "ProcessRun.h"
#include "RevisionParser.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <stdexcept>

namespace {

using Result = ProcessResult;

Result RunVnto(const QStringList &arguments)
{
    return RunProcess(QStringLiteral(VNTO_BINARY), arguments);
}

// What a json run says about each document and in total, the folder's own path taken off,
// so runs over two places of the same tree compare equal.
QJsonObject Comparable(const QByteArray &json, const QString &folder, const QSet<QString> &leftOut = {})
{
    // Text that is not json gives an empty object here, and two of those compare equal. Callers
    // therefore check the exit code or the number of documents as well.
    QJsonObject object = QJsonDocument::fromJson(json).object();
    QJsonArray documents;
    for (const QJsonValue &value : object.value(u"documents").toArray()) {
        QJsonObject document = value.toObject();
        // The extra 1 takes off the slash: with the folder "/r/repo" (7 characters),
        // "/r/repo/src/a.c" becomes "src/a.c".
        const QString path = document.value(u"path").toString().mid(folder.size() + 1);
        // `leftOut` holds paths relative to the folder, so the test has to come after the folder
        // was taken off.
        if (leftOut.contains(path))
            continue;
        document.insert(u"path", path);
        // The exact bytes of a name that is not UTF-8 start with the folder too.
        if (document.contains(u"pathBytes")) {
            // The prefix has to be measured in bytes here, not in characters: an "é" in the
            // folder's path is one QChar but two bytes in UTF-8. So the name is decoded from
            // base64, cut, and encoded again.
            const QByteArray bytes = QByteArray::fromBase64(document.value(u"pathBytes").toString().toLatin1());
            document.insert(u"pathBytes", QString::fromLatin1(bytes.mid(folder.toUtf8().size() + 1).toBase64()));
        }
        documents.append(document);
    }
    object.insert(u"documents", documents);
    // The time taken differs between two runs over the same files.
    object.remove(u"elapsedSeconds");
    // The totals and the sums per language still include the documents left out above, so they
    // would differ although the remaining documents agree.
    if (!leftOut.isEmpty()) {
        object.remove(u"totals");
        object.remove(u"languages");
    }
    return object;
}

} // namespace

// Builds git repositories in a temporary folder, runs the program on them and checks its output
// against an independent source: a checkout of the same revision, git's own rev-list and fsck, or
// a second run with another thread count. initTestCase makes the main repository, whose commit
// order, dates and leftover work tree changes the later expectations depend on. Tests that damage
// objects or craft commits work on small repositories of their own, so m_repo keeps its history.
// The last test calls the counting classes directly instead of starting the program.
class TestVntoRevision : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void revisionCountsMatchTheCheckout_data();
    void revisionCountsMatchTheCheckout();
    void historyRowsMatchRevisionCounts();
    void historyWalksFirstParents_data();
    void historyWalksFirstParents();
    void historyFormatsCarryTheSameCells();
    void outputIsTheSameOnOneThread_data();
    void outputIsTheSameOnOneThread();
    void failures_data();
    void failures();
    void damagedLooseObjectsAreRefused_data();
    void damagedLooseObjectsAreRefused();
    void deepTreesAreWalkedToTheSearchLimit_data();
    void deepTreesAreWalkedToTheSearchLimit();
    void historyEndsQuietlyOnlyAtAShallowBoundary_data();
    void historyEndsQuietlyOnlyAtAShallowBoundary();
    void noPreviousBranchIsSaid();
    void largeBlobsCountTheSameOnTwoThreads();
    void blobWorkerExceptionsReachTheCaller();

private:
    // Runs git with the fixed identity and dates; an empty `folder` means m_repo.
    Result Git(const QStringList &arguments, const QString &folder = {});
    // Ids of the commits from HEAD back along first parents, newest first, as git lists them.
    // `options` are passed on to rev-list.
    QStringList FirstParents(const QStringList &options);
    // A new repository under `name`: a.c, sub/b.c and x.py, then `commits` - 1 more changes of a.c.
    QString SmallRepository(const QString &name, int commits);
    // Stores an object without asking git whether it makes sense, which is how the tests get trees
    // and commits git's own commands would not produce. Returns an empty string if the file cannot
    // be written.
    QString WriteObject(const QString &repository, const QByteArray &type, const QByteArray &body);

    // Holds the repositories, clones and checkouts; they are removed together with it.
    QTemporaryDir m_dir;
    QString m_git;
    QString m_repo;
    // The system's environment plus a fixed identity and settings that keep git away from the
    // user's configuration. Git() adds the dates to a copy.
    QProcessEnvironment m_environment;
    // Days to add to 2024-01-01 for the next commit. One clock serves all the repositories, so
    // adding a commit to initTestCase moves the dates of those after it.
    int m_commitClock = 0;
};

Result TestVntoRevision::Git(const QStringList &arguments, const QString &folder)
{
    // Each commit one day after the last, so dates and --since are predictable.
    QProcessEnvironment environment = m_environment;
    const QString date = QStringLiteral("2024-01-01T12:00:00+01:00");
    // The time keeps its +01:00 offset whatever the machine's time zone. The submodule's commit
    // takes day 0, so "first" in the main repository is dated 2024-01-02 and "rename, delete,
    // change" 2024-01-03.
    const QString when = QDateTime::fromString(date, Qt::ISODate).addDays(m_commitClock).toString(Qt::ISODate);
    environment.insert(QStringLiteral("GIT_AUTHOR_DATE"), when);
    environment.insert(QStringLiteral("GIT_COMMITTER_DATE"), when);
    // Advances after the date was taken, and whether or not git then succeeds. An argument has to
    // equal the word as a whole: the message "module" does not count, nor does "submodule".
    if (arguments.contains(u"commit"_qs) || arguments.contains(u"merge"_qs))
        ++m_commitClock;
    return RunProcess(m_git, arguments, environment, folder.isEmpty() ? m_repo : folder);
}

QStringList TestVntoRevision::FirstParents(const QStringList &options)
{
    const Result listed = Git(QStringList{"rev-list", "--first-parent"} + options + QStringList{"HEAD"});
    return QString::fromLatin1(listed.out).split(u'\n', Qt::SkipEmptyParts);
}

void TestVntoRevision::initTestCase()
{
    m_git = QStandardPaths::findExecutable(QStringLiteral("git"));
    // Comes before anything is built. A skip in initTestCase skips the test functions too, so none
    // of them runs with an empty m_git.
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    QVERIFY(m_dir.isValid());
    m_environment = QProcessEnvironment::systemEnvironment();
    // With HOME in the temporary folder and the system file switched off, settings such as commit
    // signing or hooks in the user's own git configuration do not reach these commits.
    m_environment.insert(QStringLiteral("HOME"), m_dir.path());
    m_environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    // Gives author and committer a name and an address; on a machine with no identity configured
    // git would refuse to commit.
    for (const char *who : {"AUTHOR", "COMMITTER"}) {
        m_environment.insert(QStringLiteral("GIT_%1_NAME").arg(QLatin1String(who)), QStringLiteral("t"));
        m_environment.insert(QStringLiteral("GIT_%1_EMAIL").arg(QLatin1String(who)), QStringLiteral("t@example.invalid"));
    }

    // The submodule's own repository.
    const QString module = m_dir.filePath(QStringLiteral("module"));
    // Written before `git init`, which runs inside this folder. The comment in the file states the
    // rule: a submodule is a commit entry in the outer tree, not a folder of blobs to count.
    QVERIFY(WriteFile(module + "/inner.c", "int inner; /* never counted from outside */\n"));
    QCOMPARE(Git({"init", "-q", "-b", "main"}, module).exitCode, 0);
    QCOMPARE(Git({"add", "."}, module).exitCode, 0);
    QCOMPARE(Git({"commit", "-qm", "module"}, module).exitCode, 0);

    m_repo = m_dir.filePath(QStringLiteral("repo"));
    // From here on the files are chosen for their edge cases: comment and mixed lines, names that
    // sort differently with and without case, an extension in capitals, hidden files and folders,
    // and a script known just by its first line.
    QVERIFY(WriteFile(m_repo + "/src/main.cpp", "// main\n#include \"util.h\"\n\nint main() { return 0; } // m\n"));
    QVERIFY(WriteFile(m_repo + "/src/util.h", "/* a\n   b */\nint f();\n"));
    QVERIFY(WriteFile(m_repo + "/src/Zeta.c", "int z;\n"));
    QVERIFY(WriteFile(m_repo + "/src/_under.c", "int u;\n\n"));
    QVERIFY(WriteFile(m_repo + "/lib/a.pas", "unit a;\n{ c }\ninterface // m\n"));
    QVERIFY(WriteFile(m_repo + "/lib/B.PAS", "unit B;\n(* c *)\n"));
    QVERIFY(WriteFile(m_repo + "/.hidden/skipped.py", "x = 1\n"));
    QVERIFY(WriteFile(m_repo + "/.eslintrc.js", "// hidden files count\nmodule.exports = {};\n"));
    QVERIFY(WriteFile(m_repo + "/tool", "#!/usr/bin/env python3\nprint(1)  # m\n"));
    // Contains "#!" but not at the start, so it is the counterpart to `tool` above.
    QVERIFY(WriteFile(m_repo + "/data", "no #! line\n"));
    QVERIFY(WriteFile(m_repo + "/notes.txt", "not a language\n"));
    QVERIFY(WriteFile(m_repo + QStringLiteral("/src/\u00e9t\u00e9.py"), "# \u00e9\nx = 1\n"));
    // The byte 0xe9 alone is not valid UTF-8, so the name cannot pass through a QString unharmed.
    // Comparable() handles the `pathBytes` such a document carries.
    QVERIFY(writeRaw(QFile::encodeName(m_repo) + "/src/caf\xe9.c", "int c; /* latin-1 name */\n"));
    // The length is given because the content has zero bytes, at which a plain C string would end.
    // The literal is split after \x7f because the E that follows would be read as another hex
    // digit.
    QVERIFY(WriteFile(m_repo + "/bin/blob.c", QByteArray("\x7f" "ELF\0\0\x01\n/*\0*/\r\n\xff\xfe", 16)));
    // Starts with a UTF-8 byte order mark and ends its lines with CR LF, both of which a count
    // from the blob has to treat as a count from the file does.
    QVERIFY(WriteFile(m_repo + "/bom.cs", "\xef\xbb\xbf// c\r\nclass A {}\r\n"));
    QCOMPARE(Git({"init", "-q", "-b", "main"}).exitCode, 0);
    // One link to a file and one to a folder, both in the first commit. In git they are blobs
    // holding the target's path, which is why revisionCountsMatchTheCheckout has to treat them
    // apart.
    QVERIFY(QFile::link(QStringLiteral("src/main.cpp"), m_repo + "/linked.cpp"));
    QVERIFY(QFile::link(QStringLiteral("src"), m_repo + "/linkedfolder"));
    QCOMPARE(Git({"add", "."}).exitCode, 0);
    QCOMPARE(Git({"commit", "-qm", "first"}).exitCode, 0);

    // A rename, a deletion, a change and a new deep folder.
    QCOMPARE(Git({"mv", "lib/a.pas", "lib/renamed.pas"}).exitCode, 0);
    QCOMPARE(Git({"rm", "-q", "src/util.h"}).exitCode, 0);
    QVERIFY(WriteFile(m_repo + "/src/main.cpp", "// main\n\nint main() { return 1; } // m\n/* end */\n"));
    QVERIFY(WriteFile(m_repo + "/sub/deep/x.lua", "--[[ a\n]]\nx = 1 -- m\n"));
    QCOMPARE(Git({"add", "."}).exitCode, 0);
    QCOMPARE(Git({"commit", "-qm", "rename, delete, change"}).exitCode, 0);
    // The second commit of m_repo. When this function ends, v1 and HEAD~4 name the same commit.
    QCOMPARE(Git({"tag", "v1"}).exitCode, 0);

    // Git refuses to clone a submodule from a local path unless the file protocol is allowed, so
    // the setting is passed for this one command.
    QCOMPARE(Git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", module, "mod"}).exitCode, 0);
    QCOMPARE(Git({"commit", "-qm", "submodule"}).exitCode, 0);

    // A side branch merged back: its own commits are not on the first-parent walk.
    QCOMPARE(Git({"checkout", "-qb", "side"}).exitCode, 0);
    QVERIFY(WriteFile(m_repo + "/src/side.c", "int side;\n"));
    QCOMPARE(Git({"add", "."}).exitCode, 0);
    QCOMPARE(Git({"commit", "-qm", "side work"}).exitCode, 0);
    QCOMPARE(Git({"checkout", "-q", "main"}).exitCode, 0);
    // Main gets a commit of its own after the branch point, so the two lines of history really
    // diverge.
    QVERIFY(WriteFile(m_repo + "/lib/B.PAS", "unit B;\n(* c *)\n// more\n"));
    // The message has a body so that historyFormatsCarryTheSameCells can check that the subject is
    // the first line alone.
    QCOMPARE(Git({"commit", "-qam", "main work\n\nwith a body"}).exitCode, 0);
    // Main is checked out, so its last commit becomes the first parent and the side branch the
    // second: HEAD~1^2 is "side work" once the next commit is made.
    QCOMPARE(Git({"merge", "-q", "--no-ff", "-m", "merge side", "side"}).exitCode, 0);
    // Takes away the folder added before v1, so that later and earlier revisions have different
    // folders.
    QCOMPARE(Git({"rm", "-rq", "sub"}).exitCode, 0);
    QCOMPARE(Git({"commit", "-qm", "the deep folder goes"}).exitCode, 0);

    // The work tree differs from every commit: a revision run must not read it.
    QVERIFY(WriteFile(m_repo + "/src/main.cpp", "changed after the last commit\n"));
    QVERIFY(WriteFile(m_repo + "/src/untracked.c", "int untracked;\n"));
    QVERIFY(WriteFile(m_repo + "/uncommitted/new.c", "int untracked;\n"));
    // The other way round: gone from the work tree but still in HEAD, so a revision run has to
    // count it.
    QVERIFY(QFile::remove(m_repo + "/src/Zeta.c"));
}

void TestVntoRevision::revisionCountsMatchTheCheckout_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("options");
    // The last commit, a merge, a side branch's commit, a tag, an ancestor, a reflog date.
    const QStringList revisions{"HEAD", "HEAD~1", "HEAD~1^2", "v1", "HEAD~5", "main@{2024-01-03 13:00}"};
    for (const QString &revision : revisions) {
        QTest::addRow("%s all", qPrintable(revision)) << revision << QString() << QStringList();
        QTest::addRow("%s src", qPrintable(revision)) << revision << QStringLiteral("src") << QStringList();
    }
    QTest::newRow("delphi") << QStringLiteral("HEAD~4") << QString() << QStringList{"--lang", "delphi"};
    QTest::newRow("vcpp") << QStringLiteral("HEAD") << QString() << QStringList{"--lang", "vcpp"};
    QTest::newRow("vcsharp") << QStringLiteral("HEAD") << QString() << QStringList{"--lang", "vcsharp"};
    QTest::newRow("delphi lib") << QStringLiteral("v1") << QStringLiteral("lib") << QStringList{"--lang", "delphi"};
}

void TestVntoRevision::revisionCountsMatchTheCheckout()
{
    QFETCH(QString, revision);
    QFETCH(QString, folder);
    QFETCH(QStringList, options);
    // Revisions contain characters such as "^", "{" and blanks, so the folder is named after a
    // hash of the text. The hash is the same throughout one run of the program, which is enough
    // here.
    const QString checkout = m_dir.filePath(QStringLiteral("checkout-%1").arg(QString::number(qHash(revision))));
    // The "all" and "src" rows of a revision share one checkout; adding the worktree a second time
    // would fail.
    if (!QFileInfo::exists(checkout))
        QCOMPARE(Git({"worktree", "add", "-q", "--detach", checkout, revision}).exitCode, 0);
    const QString inRepo = folder.isEmpty() ? m_repo : m_repo + u'/' + folder;
    const QString inCheckout = folder.isEmpty() ? checkout : checkout + u'/' + folder;

    const QStringList revisionRun = QStringList{"count", "--rev", revision} + options;
    // A run over all languages gets --no-ignore on the checkout side. Rows with --lang pass the
    // same options to both runs.
    const QStringList checkoutRun = QStringList{"count"} + (options.isEmpty() ? QStringList{"--no-ignore"} : options);
    const Result counted = RunVnto(revisionRun + QStringList{"--format", "json", inRepo});
    QVERIFY2(counted.exitCode == 0, counted.err.constData());
    const Result checkedOut = RunVnto(checkoutRun + QStringList{"--format", "json", inCheckout});
    QCOMPARE(checkedOut.exitCode, 0);

    // The one difference by design: a folder run follows a symlink to a file, a revision skips it.
    QSet<QString> symlinks;
    // The links are found by looking at the checkout on disk, since the report itself is what is
    // being tested.
    for (const QJsonValue &value : QJsonDocument::fromJson(checkedOut.out).object().value(u"documents").toArray()) {
        const QString path = value.toObject().value(u"path").toString();
        if (QFileInfo(path).isSymLink())
            symlinks.insert(path.mid(inCheckout.size() + 1));
    }
    const QJsonObject expected = Comparable(checkedOut.out, inCheckout, symlinks);
    // Two empty lists would compare equal and prove nothing.
    QVERIFY(!expected.value(u"documents").toArray().isEmpty());
    // The links are left out on both sides. If there are any, Comparable() drops the totals as
    // well, so this step compares documents alone.
    QCOMPARE(Comparable(counted.out, inRepo, symlinks), expected);
    // Where the checkout lists linked.cpp the row ends here. The "src" rows have no link below
    // their folder and go on to the full comparison.
    if (!symlinks.isEmpty())
        return;
    // Without symlinks the whole report agrees, the csv byte for byte.
    QCOMPARE(Comparable(counted.out, inRepo), Comparable(checkedOut.out, inCheckout));
    QCOMPARE(RunVnto(revisionRun + QStringList{"--format", "csv", inRepo}).out,
             RunVnto(checkoutRun + QStringList{"--format", "csv", inCheckout}).out);
}

void TestVntoRevision::historyRowsMatchRevisionCounts()
{
    // The second folder checks that a history of a subfolder counts just what lies below it.
    for (const QString &folder : QStringList{m_repo, m_repo + "/src"}) {
        const Result history = RunVnto({"history", "--format", "json", folder});
        QVERIFY2(history.exitCode == 0, history.err.constData());
        const QJsonArray commits = QJsonDocument::fromJson(history.out).object().value(u"commits").toArray();
        // Six commits in m_repo: the side branch's own commit is reached through the merge's
        // second parent and must not add a row. The walk is the same for the subfolder, whose rows
        // include commits that did not touch it.
        QCOMPARE(commits.size(), FirstParents({}).size());
        for (const QJsonValue &value : commits) {
            const QJsonObject commit = value.toObject();
            const QString id = commit.value(u"commit").toString();
            // Each row is counted again on its own by commit id, so a history that reuses counts
            // from one commit to the next has to arrive at the numbers of a fresh count.
            const Result counted = RunVnto({"count", "--rev", id, "--format", "json", folder});
            QVERIFY2(counted.exitCode == 0, counted.err.constData());
            const QJsonObject report = QJsonDocument::fromJson(counted.out).object();
            const QJsonObject totals = report.value(u"totals").toObject();
            // The same number under two names: `files` in a history row, `documents` in a report's
            // totals.
            QCOMPARE(commit.value(u"files").toInteger(), totals.value(u"documents").toInteger());
            for (const char *kind : {"total", "normal", "mixed", "comment", "empty"})
                QCOMPARE(commit.value(QLatin1String(kind)).toInteger(), totals.value(QLatin1String(kind)).toInteger());
            QJsonArray languages;
            for (const QJsonValue &language : report.value(u"languages").toArray()) {
                QJsonObject row = language.toObject();
                // The history's language rows carry no percentages, so they are removed from the
                // report's rows first. keys() returns a list of its own, so removing from `row`
                // does not disturb the loop.
                for (const QString &key : row.keys()) {
                    if (key.endsWith(u"Percent"))
                        row.remove(key);
                }
                languages.append(row);
            }
            QCOMPARE(commit.value(u"languages").toArray(), languages);
        }
    }
}

void TestVntoRevision::historyWalksFirstParents_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("expected"); // git rev-list options giving the same commits
    // The step with which the test picks from git's list: 2 takes the commits at 0, 2, 4 and so
    // on.
    QTest::addColumn<int>("every");
    QTest::newRow("all") << QStringList{} << QStringList{} << 1;
    // For the plain limits git has an option of its own, so git decides which commits are
    // expected.
    QTest::newRow("max") << QStringList{"--max", "2"} << QStringList{"--max-count=2"} << 1;
    QTest::newRow("since") << QStringList{"--since", "2024-01-05T00:00:00Z"}
                           << QStringList{"--since=2024-01-05T00:00:00Z"} << 1;
    // An entry without a leading dash is not an option but the revision to start from; the test
    // relies on it being the last one.
    QTest::newRow("rev") << QStringList{"--rev", "v1"} << QStringList{"v1"} << 1;
    QTest::newRow("every 2") << QStringList{"--every", "2"} << QStringList{} << 2;
    // Two rows at a step of 2 are the commits at 0 and 2, so git has to list three for the picking
    // to find both.
    QTest::newRow("every 2, max 2") << QStringList{"--every", "2", "--max", "2"} << QStringList{"--max-count=3"} << 2;
}

void TestVntoRevision::historyWalksFirstParents()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    QFETCH(int, every);
    const Result history = RunVnto(QStringList{"history", "--format", "json"} + options + QStringList{m_repo});
    QVERIFY2(history.exitCode == 0, history.err.constData());
    QStringList listed;
    for (const QJsonValue &value : QJsonDocument::fromJson(history.out).object().value(u"commits").toArray())
        listed << value.toObject().value(u"commit").toString();

    QStringList revList = expected;
    // Turns {"v1"} into "rev-list --first-parent v1", and options alone into "rev-list
    // --first-parent HEAD" followed by them.
    if (!revList.isEmpty() && !revList.last().startsWith(u'-'))
        revList = QStringList{"rev-list", "--first-parent", revList.takeLast()} + revList;
    else
        revList = QStringList{"rev-list", "--first-parent", "HEAD"} + revList;
    QStringList walked = QString::fromLatin1(Git(revList).out).split(u'\n', Qt::SkipEmptyParts);
    QStringList taken;
    for (qsizetype i = 0; i < walked.size(); i += every)
        taken << walked.at(i);
    // Compares the order too: newest first, as rev-list prints it.
    QCOMPARE(listed, taken);
}

void TestVntoRevision::historyFormatsCarryTheSameCells()
{
    const Result json = RunVnto({"history", "--format", "json", m_repo});
    const Result table = RunVnto({"history", m_repo});
    const Result csv = RunVnto({"history", "--format", "csv", m_repo});
    const Result tsv = RunVnto({"history", "--format", "tsv", m_repo});
    for (const Result *result : {&json, &table, &csv, &tsv})
        QVERIFY2(result->exitCode == 0, result->err.constData());
    const QJsonArray commits = QJsonDocument::fromJson(json.out).object().value(u"commits").toArray();
    const QJsonObject newest = commits.first().toObject();
    // keys() is sorted, so this checks the full set of names: a new or missing field fails here.
    QCOMPARE(newest.keys(), (QStringList{"comment", "commit", "date", "empty", "files", "languages", "mixed",
                                         "normal", "subject", "total"}));
    QCOMPARE(newest.value(u"subject").toString(), u"the deep folder goes"_qs);
    // The eighth dated commit counting the submodule's, hence seven days after 2024-01-01.
    QCOMPARE(newest.value(u"date").toString(), u"2024-01-08T12:00:00+01:00"_qs);
    // Index 0 is the last commit, 1 the merge, 2 the commit whose message has a body.
    QCOMPARE(commits.at(2).toObject().value(u"subject").toString(), u"main work"_qs);

    const QList<QByteArray> csvLines = csv.out.split('\n');
    // Each line ends with a separator and CR LF; splitting at the line feed leaves the "\r" in
    // place.
    QCOMPARE(csvLines.first(), QByteArray("Commit;Date;Total;Normal;Mixed;Comment;Empty;Normal%;Mixed%;Com.%;Empty%;Files;\r"));
    // One header, one line per commit, and the empty piece after the last line feed.
    QCOMPARE(csvLines.size(), commits.size() + 2);
    // Holds as long as no cell contains a semicolon itself.
    QCOMPARE(tsv.out, QByteArray(csv.out).replace(';', '\t'));
    const QList<QByteArray> cells = csvLines.at(1).split(';');
    // A prefix is enough, so the csv may show a shortened id.
    QVERIFY(newest.value(u"commit").toString().startsWith(QString::fromLatin1(cells.at(0))));
    QCOMPARE(cells.at(2).toLongLong(), newest.value(u"total").toInteger());
    QCOMPARE(cells.at(5).toLongLong(), newest.value(u"comment").toInteger());
    QCOMPARE(cells.at(11).toLongLong(), newest.value(u"files").toInteger());
    // The percentage is worked out again from the json's whole numbers and rounded to two
    // decimals: 1 comment line in 3 would be "33.33".
    const double commentShare = 100.0 * double(newest.value(u"comment").toInteger()) / double(newest.value(u"total").toInteger());
    QCOMPARE(cells.at(9), QString::number(commentShare, 'f', 2).toLatin1());

    // The table aligns the same cells.
    // Under them, the rules that counted, as the json names them.
    QCOMPARE(QJsonDocument::fromJson(json.out).object().value(u"rules").toString(), u"lexical"_qs);
    QVERIFY(table.out.endsWith("\n\nCounting Rules : lexical\n"));
    const QList<QByteArray> tableLines = table.out.split('\n');
    // The header and the commits, then an empty line, the line with the rules and the empty piece
    // after the last line feed: four more than the commits.
    QCOMPARE(tableLines.size(), commits.size() + 4);
    // simplified() folds the padding into single blanks, so this works because no cell of the row
    // contains one. chopped(2) takes off the last separator and the "\r", which would otherwise
    // add a cell.
    QCOMPARE(tableLines.at(1).simplified().split(' '), QByteArray(csvLines.at(1)).chopped(2).split(';'));
}

void TestVntoRevision::outputIsTheSameOnOneThread_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("history json") << QStringList{"history", "--format", "json"};
    QTest::newRow("history csv") << QStringList{"history", "--format", "csv", "--every", "2"};
    QTest::newRow("history delphi") << QStringList{"history", "--lang", "delphi"};
    QTest::newRow("count csv") << QStringList{"count", "--rev", "HEAD~1", "--format", "csv"};
}

void TestVntoRevision::outputIsTheSameOnOneThread()
{
    QFETCH(QStringList, arguments);
    // Here the thread option follows the command, with its short spelling for one thread and its
    // long one for seven.
    const Result one = RunVnto(arguments + QStringList{"-j", "1", m_repo});
    const Result many = RunVnto(arguments + QStringList{"--jobs", "7", m_repo});
    QCOMPARE(one.exitCode, 0);
    QCOMPARE(many.exitCode, 0);
    // Without this, two runs that wrote nothing would count as equal.
    QVERIFY(!one.out.isEmpty());
    QCOMPARE(one.out, many.out);
}

void TestVntoRevision::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString repo = m_repo;
    // Lies beside the repositories in the temporary folder, not inside one of them.
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QTest::newRow("unknown revision") << QStringList{"count", "--rev", "nosuch", repo} << 1 << "unknown revision 'nosuch'";
    // m_repo has six commits on its first-parent line, so 40 steps back lead past the root.
    QTest::newRow("beyond the root") << QStringList{"count", "--rev", "HEAD~40", repo} << 1 << "unknown revision 'HEAD~40'";
    // The revision resolves, but to a file's content, so it gets another message than an unknown
    // name.
    QTest::newRow("a blob") << QStringList{"count", "--rev", "HEAD:tool", repo} << 1 << "names no commit";
    QTest::newRow("history of nothing") << QStringList{"history", "--rev", "nosuch", repo} << 1 << "unknown revision";
    QTest::newRow("outside a work tree") << QStringList{"count", "--rev", "HEAD", outside} << 1 << "does not lie inside a git work tree";
    QTest::newRow("history outside") << QStringList{"history", outside} << 1 << "does not lie inside a git work tree";
    QTest::newRow("inside .git") << QStringList{"history", repo + "/.git"} << 1 << "does not lie inside a git work tree";
    QTest::newRow("no folder") << QStringList{"count", "--rev", "HEAD", repo + "/none"} << 1 << "not found";
    // This folder exists in the work tree but was not committed, so looking at the disk alone
    // would not find the error.
    QTest::newRow("folder not at the revision") << QStringList{"count", "--rev", "HEAD", repo + "/uncommitted"} << 1
                                                << "does not exist at revision 'HEAD'";
    // The rows from here on expect 2, for arguments refused as such; the rows above expect 1, for
    // well-formed arguments the repository or the disk cannot satisfy.
    QTest::newRow("max 0") << QStringList{"history", "--max", "0", repo} << 2 << "--max";
    QTest::newRow("every x") << QStringList{"history", "--every", "x", repo} << 2 << "--every";
    // Git itself would accept such a phrase as a date.
    QTest::newRow("bad date") << QStringList{"history", "--since", "last tuesday", repo} << 2 << "--since";
    QTest::newRow("jobs 257") << QStringList{"history", "-j", "257", repo} << 2 << "-j";
    QTest::newRow("empty rev") << QStringList{"count", "--rev=", repo} << 2 << "--rev";
    QTest::newRow("max on count") << QStringList{"count", "--max", "3", repo} << 2 << "--max";
    QTest::newRow("rev on project") << QStringList{"project", "--rev", "HEAD", "a.dpr"} << 2 << "--rev";
    QTest::newRow("history without folder") << QStringList{"history"} << 2 << "FOLDER";
}

void TestVntoRevision::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Result result = RunVnto(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY(result.out.isEmpty());
    // The rows give just a part of the message, since the rest may contain paths.
    QVERIFY2(QString::fromUtf8(result.err).contains(message), result.err.constData());
}

QString TestVntoRevision::SmallRepository(const QString &name, int commits)
{
    const QString repository = m_dir.filePath(name);
    // The steps run from left to right and stop at the first that fails. The files come first,
    // because git is then started inside the folder. Callers notice a failure by the empty path
    // returned.
    if (!WriteFile(repository + "/a.c", "int a; // 0\n") || !WriteFile(repository + "/sub/b.c", "/* b */\nint b;\n")
        || !WriteFile(repository + "/x.py", "x = 1\n") || Git({"init", "-q", "-b", "main"}, repository).exitCode != 0
        || Git({"add", "."}, repository).exitCode != 0 || Git({"commit", "-qm", "0"}, repository).exitCode != 0)
        return {};
    // Starts at 1 because the first commit is already made: with `commits` at 4 the messages are
    // 0, 1, 2 and 3. The number is also written into a.c, so there is a change to commit.
    for (int i = 1; i < commits; ++i) {
        if (!WriteFile(repository + "/a.c", "int a; // " + QByteArray::number(i) + "\n")
            || Git({"commit", "-qam", QString::number(i)}, repository).exitCode != 0)
            return {};
    }
    return repository;
}

// Writes a loose object as git does (zlib over "<type> <size>\0<body>"); returns its id.
QString TestVntoRevision::WriteObject(const QString &repository, const QByteArray &type, const QByteArray &body)
{
    // For the body "x = 1\n" this is "blob 6", a zero byte and the six bytes.
    const QByteArray text = type + ' ' + QByteArray::number(body.size()) + '\0' + body;
    // Git names an object by the SHA-1 of the uncompressed text, header included.
    const QString id = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
    // qCompress puts the length in front of a zlib stream.
    const QString path = repository + "/.git/objects/" + id.left(2) + u'/' + id.mid(2);
    // An equal id means equal content, so an object that is already there is left alone; git's own
    // are read-only, too.
    if (!QFileInfo::exists(path) && !WriteFile(path, qCompress(text).mid(4)))
        return {};
    return id;
}

void TestVntoRevision::damagedLooseObjectsAreRefused_data()
{
    QTest::addColumn<QString>("object");  // which object of HEAD: a blob, a tree or the commit
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("command");
    // Three objects by four kinds of damage by two commands give 24 rows.
    for (const char *object : {"HEAD:a.c", "HEAD:sub", "HEAD"}) {
        for (const char *damage : {"size stated too small", "truncated", "bytes after the end", "not zlib"}) {
            for (const char *command : {"count", "history"})
                QTest::addRow("%s %s %s", object, damage, command) << object << damage << command;
        }
    }
}

// libgit2 writes past its buffer when a loose object states too small a size and spins forever
// on a truncated one: each must be refused, naming the object, as git refuses it.
void TestVntoRevision::damagedLooseObjectsAreRefused()
{
    QFETCH(QString, object);
    QFETCH(QString, damage);
    QFETCH(QString, command);
    // A repository for each row, named after a hash of the row's tag, because the damage is
    // permanent.
    const QString repository = SmallRepository(QStringLiteral("damaged-%1").arg(QString::number(qHash(QString(QTest::currentDataTag())))), 1);
    QVERIFY(!repository.isEmpty());
    const QString id = QString::fromLatin1(Git({"rev-parse", object}, repository).out.trimmed());
    const QString path = repository + "/.git/objects/" + id.left(2) + u'/' + id.mid(2);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray compressed = file.readAll();
    file.close();
    // Type and body are read through git while the object is still intact; after the overwrite
    // below it could no longer give them.
    const QByteArray type = Git({"cat-file", "-t", id}, repository).out.trimmed();
    const QByteArray body = Git({"cat-file", type, id}, repository).out;
    // The object's uncompressed text, put together as WriteObject does it.
    const QByteArray whole = type + ' ' + QByteArray::number(body.size()) + '\0' + body;
    QByteArray damaged;
    // For a.c with its 12 bytes the header says 6, while all 12 follow. The other kinds keep the
    // first 10 compressed bytes, add four bytes after a complete zlib stream, or store the text
    // uncompressed.
    if (damage == u"size stated too small")
        damaged = qCompress(type + ' ' + QByteArray::number(body.size() / 2) + '\0' + body).mid(4);
    else if (damage == u"truncated")
        damaged = compressed.left(10);
    else if (damage == u"bytes after the end")
        damaged = qCompress(whole).mid(4) + "more";
    else
        damaged = whole;
    // Git writes loose objects read-only, so they have to be made writable before they can be
    // overwritten.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(WriteFile(path, damaged));
    // git's own check, the authority, finds the object damaged too.
    QVERIFY(Git({"fsck", "--no-dangling"}, repository).exitCode != 0);

    const QStringList arguments = command == u"count" ? QStringList{"count", "--rev", "HEAD", repository}
                                                      : QStringList{"history", repository};
    const Result result = RunVnto(arguments);
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.out.isEmpty());
    const QString error = QString::fromUtf8(result.err);
    // The id has to appear in the message, so that the user can tell which object is affected.
    QVERIFY2(error.contains(u"loose object " + id) && error.contains(u"is damaged"), result.err.constData());
}

void TestVntoRevision::deepTreesAreWalkedToTheSearchLimit_data()
{
    QTest::addColumn<QString>("command");
    // Doubles as the depth itself when it is greater than 1; see `depth` in the test.
    QTest::addColumn<int>("beyond"); // levels past the deepest the folder search lists; <= 0 within
    for (const char *command : {"count", "history"}) {
        QTest::addRow("%s at the limit", command) << command << 0;
        QTest::addRow("%s one past the limit", command) << command << 1;
        QTest::addRow("%s 50,000 levels", command) << command << 50000;
    }
}

// Trees nested deeper than a folder search reaches: the walk and the sum recursed once per
// level (a crash at 50,000) and copied the path at each (memory by the square of the depth).
void TestVntoRevision::deepTreesAreWalkedToTheSearchLimit()
{
    QFETCH(QString, command);
    QFETCH(int, beyond);
    // Folders named "d": a folder N levels down is listed while its path and "/" stay under
    // PATH_MAX. One repository serves both commands.
    const QString repository = m_dir.filePath(QStringLiteral("deep-%1").arg(beyond));
    // A level adds "d/", two bytes. With PATH_MAX 4096 and a 40-byte prefix the limit is (4095 -
    // 40) / 2 = 2027: that path has 40 + 4054 = 4094 bytes, while one level more would reach 4096.
    // The prefix depends on the temporary folder, so the limit is worked out at run time.
    const int limit = int((PATH_MAX - 1 - QFile::encodeName(repository + u'/').size()) / 2);
    const int depth = beyond > 1 ? beyond : limit + beyond;
    // The name contains `beyond` but not the command, so the second command finds the repository
    // of the first and skips the building.
    if (!QFileInfo::exists(repository)) {
        QCOMPARE(SmallRepository(QFileInfo(repository).fileName(), 1), repository);
        const QString blob = WriteObject(repository, "blob", "int deepest; // x\n");
        // A tree entry is the mode, a blank, the name, a zero byte and the id as 20 raw bytes,
        // hence fromHex.
        QString tree = WriteObject(repository, "tree", QByteArray("100644 x.c") + '\0' + QByteArray::fromHex(blob.toLatin1()));
        // Built from the bottom up, since a tree contains the id of its child. After `depth`
        // rounds x.c lies that many folders down. An empty id from a failed write ends the loop
        // and is caught by the check after it.
        for (int level = 0; level < depth && !tree.isEmpty(); ++level)
            tree = WriteObject(repository, "tree", QByteArray("40000 d") + '\0' + QByteArray::fromHex(tree.toLatin1()));
        QVERIFY(!tree.isEmpty());
        // Has no parent, so a history of it is a single row.
        const QString commit = WriteObject(repository, "commit",
                                           "tree " + tree.toLatin1() + "\nauthor t <t@x> 1 +0000\ncommitter t <t@x> 1 +0000\n\ndeep\n");
        // Moves main to the crafted commit, so the files of the small repository are no longer in
        // what HEAD names.
        QCOMPARE(Git({"update-ref", "refs/heads/main", commit}, repository).exitCode, 0);
    }

    const QStringList arguments = command == u"count" ? QStringList{"count", "--rev", "HEAD", "--format", "json", repository}
                                                      : QStringList{"history", "--format", "json", repository};
    const Result result = RunVnto(arguments);
    // Beyond the limit both commands have to fail with a message rather than leave the deep file
    // out.
    if (beyond > 0) {
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(QString::fromUtf8(result.err).contains(u"nested too deeply"), result.err.constData());
        return;
    }
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QJsonObject report = QJsonDocument::fromJson(result.out).object();
    if (command == u"count") {
        const QJsonArray documents = report.value(u"documents").toArray();
        // x.c is the one file in the crafted tree.
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.at(0).toObject().value(u"path").toString(),
                 repository + QStringLiteral("/d").repeated(depth) + QStringLiteral("/x.c"));
    } else {
        const QJsonObject point = report.value(u"commits").toArray().at(0).toObject();
        QCOMPARE(point.value(u"files").toInteger(), 1);
        QCOMPARE(point.value(u"total").toInteger(), 1);
    }
}

void TestVntoRevision::historyEndsQuietlyOnlyAtAShallowBoundary_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("shallow clone") << "shallow clone" << 0 << QString();
    QTest::newRow("parent object deleted") << "parent object deleted" << 1 << "the first parent of";
    QTest::newRow("parent unparsable") << "parent unparsable" << 1 << "the first parent of";
    QTest::newRow("committer time out of range") << "committer time out of range" << 1 << "committer time out of range";
}

// Any parent that cannot be read was taken for a shallow clone's boundary: the history ended
// early and said nothing. Only the commits git lists as shallow end it quietly.
void TestVntoRevision::historyEndsQuietlyOnlyAtAShallowBoundary()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // A repository for each kind, since three of the four change it for good.
    const QString name = QStringLiteral("parents-%1").arg(QString::number(qHash(kind)));
    QString repository = SmallRepository(name, 4);
    QVERIFY(!repository.isEmpty());
    // The commit before the last; it is either deleted below or becomes the parent of a crafted
    // commit.
    const QByteArray parent = Git({"rev-parse", "HEAD~1"}, repository).out.trimmed();
    const QByteArray tree = Git({"rev-parse", "HEAD^{tree}"}, repository).out.trimmed();
    // Puts two commits on the existing history, one with the given committer line and a sound one
    // above it, and moves main there. The walk thus starts well and meets the odd commit as a
    // first parent.
    const auto commitOnTop = [&](const QByteArray &committer) {
        // The crafted commit is the parent of a sound one, as the walk meets it.
        const QString bad = WriteObject(repository, "commit", "tree " + tree + "\nparent " + parent + "\nauthor t <t@x> 1 +0000\ncommitter "
                                                                  + committer + "\n\nbad\n");
        const QString top = WriteObject(repository, "commit", "tree " + tree + "\nparent " + bad.toLatin1()
                                                                  + "\nauthor t <t@x> 1 +0000\ncommitter t <t@x> 2 +0000\n\ntop\n");
        return Git({"update-ref", "refs/heads/main", top}, repository).exitCode == 0;
    };
    if (kind == u"shallow clone") {
        const QString clone = m_dir.filePath(name + "-clone");
        QCOMPARE(Git({"clone", "-q", "--depth", "2", "file://" + repository, clone}, m_dir.path()).exitCode, 0);
        repository = clone;
    } else if (kind == u"parent object deleted") {
        // Works because the objects are still loose files; HEAD itself stays readable.
        QVERIFY(QFile::remove(repository + "/.git/objects/" + parent.left(2) + u'/' + parent.mid(2)));
    } else if (kind == u"parent unparsable") {
        // Twenty digits do not fit a signed 64-bit number, whose largest value is
        // 9223372036854775807, so the time cannot be parsed at all.
        QVERIFY(commitOnTop("t <t@x> 99999999999999999999 +0000"));
    } else {
        // This time does fit 64 bits, so the commit can be parsed, but the value is still expected
        // to be refused.
        QVERIFY(commitOnTop("t <t@x> 9000000000000000000 +0000"));
    }
    const Result result = RunVnto({"history", "--format", "json", repository});
    QCOMPARE(result.exitCode, exitCode);
    if (exitCode != 0) {
        // The commits read before the bad parent must not be printed as if they were the whole
        // history.
        QVERIFY(result.out.isEmpty());
        QVERIFY2(QString::fromUtf8(result.err).contains(message), result.err.constData());
        return;
    }
    // The clone's commits as git lists them, and no more.
    QStringList listed;
    for (const QJsonValue &value : QJsonDocument::fromJson(result.out).object().value(u"commits").toArray())
        listed << value.toObject().value(u"commit").toString();
    const QStringList expected = QString::fromLatin1(Git({"rev-list", "--first-parent", "HEAD"}, repository).out).split(u'\n', Qt::SkipEmptyParts);
    // The depth of the clone; it shows that git too sees a shortened history and not the four
    // commits of the source.
    QCOMPARE(expected.size(), 2);
    QCOMPARE(listed, expected);
}

void TestVntoRevision::noPreviousBranchIsSaid()
{
    const QString repository = SmallRepository(QStringLiteral("no-previous"), 1);
    QVERIFY(!repository.isEmpty());
    // Asks git first: one branch was created and no other checked out, so there is nothing for
    // @{-1} to name.
    QVERIFY(Git({"rev-parse", "--verify", "-q", "@{-1}"}, repository).exitCode != 0);
    const Result result = RunVnto({"count", "--rev", "@{-1}", repository});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QByteArray("vnto: unknown revision '@{-1}': no branch was checked out before the current one\n"));
}

// Blobs larger than the bytes workers may hold at once are counted one at a time: the counts are
// those of one thread.
void TestVntoRevision::largeBlobsCountTheSameOnTwoThreads()
{
    const QString repository = SmallRepository(QStringLiteral("large-blobs"), 1);
    QVERIFY(!repository.isEmpty());
    // The block has 21 bytes and three lines, repeated 2097152 times: 42 MiB and 6291456 lines.
    const QByteArray lines = QByteArray("int x; /* a */\n\n// b\n").repeated(2 << 20);
    QVERIFY(WriteFile(repository + "/big1.c", lines));
    // One line more than big1.c, so the two have different content and therefore different blob
    // ids.
    QVERIFY(WriteFile(repository + "/big2.c", lines + "int tail;\n"));
    QCOMPARE(Git({"add", "."}, repository).exitCode, 0);
    QCOMPARE(Git({"commit", "-qm", "large"}, repository).exitCode, 0);
    const Result one = RunVnto({"count", "--rev", "HEAD", "-j", "1", "--format", "json", repository});
    QVERIFY2(one.exitCode == 0, one.err.constData());
    const Result two = RunVnto({"count", "--rev", "HEAD", "-j", "2", "--format", "json", repository});
    QVERIFY2(two.exitCode == 0, two.err.constData());
    QCOMPARE(Comparable(two.out, repository), Comparable(one.out, repository));
    // Two files of three lines by 2097152, the one extra line of big2.c, and four lines in the
    // small repository's own files (a.c 1, sub/b.c 2, x.py 1): 12582917. Checks the sum itself,
    // where the comparison above would accept the same wrong number twice.
    QCOMPARE(QJsonDocument::fromJson(one.out).object().value(u"totals").toObject().value(u"total").toInteger(),
             2 * 3 * (2 << 20) + 1 + 4);
}

// Only the program's own errors were carried out of a worker; any other exception ended the
// program.
void TestVntoRevision::blobWorkerExceptionsReachTheCaller()
{
    const RevisionRepository repository(m_repo);
    const RevisionRule rule;
    const RevisionCommit head = repository.resolveCommit(QStringLiteral("HEAD"));
    // The result of folderTree is dereferenced unchecked, which relies on HEAD having a tree at
    // this folder.
    const RevisionTreeListing listing = ReadRevisionTree(repository, *repository.folderTree(head.id), rule, false);
    std::vector<BlobCountCache::Key> keys;
    for (const RevisionTreeListing::File &file : listing.files)
        keys.push_back(file.key);
    // With a single key the failing one would be the whole job; at least one other has to be under
    // way or counted.
    QVERIFY(keys.size() >= 2);
    BlobCountCache cache(repository, rule, 2);
    // The hook captures `keys` by reference, so the list must not change while it is set. It
    // throws at the last key alone.
    cache.setBeforeCount([&keys](const BlobCountCache::Key &key) {
        if (key == keys.back())
            throw std::runtime_error("injected");
    });
    // The exact type has to arrive, not just some exception, and it has to arrive in the thread
    // that called countMissing.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, cache.countMissing(keys));
    // The failed call leaves nothing half-known: a later one counts every key.
    cache.setBeforeCount({});
    // The hook is gone by now, so this call can finish, and the loop after it checks that the key
    // that threw is known as well.
    QVERIFY(cache.countMissing(keys));
    for (const BlobCountCache::Key &key : keys)
        QVERIFY(cache.contains(key));
}

// Supplies a main() with a QCoreApplication, so the tests need no display. The include after it
// brings in the moc code, as the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestVntoRevision)
#include "tst_vnto_revision.moc"
