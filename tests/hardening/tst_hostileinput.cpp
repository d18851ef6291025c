// Folders and project files a user may point the engine at: special files, link loops, names that
// are not UTF-8, very deep trees and very long project files. Each run must end, skip what is not
// a file, and count every file it finds (totals the sums of the documents).
#include "Exceptions.h"
#include "FileSystem.h"
#include "LanguageTable.h"
#include "MarkerClassifier.h"
#include "SpecialFiles.h"
#include "TextLines.h"
#include "Watchdog.h"
#include "o_QZProjectParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

bool write(const QString &path, QByteArrayView bytes)
{
    return writeRaw(QFile::encodeName(path), bytes);
}

void removeTree(const QByteArray &root)
{
    ::nftw(root.constData(), [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); },
           16, FTW_DEPTH | FTW_PHYS);
}

// A parser run's documents as paths, and a check that its totals are the sums of its documents.
QStringList documentPaths(const TqzProjectParser &parser)
{
    QStringList paths;
    TqzLineCounts sum;
    for (int i = 0; i < parser.Count(); ++i) {
        const TqzProjectDocument *d = parser.Documents(i);
        paths.append(d->ProjectFile());
        sum.totalLines += d->TotalLineCount();
        sum.normalLines += d->NormaLinesCount();
        sum.emptyLines += d->EmptyLinesCount();
        sum.commentLines += d->CommentLinesCount();
        sum.mixedLines += d->MixedLinesCount();
    }
    const TqzLineCounts totals{parser.TotalLineCount(), parser.NormaLinesCount(), parser.EmptyLinesCount(),
                               parser.CommentLinesCount(), parser.MixedLinesCount()};
    if (!(totals == sum))
        qWarning("totals are not the sums of the documents");
    return totals == sum ? paths : QStringList{QStringLiteral("<totals differ from the documents>")};
}

std::unique_ptr<TqzProjectParser> folderParser()
{
    auto parser = std::make_unique<TqzProjectParser>();
    parser->SetFileExtension(QStringLiteral("*.pas"));
    parser->SetDocumentClass(&TqzDelphiDocument::Create);
    return parser;
}

class ProjectParser : public TqzDelphiProject
{
public:
    QStringList files() const { return FClensedProjectFiles; }
};


} // namespace

class TestHostileInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QDir::setCurrent(m_startDir); }

    void nonFilesAreSkippedWithoutWaiting_data();
    void nonFilesAreSkippedWithoutWaiting();
    void linksDoNotLeadTheSearchAstray();
    void nonUtf8FileNamesWereSkippedSilently();
    void lineStartingWithFeffLostItInUtf8Text();
    void deepTreeIsSearchedToTheBottom();
    void projectNamingTenThousandUnits();
    void markerEndingInNonAsciiByteFiredOnOtherBytes_data();
    void markerEndingInNonAsciiByteFiredOnOtherBytes();
    void everyTableRowCompiles();

private:
    QTemporaryDir m_elsewhere; // the current directory: relative unit names find nothing there
    QString m_startDir;
};

void TestHostileInput::initTestCase()
{
    QVERIFY(m_elsewhere.isValid());
    m_startDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_elsewhere.path()));
}

void TestHostileInput::nonFilesAreSkippedWithoutWaiting_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"fifo", "socket", "device", "link to fifo", "link to itself", "dangling link", "folder"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Named like a source file, as a unit of a project and as the project file itself: never opened
// (a FIFO would wait for a writer, a device could read forever), never counted.
void TestHostileInput::nonFilesAreSkippedWithoutWaiting()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(write(dir.filePath(QStringLiteral("a.pas")), "a;\n// b\n"));
    std::vector<int> sockets;
    const auto closeSockets = qScopeGuard([&sockets] {
        for (const int fd : sockets)
            ::close(fd);
    });
    if (!makeSpecial(kind, dir.filePath(QStringLiteral("x.pas")), sockets)
        || !makeSpecial(kind, dir.filePath(QStringLiteral("q.dpr")), sockets))
        QSKIP(qPrintable(QStringLiteral("cannot make a %1 here: %2").arg(kind, QString::fromLocal8Bit(std::strerror(errno)))));
    const QStringList counted{dir.filePath(QStringLiteral("a.pas"))};

    Watchdog watchdog("a run over special files", 60s);
    const auto folderRun = folderParser();
    folderRun->AnalyzeFolder(dir.path(), true);
    QCOMPARE(documentPaths(*folderRun), counted);
    QCOMPARE(folderRun->TotalLineCount(), 2);

    QVERIFY(write(dir.filePath(QStringLiteral("p.dpr")), "uses\n  x in 'x.pas',\n  a in 'a.pas';\n"));
    ProjectParser projectRun;
    projectRun.SetDocumentClass(&TqzDelphiDocument::Create);
    projectRun.SetProjectFile(dir.filePath(QStringLiteral("p.dpr")));
    projectRun.AnalyzeProject();
    QCOMPARE(documentPaths(projectRun), counted);

    projectRun.SetProjectFile(dir.filePath(QStringLiteral("q.dpr")));
    projectRun.AnalyzeProject();
    QCOMPARE(projectRun.Count(), 0);
    QVERIFY(projectRun.files().isEmpty());
}

// Links back to the tree, between each other and out of it: the search ends, never enters a
// linked folder, and counts each real file once.
void TestHostileInput::linksDoNotLeadTheSearchAstray()
{
    QTemporaryDir tree, outside;
    const QString root = tree.path();
    QVERIFY(QDir(root).mkpath(QStringLiteral("sub/deeper")));
    QVERIFY(QDir(outside.path()).mkpath(QStringLiteral("inner")));
    QVERIFY(write(root + QStringLiteral("/a.pas"), "a;\n"));
    QVERIFY(write(root + QStringLiteral("/sub/deeper/b.pas"), "{ b\n}\n"));
    QVERIFY(write(outside.filePath(QStringLiteral("z.pas")), "z;\n"));
    QVERIFY(write(outside.filePath(QStringLiteral("inner/w.pas")), "w;\n"));
    const QList<std::pair<QByteArray, QString>> links{
        {"loop", root},                                   // to the root itself
        {"sub/up", QStringLiteral("..")},                 // relative, to a parent
        {"sub/deeper/top", QStringLiteral("../../")},     // to the root, two levels up
        {"sub/twin", QStringLiteral("../sub")},           // to its own folder
        {"away", outside.path()},                         // out of the tree
        {"sub/away.pas", outside.path()},                 // out of the tree, matching the mask
        {"ping.pas", root + QStringLiteral("/pong.pas")}, // a cycle of two links
        {"pong.pas", root + QStringLiteral("/ping.pas")},
    };
    for (const auto &[name, target] : links)
        QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root + u'/' + QString::fromLatin1(name)).constData()) == 0);

    Watchdog watchdog("a search through link loops", 60s);
    const auto parser = folderParser();
    parser->AnalyzeFolder(root, true);
    QCOMPARE(documentPaths(*parser),
             QStringList({root + QStringLiteral("/a.pas"), root + QStringLiteral("/sub/deeper/b.pas")}));
    QCOMPARE(parser->TotalLineCount(), 3);
}

// Linux names are bytes: a file or folder whose name is not UTF-8 must be counted like any other,
// not dropped from the totals because its decoded name no longer finds it.
void TestHostileInput::nonUtf8FileNamesWereSkippedSilently()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const auto cleanUp = qScopeGuard([&root] { removeTree(root); }); // QTemporaryDir cannot name them
    const QList<std::pair<QByteArray, QByteArray>> files{
        {"/good.pas", "good;\n"},
        {"/b\xe9.pas", "// Latin-1 name\nb;\n"},
        {"/\xff\xfe.pas", "{ not a valid sequence\n}\n\n"},
        {"/d\xe9/c.pas", "c; // in a folder of that kind\n"},
        {"/\xef\xbb\xbf" "bom.pas", "// a name that starts with U+FEFF\n"},
    };
    QCOMPARE(::mkdir(QByteArray(root + "/d\xe9").constData(), 0755), 0);
    TqzLineCounts expected;
    for (const auto &[name, bytes] : files) {
        QVERIFY(writeRaw(root + name, bytes));
        const TqzLineCounts c = CountTextLines(TqzCommentFamily::Pascal, bytes);
        expected.totalLines += c.totalLines;
        expected.normalLines += c.normalLines;
        expected.emptyLines += c.emptyLines;
        expected.commentLines += c.commentLines;
        expected.mixedLines += c.mixedLines;
    }

    const auto parser = folderParser();
    parser->AnalyzeFolder(dir.path(), true);
    const QStringList paths = documentPaths(*parser);
    QCOMPARE(paths.size(), files.size());
    for (const QString &path : paths)
        QVERIFY2(FileExists(path), qPrintable(path));
    const TqzLineCounts totals{parser->TotalLineCount(), parser->NormaLinesCount(), parser->EmptyLinesCount(),
                               parser->CommentLinesCount(), parser->MixedLinesCount()};
    QVERIFY(totals == expected);
}

// After a UTF-8 file's mark, U+FEFF is a character like any other: a line that starts with one
// kept it on the counting path but lost it on the path that gives lines as text.
void TestHostileInput::lineStartingWithFeffLostItInUtf8Text()
{
    const QByteArray bytes = "\xef\xbb\xbf\xef\xbb\xbf\n\xef\xbb\xbfx := 'a.pas';\r\n";
    const QStringList expected{QStringLiteral("\ufeff"), QStringLiteral("\ufeffx := 'a.pas';")};
    QCOMPARE(TextLinesOf(bytes), expected);
    QTemporaryDir dir;
    QVERIFY(write(dir.filePath(QStringLiteral("p.dpr")), bytes));
    QCOMPARE(LoadTextLines(dir.filePath(QStringLiteral("p.dpr"))), expected);
    // The kinds of those lines are what the counting path finds in the bytes.
    const QList<TqzLineKind> kinds = ClassifyTextLines(TqzCommentFamily::Pascal, bytes);
    QCOMPARE(kinds, (QList<TqzLineKind>{lkNormal, lkNormal}));
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(ClassifyLineText(TqzCommentFamily::Pascal, expected[i]), kinds[i]);
}

// 2,000 nested folders (as deep as a path may go within PATH_MAX), a file half-way and one at
// the bottom.
void TestHostileInput::deepTreeIsSearchedToTheBottom()
{
    constexpr int depth = 2000;
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    if (root.size() + 2 * depth + 16 >= PATH_MAX)
        QSKIP("the temporary folder's path leaves no room for the tree");
    // Removed level by level from the bottom: by full paths (QTemporaryDir) it takes seconds.
    const auto cleanUp = qScopeGuard([&root] {
        int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; fd >= 0 && level < depth; ++level) {
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        for (int level = depth; fd >= 0 && level > 0; --level) {
            ::unlinkat(fd, "x.pas", 0);
            const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = parent;
            if (fd >= 0)
                ::unlinkat(fd, "d", AT_REMOVEDIR);
        }
        if (fd >= 0)
            ::close(fd);
    });
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    for (int level = 1; level <= depth; ++level) {
        QCOMPARE(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        QVERIFY(next >= 0);
        fd = next;
        if (level == depth / 2 || level == depth) {
            const int file = ::openat(fd, "x.pas", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(file >= 0);
            QCOMPARE(::write(file, "x;\n", 3), ssize_t(3));
            ::close(file);
        }
    }
    ::close(fd);

    Watchdog watchdog("a search 2,000 folders deep", 120s);
    const auto parser = folderParser();
    parser->AnalyzeFolder(dir.path(), true);
    const QStringList paths = documentPaths(*parser);
    QCOMPARE(paths.size(), 2);
    QCOMPARE(paths.last(), dir.path() + QStringLiteral("/d").repeated(depth) + QStringLiteral("/x.pas"));
    QCOMPARE(parser->TotalLineCount(), 2);
}

// 10,000 lines: every unit by its relative name, again by its absolute path, again relative, and
// thousands of names of missing units. The run completes, skips the missing, drops the absolute
// repeats of units already listed, and counts every unit that exists.
void TestHostileInput::projectNamingTenThousandUnits()
{
    constexpr int units = 2000;
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QByteArray project = "program Big;\nuses\n";
    for (int i = 0; i < units; ++i) {
        const QByteArray name = "u" + QByteArray::number(i) + ".pas";
        QVERIFY(write(folder + QString::fromLatin1(name), "unit u;\n// x\n"));
        project += "  U" + QByteArray::number(i) + " in '" + name + "',\n";
    }
    for (int i = 0; i < units; ++i)
        project += "  U" + QByteArray::number(i) + " in '" + QFile::encodeName(folder) + "u" + QByteArray::number(i) + ".pas',\n";
    for (int i = 0; i < 2 * units; ++i)
        project += "  M" + QByteArray::number(i) + " in 'missing" + QByteArray::number(i) + ".pas',\n";
    for (int i = 0; i < units; ++i)
        project += "  U" + QByteArray::number(i) + " in 'u" + QByteArray::number(i) + ".pas',\n";
    project += "begin\nend.\n";
    QVERIFY(write(folder + QStringLiteral("Big.dpr"), project));

    Watchdog watchdog("a project of 10,000 units", 120s);
    ProjectParser parser;
    parser.SetDocumentClass(&TqzDelphiDocument::Create);
    parser.SetProjectFile(folder + QStringLiteral("Big.dpr"));
    parser.AnalyzeProject();
    const QStringList listed = parser.files();
    QCOMPARE(listed.size(), 4 * units); // the absolute repeats are the only ones dropped
    const QStringList paths = documentPaths(parser);
    QStringList existing;
    for (const QString &entry : listed) {
        if (FileExists(entry))
            existing.append(entry);
    }
    QCOMPARE(paths, existing);
    QSet<QString> distinct(paths.cbegin(), paths.cend());
    QCOMPARE(distinct.size(), units);
    for (int i = 0; i < units; ++i)
        QVERIFY(distinct.contains(folder + QStringLiteral("u%1.pas").arg(i)));
    QCOMPARE(parser.CommentLinesCount(), qint64(paths.size()));
}

// A marker is filed under its last byte; one above 127 went to the slot of that byte less 128
// ("\xa7" under "'"), so a quote in the text counted as a comment.
void TestHostileInput::markerEndingInNonAsciiByteFiredOnOtherBytes_data()
{
    QTest::addColumn<QByteArray>("lineComment");
    QTest::addColumn<QByteArray>("blockOpen");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line comment, one byte") << QByteArray("\xa7") << QByteArray("/*") << "\\xa7";
    QTest::newRow("line comment, UTF-8") << QByteArray("\xc2\xa7") << QByteArray("/*") << "\\xc2\\xa7";
    QTest::newRow("block opening") << QByteArray("//") << QByteArray("(\xa4") << "(\\xa4";
}

void TestHostileInput::markerEndingInNonAsciiByteFiredOnOtherBytes()
{
    QFETCH(QByteArray, lineComment);
    QFETCH(QByteArray, blockOpen);
    QFETCH(QString, shown);
    LanguageDefinition row = LanguageDefinitions().front();
    row.name = "Crafted";
    row.family.reset();
    row.blockComments = {{blockOpen.constData(), "*/"}};
    row.lineComments = {lineComment.constData()};
    for (ScanPath path : AvailableScanPaths()) {
        try {
            CountTextLines(row, "x = 'a' ($ 'b'\n", DefaultTextChunkSize, path);
            QFAIL("a marker ending in a byte above 127 was taken");
        } catch (const EVntoError &error) {
            QCOMPARE(error.message(), QStringLiteral("The comment marker \"%1\" of Crafted ends in a byte that is not ASCII").arg(shown));
        }
    }
    QVERIFY_THROWS_EXCEPTION(EVntoError, ClassifyLineText(row, QStringView(u"x = 'a'")));
}

// The check refuses no marker of the built-in table.
void TestHostileInput::everyTableRowCompiles()
{
    for (const LanguageDefinition &row : LanguageDefinitions()) {
        try {
            CountTextLines(row, "x\n", DefaultTextChunkSize, ScanPath::Scalar);
            CountTextLines(row, "x\n");
        } catch (const EVntoError &error) {
            QFAIL(qPrintable(QString::fromLatin1(row.name) + QLatin1String(": ") + error.message()));
        }
    }
}

QTEST_GUILESS_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
