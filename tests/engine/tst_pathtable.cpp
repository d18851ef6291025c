// The compact path list gives back every path exactly as it was appended, whatever its bytes.
#include "PathTable.h"

#include <QTest>

class TstPathTable : public QObject
{
    Q_OBJECT

private slots:
    void pathsReadBackExactly_data();
    void pathsReadBackExactly();
    void folderPartIsKeptOnce();
};

void TstPathTable::pathsReadBackExactly_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("plain") << QStringList{u"/t/a.pas"_qs, u"/t/b.pas"_qs, u"/t/sub/c.pas"_qs};
    QTest::newRow("folders coming back") << QStringList{u"/t/a/x.c"_qs, u"/t/b/y.c"_qs, u"/t/a/z.c"_qs};
    QTest::newRow("no folder, folder only, empty") << QStringList{u"Unit1.pas"_qs, u"/t/"_qs, QString(), u"/"_qs};
    QTest::newRow("non-ASCII names") << QStringList{u"/t/ünïcode/Ωmega.pas"_qs, u"/t/日本/😀.cpp"_qs};
    // Bytes that are no UTF-8 travel as U+DC80..U+DCFF; two of them may spell valid UTF-8 when
    // written out, and a lone surrogate of another range has no bytes of its own.
    QTest::newRow("raw bytes") << QStringList{u"/t/a\xDCFF.pas"_qs, u"/t/\xDCC3\xDCA9.pas"_qs,
                                              u"/t/\xDCC3\xDCA9/x.pas"_qs, u"/t/\xD800x.pas"_qs,
                                              u"/t/lone\xDFFF/y.pas"_qs};
    QTest::newRow("mark in front") << QStringList{u"/t/\xFEFFname.pas"_qs, u"\xFEFF/x"_qs};
}

void TstPathTable::pathsReadBackExactly()
{
    QFETCH(QStringList, paths);
    PathTable table;
    for (const QString &path : paths)
        table.append(path);
    QCOMPARE(table.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        QCOMPARE(table.at(i), paths.at(i));
    table.clear();
    QVERIFY(table.isEmpty());
}

void TstPathTable::folderPartIsKeptOnce()
{
    const QString folder = QStringLiteral("/a/rather/long/folder/name/that/repeats/for/every/file/");
    PathTable table;
    for (int i = 0; i < 1000; ++i)
        table.append(QString(folder + QString::number(i)));
    QCOMPARE(table.at(999), folder + u"999");
    // Names of up to three digits and their indexes, the folder once: far below a copy per file.
    QVERIFY(table.memoryBytes() < 1000 * (3 + 12) * 2 + folder.size() * 2);
}

QTEST_GUILESS_MAIN(TstPathTable)
#include "tst_pathtable.moc"
