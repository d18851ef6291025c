/*
 * Checks the pieces that turn analysed documents into report rows, by calling them directly
 * without starting the program. One test feeds ready-made cells to the delimited writer, one
 * analyses a small Pascal file and compares its ten cells, and one follows a language key through
 * its table entry to the parser and the document class that parser creates. The tests share no
 * state, so they can run in any order.
 */
#include "FolderCommands.h"
#include "ResultsTable.h"
#include "o_QZProjectParser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestResultsTable : public QObject
{
    Q_OBJECT

private slots:
    void formatDelimited_data();
    void formatDelimited();
    void documentRowCells();
    void languageTable_data();
    void languageTable();
};

void TestResultsTable::formatDelimited_data()
{
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QByteArray>("expected");

    // The delimiter ends each cell, the last one included, and lines end in CR LF.
    const QByteArray header = "FileName;Total;Normal;Mixed;Comment;Empty;Normal%;Mixed%;Com.%;Empty%;\r\n";
    // Percentages are text padded to eight characters: 80 of 120 lines is "   66.67". The writer
    // must pass the padding through.
    const QList<QStringList> two = {
        {"Unit1", "120", "80", "5", "20", "15", "   66.67", "    4.17", "   16.67", "   12.50"},
        {"Main", "10", "6", "0", "1", "3", "   60.00", "    0.00", "   10.00", "   30.00"},
    };
    const QByteArray twoBytes = header
        + "Unit1;120;80;5;20;15;   66.67;    4.17;   16.67;   12.50;\r\n"
          "Main;10;6;0;1;3;   60.00;    0.00;   10.00;   30.00;\r\n";
    QTest::newRow("semicolon, two rows") << QChar(u';') << two << twoBytes;
    // Replacing each semicolon works because no cell of these rows contains one.
    QTest::newRow("tab, two rows") << QChar(u'\t') << two << QByteArray(twoBytes).replace(';', '\t');
    QTest::newRow("no rows: the header alone") << QChar(u';') << QList<QStringList>{} << header;
    // An unnamed document still yields ten cells, the line starting with the delimiter.
    QTest::newRow("empty name")
        << QChar(u';')
        << QList<QStringList>{{"", "2", "0", "1", "0", "1", "    0.00", "   50.00", "    0.00", "   50.00"}}
        << header + ";2;0;1;0;1;    0.00;   50.00;    0.00;   50.00;\r\n";
    // Cells go out as they stand: a delimiter or quote inside a cell is neither quoted nor escaped.
    QTest::newRow("no quoting") << QChar(u';') << QList<QStringList>{{"a;\"b\""}}
                                << header + "a;\"b\";\r\n";
}

void TestResultsTable::formatDelimited()
{
    QFETCH(QChar, delimiter);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QByteArray, expected);
    QCOMPARE(FormatDelimited(DetailColumnCaptions(), rows, delimiter), expected);
}

void TestResultsTable::documentRowCells()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Unit1.pas"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Six lines: one of code, three of block comment, a blank one and a line comment. The expected
    // kinds overlap: 2 normal, 0 mixed, 4 comment and 1 empty add up to 7, so a row need not sum
    // to its total.
    file.write("unit A;\r\n{ header\r\n  text\r\n}\r\n\r\n// x\r\n");
    // QFile buffers writes, so the file must be closed before the document reads it from disk.
    file.close();

    TqzDelphiDocument document;
    document.SetProjectFile(path);
    document.AnalyzeProjectFile();
    QCOMPARE(DocumentRowCells(document),
             (QStringList{"Unit1", "6", "2", "0", "4", "1", "   33.33", "    0.00", "   66.67", "   16.67"}));
}

void TestResultsTable::languageTable_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("pascalProject");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("documentClass");
    QTest::newRow("delphi") << "delphi" << true << "*.pas" << "TqzDelphiDocument";
    QTest::newRow("cbuilder") << "cbuilder" << false << "*.cpp" << "TqzCBuilderDocument";
    QTest::newRow("vcpp") << "vcpp" << false << "*.cpp" << "TqzCBuilderDocument";
    // C# shares the document class of the C++ languages and differs in its file mask.
    QTest::newRow("vcsharp") << "vcsharp" << false << "*.cs" << "TqzCBuilderDocument";
    QTest::newRow("vbnet") << "vbnet" << false << "*.vb" << "TqzVBNetDocument";
}

void TestResultsTable::languageTable()
{
    QFETCH(QString, key);
    QFETCH(bool, pascalProject);
    QFETCH(QString, mask);
    QFETCH(QString, documentClass);

    const TqzLanguage *language = FindLanguage(key);
    // The entry is dereferenced on the next line, so an unknown key has to stop the test here.
    QVERIFY(language);
    const std::unique_ptr<TqzProjectParser> parser = CreateLanguageParser(*language);
    QCOMPARE(qobject_cast<TqzDelphiProject *>(parser.get()) != nullptr, pascalProject);
    QCOMPARE(parser->FileExtension(), mask);
    // DocumentClass returns a callable that makes a document. The meta-object names the class of
    // the created object, not the declared type of the pointer.
    QCOMPARE(QString::fromLatin1(parser->DocumentClass()()->metaObject()->className()), documentClass);
}

QTEST_GUILESS_MAIN(TestResultsTable)
#include "tst_resultstable.moc"
