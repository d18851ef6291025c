/*
 * Checks how TqzFileInfo reads version strings from a file. Each test assigns a name through
 * SetFileName and then compares what the object reports. The helper values() collects the ten
 * string properties through the meta-object in the order of valueProperties, and the expected
 * lists depend on that order. Functions ending in _data supply the rows, and Qt Test runs the
 * function of the same name once for each row. Values read at assignment stay in the object, while
 * QueryValue follows the file on disk, so the two can differ once the file changes.
 */
#include "o_FileInfo.h"
#include "VntoConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QTest>

namespace {

// VNTO_FIXTURES has to expand to a string literal, because the "/" is joined to it at compile
// time.
QString fixture(const char *name)
{
    return QStringLiteral(VNTO_FIXTURES "/") + QString::fromLatin1(name);
}

// The order matters: entry n here is compared with entry n of firstTranslation and of the list in
// blankNameReadsTheRunningExecutable, so a reordering has to be made in all three.
const char *const valueProperties[] = {"CompanyName",  "FileDescription", "FileVersion",
                                       "InternalName", "LegalCopyright",  "LegalTrademarks",
                                       "OriginalFilename", "ProductName",  "ProductVersion",
                                       "Comments"};

// The ten values, read through the published properties.
QStringList values(const TqzFileInfo &info)
{
    QStringList out;
    for (const char *name : valueProperties) {
        // An unknown name gives index -1. The marker text then fails the comparison and shows the
        // name, whereas reading an invalid property would yield an empty string and match the
        // entries expected to be empty.
        const int index = info.metaObject()->indexOfProperty(name);
        out << (index >= 0 ? info.metaObject()->property(index).read(&info).toString()
                           : QStringLiteral("<no property %1>").arg(QLatin1String(name)));
    }
    return out;
}

// The two empty strings stand for FileDescription and InternalName.
const QStringList firstTranslation{
    QStringLiteral("First Company"), QString(), QStringLiteral("1.0.25.6"), QString(),
    QStringLiteral("Copyright First"), QStringLiteral("Mark First"), QStringLiteral("first.dll"),
    QStringLiteral("First Product"), QStringLiteral("1.0.25.0"), QStringLiteral("https://first.example/")};

bool copy(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite, so an existing target has to go first. The result is
    // ignored because on the first copy there is nothing to remove.
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

class TestFileInfo : public QObject
{
    Q_OBJECT

private slots:
    void readsTheFirstTranslation_data();
    void readsTheFirstTranslation();
    void blankNameReadsTheRunningExecutable_data();
    void blankNameReadsTheRunningExecutable();
    void fileVersionAsNumeric_data();
    void fileVersionAsNumeric();
    void readWithoutVersionInformationClearsValues_data();
    void readWithoutVersionInformationClearsValues();
    void readsAgainOnEveryAssignment();
    void queryValueOutsideARead();
};

void TestFileInfo::readsTheFirstTranslation_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("PE32+") << fixture("versioned64.dll");
    QTest::newRow("PE32") << fixture("versioned32.dll");
}

// Empty and missing entries read "", the standard spellings are found by the capitalised keys,
// and the second translation's table is never consulted.
void TestFileInfo::readsTheFirstTranslation()
{
    QFETCH(QString, file);
    TqzFileInfo info;
    // Starting from ten empty strings shows that the later values come from the assignment.
    QCOMPARE(values(info), QStringList(10, QString()));
    info.SetFileName(file);
    QCOMPARE(info.FileName(), file);
    QCOMPARE(values(info), firstTranslation);
    QCOMPARE(info.AllInfoAsIni(), QString());
}

void TestFileInfo::blankNameReadsTheRunningExecutable_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks and controls") << QStringLiteral(" \t\r\n ");
}

void TestFileInfo::blankNameReadsTheRunningExecutable()
{
    QFETCH(QString, name);
    TqzFileInfo info;
    info.SetFileName(name);
    // The object replaces a blank name with the program's path, so FileName() does not return what
    // was assigned.
    QCOMPARE(info.FileName(), QCoreApplication::applicationFilePath());
    // The expected strings come from this test executable, which must be built with matching
    // version information.
    QCOMPARE(values(info),
             QStringList({QStringLiteral("Quzamo"), QString(), QStringLiteral("1.0.25.6"),
                          QStringLiteral("Varnetto"), QStringLiteral("Quzamo"), QStringLiteral("Quzamo"),
                          QString(), QStringLiteral("Varnetto"), QStringLiteral("1.0.25.0"),
                          QString::fromUtf8(VntoConfig::HomePage)}));
    QCOMPARE(info.FileVersionAsNumeric(), 6);
    // The lower-case key finds the same entry as the Comments property.
    QCOMPARE(info.QueryValue(QStringLiteral("comments")), QString::fromUtf8(VntoConfig::HomePage));
}

void TestFileInfo::fileVersionAsNumeric_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("expected");
    QTest::newRow("1.0.25.6") << fixture("versioned64.dll") << 6;
    QTest::newRow("7") << fixture("fileversion_seven.dll") << 7;
    // The last part must be a number as a whole; the leading 6 is not used by itself. The result 0
    // therefore also stands for text that cannot be converted.
    QTest::newRow("6a") << fixture("fileversion_letter.dll") << 0;
    QTest::newRow("empty") << fixture("fileversion_empty.dll") << 0;
    QTest::newRow("blanks around the last part") << fixture("fileversion_blanks.dll") << 12;
    QTest::newRow("signed") << fixture("fileversion_negative.dll") << -4;
    QTest::newRow("hexadecimal") << fixture("fileversion_hex.dll") << 31;
    QTest::newRow("no version information") << fixture("noversion64.dll") << 0;
}

void TestFileInfo::fileVersionAsNumeric()
{
    QFETCH(QString, file);
    QFETCH(int, expected);
    TqzFileInfo info;
    info.SetFileName(file);
    // Reading an undeclared property would give 0 as well, so it is the rows with other numbers
    // that prove the property exists.
    QCOMPARE(info.property("FileVersionAsNumeric").toInt(), expected);
}

void TestFileInfo::readWithoutVersionInformationClearsValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("missing file") << fixture("no-such-file.dll");
    QTest::newRow("no version resource") << fixture("noversion64.dll");
    QTest::newRow("empty translation table") << fixture("emptytranslation64.dll");
    QTest::newRow("folder") << QStringLiteral(VNTO_FIXTURES);
}

void TestFileInfo::readWithoutVersionInformationClearsValues()
{
    QFETCH(QString, file);
    TqzFileInfo info;
    // A good file is read first so that there are old values to clear.
    info.SetFileName(fixture("versioned64.dll"));
    QCOMPARE(info.CompanyName(), QStringLiteral("First Company"));
    info.SetFileName(file);
    // The new name is kept even though nothing could be read from it.
    QCOMPARE(info.FileName(), file);
    QCOMPARE(values(info), QStringList(10, QString()));
    QCOMPARE(info.QueryValue(QStringLiteral("CompanyName")), QString());
}

// Same name, new contents: the assignment reads the file again.
void TestFileInfo::readsAgainOnEveryAssignment()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lib.dll"));
    QVERIFY(copy(fixture("fileversion_seven.dll"), path));
    TqzFileInfo info;
    info.SetFileName(path);
    QCOMPARE(info.FileVersion(), QStringLiteral("7"));
    // The path stays the same and only the contents change; an object that skipped unchanged names
    // would still report "7".
    QVERIFY(copy(fixture("versioned32.dll"), path));
    info.SetFileName(path);
    QCOMPARE(values(info), firstTranslation);
}

// Any key, looked up in a buffer of its own: it follows the file as it is now.
void TestFileInfo::queryValueOutsideARead()
{
    TqzFileInfo info;
    QCOMPARE(info.QueryValue(QStringLiteral("CompanyName")), QString());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lib.dll"));
    QVERIFY(copy(fixture("versioned64.dll"), path));
    info.SetFileName(path);
    // PrivateBuild is not among the ten properties, so QueryValue is the way to reach it here.
    QCOMPARE(info.QueryValue(QStringLiteral("PrivateBuild")), QStringLiteral("private text"));
    QCOMPARE(info.QueryValue(QStringLiteral("LEGALTRADEMARKS")), QStringLiteral("Mark First"));
    QCOMPARE(info.QueryValue(QStringLiteral("SpecialBuild")), QString());

    QVERIFY(QFile::remove(path));
    // With the file gone the lookup finds nothing, yet CompanyName below still holds the text
    // stored by SetFileName.
    QCOMPARE(info.QueryValue(QStringLiteral("PrivateBuild")), QString());
    QCOMPARE(info.CompanyName(), QStringLiteral("First Company"));
}

// The guiless main creates a QCoreApplication, which applicationFilePath() needs; no widgets are
// used here.
QTEST_GUILESS_MAIN(TestFileInfo)
#include "tst_fileinfo.moc"
