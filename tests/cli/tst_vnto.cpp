/*
 * Runs the built vnto as a child process and checks what its user sees: exit status, standard
 * output, error text and the files left behind. The tests share one source tree, written by
 * initTestCase; other input goes beside that tree or into a test's own temporary folder, so the
 * expected counts do not depend on the order of tests. RunVnto fixes the locale and hands over to
 * RunProcess. Names that are not valid UTF-8 are made with raw system calls and passed through a
 * shell where a QString cannot carry them.
 */
#include "ProcessRun.h"
#include "VntoConfig.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Result = ProcessResult;

// Runs the built binary with the given arguments, locale and working folder.
Result RunVnto(const QStringList &arguments, const QString &locale = QStringLiteral("C.UTF-8"),
               const QString &workingDirectory = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other locale variables, so the decimal separator in the reports does
    // not depend on the machine.
    environment.insert(QStringLiteral("LC_ALL"), locale);
    return RunProcess(QStringLiteral(VNTO_BINARY), arguments, environment, workingDirectory);
}

} // namespace

class TestVnto : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void delimitedFormats_data();
    void delimitedFormats();
    void jsonFormat();
    void tableFormat();
    void outputFile();
    void projectCommand();
    void fileInfo();
    void exitStatus_data();
    void exitStatus();
    void outputIntoFifoIsWrittenNotReplaced();
    void inPlaceOutputWasTruncatedBeforeTheReportWasMade_data();
    void inPlaceOutputWasTruncatedBeforeTheReportWasMade();
    void fullDiskLeftTruncatedReport();
    void unreadableFileFailsWithoutOutput();
    void undecodableFolderArgumentIsCounted();
    void undecodableFileNameIsNotSkippedSilently();
    void namesReachedTheTerminalRaw_data();
    void namesReachedTheTerminalRaw();
    void errorMessageShowedTheNameRaw();

private:
    QTemporaryDir m_dir;
    // Later tests expect exact counts for this folder, so nothing may be added to it after
    // initTestCase.
    QString m_tree;
};

void TestVnto::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree = m_dir.filePath(QStringLiteral("tree"));
    // Pascal: six lines with a block comment; an unnamed unit in a subfolder; decoys of
    // other languages that a Pascal run must not count.
    QVERIFY(WriteFile(m_tree + "/Unit1.pas", "unit A;\r\n{ header\r\n  text\r\n}\r\n\r\n// x\r\n"));
    // The reports below leave the name cell of this unit empty. Its two lines are one of code with
    // a comment (mixed) and one blank.
    QVERIFY(WriteFile(m_tree + "/sub/my-unit.pas", "x := 1; // c\n\n"));
    QVERIFY(WriteFile(m_tree + "/main.cpp", "/* a */\nint main() { return 0; } // x\n\n"));
    QVERIFY(WriteFile(m_tree + "/Form1.Designer.cs", "// c\nclass F {}\n"));
    QVERIFY(WriteFile(m_tree + "/m.vb", "' c\nDim x = 1 ' y\n"));
}

void TestVnto::delimitedFormats_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray header = "FileName;Total;Normal;Mixed;Comment;Empty;Normal%;Mixed%;Com.%;Empty%;\r\n";
    // The second row is my-unit.pas: one mixed and one empty line of two give 50.00 each. The C++,
    // C# and Visual Basic files of the tree must leave no row.
    const QByteArray pascal = header
        + "Unit1;6;2;0;4;1;   33.33;    0.00;   66.67;   16.67;\r\n"
          ";2;0;1;0;1;    0.00;   50.00;    0.00;   50.00;\r\n";
    QTest::newRow("delphi csv") << "delphi" << "csv" << "C.UTF-8" << pascal;
    QTest::newRow("delphi tsv") << "delphi" << "tsv" << "C.UTF-8" << QByteArray(pascal).replace(';', '\t');
    // A comma decimal separator changes the cells only; still ten cells per line.
    QTest::newRow("delphi csv, comma locale")
        << "delphi" << "csv" << "de_DE.UTF-8"
        << header + "Unit1;6;2;0;4;1;   33,33;    0,00;   66,67;   16,67;\r\n"
                    ";2;0;1;0;1;    0,00;   50,00;    0,00;   50,00;\r\n";
    // main.cpp has one comment line, one mixed and one empty, each a third of the file. Both C++
    // languages must give the same report.
    const QByteArray cpp = header + "main;3;0;1;1;1;    0.00;   33.33;   33.33;   33.33;\r\n";
    QTest::newRow("cbuilder") << "cbuilder" << "csv" << "C.UTF-8" << cpp;
    QTest::newRow("vcpp") << "vcpp" << "csv" << "C.UTF-8" << cpp;
    // Form1.Designer.cs shows as Form1: the name cell ends before the first dot.
    QTest::newRow("vcsharp") << "vcsharp" << "csv" << "C.UTF-8"
                             << header + "Form1;2;1;0;1;0;   50.00;    0.00;   50.00;    0.00;\r\n";
    QTest::newRow("vbnet") << "vbnet" << "csv" << "C.UTF-8"
                           << header + "m;2;0;1;1;0;    0.00;   50.00;   50.00;    0.00;\r\n";
}

void TestVnto::delimitedFormats()
{
    QFETCH(QString, language);
    QFETCH(QString, format);
    QFETCH(QString, locale);
    QFETCH(QByteArray, expected);

    const Result result = RunVnto({"count", "--lang", language, "--format", format, m_tree}, locale);
    // The error output is compared first, so a failing run shows its message and not just a wrong
    // status.
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, expected);
}

void TestVnto::jsonFormat()
{
    // A trailing slash is passed on as written and must not double the delimiter.
    const Result result = RunVnto({"count", "--format=json", "--lang", "delphi", m_tree + "/"});
    QCOMPARE(result.exitCode, 0);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(result.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject returns its keys sorted, so this proves which fields exist but not their order;
    // the order is checked on the raw text further down.
    QCOMPARE(root.keys(), (QStringList{"documents", "elapsedSeconds", "totals"}));
    // A missing or non-numeric field takes the default of -1 and fails; a time of 0 is accepted.
    QVERIFY(root.value("elapsedSeconds").toDouble(-1) >= 0);

    const QJsonArray documents = root.value("documents").toArray();
    QCOMPARE(documents.size(), 2);
    const QJsonObject first = documents.at(0).toObject();
    QCOMPARE(first.value("path").toString(), m_tree + "/Unit1.pas");
    QCOMPARE(first.value("name").toString(), QStringLiteral("Unit1"));
    QCOMPARE(first.value("total").toInteger(), 6);
    QCOMPARE(first.value("normal").toInteger(), 2);
    QCOMPARE(first.value("mixed").toInteger(), 0);
    QCOMPARE(first.value("comment").toInteger(), 4);
    QCOMPARE(first.value("empty").toInteger(), 1);
    // Percentages keep full precision, not the two decimals of the table.
    QCOMPARE(first.value("commentPercent").toDouble(), 4.0 / 6.0 * 100.0);
    QCOMPARE(first.value("normalPercent").toDouble(), 2.0 / 6.0 * 100.0);
    QCOMPARE(documents.at(1).toObject().value("path").toString(), m_tree + "/sub/my-unit.pas");
    QCOMPARE(documents.at(1).toObject().value("name").toString(), QString());

    const QJsonObject totals = root.value("totals").toObject();
    QCOMPARE(totals.value("documents").toInteger(), 2);
    // Unit1 adds 6 lines and my-unit 2. Each has one empty line, so the empty share is 2 of 8.
    QCOMPARE(totals.value("total").toInteger(), 8);
    QCOMPARE(totals.value("mixed").toInteger(), 1);
    QCOMPARE(totals.value("emptyPercent").toDouble(), 2.0 / 8.0 * 100.0);

    // Field order as documented, documents before totals before the time.
    const QList<QByteArray> order = {"\"path\"", "\"name\"", "\"total\"", "\"normal\"", "\"mixed\"",
                                     "\"comment\"", "\"empty\"", "\"normalPercent\"", "\"mixedPercent\"",
                                     "\"commentPercent\"", "\"emptyPercent\"", "\"totals\"",
                                     "\"documents\": 2", "\"elapsedSeconds\""};
    // The search starts at the array because "documents" occurs twice: first as the list, later as
    // the count in the totals. Each key must lie beyond the one before; a key that is not found
    // gives -1 and fails as well.
    qsizetype at = result.out.indexOf("\"documents\": [");
    for (const QByteArray &key : order) {
        const qsizetype next = result.out.indexOf(key, at);
        QVERIFY2(next > at, key.constData());
        at = next;
    }
}

void TestVnto::tableFormat()
{
    const Result result = RunVnto({"count", "--lang", "delphi", m_tree}, QStringLiteral("de_DE.UTF-8"));
    QCOMPARE(result.exitCode, 0);
    const QString text = QString::fromUtf8(result.out);
    QVERIFY2(text.contains(QRegularExpression(
                 "^FileName +Total +Normal +Mixed +Comment +Empty +Normal% +Mixed% +Com\\.% +Empty% +Path\n")),
             qPrintable(text));
    // The temporary path is escaped, since characters such as a dot would otherwise act as part of
    // the pattern.
    QVERIFY(text.contains(QRegularExpression("\nUnit1 +6 +2 +0 +4 +1 +33,33 +0,00 +66,67 +16,67  " +
                                             QRegularExpression::escape(m_tree) + "/Unit1.pas\n")));
    QVERIFY(text.contains(QRegularExpression("\nDocuments Found : +2\n")));
    QVERIFY(text.contains(QRegularExpression("\nTotal Line Count : +8\n")));
    // Four comment lines of 8 in both units together make 50,00.
    QVERIFY(text.contains(QRegularExpression("\nComment Line Percent : +   50,00 %\n")));
    // The time differs from run to run, so the pattern fixes its form and that it is the last
    // line.
    QVERIFY(text.contains(QRegularExpression("\nParsed in \\d+,\\d\\d seconds\n$")));
}

void TestVnto::outputFile()
{
    const QString target = m_dir.filePath(QStringLiteral("out.csv"));
    // The old text is long so that a tail left over from it would show up in the comparison.
    QVERIFY(WriteFile(target, "old content that is longer than the result ............................"
                              "..................................................................."));
    const Result written = RunVnto({"count", "--lang", "vbnet", "--format", "csv", "--output", target, m_tree});
    QCOMPARE(written.exitCode, 0);
    QCOMPARE(written.out, QByteArray());
    const Result shown = RunVnto({"count", "--lang", "vbnet", "--format", "csv", m_tree});
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must hold the same bytes that the command prints without --output.
    QCOMPARE(file.readAll(), shown.out);
}

void TestVnto::projectCommand()
{
    // Units named relative to the project resolve against its folder, not the working one.
    const QString projectDir = m_dir.filePath(QStringLiteral("proj"));
    // The project names three units: Forms without a path, Main, which exists, and Gone, whose
    // file does not. One document is expected and no error text, so units that cannot be found are
    // passed over.
    QVERIFY(WriteFile(projectDir + "/Demo.dpr",
                      "program Demo;\nuses\n  Forms,\n  Main in 'Main.pas' {Form1},\n"
                      "  Gone in 'Gone.pas';\n{$R *.res}\nbegin\nend.\n"));
    QVERIFY(WriteFile(projectDir + "/Main.pas", "unit Main;\n\n// c\n"));
    // The project path is relative to the working folder given here, yet the document must be
    // reported with its absolute path.
    const Result result = RunVnto({"project", "--format", "json", "proj/Demo.dpr"}, "C.UTF-8", m_dir.path());
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(result.out).object();
    const QJsonArray documents = root.value("documents").toArray();
    QCOMPARE(documents.size(), 1);
    QCOMPARE(documents.at(0).toObject().value("path").toString(), projectDir + "/Main.pas");
    QCOMPARE(root.value("totals").toObject().value("total").toInteger(), 3);

    const Result table = RunVnto({"project", "proj/Demo.dpr"}, "C.UTF-8", m_dir.path());
    QVERIFY(QString::fromUtf8(table.out).contains(
        QRegularExpression("\nProject Name: +" + QRegularExpression::escape(projectDir) + "/Demo.dpr\n")));
}

void TestVnto::fileInfo()
{
    // The version list view's ten rows, read here from the version block of vnto itself.
    const QString binary = QStringLiteral(VNTO_BINARY);
    // Without a file argument the command describes vnto itself, so both runs must agree on the
    // captions and the version.
    for (const QStringList &arguments : {QStringList{"fileinfo", binary}, QStringList{"fileinfo"}}) {
        const Result result = RunVnto(arguments);
        QCOMPARE(result.exitCode, 0);
        const QList<QByteArray> lines = result.out.split('\n');
        // Ten rows end in ten newlines, and splitting leaves an empty eleventh piece.
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.last(), QByteArray());
        QStringList captions;
        for (qsizetype i = 0; i < 10; ++i)
            captions << QString::fromUtf8(lines.at(i).left(lines.at(i).indexOf('\t')));
        QCOMPARE(captions, (QStringList{"CompanyName", "File Description", "FileName", "File Version",
                                        "Internal Name", "Legal Copyright", "Legal TradeMarks",
                                        "Original Filename", "Product Name", "Product Version"}));
        QCOMPARE(lines.at(3), QByteArray("File Version\t") + VntoConfig::Version);
        // A path given as an argument is printed back as written. Without one the program finds
        // its own path, which may be spelt differently, so the two are compared in canonical form.
        // The 9 skips "FileName" and the tab.
        if (arguments.size() == 2)
            QCOMPARE(lines.at(2), "FileName\t" + QFile::encodeName(binary));
        else
            QCOMPARE(QFileInfo(QFile::decodeName(lines.at(2).mid(9))).canonicalFilePath(),
                     QFileInfo(binary).canonicalFilePath());
    }
}

void TestVnto::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stderrHas");

    // Command lines that cannot be understood exit with 2 and end in this hint. Work that was
    // understood but failed exits with 1 and a message naming the path.
    const QByteArray hint = "; try 'vnto --help'\n";
    QTest::newRow("no arguments") << QStringList{} << 2 << hint;
    QTest::newRow("unknown language") << QStringList{"count", "--lang", "klingon", "."} << 2 << hint;
    QTest::newRow("folder missing") << QStringList{"count", "--lang", "delphi"} << 2 << hint;
    QTest::newRow("unknown option") << QStringList{"count", "--lang", "delphi", "--fast", "."} << 2 << hint;
    QTest::newRow("unknown format") << QStringList{"count", "--lang", "delphi", "--format", "xml", "."} << 2
                                    << hint;
    QTest::newRow("unknown command") << QStringList{"tally", "."} << 2 << hint;
    QTest::newRow("extra argument") << QStringList{"count", "--lang", "delphi", ".", "."} << 2 << hint;
    QTest::newRow("folder does not exist") << QStringList{"count", "--lang", "delphi", "/nonexistent/x"} << 1
                                           << QByteArray("/nonexistent/x");
    QTest::newRow("project does not exist") << QStringList{"project", "/nonexistent/x.dpr"} << 1
                                            << QByteArray("/nonexistent/x.dpr");
    QTest::newRow("output not writable")
        << QStringList{"count", "--lang", "vbnet", "--output", "/nonexistent/dir/out.csv", m_tree} << 1
        << QByteArray("Cannot write file \"/nonexistent/dir/out.csv\". No such file or directory");
    // /dev/full can be opened but refuses the data, so this row covers an error that appears while
    // writing rather than when opening.
    QTest::newRow("output device full")
        << QStringList{"count", "--lang", "vbnet", "--output", "/dev/full", m_tree} << 1
        << QByteArray("Cannot write file \"/dev/full\". No space left on device");
    QTest::newRow("fileinfo of a missing file") << QStringList{"fileinfo", "/nonexistent/x.dll"} << 1
                                                << QByteArray("/nonexistent/x.dll file does not exist!");
    QTest::newRow("fileinfo with a format") << QStringList{"fileinfo", "--format", "csv"} << 2 << hint;
    // The third column is not looked at for status 0, where the test wants an empty error output
    // instead.
    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray();
    QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray();
}

// Replacing the named output by a renamed new file would have turned a FIFO (or, for root, a
// device such as /dev/full) into a plain file and reported success.
void TestVnto::outputIntoFifoIsWrittenNotReplaced()
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("out.fifo")));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    // Opening the write end of a FIFO blocks until a reader exists, so the reader is opened before
    // vnto starts. O_NONBLOCK lets this open return without a writer.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);

    const Result result = RunVnto({"count", "--lang", "vbnet", "--format", "csv", "--output",
                                   QFile::decodeName(fifo), m_tree});
    QByteArray piped(4096, '\0');
    // vnto has already exited by now; its short report waited in the pipe's buffer, and this
    // reader kept the pipe alive.
    const ssize_t got = ::read(reader, piped.data(), piped.size());
    ::close(reader);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(got > 0);
    QVERIFY(piped.startsWith("FileName;Total;"));
    struct stat st {};
    // The name must still refer to a FIFO; a plain file renamed over it would fail here.
    QVERIFY(::stat(fifo.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
}

namespace {

// A tree whose csv report is some 15 KB, readable by every user.
QString ManyUnitsTree(const QTemporaryDir &dir)
{
    const QString tree = dir.filePath(QStringLiteral("many"));
    // Each unit gives a csv row of some 50 bytes, so 300 of them go well past the file size limit
    // used below.
    for (int i = 0; i < 300; ++i)
        WriteFile(tree + QStringLiteral("/u%1.pas").arg(i), "x := 1;\n");
    // QTemporaryDir creates its folder for the owner alone. When the tests run as root, vnto is
    // started as another user who must be able to enter the folder and read the units.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::ExeOther);
    QFile::setPermissions(tree, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                    | QFile::ExeOther);
    return tree;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // The marker text keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

// A target written in place (other hard links, a folder that takes no new file) was truncated
// before the report was made, so a size limit or a full disk left part of a report behind.
void TestVnto::inPlaceOutputWasTruncatedBeforeTheReportWasMade_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("target with another hard link") << true;
    QTest::newRow("target in a folder that takes no new file") << false;
}

void TestVnto::inPlaceOutputWasTruncatedBeforeTheReportWasMade()
{
    QFETCH(bool, hardLink);
    QTemporaryDir dir;
    const QString tree = ManyUnitsTree(dir);
    const QString folder = dir.filePath(QStringLiteral("out"));
    const QString target = folder + QStringLiteral("/report.csv");
    const QByteArray old = "earlier report\r\n";
    QVERIFY(WriteFile(target, old));
    QStringList asUser; // the user that runs vnto: for root, a folder's mode means nothing
    QString vnto = QStringLiteral(VNTO_BINARY);
    if (hardLink) {
        // Both names share one file. Renaming a new file over the target would leave the old
        // report under link.csv.
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(folder + "/link.csv").constData()) == 0);
    } else {
        // The target may be written by anyone while its folder accepts no new entry, so writing in
        // place is the one way left.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        // Root is not held back by the folder's mode, so vnto has to run under another user id for
        // this case to mean anything.
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("running as root without setpriv to run as another user");
            // The other user may reach neither the build folder (a checkout in /root) nor the
            // race-report suppressions: it runs a copy from the open temporary folder, without them.
            vnto = dir.filePath(QStringLiteral("vnto"));
            QVERIFY(QFile::copy(QStringLiteral(VNTO_BINARY), vnto));
            QVERIFY(::chmod(QFile::encodeName(vnto).constData(), 0755) == 0);
            asUser = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "env", "-u", "TSAN_OPTIONS"};
        }
    }
    // The first entry is the program to start: vnto itself, or setpriv when a change of user is
    // needed.
    const QStringList run = asUser + QStringList{vnto, "count", "--lang", "delphi", "--format", "csv",
                                                 "--output", target, tree};

    // A size limit stands in for a full disk: the report does not fit, the old one stays.
    const Result failed = RunProcess(QStringLiteral("/bin/sh"),
                                     QStringList{"-c", "trap '' XFSZ; ulimit -f 4; exec \"$@\"", "sh"} + run);
    // The shell ignores XFSZ, and an ignored signal stays ignored across exec. The write beyond
    // the limit therefore returns an error that vnto can report, where the signal would have
    // killed it.
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains("File too large"), failed.err.constData());
    QCOMPARE(ReadAll(target), old);

    // The same command without the limit must replace the old report.
    const Result written = RunProcess(run.first(), run.mid(1));
    QCOMPARE(written.err, QByteArray());
    QCOMPARE(written.exitCode, 0);
    const QByteArray report = RunVnto({"count", "--lang", "delphi", "--format", "csv", tree}).out;
    // ulimit -f counts blocks of 512 or 1024 bytes depending on the shell, so 4 blocks are at most
    // 4096 bytes. A report larger than that exceeds the limit either way.
    QVERIFY(report.size() > 4096);
    QCOMPARE(ReadAll(target), report);
    if (hardLink)
        QCOMPARE(ReadAll(folder + "/link.csv"), report);
    // Hidden files are counted too, so a temporary file left in the folder would raise the number.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), hardLink ? 2 : 1);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

// A real full disk: a small memory file system in a mount namespace of our own, where the system
// allows one (user namespaces, or root with the right to mount).
void TestVnto::fullDiskLeftTruncatedReport()
{
    QTemporaryDir dir;
    const QString tree = ManyUnitsTree(dir);
    const QString mount = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mount));
    // $1 is the mount point, $2 the program and $3 the tree. Status 99 tells a refused mount apart
    // from a fixture that failed (98). dd asks for 64k on a 16k file system, so it uses up the
    // free space and its own failure is ignored. vnto's status is echoed because the script itself
    // ends with that of cat.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 99\n"
        "printf 'earlier report\\n' > \"$1/report.csv\" && ln \"$1/report.csv\" \"$1/link.csv\" || exit 98\n"
        "dd if=/dev/zero of=\"$1/fill\" bs=1k count=64 2>/dev/null\n"
        "\"$2\" count --lang delphi --format csv --output \"$1/report.csv\" \"$3\"\n"
        "echo \"exit $?\"; cat \"$1/report.csv\" \"$1/link.csv\"\n");
    // unshare -r makes the caller root inside a new user namespace, and -m gives it a private
    // mount table, so the mount disappears together with the script.
    const Result result = RunProcess(QStringLiteral("unshare"), {"-rm", "/bin/sh", "-c", script, "sh", mount,
                                                                 VNTO_BINARY, tree});
    // A missing unshare gives -1 with no output, and a refused namespace gives an error with no
    // output; both count as not supported here.
    if (result.exitCode == 99 || (result.exitCode != 0 && result.out.isEmpty()))
        QSKIP("no mount namespace with a memory file system here");
    QCOMPARE(result.exitCode, 0);
    // vnto must fail, and both names of the file must still show the earlier report.
    QCOMPARE(result.out, QByteArray("exit 1\nearlier report\nearlier report\n"));
    QVERIFY2(result.err.contains("No space left on device"), result.err.constData());
}

void TestVnto::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stderrHas);

    const Result result = RunVnto(arguments);
    QCOMPARE(result.exitCode, exitCode);
    if (exitCode != 0) {
        // A run that fails prints nothing to standard output, so a pipe does not receive part of a
        // report.
        QCOMPARE(result.out, QByteArray());
        QVERIFY2(result.err.contains(stderrHas), result.err.constData());
        QVERIFY2(result.err.count('\n') == 1, result.err.constData()); // one line
    } else {
        QCOMPARE(result.err, QByteArray());
        QVERIFY(!result.out.isEmpty());
    }
    // This row is compared in full, so the printed version must match the build's configuration.
    if (arguments == QStringList{"--version"})
        QCOMPARE(result.out, QByteArray("vnto ") + VntoConfig::Version + "\n");
}

void TestVnto::unreadableFileFailsWithoutOutput()
{
    // A file that exists but cannot be read ends the run: the engine's message, nothing on
    // standard output, and no output file (an existing one is left as it was).
    const QString tree = m_dir.filePath(QStringLiteral("unreadable"));
    // This unit can be read, so the run has something to count before or besides the one that
    // fails.
    QVERIFY(WriteFile(tree + "/a.pas", "x\n"));
    // The kernel lets this file be written but not read, and that holds for root too, whereas
    // removing the read permission from a plain file would not stop root.
    QVERIFY(QFile::link(QStringLiteral("/proc/sys/vm/compact_memory"), tree + "/x.pas"));

    const Result result = RunVnto({"count", "--lang", "delphi", "--format", "csv", tree});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray());
    // The message names the link found in the tree, not the file it points to.
    QCOMPARE(result.err, "vnto: Cannot open file \"" + QFile::encodeName(tree) + "/x.pas\". Permission denied\n");

    const QString fresh = m_dir.filePath(QStringLiteral("fresh.csv"));
    QCOMPARE(RunVnto({"count", "--lang", "delphi", "--output", fresh, tree}).exitCode, 1);
    QVERIFY(!QFile::exists(fresh));

    const QString kept = m_dir.filePath(QStringLiteral("kept.csv"));
    QVERIFY(WriteFile(kept, "earlier result\r\n"));
    QCOMPARE(RunVnto({"count", "--lang", "delphi", "--output", kept, tree}).exitCode, 1);
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("earlier result\r\n"));
    // The wildcards also catch names that extend the two targets, as a temporary file beside them
    // might.
    QCOMPARE(QDir(m_dir.path()).entryList({"kept.csv*", "fresh.csv*"}, QDir::Files | QDir::Hidden),
             QStringList{"kept.csv"}); // no temporary file left behind
}

void TestVnto::undecodableFolderArgumentIsCounted()
{
    // Linux names are bytes: a folder whose name is not UTF-8 is counted like any other,
    // not refused and not mistaken for another folder.
    QTemporaryDir dir;
    // The byte e9 followed by a letter is not valid UTF-8, so the path is put together and used as
    // bytes.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/bad\xe9name";
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    QVERIFY(WriteFile(dir.path() + "/good.pas", "x;\n"));
    const QByteArray unit = folder + "/Unit1.pas";
    const int fd = ::open(unit.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "a;\nb;\n", 6), ssize_t(6));
    ::close(fd);

    QProcess process;
    // The shell builds the argument itself: octal 351 is 3*64 + 5*8 + 1 = 233, the byte e9.
    process.start(QStringLiteral("/bin/sh"),
                  {"-c", "exec \"$0\" count --lang delphi --format csv \"$1/$(printf 'bad\\351name')\"",
                   VNTO_BINARY, dir.path()});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // good.pas in the parent folder must not appear; its row would mean that the argument had been
    // taken for another folder.
    QCOMPARE(process.readAllStandardOutput(),
             QByteArray("FileName;Total;Normal;Mixed;Comment;Empty;Normal%;Mixed%;Com.%;Empty%;\r\n"
                        "Unit1;2;2;0;0;0;  100.00;    0.00;    0.00;    0.00;\r\n"));
}

void TestVnto::undecodableFileNameIsNotSkippedSilently()
{
    // Names that are not valid UTF-8, of a file and of a folder: counting on without them
    // would give totals that look right and are not. They are counted like any other.
    const QByteArray tree = QFile::encodeName(m_dir.filePath(QStringLiteral("undecodable")));
    QVERIFY(WriteFile(QFile::decodeName(tree + "/a.pas"), "x\n"));
    QVERIFY(QDir().mkpath(QFile::decodeName(tree)));
    QCOMPARE(::mkdir(QByteArray(tree + "/d\xe9").constData(), 0755), 0);
    // One bad byte sits in a file name and one in a folder name, so both listing a file and
    // descending into a folder are covered.
    for (const auto &[raw, text] : {std::pair<QByteArray, QByteArray>(tree + "/b\xe9.pas", "// b\n"),
                                    std::pair<QByteArray, QByteArray>(tree + "/d\xe9/c.pas", "c;\n\n")}) {
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
        ::close(fd);
    }

    const Result result = RunVnto({"count", "--lang", "delphi", "--format", "csv", QFile::decodeName(tree)});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    // The second row is the unit with the bad byte, whose name cell is empty. The third proves
    // that the folder was entered: "c;" and a blank line give 50.00 each.
    QCOMPARE(result.out, QByteArray("FileName;Total;Normal;Mixed;Comment;Empty;Normal%;Mixed%;Com.%;Empty%;\r\n"
                                    "a;1;1;0;0;0;  100.00;    0.00;    0.00;    0.00;\r\n"
                                    ";1;0;0;1;0;    0.00;    0.00;  100.00;    0.00;\r\n"
                                    "c;2;1;0;0;1;   50.00;    0.00;    0.00;   50.00;\r\n"));
}

namespace {

// Takes the path as bytes. The folder must already exist, and a partial write counts as failure.
bool WriteRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    // The close comes first in the condition so that the descriptor is released even when the
    // write failed.
    return ::close(fd) == 0 && written;
}

} // namespace

// The table printed a name's control characters as they were (an escape sequence retitled the
// terminal), and every format showed the bytes that are not UTF-8 as "?", so "a\xff.c" and
// "a\xfe.c" looked the same. Each format now shows them its own way.
void TestVnto::namesReachedTheTerminalRaw_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<QByteArray>>("shown"); // how the three names show, each once
    // In the table the path is the last column, so each name is followed by the newline. Control
    // characters and bytes that are not UTF-8 appear as a backslash, x and two hex digits.
    const QList<QByteArray> escaped{"/\\x1b]0;title\\x07.c\n", "/a\\xfe.c\n", "/a\\xff.c\n"};
    QTest::newRow("table") << "table" << escaped;
    // The delimited formats pass the bytes through unchanged; the name is followed by the closing
    // delimiter and the line end.
    QTest::newRow("csv") << "csv" << QList<QByteArray>{"\x1b]0;title\x07.c;\r\n", "a\xfe.c;\r\n", "a\xff.c;\r\n"};
    QTest::newRow("tsv") << "tsv" << QList<QByteArray>{"\x1b]0;title\x07.c\t\r\n", "a\xfe.c\t\r\n", "a\xff.c\t\r\n"};
    // Both names with a bad byte look for the same field here; that their contents differ is
    // checked in the test by decoding them.
    QTest::newRow("json") << "json" << QList<QByteArray>{"/\\u001b]0;title\\u0007.c\"", "\"pathBytes\": \"", "\"pathBytes\": \""};
}

void TestVnto::namesReachedTheTerminalRaw()
{
    QFETCH(QString, format);
    QFETCH(QList<QByteArray>, shown);
    QTemporaryDir dir;
    const QByteArray tree = QFile::encodeName(dir.path());
    // The names are in byte order (1b before a, fe before ff), because the json check below pairs
    // them with the documents by position.
    const QList<QByteArray> names{"\x1b]0;title\x07.c", "a\xfe.c", "a\xff.c"};
    for (const QByteArray &name : names)
        QVERIFY(WriteRaw(tree + '/' + name, "int x;\n"));
    // Through the shell: the arguments of a QProcess are text and could not carry these bytes.
    const Result result = RunProcess(QStringLiteral("/bin/sh"), {"-c", "exec \"$0\" count --format \"$1\" \"$2\"",
                                                                 VNTO_BINARY, format, dir.path()});
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    for (const QByteArray &text : shown)
        QVERIFY2(result.out.contains(text), text.constData());

    if (format == QLatin1String("table")) {
        // Nothing a terminal would act on, and all of it UTF-8.
        for (const char c : result.out)
            QVERIFY2(static_cast<unsigned char>(c) >= 0x20 || c == '\n', result.out.constData());
        // The decoder remembers invalid input, so hasError after decoding tells whether the whole
        // table was valid UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(result.out);
        QVERIFY(!utf8.hasError());
    }
    if (format == QLatin1String("json")) {
        QJsonParseError error;
        const QJsonArray documents = QJsonDocument::fromJson(result.out, &error).object().value("documents").toArray();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(documents.size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            const QJsonObject document = documents.at(i).toObject();
            const QByteArray path = tree + '/' + names.at(i);
            if (i == 0) {
                // UTF-8 already: the text is exact, and no bytes are added.
                QCOMPARE(document.value("path").toString().toUtf8(), path);
                QVERIFY(!document.contains("pathBytes"));
            } else {
                // The field holds the whole path in base64 and gives back the exact bytes.
                QCOMPARE(QByteArray::fromBase64(document.value("pathBytes").toString().toLatin1()), path);
                // Both names turn into the same text with a replacement character, so pathBytes is
                // what tells them apart.
                QCOMPARE(document.value("path").toString(), QString::fromUtf8(tree) + QStringLiteral("/a\uFFFD.c"));
            }
        }
    }
}

// An error names the file the same way as the table does.
void TestVnto::errorMessageShowedTheNameRaw()
{
    QTemporaryDir dir;
    // The name combines control characters with a byte that is not UTF-8, so one message exercises
    // both kinds of escape.
    const QByteArray link = QFile::encodeName(dir.path()) + "/\x1b]0;title\x07\xff.c";
    // Reading the link's target is refused, which makes vnto report the link's own name.
    QVERIFY(::symlink("/proc/sys/vm/compact_memory", link.constData()) == 0);
    const Result result = RunVnto({"count", dir.path()});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, "vnto: Cannot open file \"" + QFile::encodeName(dir.path())
                             + "/\\x1b]0;title\\x07\\xff.c\". Permission denied\n");
}

QTEST_GUILESS_MAIN(TestVnto)
#include "tst_vnto.moc"
