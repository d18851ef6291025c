// `vnto sum`: the organisation recipe of the README (GNU parallel, one count per repository)
// summed, against one `vnto count` of all the repositories; reports that cannot be added refused.
#include "ProcessRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks the vnto program from outside, by running it as a child process and comparing its exit
// code, output and error text. The setup builds four small git repositories and turns them into
// one json report each; the tests then only read those reports, so none depends on another. Two
// helpers reduce json reports to comparable values, since a sum and a direct count name the same
// files by different paths. The data-driven tests cover the output formats and the altered reports
// that must be rejected.
ProcessResult RunVnto(const QStringList &arguments, const QString &folder = {})
{
    return RunProcess(QStringLiteral(VNTO_BINARY), arguments, QProcessEnvironment::systemEnvironment(), folder);
}

// Each document as "repository number/path below it: counts", sorted: the same in a sum (clones
// "repo-N") and in one count of the repositories ("rN").
QStringList Documents(const QJsonObject &report, const QString &root)
{
    // With an empty root, "repo-3/src/main.c" becomes "3/src/main.c"; with the repositories folder
    // as root, its "r3/src/main.c" becomes the same.
    QStringList documents;
    for (const QJsonValue &value : report.value(u"documents").toArray()) {
        const QJsonObject d = value.toObject();
        QString path = d.value(u"path").toString();
        if (path.startsWith(root))
            path = path.mid(root.size());
        QStringList parts = path.split(u'/');
        // Only the first path part loses its non-digits; the file's own path below the repository
        // stays whole and is still compared.
        parts[0].remove(QRegularExpression(QStringLiteral("[^0-9]")));
        documents << parts.join(u'/')
                + QStringLiteral(": %1 %2 %3 %4 %5 %6")
                      .arg(d.value(u"language").toString())
                      .arg(d.value(u"total").toInteger())
                      .arg(d.value(u"normal").toInteger())
                      .arg(d.value(u"mixed").toInteger())
                      .arg(d.value(u"comment").toInteger())
                      .arg(d.value(u"empty").toInteger());
    }
    documents.sort();
    return documents;
}

// Keeps just the fields both reports must agree on, so other fields cannot fail the comparison.
// Absent keys are skipped rather than inserted as null, which lets one helper serve both the
// totals and the language entries.
QJsonObject Counts(const QJsonObject &object)
{
    QJsonObject counts;
    for (const char *key : {"name", "files", "documents", "total", "normal", "mixed", "comment", "empty"}) {
        if (object.contains(QLatin1String(key)))
            counts.insert(QLatin1String(key), object.value(QLatin1String(key)));
    }
    return counts;
}

} // namespace

class TestVntoSum : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recipeSumsToOneCount();
    void otherFormats_data();
    void otherFormats();
    void refusals_data();
    void refusals();

private:
    // Holds the repositories, reports and outputs; QTemporaryDir deletes them when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    QString m_repositories; // the folder holding every repository, and nothing else
    QString m_counts;       // the recipe's json reports
    QProcessEnvironment m_environment;
};

// Qt Test runs this before the other slots and their data functions, which rely on m_counts and
// m_repositories. A skip or failure here keeps the tests from running.
void TestVntoSum::initTestCase()
{
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty())
        QSKIP("git is not installed");
    QVERIFY(m_dir.isValid());
    m_environment = QProcessEnvironment::systemEnvironment();
    // With HOME in the temporary folder and the system configuration off, the machine's git
    // settings, such as commit signing or hooks, do not reach these commits.
    m_environment.insert(QStringLiteral("HOME"), m_dir.path());
    m_environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    // The recipe calls plain "vnto", so the folder of the tested binary goes first, ahead of any
    // installed copy.
    m_environment.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(VNTO_BINARY)).absolutePath() + u':'
                                                     + m_environment.value(QStringLiteral("PATH")));
    // Without a configured identity git would refuse to commit, so the environment supplies it.
    for (const char *who : {"AUTHOR", "COMMITTER"}) {
        m_environment.insert(QStringLiteral("GIT_%1_NAME").arg(QLatin1String(who)), QStringLiteral("t"));
        m_environment.insert(QStringLiteral("GIT_%1_EMAIL").arg(QLatin1String(who)), QStringLiteral("t@example.invalid"));
    }
    m_repositories = m_dir.filePath(QStringLiteral("repositories"));
    QByteArray list;
    for (int r = 1; r <= 4; ++r) {
        const QString repository = m_repositories + QStringLiteral("/r%1").arg(r);
        QByteArray body;
        // The size differs per repository, so a swapped or dropped report changes the sums. For r
        // = 1 the five lines are note, code with comment, blank, note, code with comment.
        for (int i = 0; i < r * 5; ++i)
            body += i % 3 == 0 ? "// note\n" : i % 3 == 1 ? "int v = 1; /* m */\n" : "\n";
        QVERIFY(WriteFile(repository + "/src/main.c", body));
        QVERIFY(WriteFile(repository + "/tool.py", "# tool\nprint(" + QByteArray::number(r) + ")\n"));
        // Only r2 and r4 hold a Pascal file, so the sum must merge languages that some reports
        // lack.
        if (r % 2 == 0)
            QVERIFY(WriteFile(repository + "/lib/Unit.pas", "unit Unit;\n{ c }\ninterface\n"));
        QCOMPARE(RunProcess(git, {"init", "-q", "-b", "main"}, m_environment, repository).exitCode, 0);
        QCOMPARE(RunProcess(git, {"add", "-A"}, m_environment, repository).exitCode, 0);
        QCOMPARE(RunProcess(git, {"commit", "-qm", "r"}, m_environment, repository).exitCode, 0);
        list += "file://" + QFile::encodeName(repository) + '\n';
    }
    QVERIFY(WriteFile(m_dir.filePath(QStringLiteral("work/repos.txt")), list));

    // The README's recipe, on this machine (":" is GNU parallel's name for it) in place of ssh logins.
    const QString work = m_dir.filePath(QStringLiteral("work"));
    // The exit status is saved before rm, which would otherwise replace it and hide a failed clone
    // or count. As each clone is deleted, the later sums have only the reports to work from.
    const QString recipe = QStringLiteral(
        "git clone -q --depth 1 {} repo-{#} && mkdir -p counts && vnto count --format json -o counts/{#}.json repo-{#}; "
        "s=$?; rm -rf repo-{#}; exit $s");
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    ProcessResult run;
    if (!parallel.isEmpty()) {
        // {#} is the job's sequence number, which follows the line order of repos.txt, so repo-N
        // is a clone of rN. For the local ":" login, GNU parallel ignores --return and --cleanup.
        run = RunProcess(parallel, {"--will-cite", "--sshlogin", ":", "--return", "counts/{#}.json", "--cleanup", recipe,
                                    "::::", "repos.txt"},
                         m_environment, work);
    } else {
        qWarning("GNU parallel is not installed: the recipe's command runs in a shell loop");
        // The parentheses are needed because the recipe ends in exit: in a subshell it ends one
        // round, not the whole loop. A failed round still stops the loop with status 1.
        run = RunProcess(QStringLiteral("bash"), {"-c", QStringLiteral("n=0; while read -r url; do n=$((n+1)); (%1) || exit 1; done < repos.txt")
                                                            .arg(QString(recipe).replace(u"{#}"_qs, u"$n"_qs).replace(u"{}"_qs, u"\"$url\""_qs))},
                         m_environment, work);
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    m_counts = work + QStringLiteral("/counts");
    QCOMPARE(QDir(m_counts).entryList(QDir::Files).size(), 4);
}

void TestVntoSum::recipeSumsToOneCount()
{
    QStringList reports;
    for (const QString &name : QDir(m_counts).entryList(QDir::Files))
        reports << m_counts + u'/' + name;
    const ProcessResult sum = RunVnto(QStringList{"sum", "--format", "json"} + reports);
    // Counts the original folders in one run, giving the reference for the sum.
    const ProcessResult all = RunVnto({"count", "--format", "json", m_repositories});
    QCOMPARE(sum.exitCode, 0);
    QCOMPARE(all.exitCode, 0);
    const QJsonObject summed = QJsonDocument::fromJson(sum.out).object();
    const QJsonObject counted = QJsonDocument::fromJson(all.out).object();
    QCOMPARE(Counts(summed.value(u"totals").toObject()), Counts(counted.value(u"totals").toObject()));
    QJsonArray summedLanguages, countedLanguages;
    for (const QJsonValue &l : summed.value(u"languages").toArray())
        summedLanguages.append(Counts(l.toObject()));
    for (const QJsonValue &l : counted.value(u"languages").toArray())
        countedLanguages.append(Counts(l.toObject()));
    // Arrays compare element by element, so the languages must also come in the same order.
    QCOMPARE(summedLanguages, countedLanguages);
    QCOMPARE(summed.value(u"rules"), counted.value(u"rules"));
    // Below each repository the same files, each kept with the report it came from.
    QCOMPARE(Documents(summed, QString()), Documents(counted, m_repositories + u'/'));
    // The report field must equal the path exactly as it was given on the command line.
    for (const QJsonValue &d : summed.value(u"documents").toArray())
        QVERIFY(reports.contains(d.toObject().value(u"report").toString()));
    // A sum is a report that can be summed again.
    QVERIFY(WriteFile(m_dir.filePath(QStringLiteral("sum.json")), sum.out));
    const ProcessResult again = RunVnto({"sum", "--format", "json", m_dir.filePath(QStringLiteral("sum.json"))});
    // Compared with the direct count, not with the first sum.
    QCOMPARE(Counts(QJsonDocument::fromJson(again.out).object().value(u"totals").toObject()),
             Counts(counted.value(u"totals").toObject()));
}

void TestVntoSum::otherFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("holds");
    QTest::newRow("markdown") << "markdown" << "| Total |";
    QTest::newRow("html") << "html" << "<table class=\"report\"";
    QTest::newRow("csv, a row per document") << "csv" << "FileName;Total;Normal;Mixed;Comment;Empty;Normal%;Mixed%;Com.%;Empty%;Language;Path;Report;\r\n";
    QTest::newRow("table") << "table" << "Documents";
}

void TestVntoSum::otherFormats()
{
    QFETCH(QString, format);
    QFETCH(QString, holds);
    // Runs in the folder above counts, so relative report paths are exercised too.
    const ProcessResult run = RunVnto({"sum", "--format", format, "counts/1.json", "counts/2.json"}, QFileInfo(m_counts).path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(holds.toUtf8()), run.out.constData());
    if (format == u"csv") {
        const QJsonObject one = QJsonDocument::fromJson(RunVnto({"sum", "--format", "json", m_counts + "/1.json", m_counts + "/2.json"}).out).object();
        // One line end per document plus one for the header: r1's two files and r2's three make 6.
        QCOMPARE(run.out.count("\r\n"), one.value(u"documents").toArray().size() + 1);
    }
}

void TestVntoSum::refusals_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("message");
    // Every altered report but one starts from the real report of r1. The replacements match its
    // exact json spacing; if that changed, nothing would be replaced, the report would stay valid
    // and refusals() would fail.
    const QByteArray valid = [this] {
        QFile file(m_counts + "/1.json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QTest::newRow("other rules") << QByteArray(valid).replace("\"rules\": \"lexical\"", "\"rules\": \"marker\"")
                                 << "counted by the rules 'marker'";
    // Prefixes the version, so that "1.2" would become "0.1.2".
    QTest::newRow("other version") << QByteArray(valid).replace("\"version\": \"", "\"version\": \"0.")
                                   << "counts of different versions are not added";
    QTest::newRow("no version") << QByteArray(valid).replace("\"version\"", "\"older\"")
                                << "was not written by 'vnto count --format json'";
    QTest::newRow("not json") << QByteArray("documents: 3\n") << "is not json";
    // Puts a 9 before the document count, so 2 becomes 92 while the listed documents stay the
    // same.
    QTest::newRow("totals that are not the documents' sum") << QByteArray(valid).replace("\"totals\": {\"documents\": ", "\"totals\": {\"documents\": 9")
                                                            << "its totals are not the sum of its documents";
    QTest::newRow("a negative count") << QByteArray(valid).replace("\"total\": ", "\"total\": -") << "is not a count";
}

void TestVntoSum::refusals()
{
    QFETCH(QByteArray, report);
    QFETCH(QString, message);
    const QString bad = m_dir.filePath(QStringLiteral("bad.json"));
    QVERIFY(WriteFile(bad, report));
    const QString output = m_dir.filePath(QStringLiteral("out.md"));
    // The good report comes first, so the bad one has rules and a version to disagree with.
    const ProcessResult run = RunVnto({"sum", "--format", "markdown", "-o", output, m_counts + "/1.json", bad});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    // A refused sum must leave no output file. The path is shared by all rows, so a file left by
    // one would fail the next ones too.
    QVERIFY(!QFile::exists(output));
}

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestVntoSum)
#include "tst_vnto_sum.moc"
