/*
 * Builds one folder tree with awkward names, links and a pipe, then checks what SearchFolder
 * reports from it and in which order. The file and folder tests and AbsolutePath use the same
 * tree, while MaskMatches gets a table of its own. initTestCase fills m_dir first and the tests
 * only read it, so a new entry there changes the expected lists and counts.
 */
#include "FileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TstFolderSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void findsInNameOrderDepthFirst();
    void ownEntriesOnly();
    void missingFolderYieldsNothing();
    void fileTests();
    void masks_data();
    void masks();
    void absolutePaths();

private:
    // Collects the paths in the order the callback receives them, so comparing the returned list
    // also checks the search order.
    QStringList search(const QString &folder, bool sub) const
    {
        QStringList found;
        SearchFolder(folder, u"*.pas"_qs, sub, [&found](const QString &path) { found.append(path); });
        return found;
    }
    void touch(const QString &relative) const
    {
        QFile file(m_dir.filePath(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x\n");
    }
    void link(const QString &target, const QString &relative) const
    {
        QVERIFY(QFile::link(target, m_dir.filePath(relative)));
    }

    QTemporaryDir m_dir;
};

void TstFolderSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir root(m_dir.path());
    // A folder called "old.pas" matches the mask itself, so it must be both reported and searched.
    for (const char *folder : {"old.pas", ".git", "sub", "sub/deeper"})
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    for (const char *file : {"b.pas", "a.pas", "A.pas", "_x.pas", "UNIT1.PAS", ".hidden.pas", "notes.txt",
                             "old.pas/inner.pas", ".git/h.pas", "sub/y.pas", "sub/deeper/z.pas"})
        touch(QString::fromLatin1(file));
    // This link's name does not match the mask, so it must not appear in the results, nor must the
    // files of "sub" turn up a second time through it.
    link(m_dir.filePath(u"sub"_qs), u"link"_qs);
    link(m_dir.filePath(u"sub"_qs), u"linked.pas"_qs);
    // The target does not exist: the search still reports the link by its name, while FileExists
    // must deny it.
    link(m_dir.filePath(u"nowhere"_qs), u"broken.pas"_qs);
    link(m_dir.filePath(u"b.pas"_qs), u"alias.pas"_qs);
    // A named pipe matches by name without being a regular file, which sets the search apart from
    // FileExists. mkfifo returns 0 on success.
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(u"fifo.pas"_qs)).constData(), 0644), 0);
}

void TstFolderSearch::findsInNameOrderDepthFirst()
{
    const QString r = m_dir.path() + u'/';
    // Names compare in lower case ("_x" before "a"), ties by exact bytes ("A" before "a"); every
    // matching entry is found whatever it is; hidden folders and folder links are not searched.
    const QStringList expected{
        r + u".hidden.pas", r + u"_x.pas", r + u"A.pas", r + u"a.pas", r + u"alias.pas", r + u"b.pas",
        r + u"broken.pas", r + u"fifo.pas", r + u"linked.pas", r + u"old.pas", r + u"UNIT1.PAS",
        r + u"old.pas/inner.pas", r + u"sub/y.pas", r + u"sub/deeper/z.pas",
    };
    QCOMPARE(search(m_dir.path(), true), expected);
    // The folder is given with a trailing slash here, and the paths must come out the same,
    // without a doubled separator.
    QCOMPARE(search(r, true), expected);
}

void TstFolderSearch::ownEntriesOnly()
{
    const QStringList found = search(m_dir.path(), false);
    // The 14 paths of the recursive search less the three that lie in old.pas, sub and sub/deeper.
    QCOMPARE(found.size(), 11);
    QCOMPARE(found.last(), m_dir.path() + u"/UNIT1.PAS");
}

void TstFolderSearch::missingFolderYieldsNothing()
{
    QVERIFY(search(m_dir.filePath(u"nowhere"_qs), true).isEmpty());
    // A regular file given as the folder yields an empty list, just as a missing one does.
    QVERIFY(search(m_dir.filePath(u"b.pas"_qs), true).isEmpty());
}

void TstFolderSearch::fileTests()
{
    QVERIFY(FileExists(m_dir.filePath(u"b.pas"_qs)));
    // Links are followed: alias.pas leads to a regular file and passes, whereas linked.pas below
    // leads to a folder and fails.
    QVERIFY(FileExists(m_dir.filePath(u"alias.pas"_qs)));
    QVERIFY(FileExists(m_dir.filePath(u".hidden.pas"_qs)));
    QVERIFY(!FileExists(m_dir.filePath(u"old.pas"_qs)));
    QVERIFY(!FileExists(m_dir.filePath(u"linked.pas"_qs)));
    QVERIFY(!FileExists(m_dir.filePath(u"broken.pas"_qs)));
    QVERIFY(!FileExists(m_dir.filePath(u"fifo.pas"_qs)));
    QVERIFY(!FileExists(m_dir.filePath(u"missing.pas"_qs)));
    QVERIFY(DirectoryExists(m_dir.path()));
    QVERIFY(DirectoryExists(m_dir.filePath(u"link"_qs)));
    QVERIFY(!DirectoryExists(m_dir.filePath(u"b.pas"_qs)));
    QVERIFY(!DirectoryExists(m_dir.filePath(u"nowhere"_qs)));
}

void TstFolderSearch::masks_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("case ignored") << u"*.pas"_qs << u"UNIT1.PAS"_qs << true;
    QTest::newRow("whole name") << u"*.pas"_qs << u"a.pas.bak"_qs << false;
    QTest::newRow("star may be empty") << u"*.pas"_qs << u".pas"_qs << true;
    QTest::newRow("question is one character") << u"?.pas"_qs << u"ab.pas"_qs << false;
    QTest::newRow("question on a non-ASCII character") << u"?.vb"_qs << u"\u00E9.vb"_qs << true;
    // The character takes two UTF-16 units, a surrogate pair, and a single question mark must
    // consume both.
    QTest::newRow("question on a character beyond the BMP") << u"?"_qs << u"\U0001F600"_qs << true;
    // The second star has to run past the later b and take "yyb", so that the c meets the end of
    // the name.
    QTest::newRow("backtracking") << u"a*b*c"_qs << u"axxbyybc"_qs << true;
    QTest::newRow("backtracking fails") << u"a*b*c"_qs << u"axxbyycb"_qs << false;
    QTest::newRow("non-ASCII case") << u"\u00C9*"_qs << u"\u00E9t\u00E9"_qs << true;
    // The dot in "*.*" is an ordinary character, so a name without one does not match.
    QTest::newRow("no dot needs no dot in the mask") << u"*.*"_qs << u"Makefile"_qs << false;
}

void TstFolderSearch::masks()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(MaskMatches(mask, name), matches);
}

void TstFolderSearch::absolutePaths()
{
    QCOMPARE(AbsolutePath(u"/a/./b/../c.pas"_qs), u"/a/c.pas"_qs);
    // A symlinked folder stays as written: only "." and ".." are folded.
    QCOMPARE(AbsolutePath(m_dir.filePath(u"link/../b.pas"_qs)), m_dir.filePath(u"b.pas"_qs));
    // "link" points to "sub", yet the result keeps the name "link".
    QCOMPARE(AbsolutePath(m_dir.filePath(u"link/y.pas"_qs)), m_dir.filePath(u"link/y.pas"_qs));
    QCOMPARE(AbsolutePath(u"x.pas"_qs), QDir::currentPath() + u"/x.pas");
}

QTEST_GUILESS_MAIN(TstFolderSearch)
#include "tst_foldersearch.moc"
