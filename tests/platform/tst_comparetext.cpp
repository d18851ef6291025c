/*
 * Checks the exact integer CompareText gives, not just its sign: the difference of the first
 * unequal UTF-16 units after ASCII letters are folded to upper case, or else the difference in
 * length. Each row of order_data runs through order in both directions, so swapping the arguments
 * must negate the result.
 */
#include "CompareText.h"

#include <QTest>

class TestCompareText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void order_data();
    void order();
};

void TestCompareText::order_data()
{
    QTest::addColumn<QString>("s1");
    QTest::addColumn<QString>("s2");
    QTest::addColumn<int>("expected");

    QTest::newRow("letters") << QStringLiteral("a") << QStringLiteral("b") << -1;
    QTest::newRow("case folded") << QStringLiteral("abc") << QStringLiteral("ABC") << 0;
    // The first unequal characters decide and digit runs are not read as numbers: '1' (49) minus
    // '9' (57) gives -8, so Unit10 sorts before Unit9.
    QTest::newRow("digits as text") << QStringLiteral("Unit10") << QStringLiteral("Unit9") << int('1' - '9');
    QTest::newRow("numbers as text") << QStringLiteral("100") << QStringLiteral("20") << -1;
    // One text is the start of the other, so the lengths decide: 2 - 4 = -2.
    QTest::newRow("prefix first") << QStringLiteral("ab") << QStringLiteral("abcd") << -2;
    QTest::newRow("longer second") << QStringLiteral("Unit1x") << QStringLiteral("Unit1") << 1;
    QTest::newRow("both empty") << QString() << QString() << 0;
    QTest::newRow("empty first") << QString() << QStringLiteral("z") << -1;
    // Lower case folds onto upper case, so the characters between Z and a sort after letters.
    QTest::newRow("underscore after letters") << QStringLiteral("_") << QStringLiteral("a") << int('_' - 'A');
    QTest::newRow("bracket after letters") << QStringLiteral("[") << QStringLiteral("a") << int('[' - 'A');
    QTest::newRow("only ascii folded") << QStringLiteral("\u00e4") << QStringLiteral("\u00c4") << 0xe4 - 0xc4;
    QTest::newRow("code units, not code points")
        << QStringLiteral("\U0001F600") << QStringLiteral("\uFFFF") << 0xD83D - 0xFFFF;
}

void TestCompareText::order()
{
    QFETCH(QString, s1);
    QFETCH(QString, s2);
    QFETCH(int, expected);
    QCOMPARE(CompareText(s1, s2), expected);
    QCOMPARE(CompareText(s2, s1), -expected);
}

QTEST_APPLESS_MAIN(TestCompareText)
#include "tst_comparetext.moc"
