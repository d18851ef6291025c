/*
 * Checks the lexical line scanner and the language table it draws on. Most cases pair a short text
 * with one expected letter per line, which the scan must give when the text is read whole and
 * again when it is cut into chunks. The scalar scan is held to those letters first and then serves
 * as the reference for the other scan paths, tried at shifted offsets. The remaining cases look up
 * languages by file name, content or shebang, check the table for duplicates, and compare line
 * counts with cloc where that tool is installed.
 */
#include "LanguageSyntax.h"
#include "LanguageTable.h"
#include "LexicalScanner.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <set>

namespace {

// One letter per line: n normal, c comment, m mixed, e empty.
QString Letters(const QList<TqzLineKind> &kinds)
{
    QString s;
    for (const TqzLineKind k : kinds)
        s += k == lkEmpty ? u'e' : k == lkComment ? u'c' : k == lkMixed ? u'm' : u'n';
    return s;
}

// Ends the test program through qFatal when the table has no such row, so callers can use the
// reference without a check. A misspelt language in a data row therefore stops the run instead of
// failing one case.
const LanguageDefinition &Row(const char *name)
{
    const LanguageDefinition *row = FindLanguageDefinition(QString::fromLatin1(name));
    if (!row)
        qFatal("no row %s", name);
    return *row;
}

} // namespace

// Qt Test calls the private slots in order and runs a slot once for each row that its _data
// partner adds. The class keeps no state between cases, so a row can be added or removed without
// affecting the others.
class TestLexicalScanner : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void docStrings_data();
    void docStrings();
    void blockPathsAsScalar_data();
    void blockPathsAsScalar();
    void everyRowScansEveryCut();
    void contentDecided_data();
    void contentDecided();
    void everyNameHasOneRow();
    void tableIsBroad();
    void utf16LikeUtf8();
    void rulesForRun();
    void agreesWithCloc_data();
    void agreesWithCloc();
};

// blockPathsAsScalar_data() calls this too, so both tests share the three columns and these rows.
// That test also puts a line in front of each text, so a row here must not depend on standing at
// the very start of a file.
void TestLexicalScanner::kinds_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("kinds");

    // Comments and blank lines.
    QTest::newRow("indented line comment") << "C++" << QByteArray("    // note\nint a; // x\n\t \f\n") << "cme";
    // The empty line inside the comment stays e, so being inside a block does not make a blank
    // line a comment. The last line end opens no sixth line.
    QTest::newRow("block over lines") << "C" << QByteArray("/* a\n\n   b\n*/\nx;\n") << "ceccn";
    QTest::newRow("closing line with code") << "C" << QByteArray("/* a\n*/ x = 1;\n") << "cm";
    QTest::newRow("code then block") << "Java" << QByteArray("int a; /* b\nc */\n") << "mc";
    QTest::newRow("not nested in C") << "C" << QByteArray("/* a /* b */ x */\n") << "m";
    QTest::newRow("nested in Rust") << "Rust" << QByteArray("/* a /* nested */ still comment */\nlet x = 1;\n") << "cn";
    QTest::newRow("nested over lines") << "Swift" << QByteArray("/* a\n/* b */\nc */\nx\n") << "cccn";
    QTest::newRow("Haskell nested") << "Haskell" << QByteArray("{- a {- b -} c -}\nmain = 1 -- x\n") << "cm";
    QTest::newRow("OCaml nested") << "OCaml" << QByteArray("(* a (* b *) *)\nlet x = 1\n") << "cn";
    QTest::newRow("Julia nested") << "Julia" << QByteArray("#= a #= b =# c =#\nx = 1\n") << "cn";
    // The last line has no line end and still counts, and the open block keeps it a comment: three
    // lines from two line ends.
    QTest::newRow("unterminated block at end") << "C" << QByteArray("x;\n/* open\nstill") << "ncc";
    QTest::newRow("closer alone is code") << "Markdown" << QByteArray("fetch --> build\ntext\n") << "nn";
    // Literals.
    QTest::newRow("marker in string") << "C" << QByteArray("url = \"http://example.com\";\n") << "n";
    // The second line is the witness: had the opener in the string started a comment, "int a;"
    // would be c.
    QTest::newRow("block opener in string") << "C" << QByteArray("char *s = \"/*\";\nint a;\n") << "nn";
    QTest::newRow("escaped quote") << "C" << QByteArray("s = \"a\\\"//\"; // c\n") << "m";
    // If the double quote in the character literal opened a string, the string would swallow "//
    // c" and the first line would be n.
    QTest::newRow("char literal quote") << "C++" << QByteArray("c = '\"'; // c\nd = '\\''; /* x */\n") << "mm";
    QTest::newRow("digit separator") << "C++" << QByteArray("n = 1'000'000; // c\n") << "m";
    // Only )x" ends this literal. Stopping at the earlier )" would turn the rest of the line into
    // a comment and give m.
    QTest::newRow("C++ raw") << "C++" << QByteArray("s = R\"x(a)\" // */ )x\";\nint b;\n") << "nn";
    QTest::newRow("C++ prefixed raw") << "C++" << QByteArray("a = u8R\"(//)\"; b = LR\"(/*)\"; // c\nxR\"(\n") << "mn";
    QTest::newRow("C++ raw over lines") << "C++" << QByteArray("s = R\"(\n// not\n)\";\n") << "nnn";
    // The backslash before the line end carries the string onto the next line, so its // is text.
    // The row below has no backslash: there the string stops with its line and the same marker
    // starts a comment.
    QTest::newRow("string continued by backslash") << "C" << QByteArray("s = \"a\\\n// b\";\n") << "nn";
    QTest::newRow("unterminated string ends with line") << "C" << QByteArray("s = \"abc\n// c\n") << "nc";
    QTest::newRow("quote in comment") << "C" << QByteArray("// it's\nx = 1;\n/* \" */\ny;\n") << "cncn";
    // The doubled quote is content, so the string runs past the line end. The next line closes it
    // and then has a real comment, hence n and m.
    QTest::newRow("C# verbatim") << "C#" << QByteArray("s = @\"a\"\"//\n\"; // c\n") << "nm";
    QTest::newRow("C# raw") << "C#" << QByteArray("s = \"\"\"\n// a \"\n\"\"\";\n") << "nnn";
    QTest::newRow("Rust raw hashes") << "Rust" << QByteArray("let s = r#\"a \"/* b\"#; // c\nx\n") << "mn";
    QTest::newRow("Rust lifetime") << "Rust" << QByteArray("fn f<'a>(x: &'a str) {} // c\n") << "m";
    QTest::newRow("Rust string over lines") << "Rust" << QByteArray("let s = \"a\n// b\n\";\n") << "nnn";
    QTest::newRow("Go backquote") << "Go" << QByteArray("s := `a\n// b\n`\n") << "nnn";
    QTest::newRow("JS template") << "JavaScript" << QByteArray("s = `a\n/* b\n`; // c\n") << "nnm";
    QTest::newRow("Python triple") << "Python" << QByteArray("x = '''\n# a\n'''\n# c\n") << "nnnc";
    QTest::newRow("Python prefixed") << "Python" << QByteArray("x = rb\"\\\"#\" # c\n") << "m";
    // A backslash escapes nothing in a Kotlin raw string, so the three quotes after it close the
    // string. Treated as an escape, it would leave the string open over "// c" and the line would
    // be n.
    QTest::newRow("Kotlin raw") << "Kotlin" << QByteArray("val s = \"\"\"a\\\"\"\" // c\n") << "m";
    QTest::newRow("Java text block") << "Java" << QByteArray("s = \"\"\"\n  /* a\n  \"\"\";\nint b;\n") << "nnnn";
    // The quote after a has no hash behind it and is content. Ending there would let the next
    // quote open a new string over "// c".
    QTest::newRow("Swift hashed") << "Swift" << QByteArray("let s = #\"a\"b\"# // c\n") << "m";
    QTest::newRow("Swift hashed multiline") << "Swift" << QByteArray("let s = #\"\"\"\n\"\"\" // x\n\"\"\"#\n") << "nnn";
    QTest::newRow("Pascal doubled") << "Pascal" << QByteArray("s := 'it''s {x}'; // c\n") << "m";
    QTest::newRow("SQL doubled") << "SQL" << QByteArray("select 'a''-- b' -- c\n") << "m";
    QTest::newRow("VB doubled") << "Visual Basic" << QByteArray("s = \"a\"\"'b\" ' c\n  REM note\n") << "mc";
    QTest::newRow("Lua long bracket") << "Lua" << QByteArray("local v = t[keys[i]]\ns = [==[\n]]\n]==]\n") << "nnnn";
    // The closer must have as many equals signs as the opener, so the bare ]] on the second line
    // is comment text. Code after the true closer makes the third line mixed.
    QTest::newRow("Lua level comment") << "Lua" << QByteArray("--[==[\n]]\n]==] x = 1\n-- c\n") << "ccmc";
    QTest::newRow("Lua string in brackets") << "Lua" << QByteArray("x = \"]]\" --[[ a\nb ]]\n") << "mc";
    QTest::newRow("CMake bracket") << "CMake" << QByteArray("#[[ a\nb ]]\nset(x [=[ # ]=])\n") << "ccn";
    QTest::newRow("Shell hash in word") << "Shell" << QByteArray("echo $# a#b # c\n  # d\n") << "mc";
    // The # in $#a belongs to the variable, so the first line is n and not m. The =cut line still
    // counts as part of the documentation, and code starts on the line after it.
    QTest::newRow("Perl POD") << "Perl" << QByteArray("my $x = $#a;\n=pod\n\ntext\n=cut\nprint 1;\n") << "nceccn";
    QTest::newRow("Ruby begin end") << "Ruby" << QByteArray("=begin\nx = 1\n=end\nputs 1\n") << "cccn";
    QTest::newRow("Raku Pod ends at =end") << "Raku" << QByteArray("=begin pod\ntext\n=end pod\nsay 1;\n") << "cccn";
    QTest::newRow("Crystal has no begin blocks") << "Crystal" << QByteArray("=begin\nx = 1\n") << "nn";
    // REM is a comment as the command of its line, but as an argument of echo it is plain text.
    QTest::newRow("Batch rem") << "Batch" << QByteArray("@echo off\nREM note\n:: note\necho rem\n") << "nccn";
    QTest::newRow("PowerShell block and here-string")
        << "PowerShell" << QByteArray("<#\n a\n#>\n$s = @\"\n# x\n\"@\n") << "cccnnn";
    QTest::newRow("Nix indented string") << "Nix" << QByteArray("x = ''\n  # a\n'';\n") << "nnn";
    QTest::newRow("Dockerfile hash mid-line") << "Dockerfile" << QByteArray("RUN echo a#b\n# c\n") << "nc";
    QTest::newRow("YAML hash in value") << "YAML" << QByteArray("url: a#b # c\n") << "m";
    QTest::newRow("unterminated multiline string at end") << "Python" << QByteArray("x = \"\"\"\nabc") << "nn";
}

// Compares the kinds line by line, then the tally. Both are needed, since equal totals could hide
// two lines with swapped kinds.
void TestLexicalScanner::kinds()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, text);
    QFETCH(QString, kinds);
    const LanguageDefinition &row = Row(language.toLatin1().constData());
    QCOMPARE(Letters(ClassifyTextLexically(row, text)), kinds);
    const TqzLineCounts whole = CountTextLexically(row, text);
    QCOMPARE(whole.totalLines, kinds.size());
    // Each line has one kind, so the four counts must add up to the total.
    QCOMPARE(whole.normalLines + whole.commentLines + whole.mixedLines + whole.emptyLines,
             whole.totalLines);
    for (qsizetype chunk = 1; chunk <= text.size(); ++chunk)
        QVERIFY2(CountTextLexically(row, text, {}, chunk) == whole, QByteArray::number(chunk).constData());
}

void TestLexicalScanner::docStrings_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("asCode");
    QTest::addColumn<QString>("asComments");

    // With the option set, the docstring's three text lines turn from n to c, while the blank line
    // inside stays e either way.
    QTest::newRow("Python docstring")
        << "Python" << QByteArray("def f():\n    \"\"\"Doc.\n\n    More.\n    \"\"\"\n    return 1\n") << "nnennn"
        << "nceccn";
    // The string follows "x =" on its line, so it is a value and stays code under both settings.
    QTest::newRow("Python assigned string is no docstring") << "Python" << QByteArray("x = \"\"\"a\nb\"\"\"\n") << "nn"
                                                            << "nn";
    // The docstring closes on the second line and code follows it there, so that line is m and not
    // c.
    QTest::newRow("Python docstring then code") << "Python" << QByteArray("'''a\nb''' ; x = 1\n") << "nn" << "cm";
    QTest::newRow("Elixir doc") << "Elixir" << QByteArray("  @doc \"\"\"\n  Text.\n  \"\"\"\n  def f, do: 1\n")
                                << "nnnn" << "cccn";
    QTest::newRow("Elixir doc false") << "Elixir" << QByteArray("@doc false\n") << "n" << "n";
    // Attribute and string both count as comment here, which leaves no code on the line: m becomes
    // c. In the row above, no string follows @doc, so the line stays code.
    QTest::newRow("Elixir moduledoc one line") << "Elixir" << QByteArray("@moduledoc \"M\" # c\n") << "m" << "c";
}

void TestLexicalScanner::docStrings()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, text);
    QFETCH(QString, asCode);
    QFETCH(QString, asComments);
    const LanguageDefinition &row = Row(language.toLatin1().constData());
    QCOMPARE(Letters(ClassifyTextLexically(row, text)), asCode);
    QCOMPARE(Letters(ClassifyTextLexically(row, text, LexicalOptions{true})), asComments);
    // The cuts are repeated with the option on, because a docstring has to be recognised across
    // chunk ends as well.
    const TqzLineCounts whole = CountTextLexically(row, text, LexicalOptions{true});
    for (qsizetype chunk = 1; chunk <= text.size(); ++chunk)
        QVERIFY(CountTextLexically(row, text, LexicalOptions{true}, chunk) == whole);
}

void TestLexicalScanner::blockPathsAsScalar_data()
{
    // Must come first: it adds the columns as well as the shared rows, and the rows below fill the
    // same three columns.
    kinds_data();
    // Lines across the 64-byte blocks, a long plain run before a key, line ends at a block's edge.
    const QByteArray wide(150, 'x');
    QTest::newRow("long lines") << "C++" << QByteArray(wide + " // c\n" + wide + "\n/*" + wide + "\n" + wide + "*/ y\n") << "mncm";
    // The 63 letters put the parenthesis at byte 63 and the star at byte 64, on either side of a
    // block's edge. The test's shifts bring this about again: at shift 63 the prefix is 64 bytes
    // long and the pair falls on bytes 127 and 128.
    QTest::newRow("pair key across blocks") << "Pascal" << QByteArray(QByteArray(63, 'a') + "(* b *)\nc\n") << "mn";
    // CR LF ends one line, and a CR without LF ends one too. So "b" is followed by a CR that ends
    // the comment line, then by a CR LF that ends an empty line: n, c, e, c.
    QTest::newRow("CR LF at the edge") << "C" << QByteArray(QByteArray(63, 'a') + "\r\n/* b\r\r\n*/\r") << "ncec";
    // The explicit length keeps the bytes after the NUL in the array; without it QByteArray would
    // stop at the NUL itself. The expected letters end before the NUL, although a comment is still
    // open there.
    QTest::newRow("NUL ends the text") << "C" << QByteArray("a\n/* b\n\0c\nd\n", 13) << "nc";
    QTest::newRow("blank kinds") << "Python" << QByteArray(" \t\f\v\n\"\"\"\n \n\"\"\"\n") << "enen";
    // Neither )" nor )a closes the literal, as the full tag is ab. The // on the second line is
    // therefore text.
    QTest::newRow("raw literal tag") << "C++" << QByteArray("s = R\"ab(\n)\" // )a\n)ab\" x;\n") << "nnn";
    // Runs of plain lines, counted together when several end in one block.
    QTest::newRow("plain runs") << "C++" << QByteArray("a\n\n \t\nb\r\n\r\nc\n/*\nd\n\n \ne\n*/\nf\n") << "neenencceeccn";
    QTest::newRow("comment runs") << "C++" << QByteArray("a\n// b\n  // c\nd // e\n\n  \nf\n//\n\t//\r\ng;//\r\n") << "nccmeenccm";
    QTest::newRow("comment runs, quote after") << "Python" << QByteArray("# a\nb # 'c'\n  #\n'#'\n") << "cmcn";
    // A block whose only line end after the first is the LF of a CR LF has no run to count.
    QTest::newRow("CR LF the only end left in a block") << "C" << QByteArray("/* c */\na\r\n" + QByteArray(70, 'b') + "\nc\n") << "cnnn";
    QTest::newRow("folded markers") << "Batch" << QByteArray("Rem a\nrEM b\nx\n") << "ccn";
    // Block comments opened and closed within lines, followed by the splitter itself.
    QTest::newRow("blocks within lines") << "C++" << QByteArray("a /* b */ c\n/* d */\n/* e */ f\n*/\n") << "mcmn";
    // The fourth line closes one comment and opens another around r, so it is mixed and the next
    // line starts inside a comment. The final v shows that the opener in the quoted string started
    // nothing.
    QTest::newRow("blocks back and forth") << "C++"
        << QByteArray("/* a */ /* b */ // c\n x /**/ y /*/ z */ w\n/* p\nq */ r /* s\n*/\n/* t\n*/ \"/*\" u\nv\n") << "cmcmccmn";
    QTest::newRow("block keys across blocks") << "C++"
        << QByteArray(QByteArray(62, 'a') + "/* b */\n" + QByteArray(63, ' ') + "/*\n" + QByteArray(63, 'c') + "*/ d\n") << "mcm";
    // Each opener waits for its own closer: the brace inside (* d } *) ends nothing, and on the
    // third line *) does not end the comment opened by a brace.
    QTest::newRow("two block pairs") << "Pascal" << QByteArray("{ a } b (* c *)\n(* d } *) { e\n*) }\n{}(**)\n") << "mccc";
    // The third line goes down to depth two and back to one, so h on the last line is still
    // comment and only i is code.
    QTest::newRow("nested blocks") << "Rust" << QByteArray("a /* b /* c */ d */ e\n/* f\n/* g */\nh */ i\n") << "mccm";
    QTest::newRow("POD at line starts only") << "Perl"
        << QByteArray("$x = 1; # c\n$#a = 2;\n=pod\nx = y # z\n =cut\n=cut\nb = 1;\n") << "mnccccn";
    // A # directly after $ is code, even when the two stand alone on a line, while a bare # is a
    // comment. The 63 letters in the last line let a block's edge fall between the two characters.
    QTest::newRow("# after $") << "Perl"
        << QByteArray("$#a = 1; # c\n# d\n$x = $#{b}; #e\n#\n$#\n  $#x\n" + QByteArray(63, 'y') + "$#z # w\n") << "mcmcnnm";
    QTest::newRow("=begin at line starts only") << "Ruby" << QByteArray("a = 1\n=begin\nb = 2\n=end\nc == 3\n") << "ncccn";
}

// The block paths give the scalar scanner's kinds line by line, wherever the blocks and the
// chunks fall: each case follows a first line of every length up to past a block.
void TestLexicalScanner::blockPathsAsScalar()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, text);
    QFETCH(QString, kinds);
    const LanguageDefinition &row = Row(language.toLatin1().constData());
    // Holds the scalar path to the table's letters before it is used as the reference below. The
    // extra first line gives one letter, which mid(1) drops.
    QCOMPARE(Letters(ClassifyTextLexically(row, QByteArray("x\n" + text), {}, DefaultTextChunkSize, ScanPath::Scalar)).mid(1), kinds);
    const QList<ScanPath> paths = AvailableScanPaths();
    // Stands after the scalar check, so that check still runs on a machine with only one path.
    if (paths.size() < 2)
        QSKIP("no block path on this machine");
    // The prefix is the shift plus a line end, from 1 to 71 bytes. That is more than one 64-byte
    // block, so each character of the text falls on each position within a block.
    for (qsizetype shift = 0; shift <= 70; ++shift) {
        const QByteArray shifted = QByteArray(shift, 'q') + "\n" + text;
        for (const bool docs : {false, true}) {
            const LexicalOptions options{docs};
            for (const qsizetype chunk : {qsizetype(3), qsizetype(64), DefaultTextChunkSize}) {
                const QList<TqzLineKind> scalar = ClassifyTextLexically(row, shifted, options, chunk, ScanPath::Scalar);
                // Leaves out the first path, which relies on AvailableScanPaths() listing the
                // scalar one first.
                for (const ScanPath path : paths.mid(1)) {
                    const QByteArray where = QByteArray::number(shift) + "/" + QByteArray::number(chunk) + "/"
                        + QByteArray::number(int(path));
                    QVERIFY2(ClassifyTextLexically(row, shifted, options, chunk, path) == scalar, where.constData());
                    // The tally is compared apart from the kinds, since runs of lines can be
                    // counted together without naming each line.
                    QVERIFY2(CountTextLexically(row, shifted, options, chunk, path)
                                 == CountTextLexically(row, shifted, options, chunk, ScanPath::Scalar),
                             where.constData());
                }
            }
        }
    }
}

// Every row, on text full of its own markers and quotes, gives the same counts at every cut, in
// CR LF as in LF, and its kinds add up.
void TestLexicalScanner::everyRowScansEveryCut()
{
    QStringList missing;
    // Rows without syntax are collected and reported together at the end, so one run names them
    // all.
    for (const LanguageDefinition &row : LanguageDefinitions()) {
        QByteArray text = "a = 1\n\n  ";
        // Puts an unpaired quote inside each block comment. A scanner that took it for a string
        // would miss the closer.
        for (const CommentPair &pair : row.blockComments)
            text += QByteArray(pair.open) + " x\n\"y\n" + pair.close + " z\n";
        for (const char *m : row.lineComments)
            text += QByteArray("b ") + m + " '\"\n" + m + "\n";
        // Adds literals from several languages to each row, whether or not its language has them.
        // No particular kinds are expected, only the same result at each cut. The text ends
        // without a line end, which is why the total below is the number of line ends plus one.
        text += "c = \"d /* \\\" ' e\" [==[ f\n]==] `g\nh` '''\ni''' \"\"\"\nj\"\"\" r#\"k\"# R\"t(l)t\"\n--[[ m\n]]";
        const TqzLineCounts whole = CountTextLexically(row, text);
        QCOMPARE(whole.normalLines + whole.commentLines + whole.mixedLines + whole.emptyLines,
                 whole.totalLines);
        QCOMPARE(whole.totalLines, text.count('\n') + 1);
        for (qsizetype chunk = 1; chunk <= 70; ++chunk) {
            if (!(CountTextLexically(row, text, {}, chunk) == whole))
                QFAIL(qPrintable(QStringLiteral("%1 at chunk %2").arg(QLatin1String(row.name)).arg(chunk)));
        }
        QByteArray crlf = text;
        crlf.replace("\n", "\r\n");
        // With chunks of three bytes some cuts fall between CR and LF, and the pair must still end
        // a single line.
        QVERIFY2(CountTextLexically(row, crlf, {}, 3) == whole, row.name);
        if (!HasSyntax(row))
            missing << QLatin1String(row.name);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u',')));
}

void TestLexicalScanner::contentDecided_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("language");

    QTest::newRow("h default") << "a.h" << QByteArray("int f(void);\n") << "C";
    QTest::newRow("h C++") << "a.h" << QByteArray("#pragma once\nnamespace x {\nclass A;\n}\n") << "C++";
    // The capital H also checks that letter case in the extension does not matter.
    QTest::newRow("h Objective-C") << "a.H" << QByteArray("#import <Foundation/Foundation.h>\n@interface A\n@end\n")
                                   << "Objective-C";
    QTest::newRow("m default") << "a.m" << QByteArray("x\n") << "Objective-C";
    QTest::newRow("m MATLAB") << "a.m" << QByteArray("% comment\nfunction y = f(x)\n  y = x;\nend\n") << "MATLAB";
    QTest::newRow("pp Pascal") << "a.pp" << QByteArray("unit A;\ninterface\n") << "Pascal";
    QTest::newRow("pp Puppet") << "a.pp" << QByteArray("class nginx {\n  package { 'nginx': ensure => installed }\n}\n")
                               << "Puppet";
    QTest::newRow("ts TypeScript") << "a.ts" << QByteArray("export const a = 1;\n") << "TypeScript";
    QTest::newRow("ts Linguist") << "a.ts" << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n")
                                 << "Qt Linguist";
    QTest::newRow("cls VB") << "a.cls" << QByteArray("VERSION 1.0 CLASS\nAttribute VB_Name = \"A\"\n") << "Visual Basic";
    QTest::newRow("cls TeX") << "a.cls" << QByteArray("\\NeedsTeXFormat{LaTeX2e}\n\\ProvidesClass{a}\n") << "TeX";
    QTest::newRow("cls Apex") << "a.cls" << QByteArray("public with sharing class A {\n}\n") << "Apex";
    QTest::newRow("inc PHP") << "a.inc" << QByteArray("<?php\necho 1;\n") << "PHP";
    QTest::newRow("inc Pascal") << "a.inc" << QByteArray("{$IFDEF X}\nprocedure P;\n") << "Pascal";
    QTest::newRow("inc default") << "a.inc" << QByteArray("#define X 1\n") << "C++";
    QTest::newRow("v Verilog") << "a.v" << QByteArray("module m(input a);\nendmodule\n") << "Verilog";
    QTest::newRow("v Coq") << "a.v" << QByteArray("Require Import Arith.\nTheorem t : 1 = 1.\nProof. auto. Qed.\n")
                           << "Coq";
    QTest::newRow("pl Perl") << "a.pl" << QByteArray("use strict;\nmy $x = 1;\n") << "Perl";
    QTest::newRow("pl Prolog") << "a.pl" << QByteArray(":- module(a, []).\nf(X) :- g(X).\n") << "Prolog";
    QTest::newRow("fs F#") << "a.fs" << QByteArray("module A\nlet x = 1\n") << "F#";
    QTest::newRow("fs shader") << "a.fs" << QByteArray("#version 330 core\nout vec4 c;\nvoid main() {}\n") << "GLSL";
    // The head looks like PHP, but this extension belongs to one language, so the content has no
    // say.
    QTest::newRow("not shared") << "a.rs" << QByteArray("<?php") << "Rust";
}

void TestLexicalScanner::contentDecided()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, head);
    QFETCH(QString, language);
    const LanguageDefinition *row = LanguageOfContent(fileName, head);
    QVERIFY(row);
    QCOMPARE(QLatin1String(row->name), language);
    // The default row is the one the name alone gives.
    const std::vector<const char *> rows = ContentDecidedRows(fileName.mid(fileName.lastIndexOf(u'.') + 1).toLower().toLatin1().constData());
    // The first row listed for a shared extension is its default. An extension without such rows
    // has no default to compare.
    if (!rows.empty())
        QCOMPARE(QLatin1String(LanguageOfFileName(fileName)->name), QLatin1String(rows.front()));
}

// insert() reports false for an entry already in the set, so a name claimed twice fails with that
// name as the message. Extensions are folded to lower case first, so H and h would clash; file
// names and interpreters are compared as written.
void TestLexicalScanner::everyNameHasOneRow()
{
    std::set<std::string> extensions, names, interpreters;
    for (const LanguageDefinition &row : LanguageDefinitions()) {
        for (const char *e : row.extensions)
            QVERIFY2(extensions.insert(QByteArray(e).toLower().toStdString()).second, e);
        for (const char *n : row.fileNames)
            QVERIFY2(names.insert(n).second, n);
        for (const char *i : row.interpreters)
            QVERIFY2(interpreters.insert(i).second, i);
    }
    // These lists refer to rows by name, so a row renamed in the table but not here would leave a
    // name that finds nothing.
    for (const char *e : ContentDecidedExtensions()) {
        for (const char *name : ContentDecidedRows(e))
            QVERIFY2(FindLanguageDefinition(QString::fromLatin1(name)), name);
    }
    for (const char *interpreter : {"node", "deno", "bun", "ts-node", "pypy3", "fish", "pwsh", "php", "Rscript", "tclsh",
                                    "awk"}) {
        const QByteArray line = QByteArray("#!/usr/bin/env ") + interpreter + "\n";
        QVERIFY2(LanguageOfShebang(line), interpreter);
    }
}

void TestLexicalScanner::tableIsBroad()
{
    // A lower bound, so adding languages does not break the test.
    QVERIFY(LanguageDefinitions().size() >= 150);
    for (const char *name : {"Batch", "PowerShell", "GNU Assembly", "GLSL", "TeX", "HCL", "Verilog", "SystemVerilog",
                             "VHDL", "Vue", "Svelte", "Razor", "qmake", "Meson", "Bazel"})
        QVERIFY2(FindLanguageDefinition(QString::fromLatin1(name)), name);
    for (const char *file : {"Jenkinsfile", "Containerfile", "Gemfile", "Vagrantfile", ".bashrc", "meson.build", "BUILD"})
        QVERIFY2(LanguageOfFileName(QString::fromLatin1(file)), file);
}

void TestLexicalScanner::utf16LikeUtf8()
{
    const QString text = QStringLiteral("s = \"// ä\" /* ö\n*/ x = 'ü'; // c\n");
    QByteArray utf16("\xFF\xFE");
    // Copies the UTF-16 units in memory order, two bytes each, which agrees with the FF FE mark on
    // a little-endian machine.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray utf8("\xEF\xBB\xBF");
    utf8 += text.toUtf8();
    const LanguageDefinition &cpp = Row("C++");
    QCOMPARE(CountTextLexically(cpp, utf16), CountTextLexically(cpp, utf8));
    // The first line is a string followed by an opening comment, the second a closer, code and a
    // line comment, so both are mixed. This ties the two equal tallies to a known result.
    QCOMPARE(Letters(ClassifyTextLexically(cpp, utf8)), QStringLiteral("mm"));
}

void TestLexicalScanner::rulesForRun()
{
    // Without an explicit choice the flag decides; with one, the choice wins whatever the flag
    // says. Names are read without regard to case, and an unknown name gives no value.
    QCOMPARE(RulesForRun(true, std::nullopt), CountingRules::Marker);
    QCOMPARE(RulesForRun(false, std::nullopt), CountingRules::Lexical);
    QCOMPARE(RulesForRun(true, CountingRules::Lexical), CountingRules::Lexical);
    QCOMPARE(RulesForRun(false, CountingRules::Marker), CountingRules::Marker);
    QCOMPARE(ParseRulesName(u"LEXICAL"), std::optional(CountingRules::Lexical));
    QCOMPARE(ParseRulesName(u"tokens"), std::nullopt);
}

// cloc strips comments and strings too; on files where its rules and ours agree, the figures match.
// Where they do not, the cases leave it out: cloc has no mixed kind (code and a comment is code),
// does not nest Rust's block comments, and counts a "#!" line as code.
void TestLexicalScanner::agreesWithCloc_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("text");

    // One empty line, four comment lines and five code lines; the // inside the string must not
    // add a comment.
    QTest::newRow("C++") << "a.cpp"
                         << QByteArray("// header\n#include <x>\n\n/* block\n   over lines\n*/\nint main() {\n"
                                       "    const char *s = \"no // comment\";\n    return 0;\n}\n");
    QTest::newRow("Python") << "a.py"
                            << QByteArray("# c\nimport os\n\n\ndef f():\n    x = '# not'\n    return x\n    # c2\n");
    QTest::newRow("Rust") << "a.rs" << QByteArray("/* a\n */\nfn main() {\n    let s = \"/*\";\n}\n");
    QTest::newRow("Lua") << "a.lua" << QByteArray("--[[ a\nb\n]]\nlocal x = 1\n-- c\n\n");
    QTest::newRow("Shell") << "a.sh" << QByteArray("# c\necho hi\n\n  # d\n");
    QTest::newRow("Pascal") << "a.pas" << QByteArray("unit A;\n{ c\n  d }\ninterface\n// e\nimplementation\nend.\n");
    QTest::newRow("Haskell") << "a.hs" << QByteArray("{- a\n{- b -}\n-}\nmain = print 1\n-- c\n");
}

void TestLexicalScanner::agreesWithCloc()
{
    const QString cloc = QStandardPaths::findExecutable(QStringLiteral("cloc"));
    if (cloc.isEmpty())
        QSKIP("cloc is not installed");
    QFETCH(QString, fileName);
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    // The file keeps the case's name because the extension tells cloc the language, just as it
    // selects our row below.
    QFile file(dir.filePath(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing writes the buffered text to disk before cloc reads the file.
    file.close();
    QProcess process;
    process.start(cloc, {QStringLiteral("--quiet"), QStringLiteral("--csv"), QStringLiteral("--by-file"), file.fileName()});
    QVERIFY(process.waitForFinished(60000));
    // files,language,blank,comment,code or language,filename,blank,comment,code
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    // The first line is the header and the second the only file's figures, with blank, comment and
    // code in fields 2 to 4.
    QVERIFY(lines.size() >= 2);
    const QList<QByteArray> fields = lines.at(1).split(',');
    QVERIFY(fields.size() >= 5);
    const qint64 blank = fields.at(2).toLongLong(), comment = fields.at(3).toLongLong(), code = fields.at(4).toLongLong();
    const TqzLineCounts ours = CountTextLexically(*LanguageOfFileName(fileName), text);
    QCOMPARE(ours.emptyLines, blank);
    QCOMPARE(ours.commentLines, comment);
    QCOMPARE(ours.normalLines + ours.mixedLines, code);
}

// Runs the tests with a core application and no GUI. The moc output is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLexicalScanner)
#include "tst_lexicalscanner.moc"
