/*
 * Tests a reader that takes a Windows version block out of PE and ELF files and looks up values in
 * it by backslash path. Blocks come from fixture files, from the running test executable and from
 * nodes assembled byte by byte here; verQueryValue answers a path, and small helpers turn the
 * answer into a string or number to compare. The damage tests cut or alter an image in memory and
 * accept either an empty result or a block that passes their checks. A slot with a _data twin runs
 * once for each row the twin adds.
 */
#include "VersionInfo.h"
#include "VntoConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using VersionInfo::verQueryValue;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(VNTO_FIXTURES "/") + name;
}

// A file that cannot be opened gives the same empty array as an empty file, so callers check what
// they got before they index into it.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads four bytes as a little-endian number, from the highest byte down: BD 04 EF FE gives
// 0xFEEF04BD. The quint8 cast keeps bytes above 0x7F from being sign-extended over the upper bits.
// The range is not checked here, so b must hold at least at + 4 bytes.
quint32 dword(QByteArrayView b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | quint8(b[at + i]);
    return v;
}

// The marker keeps a missing entry apart from an empty one. A null and an empty QString compare
// equal, so returning QString() for both would hide the difference.
QString text(QByteArrayView block, const QString &path)
{
    const auto v = verQueryValue(block, path);
    return v ? v->text() : QStringLiteral("<missing>");
}

// Hand-made nodes for the shapes real producers never write.
QByteArray le16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}

// Writes one 16-bit unit per QChar, low byte first, then a zero unit: "Key" becomes 8 bytes.
QByteArray utf16z(const QString &s)
{
    QByteArray out;
    for (QChar c : s)
        out += le16(c.unicode());
    return out + le16(0);
}

// Pads relative to the start of b. That also holds for nested nodes, because node() places
// children at a multiple of four.
QByteArray pad4(QByteArray b)
{
    while (b.size() % 4)
        b += '\0';
    return b;
}

// Builds one node: length, value length and type as 16-bit fields, then the key, the value and the
// children. valueLength is written as given, and a lengthField of 0 or more replaces the real
// size, so a row can make either one lie. With "Key" and "good" the value starts at 16 (6 + 8,
// padded) and ends at 26, and the node is 28 bytes long.
QByteArray node(const QString &key, int type, int valueLength, const QByteArray &value,
                const QByteArray &children = {}, int lengthField = -1)
{
    // Six zero bytes hold the header's place so that padding counts from the node's true start;
    // the return line swaps them for the real fields once the size is known.
    QByteArray body = pad4(QByteArray(6, '\0') + utf16z(key)) + value;
    if (!children.isEmpty())
        body = pad4(body) + children;
    body = pad4(body);
    const int length = lengthField >= 0 ? lengthField : int(body.size());
    return le16(length) + le16(valueLength) + le16(type) + body.mid(6);
}

// The value length of a text counts characters including the terminator: 5 for "good", although it
// fills 10 bytes.
QByteArray stringNode(const QString &key, const QString &value)
{
    return node(key, 1, int(value.size()) + 1, utf16z(value));
}

// Wraps the strings in the three levels that hostileBlocks() names in its path. The outer lengths
// come from the real bytes, so a false length in an inner node does not spread outwards.
QByteArray block(const QByteArray &strings)
{
    return node(QStringLiteral("VS_VERSION_INFO"), 0, 0, {},
                node(QStringLiteral("StringFileInfo"), 1, 0, {},
                     node(QStringLiteral("040904B0"), 1, 0, {}, strings)));
}

} // namespace

// The slots share no state: files are read anew in each test, and what a test writes lives in a
// QTemporaryDir that is removed when the slot ends.
class TestVersionInfo : public QObject
{
    Q_OBJECT

private slots:
    void peFiles_data();
    void peFiles();
    void peFixedPart();
    void withoutVersionInformation_data();
    void withoutVersionInformation();
    void readingAFifoDoesNotBlock();
    void ownExecutableCarriesTheProgramsBlock();
    void ownBlockIsLaidOutAsAResourceCompilerDoes();
    void smallElfFilesCarryTheSameBlock_data();
    void smallElfFilesCarryTheSameBlock();
    void truncatedCopiesGiveTheWholeBlockOrNothing_data();
    void truncatedCopiesGiveTheWholeBlockOrNothing();
    void corruptedCopiesAreReadSafely_data();
    void corruptedCopiesAreReadSafely();
    void hostileBlocks_data();
    void hostileBlocks();
};

void TestVersionInfo::peFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const QString sfi = QStringLiteral("\\StringFileInfo\\040904B0\\");
    QTest::newRow("first table") << sfi + u"CompanyName" << QStringLiteral("First Company");
    QTest::newRow("second table") << QStringLiteral("\\StringFileInfo\\040704B0\\CompanyName")
                                  << QStringLiteral("Zweite Firma");
    QTest::newRow("names without case")
        << QStringLiteral("\\stringfileinfo\\040904b0\\LEGALCOPYRIGHT") << QStringLiteral("Copyright First");
    QTest::newRow("capitalised standard key") << sfi + u"OriginalFileName" << QStringLiteral("first.dll");
    QTest::newRow("empty entry") << sfi + u"FileDescription" << QString();
    QTest::newRow("missing entry") << sfi + u"InternalName" << QStringLiteral("<missing>");
    QTest::newRow("missing table") << QStringLiteral("\\StringFileInfo\\041904E3\\CompanyName")
                                   << QStringLiteral("<missing>");
    QTest::newRow("doubled separators") << QStringLiteral("\\\\StringFileInfo\\\\040904B0\\Comments")
                                        << QStringLiteral("https://first.example/");
}

// The same resource script made into a 64-bit and a 32-bit DLL reads the same.
void TestVersionInfo::peFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    for (const char *file : {"versioned64.dll", "versioned32.dll"}) {
        const QByteArray b = VersionInfo::fileVersionInfo(fixture(QString::fromLatin1(file)));
        // The row name does not tell which of the two DLLs could not be read, so the message does.
        QVERIFY2(!b.isEmpty(), file);
        QCOMPARE(text(b, path), expected);
    }
}

void TestVersionInfo::peFixedPart()
{
    const QByteArray b = VersionInfo::fileVersionInfo(fixture(QStringLiteral("versioned32.dll")));
    QCOMPARE(VersionInfo::fileVersionInfoSize(fixture(QStringLiteral("versioned32.dll"))), b.size());
    const auto fixed = verQueryValue(b, u"\\");
    QVERIFY(fixed);
    QCOMPARE(fixed->data.size(), 52);
    QCOMPARE(dword(fixed->data, 0), 0xFEEF04BDu);
    QCOMPARE(dword(fixed->data, 8), 0x00010000u);
    QCOMPARE(dword(fixed->data, 12), 0x00190006u);
    QCOMPARE(dword(fixed->data, 20), 0x00190000u);

    // Two translations, the first being the one a reader takes.
    const auto translation = verQueryValue(b, u"\\VarFileInfo\\Translation");
    QVERIFY(translation);
    QCOMPARE(translation->data.size(), 8);
    // The language is stored before the code page, so it is the low half of the little-endian
    // number: 0x04B00409 belongs to the table 040904B0.
    QCOMPARE(dword(translation->data, 0), 0x04B00409u);
    QCOMPARE(dword(translation->data, 4), 0x04B00407u);
}

void TestVersionInfo::withoutVersionInformation_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << fixture(QStringLiteral("no-such-file.dll"));
    QTest::newRow("no version resource") << fixture(QStringLiteral("noversion64.dll"));
    QTest::newRow("big-endian ELF") << fixture(QStringLiteral("block-elf64-big.elf"));
    QTest::newRow("resource script") << QStringLiteral(VNTO_RC_FIXTURES "/versioned.rc");
    QTest::newRow("folder") << QStringLiteral(VNTO_FIXTURES);
    QTest::newRow("empty name") << QString();
}

void TestVersionInfo::withoutVersionInformation()
{
    QFETCH(QString, path);
    QVERIFY(VersionInfo::fileVersionInfo(path).isEmpty());
    QCOMPARE(VersionInfo::fileVersionInfoSize(path), 0);
}

// Opening a FIFO would wait for a writer forever; a reader must not even try.
void TestVersionInfo::readingAFifoDoesNotBlock()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no FIFOs in its file system");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A reader that waited for the pipe would hang here instead of failing a comparison, since
    // nobody opens the writing end.
    QVERIFY(VersionInfo::fileVersionInfo(fifo).isEmpty());
#endif
}

// Reads the file of the running process, so this test binary must itself be built with the
// program's version block.
void TestVersionInfo::ownExecutableCarriesTheProgramsBlock()
{
    const QByteArray b = VersionInfo::fileVersionInfo(QCoreApplication::applicationFilePath());
    QVERIFY(!b.isEmpty());

    const auto translation = verQueryValue(b, u"\\VarFileInfo\\Translation");
    QVERIFY(translation);
    QCOMPARE(dword(translation->data, 0), 0x04E50408u);

    const QString table = QStringLiteral("\\StringFileInfo\\040804E5\\");
    const std::pair<const char *, QString> entries[] = {
        {"CompanyName", QStringLiteral("Quzamo")},
        {"FileDescription", QString()},
        {"FileVersion", QStringLiteral("1.0.25.6")},
        {"InternalName", QStringLiteral("Varnetto")},
        {"LegalCopyright", QStringLiteral("Quzamo")},
        {"LegalTrademarks", QStringLiteral("Quzamo")},
        {"OriginalFilename", QString()},
        {"ProductName", QStringLiteral("Varnetto")},
        {"ProductVersion", QStringLiteral("1.0.25.0")},
        {"Comments", QString::fromUtf8(VntoConfig::HomePage)},
    };
    for (const auto &[key, value] : entries)
        QCOMPARE(text(b, table + QString::fromLatin1(key)), value);

    const auto fixed = verQueryValue(b, u"\\");
    QVERIFY(fixed);
    QCOMPARE(fixed->data.size(), 52);
    const quint32 expected[] = {0xFEEF04BD, 0x00010000, 0x00010000, 0x00190006, 0x00010000,
                                0x00190006, 0x3F,       0,          4,          1};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(dword(fixed->data, i * 4), expected[i]);
}

// windres compiled the same definition; its .res file holds the block after a resource header.
void TestVersionInfo::ownBlockIsLaidOutAsAResourceCompilerDoes()
{
    const QByteArray res = readAll(fixture(QStringLiteral("programversion.res")));
    const qsizetype key = res.indexOf(utf16z(QStringLiteral("VS_VERSION_INFO")));
    // The key follows the node's six header bytes, so the block starts six bytes before it. The
    // bound also refuses the -1 of a failed search.
    QVERIFY(key >= 6);
    // The first two bytes are the block's length, low byte first: 34 03 would mean 0x0334, or 820
    // bytes. Whatever follows the block in the .res file is left out.
    const QByteArray compiled = res.mid(key - 6, quint8(res[key - 6]) | quint8(res[key - 5]) << 8);
    QCOMPARE(VersionInfo::fileVersionInfo(QCoreApplication::applicationFilePath()).toHex(' '),
             compiled.toHex(' '));
}

void TestVersionInfo::smallElfFilesCarryTheSameBlock_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("ELF64") << QStringLiteral("block-elf64-x86-64.elf");
    QTest::newRow("ELF32") << QStringLiteral("block-elf32-i386.elf");
}

// Comparing with the executable's own block ties the fixtures to the current version values: when
// those change, the ELF fixtures have to be made again.
void TestVersionInfo::smallElfFilesCarryTheSameBlock()
{
    QFETCH(QString, file);
    const QByteArray own = VersionInfo::fileVersionInfo(QCoreApplication::applicationFilePath());
    QCOMPARE(VersionInfo::fileVersionInfo(fixture(file)), own);
}

void TestVersionInfo::truncatedCopiesGiveTheWholeBlockOrNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("PE32+") << QStringLiteral("versioned64.dll");
    QTest::newRow("PE32") << QStringLiteral("versioned32.dll");
    QTest::newRow("ELF64") << QStringLiteral("block-elf64-x86-64.elf");
    QTest::newRow("ELF32") << QStringLiteral("block-elf32-i386.elf");
}

// Every cut: in memory, and a sample of them as real files.
void TestVersionInfo::truncatedCopiesGiveTheWholeBlockOrNothing()
{
    QFETCH(QString, file);
    const QByteArray image = readAll(fixture(file));
    const QByteArray whole = VersionInfo::versionInfoFromImage(image);
    // Without this check an image with no readable block would let every cut pass, as empty
    // results are accepted below.
    QVERIFY(!whole.isEmpty());
    QCOMPARE(whole, VersionInfo::fileVersionInfo(fixture(file)));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cutPath = dir.filePath(QStringLiteral("cut"));
    for (qsizetype length = 0; length <= image.size(); ++length) {
        const QByteArray cut = image.first(length);
        const QByteArray b = VersionInfo::versionInfoFromImage(cut);
        // A cut behind everything the reader needs may still give the full block, so that answer
        // is as good as none. A shortened or altered block is not.
        if (!b.isEmpty() && b != whole)
            QFAIL(qPrintable(QStringLiteral("cut at %1 gave a different block").arg(length)));
        // Only every 61st length and the one a byte short of the end go through the disk, where
        // the file reader must agree with the in-memory one. Closing the file first flushes its
        // bytes before they are read back.
        if (length % 61 == 0 || length == image.size() - 1) {
            QFile out(cutPath);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(cut);
            out.close();
            QCOMPARE(VersionInfo::fileVersionInfo(cutPath), b);
        }
    }
}

void TestVersionInfo::corruptedCopiesAreReadSafely_data()
{
    // Calling the other data slot directly means that a file added there is corrupted here too.
    truncatedCopiesGiveTheWholeBlockOrNothing_data();
}

// Each byte in turn replaced by values that break lengths and offsets; every read stays in bounds
// (checked for real under the sanitizers) and every found block is a well-formed version block.
void TestVersionInfo::corruptedCopiesAreReadSafely()
{
    QFETCH(QString, file);
    const QByteArray image = readAll(fixture(file));
    QVERIFY(!image.isEmpty());
    for (qsizetype at = 0; at < image.size(); ++at) {
        // Zero makes a length or offset byte vanish, 0xFF and 0x7F push it up, and the flipped
        // lowest bit gives a near miss. Where the byte already has the value, the image is simply
        // unchanged.
        for (const char replacement : {char(0x00), char(0xFF), char(0x7F), char(image[at] ^ 0x01)}) {
            QByteArray bad = image;
            bad[at] = replacement;
            const QByteArray b = VersionInfo::versionInfoFromImage(bad);
            if (b.isEmpty())
                continue;
            QVERIFY(b.size() <= VersionInfo::MaxBlockSize);
            QVERIFY(verQueryValue(b, u""));
            const auto translation = verQueryValue(b, u"\\VarFileInfo\\Translation");
            // The size test comes first because dword() checks no bounds. The two halves form the
            // table name, 0x04B00409 giving 040904b0. The answer is not compared, as damage may
            // have removed the entry.
            if (translation && translation->data.size() >= 4)
                verQueryValue(b, QStringLiteral("\\StringFileInfo\\%1%2\\CompanyName")
                                     .arg(dword(translation->data, 0) & 0xFFFF, 4, 16, QLatin1Char('0'))
                                     .arg(dword(translation->data, 0) >> 16, 4, 16, QLatin1Char('0')));
        }
    }
}

void TestVersionInfo::hostileBlocks_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("expected");

    const QString good = QStringLiteral("good");
    const QByteArray key = stringNode(QStringLiteral("Key"), good);
    QTest::newRow("well formed") << block(key) << good;
    QTest::newRow("empty buffer") << QByteArray() << QStringLiteral("<missing>");
    QTest::newRow("shorter than a header") << QByteArray(5, '\x10') << QStringLiteral("<missing>");
    // A walk that steps by the length field would never get past this node. The lookup has to give
    // up there, so the good Key behind it is not found.
    QTest::newRow("zero-length sibling first")
        << block(node(QStringLiteral("Zero"), 1, 0, {}, {}, 0) + key) << QStringLiteral("<missing>");
    QTest::newRow("sibling longer than its parent")
        << block(node(QStringLiteral("Long"), 1, 0, {}, {}, 0x7000) + key) << QStringLiteral("<missing>");
    QTest::newRow("root longer than the buffer")
        << block(key).replace(0, 2, le16(0xFFFF)) << QStringLiteral("<missing>");
    // Twelve bytes: the header and three characters, with the node ending right after them. The
    // search for the terminator has to stop at that end.
    QTest::newRow("key without terminator")
        << block(le16(12) + le16(0) + le16(1) + utf16z(QStringLiteral("Key")).first(6)) << QStringLiteral("<missing>");
    // Ten taken as characters would mean 20 bytes, twice what the value has; the text must still
    // end after "good".
    QTest::newRow("value length counted in bytes")
        << block(node(QStringLiteral("Key"), 1, 10, utf16z(good))) << good;
    QTest::newRow("value length beyond the node")
        << block(node(QStringLiteral("Key"), 1, 900, utf16z(good).first(6))) << QStringLiteral("goo");
    // The value ends at 16 + 8 = 24, already a multiple of four, so no padding zero follows that
    // could pass for a terminator.
    QTest::newRow("value without terminator")
        << block(node(QStringLiteral("Key"), 1, 4, utf16z(QStringLiteral("goodX")).first(8))) << good;
    QTest::newRow("value length zero") << block(node(QStringLiteral("Key"), 1, 0, {})) << QString();
    // Taken as bytes, a length of 5 would end the text in the middle of its third character.
    QTest::newRow("text stored as binary (type 0), length in characters")
        << block(node(QStringLiteral("Key"), 0, 5, utf16z(good))) << good;
}

void TestVersionInfo::hostileBlocks()
{
    // The fetched variable hides the block() helper within this function.
    QFETCH(QByteArray, block);
    QFETCH(QString, expected);
    QCOMPARE(text(block, QStringLiteral("\\StringFileInfo\\040904B0\\Key")), expected);
}

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
