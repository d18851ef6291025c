// The Windows forms of the platform layer, run on Windows itself (or Wine): paths with either
// separator, drive letters and more than 260 characters, names without case, hidden and system
// folders, and a git work tree found from such a path.
#include "FileSystem.h"
#include "GitSupport.h"
#include "IgnoreRules.h"
#include "Processors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>

#include <qt_windows.h>

// The tests share one temporary folder, and those that write files use a subfolder of their own
// there, so no search sees another test's files. Qt Test runs initTestCase() first; it makes the
// "Sub" tree and m_root, which later tests rely on.
class TstWindowsPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void realPathTakesEverySpelling_data();
    void realPathTakesEverySpelling();
    void absoluteGitPaths_data();
    void absoluteGitPaths();
    void hiddenAndSystemFoldersArePassedOver();
    void masksIgnoreCase();
    void pathsLongerThan260Characters();
    void fileBytesOfRegularFilesOnly();
    void workTreeFoundFromAnySpelling();
    void excludeGlobsIgnoreCase();
    void coreCount();

private:
    // Makes the parent folders as needed and writes the bytes unchanged, as the file is not opened
    // in text mode. A failed QVERIFY marks the test as failed but returns only from this helper,
    // not from its caller.
    void write(const QString &relative, const QByteArray &bytes = "x\n") const
    {
        const QString path = m_dir.filePath(relative);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static std::string bytes(const QString &path) { return EncodeFileName(path).toStdString(); }
    QStringList search(const QString &folder, const QString &mask) const
    {
        QStringList found;
        // Length of the temporary folder's path plus its separator, so results are compared
        // relative to it: with "C:/T/ab" the cut is at 8. This needs SearchFolder to report paths
        // that begin with the folder as it was passed. The list keeps the order of the calls, so
        // the comparisons check order too.
        const qsizetype below = m_dir.path().size() + 1;
        SearchFolder(folder, mask, true, [&](const QString &path) { found.append(path.mid(below)); });
        return found;
    }

    QTemporaryDir m_dir;
    QString m_root; // the folder's real path with a final "/" (the temporary folder may be a short name)
};

void TstWindowsPaths::initTestCase()
{
    QVERIFY(m_dir.isValid());
    write(u"Sub/Deeper/unit.pas"_qs);
    m_root = QString::fromStdString(RealPath(bytes(m_dir.path()))) + u'/';
    // The size is tested before the second character is read, since a failed RealPath would leave
    // just "/" here.
    QVERIFY2(m_root.size() > 3 && m_root[1] == u':', qPrintable(m_root));
}

void TstWindowsPaths::realPathTakesEverySpelling_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<QString>("real"); // below the folder; empty: nothing there
    QTest::newRow("slashes") << u"Sub/Deeper"_qs << u"Sub/Deeper"_qs;
    QTest::newRow("backslashes") << u"Sub\\Deeper"_qs << u"Sub/Deeper"_qs;
    QTest::newRow("other case") << u"sub/DEEPER"_qs << u"Sub/Deeper"_qs;
    QTest::newRow("trailing separator") << u"Sub\\"_qs << u"Sub"_qs;
    QTest::newRow("dot dot") << u"Sub/Deeper/../Deeper/unit.pas"_qs << u"Sub/Deeper/unit.pas"_qs;
    QTest::newRow("missing") << u"Sub/none"_qs << QString();
}

void TstWindowsPaths::realPathTakesEverySpelling()
{
    QFETCH(QString, spelling);
    QFETCH(QString, real);
    // The spelling is appended to the temporary folder's own path, while the expected result
    // starts from m_root, so a short name in the former must be resolved as well.
    const QString got = QString::fromStdString(RealPath(bytes(m_dir.path() + u'/' + spelling)));
    QCOMPARE(got, real.isEmpty() ? QString() : m_root + real);
}

void TstWindowsPaths::absoluteGitPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("drive and slash") << u"C:/src"_qs << true;
    QTest::newRow("drive and backslash") << u"c:\\src"_qs << true;
    // A letter and a colon are enough, with no separator after them. For the same reason "a:b:c"
    // below counts as absolute, while "1:/x" does not because a digit is no drive letter.
    QTest::newRow("drive alone") << u"D:src"_qs << true;
    QTest::newRow("UNC") << u"//server/share"_qs << true;
    QTest::newRow("root of the drive") << u"\\src"_qs << true;
    QTest::newRow("relative") << u"src/a"_qs << false;
    QTest::newRow("colon later") << u"a:b:c"_qs << true;
    QTest::newRow("digit and colon") << u"1:/x"_qs << false;
    QTest::newRow("empty") << QString() << false;
}

void TstWindowsPaths::absoluteGitPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, absolute);
    QCOMPARE(IsAbsoluteGitPath(bytes(path)), absolute);
}

void TstWindowsPaths::hiddenAndSystemFoldersArePassedOver()
{
    write(u"Attr/hidden/a.pas"_qs);
    write(u"Attr/system/b.pas"_qs);
    write(u"Attr/.dotted/c.pas"_qs);
    write(u"Attr/plain/d.pas"_qs);
    write(u"Attr/hiddenfile.pas"_qs);
    // Adds the attribute to those already set, so the others survive, and tells whether Windows
    // accepted the change.
    const auto mark = [this](const QString &relative, DWORD attribute) {
        const std::wstring path = SystemPath(m_dir.filePath(relative));
        return ::SetFileAttributesW(path.c_str(), ::GetFileAttributesW(path.c_str()) | attribute) != 0;
    };
    QVERIFY(mark(u"Attr/hidden"_qs, FILE_ATTRIBUTE_HIDDEN));
    QVERIFY(mark(u"Attr/system"_qs, FILE_ATTRIBUTE_SYSTEM));
    QVERIFY(mark(u"Attr/hiddenfile.pas"_qs, FILE_ATTRIBUTE_HIDDEN));
    // Hidden files are found, as hidden files are on Linux; hidden folders are not entered.
    QCOMPARE(search(m_dir.filePath(u"Attr"_qs), u"*.pas"_qs),
             QStringList({u"Attr/hiddenfile.pas"_qs, u"Attr/plain/d.pas"_qs}));
}

void TstWindowsPaths::masksIgnoreCase()
{
    write(u"Masks/Upper.PAS"_qs);
    write(u"Masks/lower.pas"_qs);
    write(u"Masks/other.txt"_qs);
    // The expected order ignores case as well: by character code "Upper.PAS" would come before
    // "lower.pas".
    QCOMPARE(search(m_dir.filePath(u"Masks"_qs), u"*.Pas"_qs),
             QStringList({u"Masks/lower.pas"_qs, u"Masks/Upper.PAS"_qs}));
    QVERIFY(MaskMatches(u"UNIT?.PAS", u"unit1.pas"));
    // A "?" stands for exactly one character, so two digits are one too many.
    QVERIFY(!MaskMatches(u"unit?.pas", u"unit12.pas"));
}

// The wide calls behind "\\?\" take any length; Qt's own file classes are not asked.
void TstWindowsPaths::pathsLongerThan260Characters()
{
    QString relative = u"Long"_qs;
    // Each round adds 35 characters to the 4 of "Long", so nine rounds end at 319. The single
    // names stay short, as Windows also limits the length of one path component.
    while (relative.size() < 300)
        relative += u"/folder-with-a-long-name-0123456789"_qs;
    const QString folder = m_dir.filePath(relative);
    QString made = m_dir.path();
    // CreateDirectoryW makes only the last folder of a path, so the levels are made one after
    // another from the top.
    for (const QString &name : relative.split(u'/')) {
        made += u'/' + name;
        QVERIFY(::CreateDirectoryW(SystemPath(made).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    const QString file = folder + u"/deep.pas";
    // The share mode is 0, so the handle must be closed before the reads below can open the file.
    const HANDLE h = ::CreateFileW(SystemPath(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    QVERIFY(h != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    QVERIFY(::WriteFile(h, "a;\r\n// b\r\n", 10, &written, nullptr));
    ::CloseHandle(h);

    QVERIFY(file.size() > 300);
    QVERIFY(FileExists(file));
    QVERIFY(DirectoryExists(folder));
    QCOMPARE(search(m_dir.filePath(u"Long"_qs), u"*.pas"_qs), QStringList({QString(relative + u"/deep.pas")}));
    QCOMPARE(ReadFileBytes(bytes(file), 100, true).value_or(std::string()), std::string("a;\r\n// b\r\n"));
    QCOMPARE(QString::fromStdString(RealPath(bytes(file))), m_root + relative + u"/deep.pas");
}

void TstWindowsPaths::fileBytesOfRegularFilesOnly()
{
    write(u"Bytes/ten.txt"_qs, "0123456789");
    const std::string file = bytes(m_dir.filePath(u"Bytes/ten.txt"_qs));
    QCOMPARE(ReadFileBytes(file, SIZE_MAX, true).value_or(std::string()), std::string("0123456789"));
    // A limit below the file's size gives the first bytes rather than a refusal.
    QCOMPARE(ReadFileBytes(file, 4, true).value_or(std::string()), std::string("0123"));
    // Folders and missing names give no value at all. The comparisons above turn that into an
    // empty string, which still fails there because the expected texts are not empty.
    QVERIFY(!ReadFileBytes(bytes(m_dir.filePath(u"Bytes"_qs)), SIZE_MAX, true));
    QVERIFY(!ReadFileBytes(bytes(m_dir.filePath(u"Bytes/none"_qs)), SIZE_MAX, true));
    QVERIFY(PathEntryExists(file));
    QVERIFY(!PathEntryExists(bytes(m_dir.filePath(u"Bytes/none"_qs))));
}

// libgit2 makes the repository: git's own command line is not there under Wine.
void TstWindowsPaths::workTreeFoundFromAnySpelling()
{
    write(u"Repo/Inner/a.cpp"_qs);
    EnsureGit();
    git_repository *raw = nullptr;
    QCOMPARE(git_repository_init(&raw, bytes(m_dir.filePath(u"Repo"_qs)).c_str(), 0), 0);
    // Only the repository on disk is needed from here on; OpenGitWorkTree has to find it by path.
    git_repository_free(raw);

    // The second spelling has backslashes and the wrong case, yet root and folderPath must come
    // back with slashes and the case used on disk.
    for (const QString &spelling : {m_dir.filePath(u"Repo/Inner"_qs), QDir::toNativeSeparators(m_dir.filePath(u"repo/inner"_qs))}) {
        const std::optional<GitWorkTree> tree = OpenGitWorkTree(bytes(spelling));
        QVERIFY2(tree.has_value(), qPrintable(spelling));
        QCOMPARE(QString::fromStdString(tree->root), m_root + u"Repo/");
        QCOMPARE(QString::fromStdString(tree->folderPath), u"Inner/"_qs);
    }
    // "Sub" lies beside "Repo", not in it. The check holds as long as the temporary folder is not
    // itself inside a work tree.
    QVERIFY(!OpenGitWorkTree(bytes(m_dir.filePath(u"Sub"_qs))).has_value());
}

void TstWindowsPaths::excludeGlobsIgnoreCase()
{
    IgnoreRules::Options options;
    // With git's rules off, only the two patterns below can decide the results.
    options.honourGit = false;
    options.excludes = {u"*.GEN.cpp"_qs, u"Build/"_qs};
    const IgnoreRules rules(m_dir.path(), options);
    QVERIFY(rules.isIgnored(u"src/a.gen.CPP", false));
    QVERIFY(rules.isIgnored(u"build", true));
    QVERIFY(!rules.isIgnored(u"src/a.cpp", false));
}

void TstWindowsPaths::coreCount()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    QVERIFY(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    // The exact count depends on the machine, so only its range is checked: at least one, and no
    // more than the active processors of all groups together.
    QVERIFY(UsableCoreCount() >= 1);
    QVERIFY(UsableCoreCount() <= int(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
}

QTEST_GUILESS_MAIN(TstWindowsPaths)
#include "tst_windowspaths.moc"
