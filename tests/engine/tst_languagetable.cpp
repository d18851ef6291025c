/*
 * Tests the language table and the line classification that rests on it. Rows are found by name,
 * file name or shebang, and their markers then drive ClassifyLineText for single lines and
 * ClassifyTextLines and CountTextLines for whole texts. Most scanning tests take one result as the
 * reference, usually that of ScanPath::Scalar, and require the same from the other scan paths and
 * from chunk sizes that cut the text at awkward places. MarkerSoup supplies random texts built
 * from a row's own markers, and fixed seeds make a failure repeatable.
 */
#include "LanguageTable.h"
#include "FolderCommands.h"
#include "MarkerClassifier.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <cstring>

// Lets a TqzLineKind travel through the QVariant behind a test column. It must stand before the
// first addColumn or QFETCH of that type.
Q_DECLARE_METATYPE(TqzLineKind)

class TstLanguageTable : public QObject
{
    Q_OBJECT

private slots:
    void everyNameAndExtensionHasOneRow();
    // Qt Test calls the function ending in _data first and then runs the test of the same name
    // once for each row it added, so the two names must stay in step.
    void fileNamesFindTheirRow_data();
    void fileNamesFindTheirRow();
    void specifiedCommandsReadTheirRows();
    void shebangs_data();
    void shebangs();
    void classifies_data();
    void classifies();
    void lineAloneAgreesWithEveryScanPath_data();
    void lineAloneAgreesWithEveryScanPath();
    void blockScannersAgreeWithTheScalarOne_data();
    void blockScannersAgreeWithTheScalarOne();
    void blockScannerEdges_data();
    void blockScannerEdges();
    void blockScannersAgreeOnRowsOfAnyShape_data();
    void blockScannersAgreeOnRowsOfAnyShape();
    void markersStraddlingChunksAreFound_data();
    void markersStraddlingChunksAreFound();
    void utf16TextCountsAsEightBit();
    void blockAccountingIsShared();
};

void TstLanguageTable::everyNameAndExtensionHasOneRow()
{
    // The sets live across all rows, so a duplicate is caught both between two rows and within
    // one.
    QSet<QString> names, extensions, fileNames, interpreters;
    for (const LanguageDefinition &row : LanguageDefinitions()) {
        // Names are compared in lower case: two rows that differ only in case count as duplicates.
        QVERIFY2(!names.contains(QString::fromLatin1(row.name).toLower()), row.name);
        names.insert(QString::fromLatin1(row.name).toLower());
        for (const char *e : row.extensions) {
            QVERIFY2(!extensions.contains(QLatin1String(e)), e);
            // Extensions must be stored in lower case, which also makes the exact comparison above
            // enough to find duplicates.
            QCOMPARE(QString::fromLatin1(e), QString::fromLatin1(e).toLower());
            extensions.insert(QLatin1String(e));
        }
        // File names and interpreters are compared exactly, so entries that differ in case are
        // allowed here.
        for (const char *n : row.fileNames) {
            QVERIFY2(!fileNames.contains(QLatin1String(n)), n);
            fileNames.insert(QLatin1String(n));
        }
        for (const char *i : row.interpreters) {
            QVERIFY2(!interpreters.contains(QLatin1String(i)), i);
            interpreters.insert(QLatin1String(i));
        }
        // Markers are short printable ASCII without blanks: the scanners rely on it.
        QStringList markers;
        for (const CommentPair &pair : row.blockComments)
            markers << QLatin1String(pair.open) << QLatin1String(pair.close);
        for (const char *m : row.lineComments)
            markers << QLatin1String(m);
        for (const QString &m : std::as_const(markers)) {
            // A marker has one to eight characters. An empty one would match at every position.
            QVERIFY2(!m.isEmpty() && m.size() <= 8, row.name);
            // Allows the codes 33 to 126, which shuts out the blank, control characters, DEL and
            // everything beyond ASCII.
            for (const QChar c : m)
                QVERIFY2(c.unicode() > 32 && c.unicode() < 127, row.name);
        }
    }
}

void TstLanguageTable::fileNamesFindTheirRow_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("language"); // empty: none

    QTest::newRow("pascal unit") << "Main.pas" << "Pascal";
    QTest::newRow("case ignored") << "MAIN.PAS" << "Pascal";
    QTest::newRow("project") << "App.dpr" << "Pascal";
    QTest::newRow("h is C") << "x.h" << "C";
    QTest::newRow("hpp is C++") << "x.hpp" << "C++";
    QTest::newRow("c++ extension") << "x.c++" << "C++";
    QTest::newRow("m is Objective-C") << "x.m" << "Objective-C";
    QTest::newRow("mm") << "x.mm" << "Objective-C++";
    QTest::newRow("pl is Perl") << "x.pl" << "Perl";
    QTest::newRow("cls is Visual Basic") << "Form.cls" << "Visual Basic";
    QTest::newRow("ts is TypeScript") << "app.ts" << "TypeScript";
    // The whole file name decides here, as the next case shows: `.txt` by itself belongs to no
    // row.
    QTest::newRow("CMakeLists.txt") << "CMakeLists.txt" << "CMake";
    QTest::newRow("other txt") << "notes.txt" << "";
    QTest::newRow("Makefile") << "Makefile" << "Makefile";
    QTest::newRow("GNUmakefile") << "GNUmakefile" << "Makefile";
    QTest::newRow("mk") << "rules.mk" << "Makefile";
    QTest::newRow("Dockerfile") << "Dockerfile" << "Dockerfile";
    QTest::newRow("csproj is XML") << "App.csproj" << "XML";
    // The lookup must use `gz`, not `tar.gz` or `tar`.
    QTest::newRow("last dot decides") << "archive.tar.gz" << "";
    QTest::newRow("hidden file with extension") << ".eslintrc.js" << "JavaScript";
    // A leading dot makes `xinputrc` look like an extension; it has no row, so the result is none.
    QTest::newRow("hidden file without one") << ".xinputrc" << "";
    QTest::newRow("trailing dot") << "x." << "";
    // The letter must not be dropped or flattened to `a`, which would turn the extension into
    // `pas` and find Pascal.
    QTest::newRow("non-ASCII extension") << u"x.p\u00e4s"_qs << "";
}

void TstLanguageTable::fileNamesFindTheirRow()
{
    QFETCH(QString, fileName);
    QFETCH(QString, language);
    const LanguageDefinition *row = LanguageOfFileName(fileName);
    // No row becomes a null QString, which compares equal to the empty string in the data.
    QCOMPARE(row ? QString::fromLatin1(row->name) : QString(), language);
}

// Ties each command of Languages() to the table: its Row must name a definition, and its file mask
// must lead back to that same definition.
void TstLanguageTable::specifiedCommandsReadTheirRows()
{
    for (const TqzLanguage &command : Languages()) {
        const LanguageDefinition *row = FindLanguageDefinition(QString::fromLatin1(command.Row));
        QVERIFY2(row, command.Key);
        // The command's mask is one of its row's extensions, and its documents classify by the
        // row's markers.
        const QString mask = QLatin1String(command.FileExtension);
        QVERIFY(mask.startsWith(u"*."));
        // `*.pas` loses its star and becomes `x.pas`. The comparison is between pointers, so the
        // lookup must return the very same row, not one with equal contents.
        QCOMPARE(LanguageOfFileName(QString(u"x" + mask.mid(1))), row);
        // Must hold before the next line reads the family; a failed QVERIFY2 leaves the function.
        QVERIFY2(row->family.has_value(), command.Key);
        QCOMPARE(*row->family, *command.DocumentClass()->CommentFamily());
    }
}

void TstLanguageTable::shebangs_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("language");

    QTest::newRow("sh") << QByteArray("#!/bin/sh\n") << "Shell";
    QTest::newRow("bash with options") << QByteArray("#!/bin/bash -eu\n") << "Shell";
    QTest::newRow("zsh") << QByteArray("#!/usr/bin/zsh") << "Shell";
    QTest::newRow("blank after #!") << QByteArray("#! /usr/bin/perl -w\n") << "Perl";
    QTest::newRow("env python3") << QByteArray("#!/usr/bin/env python3\n") << "Python";
    // The option `-S` and, in the next case, the assignment `LC_ALL=C` stand before the
    // interpreter and must not be taken for it.
    QTest::newRow("env -S") << QByteArray("#!/usr/bin/env -S ruby --disable-gems\n") << "Ruby";
    QTest::newRow("env with assignment") << QByteArray("#!/usr/bin/env LC_ALL=C bash\n") << "Shell";
    QTest::newRow("versioned python") << QByteArray("#!/usr/bin/python3.11\n") << "Python";
    // The version must not hide the interpreter, and the carriage return must not become part of
    // its name.
    QTest::newRow("versioned lua") << QByteArray("#!/usr/local/bin/lua5.4\r\n") << "Lua";
    QTest::newRow("plain python") << QByteArray("#!/usr/bin/python") << "Python";
    QTest::newRow("unknown interpreter") << QByteArray("#!/usr/bin/gnuplot -p\n") << "";
    QTest::newRow("env alone") << QByteArray("#!/usr/bin/env\n") << "";
    QTest::newRow("empty") << QByteArray("#!\n") << "";
    QTest::newRow("comment, not #!") << QByteArray("# !/bin/sh\n") << "";
    // With a byte order mark in front, `#!` is not at the first byte and the line is no shebang.
    QTest::newRow("mark before #!") << QByteArray("\xEF\xBB\xBF#!/bin/sh\n") << "";
    // The search for the interpreter must end with the line, although a line end is white space
    // too.
    QTest::newRow("interpreter on the next line") << QByteArray("#!\n/bin/sh\n") << "";
}

void TstLanguageTable::shebangs()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, language);
    const LanguageDefinition *row = LanguageOfShebang(line);
    QCOMPARE(row ? QString::fromLatin1(row->name) : QString(), language);
}

void TstLanguageTable::classifies_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("line");
    QTest::addColumn<TqzLineKind>("kind");

    // One pair, no line marker.
    QTest::newRow("css block") << "CSS" << "a { } /* x */" << lkBlockCommentStart;
    QTest::newRow("css slashes are code") << "CSS" << "a // b" << lkNormal;
    QTest::newRow("css end") << "CSS" << "x */" << lkBlockCommentEnd;
    // "#" alone.
    QTest::newRow("hash empty") << "Python" << "" << lkEmpty;
    QTest::newRow("hash first") << "Python" << "# note" << lkComment;
    QTest::newRow("hash right") << "Python" << "x = 1  # note" << lkMixed;
    // lkComment needs the marker in the first column. Indentation alone makes the line mixed.
    QTest::newRow("hash indented") << "Python" << "    # note" << lkMixed;
    QTest::newRow("hash none") << "Python" << "x = 1" << lkNormal;
    // lkEmpty is for a line with no characters at all; blanks count as normal content.
    QTest::newRow("blanks only") << "Python" << "   " << lkNormal;
    // "--" with a pair.
    QTest::newRow("sql line") << "SQL" << "-- note" << lkComment;
    QTest::newRow("sql mixed") << "SQL" << "select 1; -- note" << lkMixed;
    QTest::newRow("sql block before line") << "SQL" << "/* a */ -- b" << lkBlockCommentStart;
    // The closing marker decides although a line marker follows it.
    QTest::newRow("sql end before line") << "SQL" << "a */ -- b" << lkBlockCommentEnd;
    // A line marker that begins the opening marker: the opening one wins.
    QTest::newRow("lua block opens") << "Lua" << "--[[ header" << lkBlockCommentStart;
    QTest::newRow("lua block right") << "Lua" << "x = 1 --[[ note ]]" << lkBlockCommentStart;
    QTest::newRow("lua block ends") << "Lua" << "]]" << lkBlockCommentEnd;
    QTest::newRow("lua line") << "Lua" << "-- note" << lkComment;
    // One bracket short of `--[[`, so the line marker `--` decides.
    QTest::newRow("lua almost open") << "Lua" << "--[ note" << lkComment;
    QTest::newRow("lua mixed") << "Lua" << "x = 1 -- note" << lkMixed;
    // A four-character pair.
    QTest::newRow("html comment") << "HTML" << "<!-- x -->" << lkBlockCommentStart;
    QTest::newRow("html end") << "HTML" << "  -->" << lkBlockCommentEnd;
    QTest::newRow("html almost") << "HTML" << "<!- x" << lkNormal;
    QTest::newRow("html text") << "HTML" << "<p>a -- b</p>" << lkNormal;
    // Pairs that share a character with the line marker.
    QTest::newRow("julia open") << "Julia" << "#= note" << lkBlockCommentStart;
    // The `#` of `=#` is also Julia's line marker. It must be read as part of the closing marker,
    // or the line would come out as mixed.
    QTest::newRow("julia close") << "Julia" << "=#" << lkBlockCommentEnd;
    QTest::newRow("julia line") << "Julia" << "# note" << lkComment;
    QTest::newRow("powershell close before line") << "PowerShell" << "#>" << lkBlockCommentEnd;
    QTest::newRow("haskell pair") << "Haskell" << "{- x -}" << lkBlockCommentStart;
    // Two line markers: the earlier one decides.
    QTest::newRow("php hash first") << "PHP" << "# a // b" << lkComment;
    QTest::newRow("php slashes right") << "PHP" << "$a = 1; // b # c" << lkMixed;
    QTest::newRow("ini semicolon") << "INI" << "; note" << lkComment;
    QTest::newRow("no markers at all") << "JSON" << "{\"a\": \"//\"}" << lkNormal;
    // The families, through their rows.
    QTest::newRow("pascal brace") << "Pascal" << "x := 1; { c }" << lkBlockCommentStart;
    QTest::newRow("pascal line") << "Pascal" << "// c" << lkComment;
    QTest::newRow("c++ mixed") << "C++" << "int a; // c" << lkMixed;
    QTest::newRow("basic") << "Visual Basic" << "Dim a ' c" << lkMixed;
}

void TstLanguageTable::classifies()
{
    QFETCH(QString, language);
    QFETCH(QString, line);
    QFETCH(TqzLineKind, kind);
    const LanguageDefinition *row = FindLanguageDefinition(language);
    QVERIFY(row);
    // The same line goes through the UTF-16 overload, the 8-bit overload and then each scan path
    // as a text of one line; all must give the expected kind.
    QCOMPARE(ClassifyLineText(*row, QStringView(line)), kind);
    const QByteArray bytes = line.toUtf8();
    QCOMPARE(ClassifyLineText(*row, QByteArrayView(bytes)), kind);
    for (const ScanPath path : AvailableScanPaths())
        QCOMPARE(ClassifyTextLines(*row, QByteArray(bytes + "\n"), DefaultTextChunkSize, path).value(0, lkEmpty), kind);
}

// The test needs rows with a family, since it also calls the classifiers that take a family
// instead of a row.
void TstLanguageTable::lineAloneAgreesWithEveryScanPath_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Pascal") << "Pascal";
    QTest::newRow("C++") << "C++";
    QTest::newRow("Visual Basic") << "Visual Basic";
}

// A line classified alone (the documents' ClassifyLine, the families' classifiers) and the same
// line inside a text scanned by any path share one rule; on random text over the markers'
// characters every line must get the same kind from each.
void TstLanguageTable::lineAloneAgreesWithEveryScanPath()
{
    QFETCH(QString, language);
    const LanguageDefinition *row = FindLanguageDefinition(language);
    QVERIFY(row && row->family);
    // Holds the marker characters of the three languages, so that markers, halves of markers and
    // line ends often meet by chance.
    static const char alphabet[] = "{}()*/'ab \t\r\n";
    QRandomGenerator random(20261215);
    for (int round = 0; round < 200; ++round) {
        QByteArray text;
        // Gives 0 to 399 characters, so the empty text is among the possible cases.
        const int length = int(random.bounded(400));
        // Taking one off sizeof leaves out the literal's closing NUL, which would otherwise get
        // into the text.
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(int(sizeof alphabet - 1))];
        const QStringList lines = TextLinesOf(text);
        for (const ScanPath path : AvailableScanPaths()) {
            // Chunks of seven bytes make markers and CR LF pairs fall across two chunks.
            const QList<TqzLineKind> scanned = ClassifyTextLines(*row, text, 7, path);
            // Must hold before the loop uses one index for both lists. It also checks that
            // TextLinesOf and the scanner split lines alike.
            QCOMPARE(scanned.size(), lines.size());
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // Loses nothing, as the alphabet is plain ASCII.
                const QByteArray bytes = lines[i].toLatin1();
                if (ClassifyLineText(*row->family, QStringView(lines[i])) != scanned[i]
                    || ClassifyLineText(*row->family, bytes.data(), bytes.size()) != scanned[i])
                    QFAIL(qPrintable(QStringLiteral("path %1 differs on %2").arg(int(path)).arg(QString::fromLatin1(bytes.toPercentEncoding()))));
            }
        }
    }
}

namespace {

// Random text made of a row's markers, their characters, filler, blanks, quotes and every kind
// of line end, with long lines that cross blocks; now and then a mark, a NUL or a high byte.
QByteArray MarkerSoup(const LanguageDefinition &row, QRandomGenerator &random)
{
    // The line ends include CR CR LF, where the first CR ends a line by itself and the other two
    // characters form one end.
    QList<QByteArray> pieces{"a", "b", " ", "\t", "\"", "'", "\n", "\r\n", "\r", "\n\n", "\r\r\n"};
    for (const CommentPair &pair : row.blockComments)
        pieces << pair.open << pair.close;
    for (const char *marker : row.lineComments)
        pieces << marker;
    // All pieces in a row, from which single characters are drawn. This gives broken markers, such
    // as one `-` of `--`, that a scanner must not take for whole ones.
    QByteArray characters;
    for (const QByteArray &piece : std::as_const(pieces))
        characters += piece;
    QByteArray text;
    const bool mark = random.bounded(4) == 0;
    // High bytes go into texts without a mark: the mark declares UTF-8, in which a lone 0xE9 is
    // not valid.
    const bool high = !mark && random.bounded(4) == 0;
    if (mark)
        text += "\xEF\xBB\xBF";
    const int count = int(random.bounded(120));
    for (int i = 0; i < count; ++i) {
        // Of eight equal chances, one gives a run of `x`, two a single character and the other
        // five a whole piece, so complete markers are the most frequent.
        switch (random.bounded(8)) {
        case 0:
            // A run has 0 to 129 characters; the longest is more than two blocks of 64 bytes.
            text += QByteArray(int(random.bounded(130)), 'x');
            break;
        case 1:
        case 2:
            text += characters[random.bounded(int(characters.size()))];
            break;
        default:
            text += pieces[random.bounded(int(pieces.size()))];
        }
        if (high && random.bounded(20) == 0)
            text += '\xE9';
    }
    // One text in eight gets a single NUL. Adding one to the size allows every position, from
    // before the first byte to after the last.
    if (random.bounded(8) == 0)
        text.insert(random.bounded(int(text.size()) + 1), '\0');
    return text;
}

} // namespace

void TstLanguageTable::blockScannersAgreeWithTheScalarOne_data()
{
    QTest::addColumn<QString>("language");
    for (const LanguageDefinition &row : LanguageDefinitions())
        QTest::newRow(row.name) << QString::fromLatin1(row.name);
}

// Every row, every path this machine has, chunk sizes that cut markers, line ends and blocks.
void TstLanguageTable::blockScannersAgreeWithTheScalarOne()
{
    QFETCH(QString, language);
    const LanguageDefinition *row = FindLanguageDefinition(language);
    QVERIFY(row);
    // Each language starts its own generator, so a failing row gives the same texts when it is run
    // alone.
    QRandomGenerator random(20261215);
    // 63, 64 and 65 lie around the block size of 64, and 130 takes in two blocks and a rest. The
    // small sizes cut through markers and line ends.
    const qsizetype chunks[] = {1, 2, 3, 7, 63, 64, 65, 130, DefaultTextChunkSize};
    for (int round = 0; round < 60; ++round) {
        const QByteArray text = MarkerSoup(*row, random);
        // The reference is the scalar path with the default chunk size. Kinds and counts come from
        // separate calls, so both are compared.
        const QList<TqzLineKind> expected = ClassifyTextLines(*row, text, DefaultTextChunkSize, ScanPath::Scalar);
        const TqzLineCounts expectedCounts = CountTextLines(*row, text, DefaultTextChunkSize, ScanPath::Scalar);
        for (const ScanPath path : AvailableScanPaths()) {
            for (const qsizetype chunk : chunks) {
                const QList<TqzLineKind> kinds = ClassifyTextLines(*row, text, chunk, path);
                const TqzLineCounts counts = CountTextLines(*row, text, chunk, path);
                if (kinds != expected || !(counts == expectedCounts))
                    QFAIL(qPrintable(QStringLiteral("path %1, chunk %2 differs on %3")
                                         .arg(int(path))
                                         .arg(chunk)
                                         .arg(QString::fromLatin1(text.toPercentEncoding()))));
            }
        }
    }
}

void TstLanguageTable::blockScannersAgreeOnRowsOfAnyShape_data()
{
    QTest::addColumn<QByteArrayList>("blocks"); // opening and closing markers in turn
    QTest::addColumn<QByteArrayList>("lines");
    // The names give the spread of marker lengths: here line markers of one, two and three
    // characters, next to a pair of two.
    QTest::newRow("three line lengths") << QByteArrayList{"/*", "*/"} << QByteArrayList{"#", "//", "---"};
    QTest::newRow("four line lengths") << QByteArrayList{} << QByteArrayList{"'", "--", "REM", "!!!!"};
    // Three pairs make six markers, and three line markers bring the total to nine.
    QTest::newRow("nine markers") << QByteArrayList{"(*", "*)", "{", "}", "<!--", "-->"}
                                  << QByteArrayList{";", "--", "'"};
    // All three markers have eight characters, the longest that the table's own test allows.
    QTest::newRow("longest markers") << QByteArrayList{"#region>", "<region#"} << QByteArrayList{"########"};
    QTest::newRow("pairs only, lengths 1 and 3") << QByteArrayList{"[", "]", "{{{", "}}}"} << QByteArrayList{};
}

// Rows from elsewhere need not have the table's shapes: every path still counts as the scalar one.
void TstLanguageTable::blockScannersAgreeOnRowsOfAnyShape()
{
    QFETCH(QByteArrayList, blocks);
    QFETCH(QByteArrayList, lines);
    LanguageDefinition row{"Any shape", {}, {}, {}, {}, {}, {}};
    // Takes the markers two at a time; an odd one left at the end would be passed over. The row
    // receives bare pointers into `blocks` and `lines`, so both lists must outlive it and stay
    // unchanged.
    for (qsizetype i = 0; i + 1 < blocks.size(); i += 2)
        row.blockComments.push_back({blocks[i].constData(), blocks[i + 1].constData()});
    for (const QByteArray &marker : std::as_const(lines))
        row.lineComments.push_back(marker.constData());
    QRandomGenerator random(20261215);
    for (int round = 0; round < 60; ++round) {
        const QByteArray text = MarkerSoup(row, random);
        const QList<TqzLineKind> expected = ClassifyTextLines(row, text, DefaultTextChunkSize, ScanPath::Scalar);
        const TqzLineCounts expectedCounts = CountTextLines(row, text, DefaultTextChunkSize, ScanPath::Scalar);
        for (const ScanPath path : AvailableScanPaths()) {
            for (const qsizetype chunk : {qsizetype(1), qsizetype(7), qsizetype(64), qsizetype(65), DefaultTextChunkSize}) {
                if (ClassifyTextLines(row, text, chunk, path) != expected
                    || !(CountTextLines(row, text, chunk, path) == expectedCounts))
                    QFAIL(qPrintable(QStringLiteral("path %1, chunk %2 differs on %3")
                                         .arg(int(path))
                                         .arg(chunk)
                                         .arg(QString::fromLatin1(text.toPercentEncoding()))));
            }
        }
    }
}

void TstLanguageTable::blockScannerEdges_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("text");
    // With 63 bytes in front, a two-character marker has its first character at byte 63 and its
    // second at byte 64, the start of the next block.
    const QByteArray x63(63, 'x');
    QTest::newRow("marker across a block") << "C++" << QByteArray(x63 + "/*\n" + x63 + "*/\n");
    // After 62 bytes `<!--` takes bytes 62 to 65, two on each side of the block's end.
    QTest::newRow("long marker across a block") << "HTML" << QByteArray(QByteArray(62, 'x') + "<!--\n-->\n");
    QTest::newRow("line marker across a block") << "Lua" << QByteArray(x63 + "-- a\n--\n");
    // CR is byte 63 and LF byte 64. They must count as one line end, not two.
    QTest::newRow("cr lf across a block") << "C++" << QByteArray(x63 + "\r\n\r\n// a\r\n");
    QTest::newRow("lone cr ends") << "Python" << QByteArray("a\r# b\r\r\nc");
    // The length is given because the text holds a NUL, at which a QByteArray made from a plain
    // literal would end. The twelve bytes reach to the last line end.
    QTest::newRow("nul stops") << "C++" << QByteArray("a\n/* b\0*/\nc\n", 12);
    QTest::newRow("nul after an empty line") << "C++" << QByteArray("\n\0a\n", 4);
    QTest::newRow("mark then marker") << "Python" << QByteArray("\xEF\xBB\xBF# a\n#");
    // `//` fills bytes 62 and 63 and `#` follows at byte 65, so the two line markers of one line
    // are found in different blocks.
    QTest::newRow("two line markers") << "PHP" << QByteArray(QByteArray(62, ' ') + "// # a\n#//\n");
    // Empty and unmarked lines with both kinds of line end lie inside the open block, where the
    // scanner meets no marker.
    QTest::newRow("plain lines after a marker") << "C++" << QByteArray("/*\n\n\na\n\r\n\r\nb\n*/\n");
    QTest::newRow("no markers") << "JSON" << QByteArray("{\n\n}\r\n");
}

// Texts whose edges the block scanner must get exactly as the scalar one does.
void TstLanguageTable::blockScannerEdges()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, text);
    const LanguageDefinition *row = FindLanguageDefinition(language);
    QVERIFY(row);
    const QList<TqzLineKind> expected = ClassifyTextLines(*row, text, DefaultTextChunkSize, ScanPath::Scalar);
    // An empty reference would let paths that return nothing pass.
    QVERIFY(!expected.isEmpty());
    for (const ScanPath path : AvailableScanPaths()) {
        // Sizes from 1 to 70 put a chunk end at each of the first 70 positions, on both sides of
        // the 64-byte block.
        for (qsizetype chunk = 1; chunk <= 70; ++chunk) {
            QCOMPARE(ClassifyTextLines(*row, text, chunk, path), expected);
            QCOMPARE(CountTextLines(*row, text, chunk, path), CountTextLines(*row, text, chunk, ScanPath::Scalar));
        }
    }
}

void TstLanguageTable::markersStraddlingChunksAreFound_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("lua") << "Lua" << QByteArray("x = 1\n--[[ a\nb ]]\ny -- z\n-- w\n");
    // `<!-` and `--` in the last line are parts of HTML's markers. Joining chunks must not turn
    // them into a match.
    QTest::newRow("html") << "HTML" << QByteArray("<p>\n<!-- a\nb\n-->\n<!- c -- d\n");
    QTest::newRow("sql") << "SQL" << QByteArray("select 1; -- x\n/* a\n */\n");
    QTest::newRow("powershell") << "PowerShell" << QByteArray("<# a\n#>\n  # b\nc\n");
}

void TstLanguageTable::markersStraddlingChunksAreFound()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, text);
    const LanguageDefinition *row = FindLanguageDefinition(language);
    QVERIFY(row);
    // Uses the default chunk size and scan path as the reference, unlike the tests that take the
    // scalar path.
    const QList<TqzLineKind> whole = ClassifyTextLines(*row, text);
    QVERIFY(!whole.isEmpty());
    // The longest marker in these texts has four characters, so the sizes run from splitting every
    // marker to holding one whole with room to spare.
    for (qsizetype chunk = 1; chunk <= 9; ++chunk)
        QCOMPARE(ClassifyTextLines(*row, text, chunk), whole);
}

void TstLanguageTable::utf16TextCountsAsEightBit()
{
    const LanguageDefinition *lua = FindLanguageDefinition(u"Lua");
    const QString text = QStringLiteral("--[[ \u00e9t\u00e9\nb ]]\nx -- y\n\n-- z\n");
    // The mark FF FE announces little-endian UTF-16, so the loop writes the low byte first: U+00E9
    // becomes E9 00.
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : text) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    // The same text takes C3 A9 for that letter. Byte lengths therefore differ between the two
    // forms while the line counts must not.
    const QByteArray utf8 = "\xEF\xBB\xBF" + text.toUtf8();
    QCOMPARE(CountTextLines(*lua, utf16), CountTextLines(*lua, utf8));
    // Odd chunk sizes split a two-byte unit, and size 1 also splits the mark itself.
    for (qsizetype chunk = 1; chunk <= 5; ++chunk)
        QCOMPARE(CountTextLines(*lua, utf16, chunk), CountTextLines(*lua, utf8));
}

// A block from line 1 to line 3 counts 1 + 2 comment lines; its inner line stays normal.
void TstLanguageTable::blockAccountingIsShared()
{
    const LanguageDefinition *lua = FindLanguageDefinition(u"Lua");
    const TqzLineCounts c = CountTextLines(*lua, "--[[ a\nb\n]]\nx = 1 -- y\n-- z\n\n");
    // The last line end closes the empty sixth line and does not begin a seventh.
    QCOMPARE(c.totalLines, 6);
    QCOMPARE(c.commentLines, 1 + 2 + 1);
    QCOMPARE(c.normalLines, 1);
    QCOMPARE(c.mixedLines, 1);
    QCOMPARE(c.emptyLines, 1);
}

QTEST_GUILESS_MAIN(TstLanguageTable)
#include "tst_languagetable.moc"
