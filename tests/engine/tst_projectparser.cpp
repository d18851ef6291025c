/*
 * Checks the parsers that collect source files, from a folder search or from the units named in a
 * Delphi project file, and count each one in a document of its own. A run first builds the file
 * list, then goes through it, skips what is not a plain file and adds each document's counts to
 * the totals. The tests compare list, documents, totals and progress steps after such runs. They
 * also cover repeated runs, errors in the middle of a run and files that change meanwhile.
 * Relative names depend on the current directory, which is set anew before each test.
 */
#include "Exceptions.h"
#include "o_QZProjectParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

#include <sys/stat.h>

// Stands in for a progress bar: the two int properties the parser drives.
class FakeBar : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int maximum MEMBER maximum)
    Q_PROPERTY(int value MEMBER value)
public:
    // Both start at -1, which no expected value uses, so a maximum of 0 shows that the parser did
    // set it.
    int maximum = -1;
    int value = -1;
};

// The file list is the parser's protected business; these open it to the test.
struct OpenDelphiProject : TqzDelphiProject
{
    // Refers to the parser's own list and not to a copy, so it shows the latest run.
    const QStringList &files() const { return FClensedProjectFiles; }
};
struct OpenParser : TqzProjectParser
{
    const QStringList &files() const { return FClensedProjectFiles; }
};

// Can be written but not read, even by the superuser, so a link to it is a file that cannot be
// opened for reading.
static const QString DeniedTarget = u"/proc/sys/vm/compact_memory"_qs;

class TstProjectParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test and undoes a change of directory made by the one before. From this
    // empty folder a relative unit name is not found as written.
    void init() { QDir::setCurrent(m_elsewhere.path()); }
    // Leaves the temporary folder before it is deleted.
    void cleanupTestCase() { QDir::setCurrent(m_startDir); }

    void folderRunCollectsSkipsAndSums();
    void folderWithoutMatches();
    void totalsAreRatiosOfSums();
    void rerunReplacesResults();
    void analyzeProjectOnPlainParserRepeatsTheList();
    void progressBarDestroyedMidLife();
    void openErrorStopsThePass();
    void documentsOutOfBounds();
    void totalsAreSixtyFourBit();
    void documentClassIsPublished();
    void fifoMatchingTheMaskIsNeverOpened();
    void missingDocumentClassIsReported();
    void fileGoneAfterTheSearchIsSkipped();

    void projectReader();
    void projectReaderFindsNamesAsWritten();
    void projectReaderAnalysesUnits();
    void projectFileMissingOrUnopenable();
    void bareProjectFileNameKeepsUnitsRelative();

private:
    // Creates missing parent folders first, so a path alone is enough to build a tree. Returns an
    // empty string if the file cannot be opened.
    QString write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(bytes);
        return path;
    }

    QString m_startDir = QDir::currentPath();
    QTemporaryDir m_tree;      // a folder run's tree
    QTemporaryDir m_elsewhere; // the current directory, holding none of the names
};

// Builds the tree once for all tests, which only read it. It mixes matching files with things that
// match the mask but are no files: the folder old.pas, a link to a folder, a broken link and a
// FIFO. The texts "never" mark files that must not be counted.
void TstProjectParser::initTestCase()
{
    QVERIFY(m_tree.isValid() && m_elsewhere.isValid());
    const QString r = m_tree.path() + u'/';
    write(r + u"a.pas", "unit a;\n// c\n\n");
    write(r + u"UNIT1.PAS", "x;\n");
    write(r + u".hidden.pas", "{ c }\n");
    write(r + u"old.pas/inner.pas", "y; // m\n");
    write(r + u".svn/h.pas", "never\n");
    write(r + u"sub/b.pas", "b;\nb;\n");
    write(r + u"notes.txt", "never\n");
    QVERIFY(QFile::link(r + u"sub", r + u"folderlink.pas"));
    QVERIFY(QFile::link(r + u"gone", r + u"broken.pas"));
    QCOMPARE(::mkfifo(QFile::encodeName(r + u"pipe.pas").constData(), 0644), 0);
}

void TstProjectParser::folderRunCollectsSkipsAndSums()
{
    OpenParser parser;
    FakeBar bar;
    int messages = 0;
    QStringList maximaSeen;
    parser.SetFileExtension(u"*.pas"_qs);
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    parser.SetProgressBar(&bar);
    parser.SetProcessMessages([&messages] { ++messages; });
    parser.AnalyzeFolder(m_tree.path(), true);

    const QString r = m_tree.path() + u'/';
    // Matching ignores case, and so does the order: pipe.pas comes before UNIT1.PAS. A folder's
    // own entries come before those of its subfolders. Nothing from .svn is listed, while the
    // hidden file is.
    QCOMPARE(parser.files(), (QStringList{r + u".hidden.pas", r + u"a.pas", r + u"broken.pas", r + u"folderlink.pas",
                                          r + u"old.pas", r + u"pipe.pas", r + u"UNIT1.PAS",
                                          r + u"old.pas/inner.pas", r + u"sub/b.pas"}));
    // The folder, the links and the FIFO are collected but are no files: no document, no step.
    QCOMPARE(parser.Count(), 5);
    QStringList names;
    for (int i = 0; i < parser.Count(); ++i)
        names << parser.Documents(i)->Name();
    // The first name is empty because .hidden.pas has nothing before its first dot.
    QCOMPARE(names, (QStringList{QString(), u"a"_qs, u"UNIT1"_qs, u"inner"_qs, u"b"_qs}));
    QCOMPARE(parser.Documents(1)->ProjectFile(), r + u"a.pas");
    // The maximum is the length of the list, 9, but only the 5 analysed files move the value, so
    // the bar does not reach its end here.
    QCOMPARE(bar.maximum, 9);
    QCOMPARE(bar.value, 5);
    // One call for each of the 9 entries collected and one for each of the 5 documents.
    QCOMPARE(messages, 9 + 5);

    // The terms are the lines of a.pas, UNIT1.PAS, .hidden.pas, inner.pas and b.pas, 8 in all.
    QCOMPARE(parser.TotalLineCount(), 3 + 1 + 1 + 1 + 2);
    QCOMPARE(parser.NormaLinesCount(), 1 + 1 + 2);
    QCOMPARE(parser.CommentLinesCount(), 2);
    QCOMPARE(parser.EmptyLinesCount(), 1);
    QCOMPARE(parser.MixedLinesCount(), 1);
    QCOMPARE(parser.NormaLinesPercent(), 4.0 / 8 * 100);
    QCOMPARE(parser.CommentLinesPercent(), 25.0);

    // Without subfolders the list is the first 7 entries of the full one, and 3 of them are files.
    // The folder is given with a slash at its end this time, which must not double the slash in
    // the paths.
    OpenParser flat;
    flat.SetFileExtension(u"*.pas"_qs);
    flat.SetDocumentClass(TqzDelphiDocument::Create);
    flat.AnalyzeFolder(r, false);
    QCOMPARE(flat.files(), parser.files().mid(0, 7));
    QCOMPARE(flat.Count(), 3);
}

void TstProjectParser::folderWithoutMatches()
{
    TqzProjectParser parser;
    FakeBar bar;
    parser.SetFileExtension(u"*.cs"_qs);
    parser.SetDocumentClass(TqzCBuilderDocument::Create);
    parser.SetProgressBar(&bar);
    parser.AnalyzeFolder(m_tree.path(), true);
    QCOMPARE(parser.Count(), 0);
    QCOMPARE(bar.maximum, 0);
    QCOMPARE(parser.TotalLineCount(), 0);
    QCOMPARE(parser.CommentLinesPercent(), 0.0);

    // A folder that does not exist gives an empty result and no exception.
    parser.AnalyzeFolder(m_tree.filePath(u"no such folder"_qs), true);
    QCOMPARE(parser.Count(), 0);
}

// The percentages come from the summed lines: 1 comment in 100 lines is 1 percent. A mean of the
// two files' own percentages, 100 and 0, would give 50.
void TstProjectParser::totalsAreRatiosOfSums()
{
    QTemporaryDir dir;
    write(dir.filePath(u"one.cpp"_qs), "// only a comment\n");
    write(dir.filePath(u"two.cpp"_qs), QByteArray("x;\n").repeated(99));
    TqzProjectParser parser;
    parser.SetFileExtension(u"*.cpp"_qs);
    parser.SetDocumentClass(TqzCBuilderDocument::Create);
    parser.AnalyzeFolder(dir.path(), true);
    QCOMPARE(parser.Count(), 2);
    QCOMPARE(parser.CommentLinesPercent(), 1.0);
    QCOMPARE(parser.NormaLinesPercent(), 99.0);
}

void TstProjectParser::rerunReplacesResults()
{
    TqzProjectParser parser;
    parser.SetFileExtension(u"*.pas"_qs);
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    parser.AnalyzeFolder(m_tree.path(), true);
    QCOMPARE(parser.Count(), 5);
    // QPointer turns null when its object is destroyed, which shows below that a new run deletes
    // the old documents. Pointers from Documents() must not be kept across runs.
    QPointer<TqzProjectDocument> first = parser.Documents(0);

    parser.AnalyzeFolder(m_tree.filePath(u"sub"_qs), true);
    QVERIFY(first.isNull());
    QCOMPARE(parser.Count(), 1);
    QCOMPARE(parser.Documents(0)->Name(), u"b"_qs);
    QCOMPARE(parser.TotalLineCount(), 2);
    QCOMPARE(parser.NormaLinesPercent(), 100.0);
    QCOMPARE(parser.CommentLinesCount(), 0);
}

// The plain parser reads no project file. AnalyzeProject goes through the current list again,
// which is empty at first and later holds what AnalyzeFolder found. The project file set in
// between changes nothing.
void TstProjectParser::analyzeProjectOnPlainParserRepeatsTheList()
{
    TqzProjectParser parser;
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    parser.AnalyzeProject();
    QCOMPARE(parser.Count(), 0);

    parser.SetFileExtension(u"*.pas"_qs);
    parser.AnalyzeFolder(m_tree.filePath(u"sub"_qs), false);
    parser.SetProjectFile(u"/ignored.dpr"_qs);
    parser.AnalyzeProject();
    QCOMPARE(parser.Count(), 1);
    // Still 2 and not 4, so the second pass starts its totals from zero.
    QCOMPARE(parser.TotalLineCount(), 2);
}

// The parser does not own the bar and has to notice when it is gone. After that ProgressBar() is
// null and the pass goes on without it.
void TstProjectParser::progressBarDestroyedMidLife()
{
    TqzProjectParser parser;
    parser.SetFileExtension(u"*.pas"_qs);
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    auto bar = std::make_unique<FakeBar>();
    parser.SetProgressBar(bar.get());
    QCOMPARE(parser.ProgressBar(), bar.get());
    // The bar goes away in the middle of the pass, on the first message processing.
    parser.SetProcessMessages([&bar] { bar.reset(); });
    parser.AnalyzeFolder(m_tree.path(), true);
    QCOMPARE(parser.ProgressBar(), nullptr);
    QCOMPARE(parser.Count(), 5);
    // The callback is still set and runs again; resetting the empty pointer does nothing.
    parser.AnalyzeFolder(m_tree.path(), true);
    QCOMPARE(parser.Count(), 5);
}

// The pass goes in list order and ends at b.pas, so c.pas is never analysed. What was done before
// the error stays readable.
void TstProjectParser::openErrorStopsThePass()
{
    QTemporaryDir dir;
    write(dir.filePath(u"a.pas"_qs), "a;\n// b\n");
    QVERIFY(QFile::link(DeniedTarget, dir.filePath(u"b.pas"_qs)));
    write(dir.filePath(u"c.pas"_qs), "c;\n");

    TqzProjectParser parser;
    FakeBar bar;
    parser.SetFileExtension(u"*.pas"_qs);
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    parser.SetProgressBar(&bar);
    try {
        parser.AnalyzeFolder(dir.path(), true);
        QFAIL("no error");
    } catch (const EFOpenError &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot open file \"%1\". Permission denied").arg(dir.filePath(u"b.pas"_qs)));
    }
    // The failing document is already in the list, with zero counts, when the exception leaves.
    QCOMPARE(parser.Count(), 2);
    QCOMPARE(parser.Documents(1)->Name(), u"b"_qs);
    QCOMPARE(parser.Documents(1)->TotalLineCount(), 0);
    QCOMPARE(parser.TotalLineCount(), 2);
    QCOMPARE(parser.CommentLinesCount(), 1);
    // Stays 0 although 1 of the 2 counted lines is a comment: the percentages are not filled in
    // when a pass breaks off.
    QCOMPARE(parser.CommentLinesPercent(), 0.0);
    QCOMPARE(bar.maximum, 3);
    // The value moves after a file is done, so the failing file adds no step.
    QCOMPARE(bar.value, 1);
}

void TstProjectParser::documentsOutOfBounds()
{
    TqzProjectParser parser;
    parser.SetFileExtension(u"*.pas"_qs);
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    parser.AnalyzeFolder(m_tree.filePath(u"sub"_qs), true);
    // The list holds one document, so 1 is the first index past its end.
    for (int index : {-1, 1, 5}) {
        try {
            parser.Documents(index);
            QFAIL("no error");
        } catch (const EListError &e) {
            QCOMPARE(e.message(), QStringLiteral("List index out of bounds (%1)").arg(index));
        }
    }
}

// Regression: sums of line counts wrapped past 2^31 when kept in 32 bits.
void TstProjectParser::totalsAreSixtyFourBit()
{
    TqzProjectParser parser;
    // The cast comes before the multiplication, which would overflow in int. The product,
    // 6442450941, does not fit in 32 bits.
    const qint64 big = qint64(INT_MAX) * 3;
    QVERIFY(parser.setProperty("TotalLineCount", big));
    QCOMPARE(parser.property("TotalLineCount").toLongLong(), big);
    // Also checks the declared type, since small values would pass through a 32-bit property
    // unnoticed.
    QCOMPARE(parser.property("NormaLinesCount").metaType(), QMetaType::fromType<qint64>());
    QCOMPARE(TqzDelphiDocument().property("CommentLinesCount").metaType(), QMetaType::fromType<qint64>());
}

// A document class is a pointer to a static Create function. It has to pass through a QVariant
// unchanged, so the addresses are compared and no document is made.
void TstProjectParser::documentClassIsPublished()
{
    TqzProjectParser parser;
    QVERIFY(parser.setProperty("DocumentClass", QVariant::fromValue(&TqzVBNetDocument::Create)));
    QVERIFY(parser.DocumentClass() == &TqzVBNetDocument::Create);
    QVERIFY(parser.property("DocumentClass").value<TqzProjectDocumentClass>() == &TqzVBNetDocument::Create);
}

// Regression: a FIFO named like a source file was taken for a file; opening it waited for a writer.
void TstProjectParser::fifoMatchingTheMaskIsNeverOpened()
{
    QTemporaryDir dir;
    write(dir.filePath(u"a.vb"_qs), "' a\n");
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"b.vb"_qs)).constData(), 0644), 0);
    TqzProjectParser parser;
    parser.SetFileExtension(u"*.vb"_qs);
    parser.SetDocumentClass(TqzVBNetDocument::Create);
    parser.AnalyzeFolder(dir.path(), true);
    QCOMPARE(parser.Count(), 1);
    QCOMPARE(parser.CommentLinesCount(), 1);

    // Goes around the folder search, so the document itself has to refuse the FIFO. It must throw
    // at once, because opening a FIFO for reading waits until someone opens it for writing.
    TqzVBNetDocument direct;
    direct.SetProjectFile(dir.filePath(u"b.vb"_qs));
    QVERIFY_THROWS_EXCEPTION(EFOpenError, direct.AnalyzeProjectFile());
}

// The folder holds a plain file, so a document has to be made, and that fails without a class. No
// half-made entry may remain in the list.
void TstProjectParser::missingDocumentClassIsReported()
{
    TqzProjectParser parser;
    parser.SetFileExtension(u"*.pas"_qs);
    QVERIFY_THROWS_EXCEPTION(EVntoError, parser.AnalyzeFolder(m_tree.filePath(u"sub"_qs), true));
    QCOMPARE(parser.Count(), 0);
}

// The pass trusts the search's listing of plain files; one removed or replaced by a folder in
// between (messages run during the search) is skipped as the search would have, not an error.
void TstProjectParser::fileGoneAfterTheSearchIsSkipped()
{
    QTemporaryDir dir;
    write(dir.filePath(u"a.vb"_qs), "' a\n");
    write(dir.filePath(u"b.vb"_qs), "x = 1\n");
    write(dir.filePath(u"c.vb"_qs), "y = 2\n");
    TqzProjectParser parser;
    parser.SetFileExtension(u"*.vb"_qs);
    parser.SetDocumentClass(TqzVBNetDocument::Create);
    bool changed = false;
    // Acts once only, and only while there are no documents yet. One file is removed, and the
    // other is replaced by a folder of the same name, which still exists but is no file.
    parser.SetProcessMessages([&] {
        if (changed || parser.Count() > 0)
            return;
        changed = true;
        QFile::remove(dir.filePath(u"b.vb"_qs));
        QFile::remove(dir.filePath(u"c.vb"_qs));
        QDir(dir.path()).mkdir(u"c.vb"_qs);
    });
    parser.AnalyzeFolder(dir.path(), true);
    // Makes sure the callback really changed the folder before the counts are judged.
    QVERIFY(changed);
    QCOMPARE(parser.Count(), 1);
    QCOMPARE(parser.Documents(0)->ProjectFile(), dir.filePath(u"a.vb"_qs));
    QCOMPARE(parser.TotalLineCount(), 1);
}

void TstProjectParser::projectReader()
{
    QTemporaryDir proj;
    const QString p = proj.path() + u'/';
    // Each line tries one rule. Only the last quoted name of a line is taken, so B.pas is listed
    // and A.pas is not. A line behind // still counts, which brings in Old.pas. The name must end
    // in lower-case .pas right before its closing quote, which leaves out UNIT4.PAS, the unclosed
    // Unit5.pas and res.pas/x. A backslash stays as written, and an absolute path gets no folder
    // in front.
    const QString dpr = write(p + u"Demo.dpr",
                              "program Demo;\r\n"
                              "uses\r\n"
                              "  Forms,\r\n"
                              "  Unit1 in 'Unit1.pas' {Form1},\r\n"
                              "  Unit2 in 'sub/Unit2.pas';\r\n"
                              "  Unit3 in '../lib/Unit3.pas',\r\n"
                              "  Application.Title := 'Demo App';\r\n"
                              "  A in 'A.pas', B in 'B.pas';\r\n"
                              "//  Old in 'Old.pas',\r\n"
                              "  Unit4 in 'UNIT4.PAS',\r\n"
                              "  Unit5 in 'Unit5.pas\r\n"
                              "  X := '';\r\n"
                              "  W in 'win\\Unit6.pas',\r\n"
                              "  R in 'res.pas/x';\r\n"
                              "  Unit1 in 'Unit1.pas',\r\n"
                              "  Again in 'unit1.PAS';\r\n"
                              "  Abs in '" + QFile::encodeName(m_tree.filePath(u"a.pas"_qs)) + "';\r\n"
                              "  AbsAgain in '" + QFile::encodeName(m_tree.filePath(u"a.pas"_qs)) + "';\r\n");
    OpenDelphiProject parser;
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    parser.SetProjectFile(dpr);
    parser.AnalyzeProject();
    // Names found only through the project's folder are listed again on a repeat, since the
    // listed test compares the unprefixed name; an existing name is listed once, as written.
    QCOMPARE(parser.files(), (QStringList{p + u"Unit1.pas", p + u"sub/Unit2.pas", p + u"../lib/Unit3.pas",
                                          p + u"B.pas", p + u"Old.pas", p + u"win\\Unit6.pas", p + u"Unit1.pas",
                                          m_tree.filePath(u"a.pas"_qs)}));
    // The other names have no file on disk, so they are in the list but get no document.
    QCOMPARE(parser.Count(), 1);
    QCOMPARE(parser.Documents(0)->Name(), u"a"_qs);
}

void TstProjectParser::projectReaderFindsNamesAsWritten()
{
    QTemporaryDir proj;
    const QString p = proj.path() + u'/';
    write(p + u"Here.pas", "x;\n");
    // UTF-16 with a mark: the same loading as source files.
    const QString text = u"uses\r\n  Here in 'Here.pas',\r\n  HERE in 'here.pas',\r\n  Far in 'Far.pas';\r\n"_qs;
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const QString dpk = write(p + u"Pack.dpk", bytes);
    // From here Here.pas exists as written, so it is listed without the project's folder. The
    // repeat here.pas is left out because the comparison with listed names ignores case. Far.pas
    // does not exist and gets the folder in front.
    QVERIFY(QDir::setCurrent(proj.path()));
    OpenDelphiProject parser;
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    parser.SetProjectFile(dpk);
    parser.AnalyzeProject();
    QCOMPARE(parser.files(), (QStringList{u"Here.pas"_qs, p + u"Far.pas"}));
    QCOMPARE(parser.Count(), 1);
    QCOMPARE(parser.Documents(0)->ProjectFile(), u"Here.pas"_qs);
}

void TstProjectParser::projectReaderAnalysesUnits()
{
    QTemporaryDir proj;
    const QString p = proj.path() + u'/';
    write(p + u"Main.pas", "unit Main;\n{ block\n}\n");
    write(p + u"lib/Util.pas", "unit Util; // u\n");
    // The first line yields only its last name, Util, and the second yields it again. It is found
    // only through the project's folder, so it is listed twice and its one line counts twice.
    const QString dpr = write(p + u"App.dpr", "uses Main in 'Main.pas', Util in 'lib/Util.pas';\nUtil in 'lib/Util.pas';\n");
    TqzDelphiProject parser;
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    parser.SetProjectFile(dpr);
    parser.AnalyzeProject();
    QCOMPARE(parser.Count(), 2);
    QCOMPARE(parser.Documents(0)->Name(), u"Util"_qs);
    QCOMPARE(parser.Documents(1)->Name(), u"Util"_qs);
    QCOMPARE(parser.TotalLineCount(), 2);
    QCOMPARE(parser.MixedLinesPercent(), 100.0);

    // The same parser reads the project file anew on each run. Main.pas then gives 1 comment line
    // for its start and 2 - 1 for its end.
    write(dpr, "uses Main in 'Main.pas';\n");
    parser.AnalyzeProject();
    QCOMPARE(parser.Count(), 1);
    QCOMPARE(parser.Documents(0)->Name(), u"Main"_qs);
    QCOMPARE(parser.CommentLinesCount(), 2);
}

// The two failures differ. A project file that exists but cannot be opened throws, with the list
// already cleared but the documents and totals of the last good run still there. A missing one
// throws nothing and leaves everything empty.
void TstProjectParser::projectFileMissingOrUnopenable()
{
    QTemporaryDir proj;
    write(proj.filePath(u"Main.pas"_qs), "x;\n");
    const QString good = write(proj.filePath(u"Good.dpr"_qs), "uses Main in 'Main.pas';\n");
    OpenDelphiProject parser;
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    parser.SetProjectFile(good);
    parser.AnalyzeProject();
    QCOMPARE(parser.Count(), 1);

    const QString denied = proj.filePath(u"Denied.dpr"_qs);
    QVERIFY(QFile::link(DeniedTarget, denied));
    parser.SetProjectFile(denied);
    QVERIFY_THROWS_EXCEPTION(EFOpenError, parser.AnalyzeProject());
    QVERIFY(parser.files().isEmpty());
    QCOMPARE(parser.Count(), 1);
    QCOMPARE(parser.TotalLineCount(), 1);

    parser.SetProjectFile(proj.filePath(u"Missing.dpr"_qs));
    parser.AnalyzeProject();
    QCOMPARE(parser.Count(), 0);
    QCOMPARE(parser.TotalLineCount(), 0);
}

// Regression: a project named without a folder put its units at the file system's root.
void TstProjectParser::bareProjectFileNameKeepsUnitsRelative()
{
    // The project's folder is empty text here, so the unit must stay Gone.pas and not become
    // /Gone.pas. The file does not exist, which is what makes the parser try the folder.
    QTemporaryDir proj;
    write(proj.filePath(u"Bare.dpr"_qs), "uses Gone in 'Gone.pas';\n");
    QVERIFY(QDir::setCurrent(proj.path()));
    OpenDelphiProject parser;
    parser.SetDocumentClass(TqzDelphiDocument::Create);
    parser.SetProjectFile(u"Bare.dpr"_qs);
    parser.AnalyzeProject();
    QCOMPARE(parser.files(), QStringList{u"Gone.pas"_qs});
}

// FakeBar is a plain QObject, so progress can be tested without widgets or a display.
QTEST_GUILESS_MAIN(TstProjectParser)
#include "tst_projectparser.moc"
