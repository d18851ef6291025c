// Lines of two versions of a file as same, modified, added or removed, each by its kind, with the
// lines matched by git's own diff.
#include "GitDiff.h"
#include "LanguageTable.h"
#include "LineDiff.h"

#include <QTest>

Q_DECLARE_METATYPE(std::vector<ChangeKind>)

namespace {

// "s:n2 c1 a:e1" = same normal 2, same comment 1, added empty 1; changes s m a r, kinds n c x e.
ChangeCounts Expected(const QString &written)
{
    ChangeCounts counts;
    for (const QString &item : written.split(u' ', Qt::SkipEmptyParts)) {
        const QList<QString> parts = item.split(u':');
        const int change = QStringLiteral("smar").indexOf(parts[0]);
        for (const QString &entry : parts[1].split(u',')) {
            const int kind = QStringLiteral("ncxe").indexOf(entry.at(0));
            counts.lines[size_t(change)][size_t(kind)] += entry.mid(1).toLongLong();
        }
    }
    return counts;
}

ChangeCounts Compare(const QByteArray &oldText, const QByteArray &newText)
{
    const LanguageDefinition &c = *FindLanguageDefinition(u"C");
    const auto oldKinds = LineKinds(c, oldText);
    const auto newKinds = LineKinds(c, newText);
    if (!oldKinds || !newKinds)
        return {};
    std::vector<LineHunk> hunks;
    for (const GitDiff::Hunk &h : GitDiff::DiffTexts(oldText, newText))
        hunks.push_back({h.oldStart, h.oldLines, h.newStart, h.newLines});
    return CountLineChanges(*oldKinds, *newKinds, hunks);
}

} // namespace

class TestLineDiff : public QObject
{
    Q_OBJECT

private slots:
    void lineKinds_data();
    void lineKinds();
    void changes_data();
    void changes();
    void gitTotalsAreTheDiffsLines();
    void manyBlockEndsStayLinear();
    void unchangedTextCountsAsItsLines_data();
    void unchangedTextCountsAsItsLines();
};

void TestLineDiff::lineKinds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("kinds"); // one letter per git line: n c x e

    QTest::newRow("empty text") << QByteArray() << "";
    QTest::newRow("kinds") << QByteArray("int a;\n// c\nint b; // m\n\n") << "ncxe";
    QTest::newRow("no final line end") << QByteArray("int a;\n// c") << "nc";
    // The block accounting: lines inside a block comment are comment, not their own kind.
    QTest::newRow("block comment spans lines") << QByteArray("/* a\nplain\n\n*/\nint x;\n") << "ccccn";
    QTest::newRow("ends without a start count from the second line") << QByteArray("int a;\nint b;\n*/\nint c;\n*/\n") << "ncccc";
    QTest::newRow("a start after an end") << QByteArray("*/\nint a;\n/* x\nint b;\n*/\n") << "cnccc";
    QTest::newRow("CR LF ends one line") << QByteArray("int a;\r\n// c\r\n") << "nc";
    // git splits at LF only: a line holding a lone CR takes the kind of its first engine line.
    QTest::newRow("lone CR inside a git line") << QByteArray("// c\rint a;\nint b;\n") << "cn";
}

void TestLineDiff::lineKinds()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, kinds);
    const auto result = LineKinds(*FindLanguageDefinition(u"C"), text);
    QVERIFY(result);
    QString letters;
    for (const ChangeKind kind : *result)
        letters += QLatin1String("ncxe").at(int(kind));
    QCOMPARE(letters, kinds);
}

void TestLineDiff::changes_data()
{
    QTest::addColumn<QByteArray>("oldText");
    QTest::addColumn<QByteArray>("newText");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unchanged") << QByteArray("int a;\n// c\n\n") << QByteArray("int a;\n// c\n\n") << "s:n1,c1,e1";
    QTest::newRow("line added") << QByteArray("int a;\n") << QByteArray("int a;\n// new\n") << "s:n1 a:c1";
    QTest::newRow("line removed, by its old kind") << QByteArray("int a;\n// old\nint b;\n")
                                                    << QByteArray("int a;\nint b;\n") << "s:n2 r:c1";
    QTest::newRow("code turns into comment") << QByteArray("int a;\nint b;\n") << QByteArray("int a;\n// int b;\n")
                                             << "s:n1 m:c1";
    // One hunk of three removed and one added lines: one modified pair, two removed.
    QTest::newRow("pairs only as many as the smaller side") << QByteArray("a();\nb();\nc();\nd();\n")
                                                            << QByteArray("a();\nx(); // m\n") << "s:n1 m:x1 r:n2";
    QTest::newRow("more added than removed") << QByteArray("a();\nb();\n") << QByteArray("a();\nB();\n\n// c\n")
                                             << "s:n1 m:n1 a:e1,c1";
    QTest::newRow("two hunks") << QByteArray("a();\nb();\nc();\nd();\ne();\n")
                               << QByteArray("a();\nB();\nc();\nd();\ne();\nf();\n") << "s:n4 m:n1 a:n1";
    // Opening a block comment makes the unchanged lines below it comment in the new version.
    QTest::newRow("same lines counted by their new kind") << QByteArray("a();\nb();\n*/\n")
                                                          << QByteArray("/*\na();\nb();\n*/\n") << "a:c1 s:c3";
    QTest::newRow("missing final line end") << QByteArray("a();") << QByteArray("a();\n") << "m:n1";
}

void TestLineDiff::changes()
{
    QFETCH(QByteArray, oldText);
    QFETCH(QByteArray, newText);
    QFETCH(QString, expected);
    QCOMPARE(Compare(oldText, newText), Expected(expected));
}

// Every line of the new version is same, modified or added; of the old, same, modified or removed.
void TestLineDiff::gitTotalsAreTheDiffsLines()
{
    const QByteArray oldText = "x();\n/* a\n b */\ny();\n\nz();\nw();\n";
    const QByteArray newText = "x();\n// a\ny(); // y\n\nz2();\nv();\nw();\nu();\n";
    const ChangeCounts counts = Compare(oldText, newText);
    QCOMPARE(counts.total(LineChange::Same) + counts.gitAdded(), qint64(newText.count('\n')));
    QCOMPARE(counts.total(LineChange::Same) + counts.gitRemoved(), qint64(oldText.count('\n')));
}

// Each line after a block's start is made comment once, however many ends follow it.
void TestLineDiff::manyBlockEndsStayLinear()
{
    QByteArray text = "/*\n";
    for (int i = 0; i < 200000; ++i)
        text += "*/\n";
    const auto kinds = LineKinds(*FindLanguageDefinition(u"C"), text);
    QVERIFY(kinds);
    QCOMPARE(CountUniformChange(*kinds, LineChange::Same).at(LineChange::Same, ChangeKind::Comment), qint64(200001));
}

// An unchanged text is counted without its list of kinds where that gives the same: the
// per-line path is the authority, under either rules, for any text.
void TestLineDiff::unchangedTextCountsAsItsLines_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("text");

    const QList<QByteArray> texts = {
        QByteArray(),
        QByteArray("int a;\n// c\nint b; // m\n\n"),
        QByteArray("int a;\n// c"),
        QByteArray("/* a\nplain\n\n*/\nint x;\n"),
        QByteArray("int a;\nint b;\n*/\nint c;\n*/\n"),
        QByteArray("s = \"/* not\";\nx = 1; # h\n\"\"\"\ndoc\n\"\"\"\n(* p *)\n{ q\n}\n"),
        QByteArray("int a;\r\n// c\r\n"),
        QByteArray("// c\rint a;\nint b;\n"),
        QByteArray("/* a\r\n b */\r\nint a; // m\r\n\r\n"),
        QByteArray("int a;\r\n// c\r"),
        QByteArray("\r\r\n\n\r"),
        QByteArray("\xEF\xBB\xBFint a;\n// \xC3\xA9\n"),
        QByteArray("\xEF\xBB\xBFint a;\n// \xC3\n"), // invalid UTF-8 after its mark
        QByteArray("int a; // \xE9\n"),              // Windows-1252
        QByteArray("\n\n\n"),
    };
    for (const char *language : {"C", "Python", "Pascal"}) {
        for (qsizetype i = 0; i < texts.size(); ++i)
            QTest::addRow("%s, text %lld", language, qlonglong(i)) << QString::fromLatin1(language) << texts[i];
    }
}

void TestLineDiff::unchangedTextCountsAsItsLines()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, text);
    const LanguageDefinition &row = *FindLanguageDefinition(language);
    for (const CountingRules rules : {CountingRules::Lexical, CountingRules::Marker}) {
        for (const bool docStrings : {false, true}) {
            const LexicalOptions options{docStrings};
            const auto kinds = LineKinds(row, text, rules, options);
            const auto counts = CountUnchangedLines(row, text, rules, options);
            QCOMPARE(counts.has_value(), kinds.has_value());
            if (kinds)
                QCOMPARE(*counts, CountUniformChange(*kinds, LineChange::Same));
        }
    }
}

QTEST_APPLESS_MAIN(TestLineDiff)
#include "tst_linediff.moc"
