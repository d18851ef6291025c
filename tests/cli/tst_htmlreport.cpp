// The html reports in a real browser: headless Chromium renders the page vnto wrote, its tables
// read back from the browser's DOM, a header click sorts rows and the filter hides them.
#include "ProcessRun.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

ProcessResult RunVnto(const QStringList &arguments)
{
    return RunProcess(QStringLiteral(VNTO_BINARY), arguments);
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first cells of the rows of the index-th table, as the browser left them.
QStringList FirstCells(const QString &dom, int index)
{
    // Piece 0 is the text before the first table, so table 0 is piece 1. An index past the last
    // table gives an empty list, which fails the caller's comparison.
    const QStringList tables = dom.split(QStringLiteral("<table class=\"report\""));
    if (index + 1 >= tables.size())
        return {};
    // Cutting to the body keeps header rows out of the result.
    const QString body = tables[index + 1].section(QStringLiteral("<tbody>"), 1).section(QStringLiteral("</tbody>"), 0, 0);
    QStringList cells;
    // The browser writes the boolean attribute back as hidden="". The cell must follow its row tag
    // directly and hold plain text. Since this is serialised HTML, names keep their entities, so
    // "<" reads as "&lt;".
    static const QRegularExpression row(QStringLiteral("<tr( hidden=\"\")?><td[^>]*>([^<]*)</td>"));
    for (const QRegularExpressionMatch &match : row.globalMatch(body))
        cells << (match.captured(1).isEmpty() ? QString() : QStringLiteral("hidden:")) + match.captured(2);
    return cells;
}

} // namespace

class TestHtmlReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void selfContained_data();
    void selfContained();
    void rendersTablesAndCharts();
    void headerClickSorts();
    void filterHidesRows();
    void historyChartOverTime();
    void screenshot();

private:
    // The page as Chromium's DOM after load, with `script` run at the end of the body.
    QString Render(const QString &html, const QString &script = {});

    // Holds the fixtures, the reports, the altered pages and the browser profiles; all of it goes
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_chromium;
    QString m_diffHtml;
    QString m_countHtml;
};

QString TestHtmlReport::Render(const QString &html, const QString &script)
{
    QByteArray page = ReadAll(html);
    if (!script.isEmpty())
        page.replace("</body>", QByteArray("<script>" + script.toUtf8() + "</script></body>"));
    // The counter gives each call its own page and its own browser profile (page1.html with
    // profile1), so no state carries over from one rendering to the next.
    static int pages = 0;
    const QString path = m_dir.filePath(QStringLiteral("page%1.html").arg(++pages));
    if (!WriteFile(path, page))
        return {};
    // --dump-dom prints the document to standard output as it stands after loading, which includes
    // what the scripts did to it.
    const ProcessResult run = RunProcess(m_chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                                      "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                                      "--user-data-dir=" + m_dir.filePath(QStringLiteral("profile%1").arg(pages)),
                                                      "--dump-dom", QUrl::fromLocalFile(path).toString()});
    // A failed run gives an empty string, in which the callers' searches find nothing.
    return run.exitCode == 0 ? QString::fromUtf8(run.out) : QString();
}

void TestHtmlReport::initTestCase()
{
    m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    // Skipping in initTestCase skips the remaining tests of the class as well, so they can rely on
    // m_chromium being set.
    if (m_chromium.isEmpty())
        QSKIP("chromium is not installed (Debian package chromium): the html reports are not checked in a browser");
    QVERIFY(m_dir.isValid());
    const QString oldFolder = m_dir.filePath(QStringLiteral("old"));
    const QString newFolder = m_dir.filePath(QStringLiteral("new"));
    // Between the two folders a.c grows from one line to six and b.py shrinks from three to one.
    // The shell script and the file with markup in its name exist in the new folder alone. The
    // expected orders and row counts below depend on these sizes.
    QVERIFY(WriteFile(oldFolder + "/a.c", "int a;\n"));
    QVERIFY(WriteFile(newFolder + "/a.c", "int a;\nint b;\nint c;\nint d;\nint e;\nint f;\n"));
    QVERIFY(WriteFile(oldFolder + "/b.py", "x = 1\ny = 2\nz = 3\n"));
    QVERIFY(WriteFile(newFolder + "/b.py", "x = 2\n"));
    QByteArray script;
    for (int i = 0; i < 10; ++i)
        script += "echo " + QByteArray::number(i) + "\n";
    QVERIFY(WriteFile(newFolder + "/z.sh", script));
    // A name that is markup must show as text.
    QVERIFY(WriteFile(newFolder + "/<b>&amp;.c", "// c\n"));
    m_diffHtml = m_dir.filePath(QStringLiteral("diff.html"));
    // Differing folders are no failure: diff exits with 0 here.
    QCOMPARE(RunVnto({"diff", "--format", "html", "-o", m_diffHtml, oldFolder, newFolder}).exitCode, 0);
    m_countHtml = m_dir.filePath(QStringLiteral("count.html"));
    QCOMPARE(RunVnto({"count", "--format", "html", "-o", m_countHtml, newFolder}).exitCode, 0);
}

// Nothing outside the file is named: no addresses, no sources, no links to load.
void TestHtmlReport::selfContained_data()
{
    QTest::addColumn<QString>("page");
    // Qt Test calls initTestCase before the data functions, so the report paths are already filled
    // in.
    QTest::newRow("diff") << m_diffHtml;
    QTest::newRow("count") << m_countHtml;
}

void TestHtmlReport::selfContained()
{
    QFETCH(QString, page);
    const QByteArray html = ReadAll(page);
    QVERIFY(!html.isEmpty());
    // This is a plain text search over the whole file, so an address fails the test even where a
    // browser would not load it, such as in a comment or a namespace attribute.
    for (const char *outside : {"http:", "https:", "src=", "href=", "url(", "@import"})
        QVERIFY2(!html.contains(outside), outside);
    // The page's own content policy must make the browser refuse what it does not explicitly
    // allow.
    QVERIFY(html.contains("default-src 'none'"));
}

void TestHtmlReport::rendersTablesAndCharts()
{
    const QString dom = Render(m_diffHtml);
    QVERIFY(!dom.isEmpty());
    QVERIFY(dom.contains(u"<h1>Changes from "));
    QCOMPARE(FirstCells(dom, 0), (QStringList{"Normal", "Comment", "Mixed", "Empty", "Total"}));
    QCOMPARE(FirstCells(dom, 1).size(), 3); // C, Python, Shell
    // The name <b>&amp;.c is escaped once: "<" becomes "&lt;" and the "&" of "&amp;" becomes
    // "&amp;", which gives "&amp;amp;". It comes first because "<" sorts before letters.
    QCOMPARE(FirstCells(dom, 2), (QStringList{"&lt;b&gt;&amp;amp;.c", "a.c", "b.py", "z.sh"}));
    QVERIFY(dom.contains(u"<svg class=\"chart\""));
    // An unescaped name would have made a real b element, and the DOM would then show this text.
    QVERIFY(!dom.contains(u"<b>&amp;"));

    const QString count = Render(m_countHtml);
    QVERIFY(count.contains(u"<h1>Line count of "));
    QCOMPARE(FirstCells(count, 1).size(), 3);
    QCOMPARE(FirstCells(count, 2).size(), 4);
}

// The Files table's "Added" column: numbers sort as numbers, a second click reverses.
void TestHtmlReport::headerClickSorts()
{
    // Both indexes count from 0: the third table lists the files, and its sixth header is the
    // column to sort by.
    const QString click = QStringLiteral("document.querySelectorAll('table.report')[2].querySelectorAll('th')[5].click();");
    const QString ascending = Render(m_diffHtml, click);
    // The markup name, a.c and z.sh add 1, 5 and 10 lines. Sorted as text, 10 would come before 5
    // and z.sh would not be last.
    QCOMPARE(FirstCells(ascending, 2), (QStringList{"b.py", "&lt;b&gt;&amp;amp;.c", "a.c", "z.sh"}));
    QVERIFY(ascending.contains(u"aria-sort=\"ascending\""));
    const QString descending = Render(m_diffHtml, click + click);
    QCOMPARE(FirstCells(descending, 2), (QStringList{"z.sh", "a.c", "&lt;b&gt;&amp;amp;.c", "b.py"}));
    // By a text column.
    const QString byPath = Render(m_diffHtml, QStringLiteral("var h=document.querySelectorAll('table.report')[2].querySelectorAll('th')[0];h.click();h.click();"));
    QCOMPARE(FirstCells(byPath, 2), (QStringList{"z.sh", "b.py", "a.c", "&lt;b&gt;&amp;amp;.c"}));
}

void TestHtmlReport::filterHidesRows()
{
    // Setting the value from a script raises no input event, so the test sends one. The row of
    // b.py stays although its path does not contain "python", so the filter looks beyond the path
    // and ignores case.
    const QString dom = Render(m_diffHtml, QStringLiteral("var f=document.querySelector('input.filter');f.value='PYTHON';"
                                                          "f.dispatchEvent(new Event('input'));"));
    QCOMPARE(FirstCells(dom, 2), (QStringList{"hidden:&lt;b&gt;&amp;amp;.c", "hidden:a.c", "b.py", "hidden:z.sh"}));
}

// One point per commit, oldest on the left, and the commits' table.
void TestHtmlReport::historyChartOverTime()
{
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty())
        QSKIP("git is not installed");
    // An own HOME and no system configuration keep the machine's git settings out of the commits.
    // The four identity variables are needed because git refuses to commit without a name and
    // address.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    for (const char *variable : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
        environment.insert(QLatin1String(variable), QStringLiteral("t"));
    const QString repository = m_dir.filePath(QStringLiteral("repository"));
    QVERIFY(QDir().mkpath(repository));
    QCOMPARE(RunProcess(git, {"init", "-q", "-b", "main"}, environment, repository).exitCode, 0);
    QByteArray body;
    for (int commit = 0; commit < 3; ++commit) {
        // The file gains one line per commit, so the totals are 1, 2 and 3.
        body += "int v" + QByteArray::number(commit) + ";\n";
        QVERIFY(WriteFile(repository + "/main.c", body));
        QCOMPARE(RunProcess(git, {"add", "-A"}, environment, repository).exitCode, 0);
        QCOMPARE(RunProcess(git, {"commit", "-qm", QStringLiteral("commit %1").arg(commit)}, environment, repository).exitCode, 0);
    }
    const QString page = m_dir.filePath(QStringLiteral("history.html"));
    QCOMPARE(RunVnto({"history", "--format", "html", "-o", page, repository}).exitCode, 0);
    const QString dom = Render(page);
    QCOMPARE(FirstCells(dom, 0).size(), 3);
    static const QRegularExpression line(QStringLiteral("<polyline [^>]*points=\"([^\"]*)\""));
    // The match takes the first polyline in the page, so the line of totals has to be drawn before
    // any other.
    const QRegularExpressionMatch total = line.match(dom);
    QVERIFY(total.hasMatch());
    // Three points, the line rising left to right (SVG's y grows downwards).
    const QStringList points = total.captured(1).split(u' ');
    QCOMPARE(points.size(), 3);
    // Each point is "x,y" and the part after the comma is y. More lines mean a higher point and a
    // smaller y, so the first must exceed the last.
    QVERIFY(points[0].section(u',', 1).toDouble() > points[2].section(u',', 1).toDouble());
}

// Kept beside the test's output for the README's picture.
void TestHtmlReport::screenshot()
{
    const QString picture = QDir::current().absoluteFilePath(QStringLiteral("diff-report.png"));
    // A picture left by an earlier run would otherwise satisfy the check below. The file lies
    // outside the temporary folder and so outlives the test.
    QFile::remove(picture);
    const ProcessResult run = RunProcess(m_chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                                      "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                                      "--user-data-dir=" + m_dir.filePath(QStringLiteral("profile-shot")),
                                                      "--hide-scrollbars", "--window-size=900,1100", "--screenshot=" + picture,
                                                      QUrl::fromLocalFile(m_diffHtml).toString()});
    QCOMPARE(run.exitCode, 0);
    // An unwritten picture reads as empty bytes and fails here, even if the browser exited with 0.
    QVERIFY(ReadAll(picture).startsWith("\x89PNG"));
}

QTEST_GUILESS_MAIN(TestHtmlReport)
#include "tst_htmlreport.moc"
