/*
 * Checks how one source file gets its name, how its lines are sorted into kinds and how those
 * kinds are counted. Texts go through the document classes and through the counting functions, and
 * both sides must agree. The same bytes are counted in memory in chunks, from a file in one pass
 * and from a file in parts on several threads. Expected figures come from hand-made rows or from a
 * plain line-by-line reference count. The tests share one temporary folder, where a file name used
 * again replaces the earlier file.
 */
#include "Exceptions.h"
#include "FileParts.h"
#include "LanguageTable.h"
#include "MarkerClassifier.h"
#include "o_QZProjectParser.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <array>

// ClassifyLine is the documents' own business; these open it to the test.
struct DelphiProbe : TqzDelphiDocument
{
    using TqzDelphiDocument::ClassifyLine;
};
struct CBuilderProbe : TqzCBuilderDocument
{
    using TqzCBuilderDocument::ClassifyLine;
};
struct VBNetProbe : TqzVBNetDocument
{
    using TqzVBNetDocument::ClassifyLine;
};

// Qt Test runs the private slots as tests, and a slot with a twin ending in _data runs once for
// each row the twin adds. A test left out of this list is not run.
class TstProjectDocument : public QObject
{
    Q_OBJECT

private slots:
    // When this fails Qt Test runs none of the tests, so no test starts without a folder to write
    // into.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void classifies_data();
    void classifies();
    void naming_data();
    void naming();
    void namingKeepsThePreviousName();
    void counts_data();
    void counts();
    void countsAcrossChunkBoundariesOfAFile();
    void countingPathAgreesWithLinesAndClassifyLine();
    void fileCountsAsItsBytesInMemory();
    void fileInPartsCountsAsInOne_data();
    void fileInPartsCountsAsInOne();
    void partFailuresKeepTheirPlaces();
    void openErrorLeavesZeroCounts();
    void plainDocumentCannotClassify();
    void publishesItsProperties();

private:
    // Returns the full path, or an empty string when the file cannot be opened. The QFile closes
    // as it leaves scope, so the bytes are on disk by the time the caller uses the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(bytes);
        return path;
    }
    // Deleted with everything in it when the test object goes, so tests need not remove their own
    // files.
    QTemporaryDir m_dir;
};

// Test columns hold their values in a QVariant, which needs these types known to the meta-type
// system.
Q_DECLARE_METATYPE(TqzCommentFamily)
Q_DECLARE_METATYPE(TqzLineKind)
Q_DECLARE_METATYPE(ScanPath)

void TstProjectDocument::classifies_data()
{
    QTest::addColumn<TqzCommentFamily>("family");
    QTest::addColumn<QString>("line");
    QTest::addColumn<TqzLineKind>("kind");
    using F = TqzCommentFamily;
    const struct
    {
        F family;
        const char16_t *line;
        TqzLineKind kind;
    } rows[] = {
        {F::Pascal, u"", lkEmpty},
        {F::CFamily, u"", lkEmpty},
        {F::Basic, u"", lkEmpty},
        {F::Pascal, u"   ", lkNormal},
        {F::CFamily, u"\t", lkNormal},
        {F::Basic, u"   ", lkNormal},
        {F::Pascal, u"// note", lkComment},
        {F::Pascal, u"  // note", lkMixed},
        {F::Pascal, u"x := 1; // note", lkMixed},
        {F::Pascal, u"{$R *.res}", lkBlockCommentStart},
        {F::Pascal, u"x := 1; { note }", lkBlockCommentStart},
        {F::Pascal, u"(* one-line comment *)", lkBlockCommentStart},
        {F::Pascal, u"  end of comment }", lkBlockCommentEnd},
        {F::Pascal, u"*) // tail", lkBlockCommentEnd},
        {F::Pascal, u"s := 'a//b';", lkMixed},
        {F::Pascal, u"s := '{';", lkBlockCommentStart},
        {F::Pascal, u"/* not Pascal */", lkNormal},
        {F::Pascal, u"x := a*(b);", lkNormal},
        {F::Pascal, u"(*)", lkBlockCommentStart},
        {F::Pascal, u"///", lkComment},
        {F::Pascal, u"/ /", lkNormal},
        {F::Pascal, u"\u00E9// accent first", lkMixed},
        {F::CFamily, u"/* a */ b = 1;", lkBlockCommentStart},
        {F::CFamily, u"int a; /* note */", lkBlockCommentStart},
        {F::CFamily, u" */", lkBlockCommentEnd},
        {F::CFamily, u"// see /* here", lkBlockCommentStart},
        {F::CFamily, u"//a//b", lkComment},
        {F::CFamily, u"a = b / c;", lkNormal},
        {F::CFamily, u"{ }", lkNormal},
        {F::CFamily, u"*//", lkBlockCommentEnd},
        {F::CFamily, u"x; //*", lkBlockCommentStart},
        {F::CFamily, u"(* no *)", lkNormal},
        {F::Basic, u"' note", lkComment},
        {F::Basic, u"    ' note", lkMixed},
        {F::Basic, u"x = 1 ' note", lkMixed},
        {F::Basic, u"REM note", lkNormal},
        {F::Basic, u"/* x */", lkNormal},
        {F::Basic, u"'", lkComment},
        {F::Basic, u"\U0001F600'", lkMixed},
    };
    // The family number in the row name keeps apart rows with the same text, such as the three
    // empty lines.
    for (const auto &row : rows) {
        const QString line = QString::fromUtf16(row.line);
        QTest::addRow("%d: %s", int(row.family), qPrintable(line)) << row.family << line << row.kind;
    }
}

// ClassifyLine and the counting path (on ANSI, UTF-8 and UTF-16 bytes, cut anywhere) agree.
void TstProjectDocument::classifies()
{
    QFETCH(TqzCommentFamily, family);
    QFETCH(QString, line);
    QFETCH(TqzLineKind, kind);

    // ClassifyLine needs no project file to be set, so a temporary probe is enough.
    TqzLineKind viaClassifyLine{};
    switch (family) {
    case TqzCommentFamily::Pascal: viaClassifyLine = DelphiProbe().ClassifyLine(line); break;
    case TqzCommentFamily::CFamily: viaClassifyLine = CBuilderProbe().ClassifyLine(line); break;
    case TqzCommentFamily::Basic: viaClassifyLine = VBNetProbe().ClassifyLine(line); break;
    }
    QCOMPARE(viaClassifyLine, kind);

    // Exactly one kind is expected, so a second line seen after the line end would fail the
    // comparison too.
    const QList<TqzLineKind> one{kind};
    QList<QByteArray> encodings{QByteArray("\xEF\xBB\xBF") + line.toUtf8()};
    QByteArray utf16("\xFF\xFE");
    // The code units are copied in the machine's own byte order, which fits the FF FE mark on a
    // little-endian machine.
    utf16.append(reinterpret_cast<const char *>(line.utf16()), line.size() * 2);
    encodings.append(utf16);
    if (QStringView(line).toLatin1() == line.toUtf8())
        encodings.append(line.toLatin1());
    // A UTF-16 line end takes two bytes, and its length is passed because the literal would
    // otherwise stop at the NUL.
    for (const QByteArray &text : std::as_const(encodings)) {
        // A terminated line, so that the empty line is a line too.
        const QByteArray terminated = text + (text.startsWith("\xFF\xFE") ? QByteArray("\n\0", 2) : QByteArray("\n"));
        // A chunk of 1 splits every mark, marker and code unit; the last size takes all in one go.
        // "// note" with its UTF-8 mark and line end is 11 bytes, so it is tried in 11 ways.
        for (qsizetype chunk = 1; chunk <= terminated.size(); ++chunk)
            QVERIFY2(ClassifyTextLines(family, terminated, chunk) == one, qPrintable(QStringLiteral("chunk %1").arg(chunk)));
    }
}

// The name is the part after the last slash up to its first dot, so Form1.Designer.cs gives Form1.
// It is taken only if there is a dot and the part is an identifier of ASCII letters, digits and
// underscores that does not begin with a digit. Otherwise a new document's name stays empty.
// Backslash and colon count as ordinary characters, which spoil the identifier.
void TstProjectDocument::naming_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("unit") << u"/src/Unit1.pas"_qs << u"Unit1"_qs;
    QTest::newRow("first dot") << u"/src/Form1.Designer.cs"_qs << u"Form1"_qs;
    QTest::newRow("underscore") << u"/src/_x.vb"_qs << u"_x"_qs;
    QTest::newRow("no folder") << u"Unit3.pas"_qs << u"Unit3"_qs;
    QTest::newRow("dotted folder") << u"/a.b/Unit2.pas"_qs << u"Unit2"_qs;
    QTest::newRow("hyphen") << u"/src/my-unit.pas"_qs << QString();
    QTest::newRow("digit first") << u"/src/1st.cpp"_qs << QString();
    QTest::newRow("no dot") << u"/src/Makefile"_qs << QString();
    QTest::newRow("dot first") << u"/src/.hidden.cs"_qs << QString();
    QTest::newRow("backslash is no delimiter") << u"src\\Unit1.pas"_qs << QString();
    QTest::newRow("colon is no delimiter") << u"C:Unit1.pas"_qs << QString();
    QTest::newRow("non-ASCII letter") << u"/src/\u00C4rger.pas"_qs << QString();
}

void TstProjectDocument::naming()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    // Naming works on the text of the path alone, so the files in the rows need not exist.
    TqzDelphiDocument document;
    document.SetProjectFile(path);
    QCOMPARE(document.ProjectFile(), path);
    QCOMPARE(document.Name(), name);
}

// The hyphen makes the second path unfit for a name. The path is replaced all the same, so Name
// and ProjectFile may then speak of different files.
void TstProjectDocument::namingKeepsThePreviousName()
{
    TqzVBNetDocument document;
    document.SetProjectFile(u"/src/Module1.vb"_qs);
    document.SetProjectFile(u"/src/my-module.vb"_qs);
    QCOMPARE(document.Name(), u"Module1"_qs);
    QCOMPARE(document.ProjectFile(), u"/src/my-module.vb"_qs);
}

void TstProjectDocument::counts_data()
{
    QTest::addColumn<TqzCommentFamily>("family");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<qint64>>("counts"); // total, normal, comment, empty, mixed
    QTest::addColumn<QList<double>>("percents"); // normal, comment, empty, mixed
    using F = TqzCommentFamily;
    QTest::newRow("block accounting") << F::Pascal << QByteArray("unit A;\r\n{ header\r\n  text\r\n}\r\n\r\n// x\r\n")
                                      << QList<qint64>{6, 2, 4, 1, 0}
                                      << QList<double>{2.0 / 6 * 100, 4.0 / 6 * 100, 1.0 / 6 * 100, 0};
    QTest::newRow("second end adds again") << F::CFamily << QByteArray("/*\na\n*/\n*/\n")
                                           << QList<qint64>{4, 1, 6, 0, 0} << QList<double>{25, 150, 0, 0};
    QTest::newRow("end first counts nowhere") << F::CFamily << QByteArray("*/\nx = 1; // y\n")
                                              << QList<qint64>{2, 0, 0, 0, 1} << QList<double>{0, 0, 0, 50};
    QTest::newRow("end without start counts from line 0") << F::Pascal << QByteArray("a\nb\n}")
                                                           << QList<qint64>{3, 2, 2, 0, 0}
                                                           << QList<double>{2.0 / 3 * 100, 2.0 / 3 * 100, 0, 0};
    // With no lines the percentages are 0 and not the result of a division by zero.
    QTest::newRow("empty file") << F::Pascal << QByteArray() << QList<qint64>{0, 0, 0, 0, 0} << QList<double>{0, 0, 0, 0};
    QTest::newRow("mark only") << F::Basic << QByteArray("\xEF\xBB\xBF") << QList<qint64>{0, 0, 0, 0, 0}
                               << QList<double>{0, 0, 0, 0};
    QTest::newRow("CR LF") << F::Basic << QByteArray("\r\n") << QList<qint64>{1, 0, 0, 1, 0} << QList<double>{0, 0, 100, 0};
    // One bad byte at the very end takes away the lines before it as well.
    QTest::newRow("invalid UTF-8 has no lines") << F::CFamily << QByteArray("\xEF\xBB\xBF// a\nb\n\xFF")
                                                << QList<qint64>{0, 0, 0, 0, 0} << QList<double>{0, 0, 0, 0};
    // The length is given because the text holds NULs. The last line has no line end and still
    // counts.
    QTest::newRow("UTF-16BE") << F::Basic << QByteArray("\xFE\xFF\0'\0\n\0x", 8) << QList<qint64>{2, 1, 1, 0, 0}
                              << QList<double>{50, 50, 0, 0};
}

void TstProjectDocument::counts()
{
    QFETCH(TqzCommentFamily, family);
    QFETCH(QByteArray, text);
    QFETCH(QList<qint64>, counts);
    QFETCH(QList<double>, percents);

    std::unique_ptr<TqzProjectDocument> document;
    switch (family) {
    case TqzCommentFamily::Pascal: document = TqzDelphiDocument::Create(); break;
    case TqzCommentFamily::CFamily: document = TqzCBuilderDocument::Create(); break;
    case TqzCommentFamily::Basic: document = TqzVBNetDocument::Create(); break;
    }
    document->SetProjectFile(write(u"counted.txt"_qs, text));
    document->AnalyzeProjectFile();
    // The extra parentheses keep the commas inside the braces from being read as macro arguments.
    QCOMPARE((QList<qint64>{document->TotalLineCount(), document->NormaLinesCount(), document->CommentLinesCount(),
                            document->EmptyLinesCount(), document->MixedLinesCount()}),
             counts);
    QCOMPARE((QList<double>{document->NormaLinesPercent(), document->CommentLinesPercent(),
                            document->EmptyLinesPercent(), document->MixedLinesPercent()}),
             percents);

    const TqzLineCounts whole = CountTextLines(family, text);
    QCOMPARE(whole.commentLines, counts[2]);
    // An empty text skips the loop, since chunk sizes begin at 1.
    for (qsizetype chunk = 1; chunk <= text.size(); ++chunk)
        QVERIFY(CountTextLines(family, text, chunk) == whole);
}

void TstProjectDocument::countsAcrossChunkBoundariesOfAFile()
{
    // A file of several read chunks: a CR LF split by the first chunk end, a block comment
    // opened in the second chunk and closed in the third.
    const qsizetype chunk = DefaultTextChunkSize;
    QByteArray text;
    const QByteArray line("x := 1; // note\r\n");
    // Stops early enough to leave room for the filler that brings the text to an exact length.
    while (text.size() + line.size() < chunk - 1)
        text += line;
    // The filler ends at chunk - 1 bytes, so the CR is the last byte of the first chunk and the LF
    // the first byte of the second. Read as two line ends, they would add an empty line.
    text += QByteArray(chunk - 1 - text.size(), 'a') + "\r\nb := 2;\r\n{ opens";
    // Goes beyond 2 * chunk, so the closing brace lands in the third chunk and the line number of
    // the start has to survive a whole chunk.
    while (text.size() < 2 * chunk + 100)
        text += "  inside\r\n";
    text += "closes }\r\n";
    while (text.size() < 3 * chunk + 10)
        text += line;

    TqzDelphiDocument document;
    document.SetProjectFile(write(u"big.pas"_qs, text));
    document.AnalyzeProjectFile();
    // A chunk as large as the text gives a reference count without any cut.
    const TqzLineCounts whole = CountTextLines(TqzCommentFamily::Pascal, text, text.size());
    QCOMPARE(document.TotalLineCount(), whole.totalLines);
    QCOMPARE(document.NormaLinesCount(), whole.normalLines);
    QCOMPARE(document.CommentLinesCount(), whole.commentLines);
    QCOMPARE(document.MixedLinesCount(), whole.mixedLines);
    QCOMPARE(document.EmptyLinesCount(), 0);
    // Every line here ends in LF, which gives a total that does not depend on the counting code.
    QCOMPARE(document.TotalLineCount(), text.count('\n'));
}

// The counting path splits 8-bit text on its own, 64 bytes at a time; it must give what the
// loader's lines and ClassifyLine give, for any text and any cut into chunks.
void TstProjectDocument::countingPathAgreesWithLinesAndClassifyLine()
{
    // Holds the marker characters of all three families, both line-end characters, a NUL and a
    // byte outside ASCII, so that random neighbours form whole, broken and overlapping markers.
    static const char alphabet[] = {'a', ' ', '(', '*', ')', '{', '}', '/', '\'', '\r', '\n', '\0', '\xE9'};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(20261215);
    const DelphiProbe pascal;
    const CBuilderProbe cFamily;
    const VBNetProbe basic;
    for (int round = 0; round < 3000; ++round) {
        QByteArray text = round % 4 == 0 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        const int length = int(random.bounded(300));
        for (int i = 0; i < length; ++i) {
            // Mostly ordinary text, so that lines run across 64-byte blocks too.
            const char c = random.bounded(4) ? 'a' : alphabet[random.bounded(int(sizeof alphabet))];
            // A lone E9 is not valid UTF-8 and would leave a marked text without lines, so the
            // letter is written there as its two UTF-8 bytes.
            if (c == '\xE9' && text.startsWith("\xEF\xBB\xBF"))
                text += "\xC3\xA9";
            else
                text += c;
        }
        const QStringList lines = TextLinesOf(text);
        // Ranges from 1 to one more than the text size. The added 1 also keeps the bound above
        // zero for an empty text.
        const qsizetype chunk = 1 + random.bounded(int(text.size()) + 1);
        for (const TqzCommentFamily family : {TqzCommentFamily::Pascal, TqzCommentFamily::CFamily, TqzCommentFamily::Basic}) {
            QList<TqzLineKind> kinds;
            TqzLineCounts expected;
            // The reference count in its simplest form. The value is the zero-based line of the
            // latest start, and 0 before there is one.
            qint64 blockStart = 0;
            for (const QString &line : lines) {
                const TqzLineKind kind = family == TqzCommentFamily::Pascal    ? pascal.ClassifyLine(line)
                                         : family == TqzCommentFamily::CFamily ? cFamily.ClassifyLine(line)
                                                                               : basic.ClassifyLine(line);
                kinds.append(kind);
                expected.normalLines += kind == lkNormal;
                expected.emptyLines += kind == lkEmpty;
                expected.mixedLines += kind == lkMixed;
                expected.commentLines += kind == lkComment || kind == lkBlockCommentStart;
                // Taken before totalLines goes up, so it is the number of the current line.
                if (kind == lkBlockCommentStart)
                    blockStart = expected.totalLines;
                if (kind == lkBlockCommentEnd)
                    expected.commentLines += expected.totalLines - blockStart;
                ++expected.totalLines;
            }
            // Percent-encoding keeps NULs and line ends visible in the failure message.
            const QByteArray shown = text.toPercentEncoding();
            QVERIFY2(ClassifyTextLines(family, text, chunk) == kinds, shown.constData());
            QVERIFY2(CountTextLines(family, text, chunk) == expected, shown.constData());
        }
    }
}

// A file is read in one piece, while bytes in memory leave their last 64 to a copied piece: both
// cuts give the same counts, at every size around a block.
void TstProjectDocument::fileCountsAsItsBytesInMemory()
{
    const QByteArray source("int x = 1; /* a\n  block */\r\n// note\n\nf(); // why\n");
    for (const int size : {1, 63, 64, 65, 127, 128, 129, 191, 300, 5000}) {
        QByteArray text;
        while (text.size() < size)
            text += source;
        text.truncate(size);
        TqzCBuilderDocument document;
        document.SetProjectFile(write(u"sized.cpp"_qs, text));
        document.AnalyzeProjectFile();
        const TqzLineCounts inMemory = CountTextLines(TqzCommentFamily::CFamily, text);
        // The fields stand in the order total, normal, empty, comment, mixed, which differs from
        // the order in the rows of counts_data.
        QCOMPARE((TqzLineCounts{document.TotalLineCount(), document.NormaLinesCount(), document.EmptyLinesCount(),
                                document.CommentLinesCount(), document.MixedLinesCount()}),
                 inMemory);
    }
}

// A literal's bytes, NULs included.
template <size_t N>
QByteArray Bytes(const char (&literal)[N])
{
    // The array size includes the literal's closing NUL, which is left off. A plain char pointer
    // would end at the first NUL inside.
    return QByteArray(literal, qsizetype(N - 1));
}

void TstProjectDocument::fileInPartsCountsAsInOne_data()
{
    QTest::addColumn<TqzCommentFamily>("family");
    QTest::addColumn<QByteArray>("text");
    using F = TqzCommentFamily;
    QTest::newRow("markers across borders") << F::CFamily << QByteArray("a /* b\n*/ c // d\n/**/ e\n  // f\n\ng();\n");
    // "\r\r\n" is two line ends, a lone CR and a CR LF, with an empty line between them.
    QTest::newRow("CR LF and lone CR") << F::CFamily << QByteArray("x;\r\n// y\r\n/* z\r\r\n*/\rw\r\n\r\r\n*/\r");
    QTest::newRow("ends before any start in a part")
        << F::CFamily << QByteArray("a\nb\n*/\nc\n/*\nd\n*/\n*/\ne\n*/\n/* x */\n*/\n");
    QTest::newRow("ends inside a comment") << F::Pascal << QByteArray("unit A;\n{ open\r\n  text\r\n(* more\n never closed");
    QTest::newRow("two-character markers") << F::Pascal << QByteArray("(*a*)\n(*\n*)*)\n{}\n// x\n y // z\n");
    QTest::newRow("line-comment marker of one byte") << F::Basic << QByteArray("' a\nx = 1 ' b\n\n'\n");
    QTest::newRow("UTF-8 mark") << F::CFamily << QByteArray("\xEF\xBB\xBF// \xC3\xA9\n/* \xE2\x82\xAC\n*/\nx;\n");
    // The bad byte sits in the last part, yet the counts of all earlier parts have to go.
    QTest::newRow("invalid UTF-8 at the end") << F::CFamily << QByteArray("\xEF\xBB\xBF// a\nb;\n/* c\n*/\n\xFF");
    // C3 opens a two-byte character but a line end follows, so a border can come right behind the
    // broken character.
    QTest::newRow("UTF-8 cut by a line end") << F::CFamily << QByteArray("\xEF\xBB\xBF// a\nb\xC3\n/* c\n*/\n");
    QTest::newRow("NUL ends the text") << F::CFamily << Bytes("a;\n/* b\nc\0*/\nd\n/*\n*/\n");
    // The literal is in two pieces because the "a" would otherwise be read as another digit of the
    // last hex escape.
    QTest::newRow("NUL, then invalid UTF-8") << F::CFamily << Bytes("\xEF\xBB\xBF" "a\n\0b\n\xFF\nc\n");
    QTest::newRow("UTF-16 is counted whole") << F::Basic << Bytes("\xFF\xFE'\0a\0\n\0x\0\r\0\n\0");
    // There is no line start after the first byte, so even the smallest part size finds nowhere to
    // cut.
    QTest::newRow("no line end") << F::CFamily << QByteArray("int a; /* a long line without an end */ b(); // c");
    QTest::newRow("empty") << F::CFamily << QByteArray();
    // Lines longer than a block: ends and markers in blocks of their own.
    const QByteArray a(70, 'a');
    QTest::newRow("lines across blocks") << F::CFamily
                                         << "*/ " + a + "\n" + a + " /*\n" + a + a + "\n*/" + a + "\n" + a + "\r\n// " + a + "\n";
}

// A file cut into parts at line starts and counted on several threads gives the one-thread
// counts, at every part size (every place of a border) and on every scan path.
void TstProjectDocument::fileInPartsCountsAsInOne()
{
    QFETCH(TqzCommentFamily, family);
    QFETCH(QByteArray, text);
    const LanguageDefinition &row = FamilyDefinition(family);
    const QString path = write(u"parts.txt"_qs, text);
    // Without a FileSplitting argument the file is counted in one pass, which is the measure for
    // all the cuts below.
    const TqzLineCounts whole = CountFileLines(row, path);
    QCOMPARE(whole, CountTextLines(family, text));
    for (const ScanPath scan : AvailableScanPaths()) {
        // Size 1 allows a cut at every line start, and one byte more than the text leaves a single
        // part.
        for (qint64 partSize = 1; partSize <= text.size() + 1; ++partSize) {
            // Threads take the parts in any order on any path: once is enough.
            for (const int cores : {0, scan == FastestScanPath() ? 2 : 0}) {
                SpareCores spare(cores);
                // The null pointer stands where a stop flag could be passed.
                const TqzLineCounts parts = CountFileLines(row, path, nullptr, FileSplitting{&spare, 0, partSize}, scan);
                QVERIFY2(parts == whole, qPrintable(u"part size %1, %2 spare cores, path %3"_qs.arg(partSize).arg(cores).arg(int(scan))));
            }
        }
    }
    // No border falls inside a line end, and none leaves an empty part.
    const std::vector<qint64> borders = FilePartBorders(path, text.size(), 1);
    // Looks at the inner borders only, leaving out the first and last entries.
    for (size_t k = 1; k + 1 < borders.size(); ++k) {
        QVERIFY(borders[k] > borders[k - 1]);
        // For "x;\r\n// y" a border at 4 passes because an LF comes before it. One at 3 would have
        // the CR before it and the LF after it, and fails.
        const char before = text[borders[k] - 1];
        QVERIFY(before == '\n' || (before == '\r' && text[borders[k]] != '\n'));
    }
}

// Every part below a failing one runs once, and the failures keep their parts' places; on one
// thread no part above the failure starts. The borrowed cores come back.
void TstProjectDocument::partFailuresKeepTheirPlaces()
{
    constexpr int Parts = 64;
    for (const int cores : {0, 2}) {
        // Atomic because several threads may count their runs at the same time.
        std::array<std::atomic<int>, Parts> runs{};
        SpareCores spare(cores);
        // Each part has its own slot in the result, which is null if the part did not throw. The
        // exceptions are collected there instead of leaving the call.
        const std::vector<std::exception_ptr> failures = CountParts(Parts, &spare, [&](int k) {
            ++runs[size_t(k)];
            if (k == 20 || k == 30)
                throw EInOutError(u"unreadable at %1"_qs.arg(k));
        });
        QCOMPARE(failures.size(), size_t(Parts));
        // Parts up to 20 must run so that the lowest failure is known for certain. With helpers, a
        // later part may have started before the failure at 20 was noticed, so it may have run
        // once or not at all.
        for (int k = 0; k < Parts; ++k) {
            const int ran = runs[size_t(k)].load();
            if (k <= 20)
                QCOMPARE(ran, 1);
            else if (cores == 0)
                QCOMPARE(ran, 0);
            else
                QVERIFY(ran <= 1);
            // Part 30 can only have failed if it was reached.
            QCOMPARE(bool(failures[size_t(k)]), k == 20 || (k == 30 && ran == 1));
        }
        try {
            // Throwing the stored exception again shows that its type and message were kept.
            std::rethrow_exception(failures[20]);
        } catch (const EInOutError &e) {
            QCOMPARE(e.message(), u"unreadable at 20"_qs);
        }
        // Asks for more cores than there are and gets what is left, so the answer shows whether
        // all borrowed ones were returned.
        QCOMPARE(spare.take(10), cores);
    }

    SpareCores spare(2);
    // A stop ends a count in parts as it ends a whole one.
    const QString path = write(u"stopped.cpp"_qs, QByteArray("a;\n// b\n").repeated(100));
    // Set before the count begins, so the result does not depend on timing. The 800 bytes make
    // several parts of 64.
    const std::atomic<bool> stop = true;
    QVERIFY_THROWS_EXCEPTION(EAnalysisStopped, CountFileLines(FamilyDefinition(TqzCommentFamily::CFamily), path, &stop,
                                                              FileSplitting{&spare, 0, 64}));
    // The cores must come back when the count ends in an exception, too.
    QCOMPARE(spare.take(10), 2);
}

// The same document first counts a good file, so figures left over from it would show after the
// failure.
void TstProjectDocument::openErrorLeavesZeroCounts()
{
    TqzDelphiDocument document;
    document.SetProjectFile(write(u"ok.pas"_qs, "a\nb\n"));
    document.AnalyzeProjectFile();
    QCOMPARE(document.TotalLineCount(), 2);

#ifdef Q_OS_WIN
    QSKIP("the unreadable file is a link to Linux's /proc");
#endif
    // Write-only even for the superuser, so opening it for reading fails for everyone.
    const QString path = m_dir.filePath(u"denied.pas"_qs);
    QVERIFY(QFile::link(u"/proc/sys/vm/compact_memory"_qs, path));
    document.SetProjectFile(path);
    try {
        document.AnalyzeProjectFile();
        QFAIL("no error");
    } catch (const EFOpenError &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot open file \"%1\". Permission denied").arg(path));
    }
    // The earlier total of 2 must be gone, so the counts are cleared even when the new file cannot
    // be opened.
    QCOMPARE(document.TotalLineCount(), 0);
    QCOMPARE(document.NormaLinesCount(), 0);
    QCOMPARE(document.NormaLinesPercent(), 0.0);
}

// The file exists and has a line, so the error comes from the base class having no way to classify
// and not from opening.
void TstProjectDocument::plainDocumentCannotClassify()
{
    TqzProjectDocument document;
    document.SetProjectFile(write(u"plain.pas"_qs, "a\n"));
    QVERIFY_THROWS_EXCEPTION(EVntoError, document.AnalyzeProjectFile());
}

// Reads the values by name through Qt's meta-object, so renaming a property or changing its type
// breaks this test and whatever else uses the names.
void TstProjectDocument::publishesItsProperties()
{
    TqzCBuilderDocument document;
    document.SetProjectFile(write(u"Main.cpp"_qs, "// c\nint x;\n"));
    document.AnalyzeProjectFile();
    QCOMPARE(document.property("ProjectFile").toString(), m_dir.filePath(u"Main.cpp"_qs));
    QCOMPARE(document.property("TotalLineCount").toLongLong(), 2);
    QCOMPARE(document.property("NormaLinesCount").toLongLong(), 1);
    QCOMPARE(document.property("CommentLinesPercent").toDouble(), 50.0);
    // setProperty returns false for a property without a write function: callers can read a
    // document's counts but not set them.
    QVERIFY(!document.setProperty("TotalLineCount", 7));
    QCOMPARE(document.property("Name").toString(), u"Main"_qs);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstProjectDocument)
#include "tst_projectdocument.moc"
