/*
 * Tests how a buffer or a file is cut into lines of text and decoded, how a path that cannot be
 * read is reported, and whether readers survive the end of their threads. A data table pairs raw
 * bytes with the expected lines, and one test decodes each row whole and then in chunks of every
 * size. The file tests write their input into a temporary folder of their own, so they share no
 * state except the process's current folder, which one of them changes and puts back.
 */
#include "Exceptions.h"
#include "FileSystem.h"
#include "TextLines.h"
#include "TextSplitter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#include <unistd.h>

class TstTextLines : public QObject
{
    Q_OBJECT

private slots:
    // QTest finds this table by its _data suffix and runs the test of the same name once for each
    // row.
    void splitsAndDecodes_data();
    void splitsAndDecodes();
    void readsFilesInChunks();
    void longLineAcrossManyChunks();
    void refusesWhatIsNotARegularFile();
    void openErrorNamesTheAbsolutePath();
    void heapSurvivesReadersOnEndedThreads();
};

// Takes int because a value such as 0xFF in braces would be a narrowing error for a signed char.
static QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

void TstTextLines::splitsAndDecodes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");

    const QByteArray utf8Mark("\xEF\xBB\xBF");
    const QByteArray le("\xFF\xFE");
    const QByteArray be("\xFE\xFF");

    QTest::newRow("empty") << QByteArray() << QStringList();
    // A terminator closes a line instead of separating two, so a lone CR LF gives one empty line
    // while empty input gives none.
    QTest::newRow("CR LF alone") << QByteArray("\r\n") << QStringList{u""_qs};
    QTest::newRow("mixed terminators") << QByteArray("a\rb\nc\r\nd") << QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs};
    // Only CR followed by LF counts as a pair. Here LF ends "a" and the CR then ends an empty
    // line.
    QTest::newRow("LF CR makes an empty line") << QByteArray("a\n\rb") << QStringList{u"a"_qs, u""_qs, u"b"_qs};
    QTest::newRow("CR LF CR LF") << QByteArray("a\r\n\r\n") << QStringList{u"a"_qs, u""_qs};
    QTest::newRow("CR CR") << QByteArray("a\r\r") << QStringList{u"a"_qs, u""_qs};
    QTest::newRow("last line unterminated") << QByteArray("x\ny") << QStringList{u"x"_qs, u"y"_qs};
    QTest::newRow("blanks kept") << QByteArray(" \t \n") << QStringList{u" \t "_qs};
    // The explicit length is needed because QByteArray would otherwise stop at the first NUL. The
    // unfinished "b" before the NUL still counts as a line, but a NUL right after a terminator
    // adds no empty one.
    QTest::newRow("NUL ends the text") << QByteArray("a\nb\0c\nd", 7) << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("NUL at a line start") << QByteArray("a\n\0b", 4) << QStringList{u"a"_qs};
    QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QStringList();

    // Text without a mark is decoded as Windows-1252: 0x80 becomes U+20AC, while the five bytes
    // that code page leaves undefined, such as 0x81, become the control character of the same
    // number.
    QTest::newRow("Windows-1252") << bytes({0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x9F, 0xE9, 0xFF})
                                  << QStringList{u"\u20AC\u0081\u008D\u008F\u0090\u009D\u0178\u00E9\u00FF"_qs};
    QTest::newRow("half a UTF-8 mark is ANSI") << bytes({0xEF, 0xBB}) << QStringList{u"\u00EF\u00BB"_qs};
    QTest::newRow("UTF-16 without mark stops at its first zero")
        << QByteArray("a\0b\0", 4) << QStringList{u"a"_qs};

    QTest::newRow("UTF-8 mark only") << utf8Mark << QStringList();
    QTest::newRow("UTF-8") << utf8Mark + "\xC3\xA9t\xC3\xA9\n\xF0\x9F\x98\x80\r\n" << QStringList{u"\u00E9t\u00E9"_qs, u"\U0001F600"_qs};
    // One invalid sequence voids the whole text: even "ok", a complete line before the bad byte,
    // must not be returned.
    QTest::newRow("UTF-8 stray FF") << utf8Mark + "ok\n\xFF" << QStringList();
    QTest::newRow("UTF-8 overlong") << utf8Mark + "a\n\xC0\x80" << QStringList();
    QTest::newRow("UTF-8 overlong three bytes") << utf8Mark + "\xE0\x80\xAF" << QStringList();
    QTest::newRow("UTF-8 surrogate") << utf8Mark + "\xED\xA0\x80" << QStringList();
    QTest::newRow("UTF-8 above U+10FFFF") << utf8Mark + "\xF4\x90\x80\x80" << QStringList();
    QTest::newRow("UTF-8 truncated at the end") << utf8Mark + "a\n\xE2\x82" << QStringList();
    QTest::newRow("UTF-8 cut by a line end") << utf8Mark + "\xE2\x82\nx" << QStringList();
    QTest::newRow("UTF-8 stray continuation") << utf8Mark + "\x80" << QStringList();
    // The NUL ends the lines but not the validation, so a bad byte behind it still empties the
    // result.
    QTest::newRow("UTF-8 invalid after a NUL") << utf8Mark + QByteArray("a\0\xFF", 3) << QStringList();
    QTest::newRow("UTF-8 valid after a NUL") << utf8Mark + QByteArray("a\0\xC3\xA9", 4) << QStringList{u"a"_qs};

    QTest::newRow("UTF-16LE") << le + QByteArray("a\0\r\0\n\0b\0", 8) << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("UTF-16LE odd final byte dropped") << le + QByteArray("a\0b", 3) << QStringList{u"a"_qs};
    // The bytes 00 D8 form the lone high surrogate U+D800. Unlike malformed UTF-8, it passes
    // through and the rest of the line survives.
    QTest::newRow("UTF-16LE unpaired surrogate kept")
        << le + bytes({0x00, 0xD8, 'x', 0x00}) << QStringList{QString(QChar(0xD800)) + u'x'};
    // In UTF-16 a zero code unit ends the text, not a zero byte, since the high byte of "a" is
    // already zero.
    QTest::newRow("UTF-16LE NUL") << le + QByteArray("a\0\0\0b\0", 6) << QStringList{u"a"_qs};
    QTest::newRow("UTF-16BE") << be + QByteArray("\0a\0\n\0\xE9", 6) << QStringList{u"a"_qs, u"\u00E9"_qs};
    QTest::newRow("UTF-16 mark only") << le << QStringList();
}

// Every cut of the text into chunks, down to single bytes, must give the lines of the whole.
void TstTextLines::splitsAndDecodes()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QCOMPARE(TextLinesOf(text), lines);
    // Empty text skips this loop. QVERIFY2 is used so that a failure names the chunk size.
    for (qsizetype chunk = 1; chunk <= text.size(); ++chunk)
        QVERIFY2(TextLinesOf(text, chunk) == lines, qPrintable(QStringLiteral("chunk size %1").arg(chunk)));
}

void TstTextLines::readsFilesInChunks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A CR LF pair whose CR is the last byte of the first 16-byte read.
    const QByteArray text = QByteArray(15, 'x') + "\r\n" + "y\r\n";
    const QString path = dir.filePath(u"a.txt"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing flushes QFile's buffer, so the scan below, which opens the path itself, sees all the
    // bytes.
    file.close();

    struct Recorder : TextLineSink
    {
        QList<QByteArray> lines;
        QByteArray current;
        // A line may arrive in several pieces, so they are joined until one comes with ends set.
        void text8(const char *t, qsizetype n, bool ends) override
        {
            current.append(t, n);
            if (ends) {
                lines.append(current);
                current.clear();
            }
        }
        void text16(const char16_t *, qsizetype, bool) override { QFAIL("8-bit text expected"); }
    } recorder;
    QVERIFY(ScanTextFile(path, recorder, 16));
    // A pair split by the read boundary and taken for two terminators would show up here as an
    // extra empty line.
    QCOMPARE(recorder.lines, (QList<QByteArray>{QByteArray(15, 'x'), "y"}));
    QCOMPARE(LoadTextLines(path), (QStringList{QString(15, u'x'), u"y"_qs}));
}

void TstTextLines::longLineAcrossManyChunks()
{
    // Pieces are handed over without collecting the line: nothing here holds more than a chunk.
    const QByteArray text = QByteArray(1000, 'a') + '\n' + QByteArray(999, 'b');
    // The first line and its LF fill exactly 143 chunks of 7 bytes (1001), so the terminator is
    // the last byte of a chunk.
    const QStringList lines = TextLinesOf(text, 7);
    // QCOMPARE leaves the test on failure, which keeps the indexing below in range.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString(1000, u'a'));
    QCOMPARE(lines[1], QString(999, u'b'));
}

void TstTextLines::refusesWhatIsNotARegularFile()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no FIFOs in its file system");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(u"pipe.pas"_qs);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // Opening a FIFO for reading would block with no writer: it must be refused at once.
    QVERIFY_THROWS_EXCEPTION(EFOpenError, LoadTextLines(fifo));
    try {
        LoadTextLines(dir.path());
        QFAIL("a folder was read");
    } catch (const EFOpenError &e) {
        // On Unix a folder can be opened for reading, so a successful open alone does not prove
        // that the path is a file.
        QCOMPARE(e.message(), QStringLiteral("Cannot open file \"%1\". Is a directory").arg(dir.path()));
    }
#endif
}

void TstTextLines::openErrorNamesTheAbsolutePath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    try {
        LoadTextLines(u"./sub/../missing.pas"_qs);
        // The current folder belongs to the whole process, so it is restored before any check can
        // leave the test, and before the temporary folder is removed.
        QDir::setCurrent(old);
        QFAIL("no error");
    } catch (const EFOpenError &e) {
        QDir::setCurrent(old);
#ifdef Q_OS_WIN
        const QString reason = SystemErrorText(ERROR_FILE_NOT_FOUND); // the system's own words
#else
        const QString reason = QStringLiteral("No such file or directory");
#endif
        // The expected name has "./" and "sub/.." folded away although "sub" does not exist.
        // canonicalPath() is used because the temporary folder may lie behind a symbolic link.
        QCOMPARE(e.message(), QStringLiteral("Cannot open file \"%1/missing.pas\". %2")
                                  .arg(QDir(dir.path()).canonicalPath(), reason));
    }
}

// Every run starts its reading threads afresh. Read buffers once lived in thread_local storage,
// which MinGW can free before the destructors of its objects run, so a thread's end corrupted the
// heap; under Wine the suites run with its heap checks, which report it at the first ended thread.
void TstTextLines::heapSurvivesReadersOnEndedThreads()
{
    QTemporaryDir dir;
    const QString small = dir.filePath("small.txt");
    const QString large = dir.filePath("large.txt");
    const QByteArray line = "a line of text\n";
    // The small file has 45 bytes and fits in one 64-byte chunk; the large one has 300000 and
    // needs several even at 65536.
    for (const auto &[path, lines] : {std::pair{small, 3}, std::pair{large, 20000}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(line.repeated(lines)) == line.size() * lines);
    }
    std::atomic<qint64> bytes = 0;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            // t is copied because the loop changes it while the threads run; the rest is captured
            // by reference and outlives them through the join below.
            readers.emplace_back([&, t] {
                // Small chunks first and large ones after, so buffers are both reused and grown.
                for (const qsizetype chunk : {qsizetype(64), qsizetype(1) << 16}) {
                    TextFileReader reader(t % 2 ? large : small, chunk);
                    for (QByteArrayView part = reader.next(); !part.isEmpty(); part = reader.next())
                        bytes += part.size();
                }
            });
        }
        // Destroying a joinable std::thread terminates the program, and joining in each round
        // makes four threads end before the next four start.
        for (std::thread &reader : readers)
            reader.join();
    }
    // 20 rounds, 2 chunk sizes and 2 threads per file, times 15 bytes and 20003 lines, make
    // 24003600 bytes.
    QCOMPARE(bytes.load(), qint64(20) * 2 * 2 * line.size() * (3 + 20000));
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstTextLines)
#include "tst_textlines.moc"
