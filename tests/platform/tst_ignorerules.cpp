/*
 * Walks throwaway trees through IgnoreRules and compares the files that survive with a reference
 * list. Walk acts as the file search: it asks about each entry and stays out of ignored folders,
 * while gitListed gathers git's own answer for the same folder. initTestCase has to run first,
 * since it shuts out foreign git settings and builds the shared trees m_plain and m_repo, which
 * the tests only read. Tests that need other patterns, settings or damage make a fresh tree below
 * m_temp, and those that need git skip when it is not installed.
 */
#include "Exceptions.h"
#include "FileSystem.h"
#include "IgnoreRules.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Git itself is the authority: every fixture's kept files are compared with what
// `git ls-files --cached --others --exclude-standard` lists.
class TstIgnoreRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keepsWhatGitLists_data();
    void keepsWhatGitLists();
    void patternsAsGitReadsThem_data();
    void patternsAsGitReadsThem();
    void settingsAndTrackedPathsAsGitHasThem_data();
    void settingsAndTrackedPathsAsGitHasThem();
    void noIgnoreKeepsEverything();
    void excludesInsideWorkTree();
    void excludesOutsideWorkTree_data();
    void excludesOutsideWorkTree();
    void badExcludes_data();
    void badExcludes();
    void goodExcludesAreAccepted_data();
    void goodExcludesAreAccepted();
    void globalConfigFromEnvironment();
    void runawayStarsEndQuickly_data();
    void runawayStarsEndQuickly();
    void unreadableRepository();
    void refusedRepositoryIsNotDropped_data();
    void refusedRepositoryIsNotDropped();
    void childAskedBeforeParent();
    void rulesOnSeveralThreadsAgree();
    void stopBeforeLoadingEndsTheSearch();
    void stopWhileLoadingANestedTreeEndsTheSearch();
    void cleanupTestCase();

private:
    QByteArray git(const QStringList &args, const QString &folder);
    void write(const QString &root, QByteArrayView relative, QByteArrayView content = "x\n");
    QStringList gitListed(const QString &folder);
    QString makeTree(const QByteArray &patterns, const QStringList &files);
    static QStringList kept(const IgnoreRules &rules, const QString &root);
    static QStringList allFiles(const QString &root);

    QTemporaryDir m_temp;
    // Empty where git is not installed. m_repo is then never built, so a test that uses m_repo or
    // calls git has to check this first.
    QString m_git;
    QString m_repo; // the main fixture work tree
    QString m_plain; // a tree outside any work tree
};

namespace {

// Appends the path, relative to root, of each entry that is not a folder, going down depth first.
// With null rules only folders named .git are left out. Paths are kept decoded and encoded again
// to open a folder, so the two conversions must round-trip; otherwise the folder would not open
// and its files would be missing from the list.
void Walk(const IgnoreRules *rules, const QByteArray &root, const QString &relative, QStringList &found)
{
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + EncodeFileName(relative);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    // The folder is read to its end and closed before the recursion, so deep trees do not pile up
    // open handles.
    std::vector<std::pair<QByteArray, bool>> entries;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Links are not followed: a link to a folder counts as a single entry, as it does for git,
        // and cannot lead the walk in a circle.
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.emplace_back(name, S_ISDIR(st.st_mode));
    }
    ::closedir(dir);
    // readdir has no defined order, so sorting puts the questions to the rules in the same
    // sequence on each run.
    std::sort(entries.begin(), entries.end());
    for (const auto &[raw, isFolder] : entries) {
        const QString name = DecodeFileName(raw);
        const QString path = relative.isEmpty() ? name : relative + u'/' + name;
        // Only a folder of this name is skipped. A submodule has a .git file instead, which goes
        // on to isIgnored and must be refused there, since git does not list it.
        if (isFolder && name == u".git")
            continue;
        // An ignored folder is never entered. The rules must therefore answer false for a folder
        // that an ignore pattern matches but that holds tracked files, as "build" does in m_repo,
        // or those files would be lost.
        if (rules && rules->isIgnored(path, isFolder))
            continue;
        if (isFolder)
            Walk(rules, root, path, found);
        else
            found.append(path);
    }
}

// git orders by the bytes of the whole path and Walk folder by folder; sorting both sides the same
// way leaves only the contents to compare.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Runs git in the folder and returns its standard output. A failed start, a timeout, a crash or a
// non-zero exit code gives a marker starting with byte 1 instead, because empty output is a valid
// answer, for example when no file is listed.
QByteArray TstIgnoreRules::git(const QStringList &args, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(m_git, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("git %s failed: %s", qPrintable(args.join(u' ')), process.readAllStandardError().constData());
        // The literal is in two pieces because a hex escape takes as many hex digits as follow: in
        // one piece the "fa" of "failed" would become part of it.
        return QByteArray("\x01" "failed");
    }
    return process.readAllStandardOutput();
}

// Creates or overwrites a file, making the folders on its path first. The result of mkdir is not
// looked at, since most of those folders exist already; a folder that could not be made shows up
// when the open fails.
void TstIgnoreRules::write(const QString &root, QByteArrayView relative, QByteArrayView content)
{
    // The search for slashes below starts at 1 to pass over the leading one: for "/t/src/a.c" it
    // makes "/t" and then "/t/src".
    const QByteArray path = EncodeFileName(root) + '/' + relative.toByteArray();
    // Folder by folder with the raw bytes: QDir would not keep a name that is not UTF-8.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    // The "::" is needed, because this member function hides the system call of the same name.
    QCOMPARE(::write(fd, content.data(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

// Recursing into submodules and repositories inside, as git lists them in their own work trees.
QStringList TstIgnoreRules::gitListed(const QString &folder)
{
    QStringList listed;
    // With -z the names come as raw bytes, each ended by a zero byte; without it git would quote
    // unusual names. Run in a subfolder, git lists only what lies below it, with paths relative to
    // it, which is also how Walk names them.
    const QByteArray out = git({u"ls-files"_qs, u"-z"_qs, u"--cached"_qs, u"--others"_qs, u"--exclude-standard"_qs},
                               folder);
    // A path that no fixture contains makes the comparison fail, where an empty list could agree
    // with an empty walk.
    if (out.startsWith('\x01'))
        return {u"<git failed>"_qs};
    for (const QByteArray &raw : out.split('\0')) {
        // The zero byte after the last name leaves an empty piece at the end of the split.
        if (raw.isEmpty())
            continue;
        // git lists an untracked repository as one entry with a trailing slash, "nested/", and a
        // submodule as "sub" without one. Both become a plain folder path here and are listed by a
        // run of git inside them.
        const QString path = DecodeFileName(raw.endsWith('/') ? raw.chopped(1) : raw);
        const QString absolute = folder + u'/' + path;
        if (DirectoryExists(absolute)) {
            for (const QString &inner : gitListed(absolute))
                listed.append(path + u'/' + inner);
        } else {
            // --cached names what the index holds, whether or not it is on disk, and Walk can only
            // meet what is there. lstat also accepts a link whose target is missing.
            struct stat st {};
            if (::lstat(EncodeFileName(absolute).constData(), &st) == 0)
                listed.append(path);
        }
    }
    return Sorted(listed);
}

QStringList TstIgnoreRules::kept(const IgnoreRules &rules, const QString &root)
{
    QStringList found;
    Walk(&rules, EncodeFileName(root), QString(), found);
    return Sorted(found);
}

// The reference for rules that ignore nothing: the same walk with no rules at all, so .git folders
// are missing from both sides.
QStringList TstIgnoreRules::allFiles(const QString &root)
{
    QStringList found;
    Walk(nullptr, EncodeFileName(root), QString(), found);
    return Sorted(found);
}

void TstIgnoreRules::initTestCase()
{
    QVERIFY(m_temp.isValid());
    m_git = QStandardPaths::findExecutable(u"git"_qs);
    const QString home = m_temp.filePath(u"home"_qs);
    QVERIFY(QDir().mkpath(home));
    // Neither the developer's nor the machine's git settings reach the fixtures; libgit2 reads
    // HOME when it starts, before the first rules are made.
    qputenv("HOME", home.toUtf8());
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    // git refuses to commit without an identity, and the empty home folder provides none.
    qputenv("GIT_AUTHOR_NAME", "Fixture");
    qputenv("GIT_AUTHOR_EMAIL", "fixture@example.invalid");
    qputenv("GIT_COMMITTER_NAME", "Fixture");
    qputenv("GIT_COMMITTER_EMAIL", "fixture@example.invalid");
    // Each of these, when inherited, would point git to other settings, another repository or
    // index, or limit its search for the work tree in the folders above.
    for (const char *name : {"XDG_CONFIG_HOME", "GIT_CONFIG_GLOBAL", "GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE",
                             "GIT_CEILING_DIRECTORIES"})
        qunsetenv(name);

    // Built before the check for git, so that the tests on plain exclude patterns also run without
    // it.
    m_plain = m_temp.filePath(u"plain"_qs);
    for (const char *file : {"a.c", "b.txt", "src/c.c", "src/d.txt", "build/e.c", "src/build/f.c", "x y.c"})
        write(m_plain, file);
    if (m_git.isEmpty())
        return;

    // The user's default exclude file: applies where a repository names no core.excludesFile.
    write(home, ".config/git/ignore", "*.swp\n");
    write(m_temp.path(), "excludes", "*.bak\n");

    m_repo = m_temp.filePath(u"repo"_qs);
    QVERIFY(QDir().mkpath(m_repo));
    git({u"init"_qs, u"-q"_qs}, m_repo);
    // This replaces the default exclude file in the home folder for m_repo alone. The submodule
    // has its own configuration, so there the default with "*.swp" still applies and "*.bak" does
    // not.
    git({u"config"_qs, u"core.excludesFile"_qs, m_temp.filePath(u"excludes"_qs)}, m_repo);
    write(m_repo, ".git/info/exclude", "secret.txt\n");
    write(m_repo, ".gitignore",
          "# comment\n"
          "*.log\n!keep.log\n"
          "/anchored.txt\n"
          "build/\n"
          "vendor/\n!vendor/keep.c\n"
          "logs/*\n!logs/keep/\n"
          "doc/**/*.tmp\n"
          "**/gen/\n"
          "deep/**\n!deep/x.c\n"
          "data[0-9].csv\n*.[oa]\nfile[[:digit:]].c\n"
          "\\#hash.txt\n\\!bang.txt\nspace.txt   \ncrlf.txt\r\n"
          "\xe9*.txt\n"
          "*.sw?\n!*.swp\n");
    // A file closer to the entry overrides the ones above it: src/important.log comes back despite
    // the root's "*.log". "/local.txt" is anchored to src, so src/deeper/local.txt stays.
    write(m_repo, "src/.gitignore", "!important.log\n*.c\n!main.c\n/local.txt\n");
    // Takes back the "*.c" of src for this folder only.
    write(m_repo, "src/deeper/.gitignore", "!*.c\n");
    // The names pair up entries a pattern must hit with near misses. "src/build" is a regular
    // file, for example, so the folder-only pattern "build/" must not touch it.
    for (const char *file :
         {"a.log", "keep.log", "tracked.log", "anchored.txt", "main.c", "src/anchored.txt", "src/important.log",
          "src/other.log", "src/main.c", "src/util.c", "src/local.txt", "src/deeper/local.txt", "src/deeper/d.c",
          "src/build", "build/tracked.c", "build/untracked.c", "build/inner/x.c", "vendor/keep.c", "vendor/lib.c",
          "logs/a.txt", "logs/keep/b.txt", "logs/other/c.txt", "doc/x.tmp", "doc/a/b/y.tmp", "doc/readme.md",
          "other/x.tmp", "gen/g.c", "src/gen/g.c", "deep/x.c", "deep/y.c", "deep/sub/z.c", "data1.csv", "data.csv",
          "x.o", "x.a", "x.b", "file1.c", "filex.c", "#hash.txt", "hash.txt", "!bang.txt", "space.txt", "crlf.txt",
          "caf\xe9.log", "caf\xe9.c", "d\xe9/x.c", "d\xe9/x.log", "\xe9x.txt", "\xc3\xa9x.txt", ".env", ".config/settings.json", "x.swp", "x.swo",
          "x.bak", "secret.txt", "src/secret.txt"})
        write(m_repo, file);
    git({u"add"_qs, u"-A"_qs}, m_repo);
    // Tracked files count even where a pattern matches them. -f is needed because git add passes
    // over ignored files; build/tracked.c in particular keeps the otherwise ignored folder "build"
    // in the walk.
    git({u"add"_qs, u"-f"_qs, u"tracked.log"_qs, u"build/tracked.c"_qs, u"src/util.c"_qs}, m_repo);
    git({u"commit"_qs, u"-q"_qs, u"-m"_qs, u"fixture"_qs}, m_repo);
    // Untracked after the commit.
    for (const char *file : {"new.c", "new.log", "build/new.c", "src/new.c", "src/deeper/new.c"})
        write(m_repo, file);

    // A submodule with its own rules; the outer "*.log" does not reach into it.
    const QString library = m_temp.filePath(u"library"_qs);
    QVERIFY(QDir().mkpath(library));
    git({u"init"_qs, u"-q"_qs}, library);
    write(library, ".gitignore", "*.tmp\n");
    write(library, "lib.c");
    write(library, "tracked.tmp");
    git({u"add"_qs, u"-A"_qs}, library);
    // Tracked against the library's own "*.tmp", so the exception for tracked files is tested
    // inside the submodule too.
    git({u"add"_qs, u"-f"_qs, u"tracked.tmp"_qs}, library);
    git({u"commit"_qs, u"-q"_qs, u"-m"_qs, u"library"_qs}, library);
    // Current git versions refuse to clone a submodule from a local path by default; -c lifts that
    // for this one command.
    git({u"-c"_qs, u"protocol.file.allow=always"_qs, u"submodule"_qs, u"add"_qs, u"-q"_qs, library, u"sub"_qs},
        m_repo);
    git({u"commit"_qs, u"-q"_qs, u"-m"_qs, u"submodule"_qs}, m_repo);
    // In the submodule x.tmp falls to its own rules and x.swp to the user's default file, while
    // x.log and x.bak stay, because the outer patterns and the outer core.excludesFile end at its
    // border.
    for (const char *file : {"sub/x.log", "sub/x.tmp", "sub/x.swp", "sub/x.bak", "sub/dir/y.tmp", "sub/dir/y.c"})
        write(m_repo, file);

    // A repository inside that is no submodule: its own rules too.
    const QString nested = m_repo + u"/nested"_qs;
    QVERIFY(QDir().mkpath(nested));
    git({u"init"_qs, u"-q"_qs}, nested);
    write(nested, ".gitignore", "*.c\n");
    write(nested, "a.c");
    write(nested, "b.txt");
    write(nested, "b.log");
}

void TstIgnoreRules::keepsWhatGitLists_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("work tree") << QString();
    QTest::newRow("subfolder") << u"src"_qs;
    QTest::newRow("deeper subfolder") << u"src/deeper"_qs;
    // Counting starts inside a folder that the root's "build/" ignores: the rules above it still
    // hold, and of its files only the tracked ones remain.
    QTest::newRow("ignored folder holding tracked files") << u"build"_qs;
    QTest::newRow("ignored folder") << u"vendor"_qs;
    QTest::newRow("folder of an anchored glob") << u"doc"_qs;
    QTest::newRow("submodule") << u"sub"_qs;
    QTest::newRow("repository inside") << u"nested"_qs;
}

void TstIgnoreRules::keepsWhatGitLists()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    QFETCH(QString, folder);
    const QString root = folder.isEmpty() ? m_repo : m_repo + u'/' + folder;
    const IgnoreRules rules(root, {});
    // Inside a work tree git's rules are in force even when no exclude patterns are given.
    QVERIFY(!rules.ignoresNothing());
    QCOMPARE(kept(rules, root), gitListed(root));
}

void TstIgnoreRules::patternsAsGitReadsThem_data()
{
    // The root .gitignore, and the files to make ("path:content" for a file with content,
    // "path->target" for a symlink).
    QTest::addColumn<QByteArray>("patterns");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("leading double star") << QByteArray("**/a/b\n")
                                         << QStringList{u"a/b"_qs, u"x/a/b"_qs, u"x/y/a/b"_qs, u"a/c/b"_qs, u"b"_qs};
    QTest::newRow("trailing double star") << QByteArray("a/**\n!a/keep\n")
                                          << QStringList{u"a/x"_qs, u"a/keep"_qs, u"a/sub/keep"_qs, u"ab/x"_qs};
    QTest::newRow("inner double star") << QByteArray("a/**/b\n")
                                       << QStringList{u"a/b"_qs, u"a/x/b"_qs, u"a/x/y/b"_qs, u"a/xb"_qs, u"ab"_qs};
    // Two stars that do not stand alone between slashes act as a single one. Without a slash the
    // pattern is held against the name only, so d/aZZb goes and a/b stays.
    QTest::newRow("double star inside a name") << QByteArray("a**b\n**x\n")
                                               << QStringList{u"ab"_qs, u"aXb"_qs, u"a/b"_qs, u"d/aZZb"_qs,
                                                              u"x"_qs, u"yx"_qs, u"d/yx"_qs, u"a/c"_qs};
    // The slash in the middle ties the pattern to the folder of its .gitignore and the star covers
    // one level: a/x goes, a/b/x and x stay.
    QTest::newRow("star then slash") << QByteArray("*/x\n") << QStringList{u"a/x"_qs, u"a/b/x"_qs, u"x"_qs};
    QTest::newRow("anchored star") << QByteArray("/*.c\n") << QStringList{u"a.c"_qs, u"d/a.c"_qs};
    QTest::newRow("question mark stops at slash") << QByteArray("a?b\n") << QStringList{u"a/b"_qs, u"axb"_qs};
    // A "]" right after the opening bracket and a "-" right before the closing one stand for
    // themselves: "[]]z" hits "]z", and "[a-]m" hits "-m" but not "bm".
    QTest::newRow("brackets") << QByteArray("[a-c]?.txt\n[!x]y\n[]]z\n[\\]]w\n[a-]m\n")
                              << QStringList{u"a1.txt"_qs, u"d1.txt"_qs, u"b.txt"_qs, u"xy"_qs, u"ay"_qs, u"]z"_qs,
                                             u"]w"_qs, u"-m"_qs, u"bm"_qs};
    QTest::newRow("classes") << QByteArray("[[:digit:]][[:upper:]]\n[[:space:]]s\n[[:punct:]]p\n")
                             << QStringList{u"1A"_qs, u"1a"_qs, u"A1"_qs, u" s"_qs, u"_p"_qs, u"ap"_qs};
    QTest::newRow("case matters") << QByteArray("*.TXT\n") << QStringList{u"a.txt"_qs, u"b.TXT"_qs};
    // The trailing slash asks for a folder, so genfile stays. It does not anchor the pattern, so
    // src/gen3 is hit as well.
    QTest::newRow("folder only with star") << QByteArray("gen*/\n")
                                           << QStringList{u"gen1/a"_qs, u"gen2/sub/b"_qs, u"genfile"_qs,
                                                          u"src/gen3/c"_qs};
    QTest::newRow("re-included folder") << QByteArray("build/*\n!build/keep/\nbuild/keep/*.o\n")
                                        << QStringList{u"build/a"_qs, u"build/keep/x.c"_qs, u"build/keep/y.o"_qs};
    QTest::newRow("escaped star") << QByteArray("\\*star\n") << QStringList{u"*star"_qs, u"xstar"_qs};
    QTest::newRow("slash inside anchors") << QByteArray("doc/frotz\n")
                                          << QStringList{u"doc/frotz"_qs, u"x/doc/frotz"_qs};
    // Blanks at the end are dropped unless escaped: the first line hits "t1", the second hits "t2"
    // with its blank and leaves plain "t2".
    QTest::newRow("trailing blanks") << QByteArray("t1   \nt2\\ \n") << QStringList{u"t1"_qs, u"t2 "_qs, u"t2"_qs};
    // The mark must be skipped, or it would become part of the first pattern. The literal is split
    // because the b of "bom" is a hex digit and would extend the escape.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "bom.txt\n") << QStringList{u"bom.txt"_qs, u"x"_qs};
    // The folder "out" is never opened, so the "!*" in its own .gitignore has no effect.
    QTest::newRow("no re-inclusion inside an ignored folder")
        << QByteArray("out/\n") << QStringList{u"out/.gitignore:!*\n"_qs, u"out/a"_qs, u"b"_qs};
    QTest::newRow("deeper file re-includes")
        << QByteArray("*.gen\n") << QStringList{u"sub/.gitignore:!keep.gen\n"_qs, u"a.gen"_qs, u"sub/keep.gen"_qs,
                                                u"sub/x.gen"_qs, u"keep.gen"_qs};
    // Patterns are anchored to the folder of the file they stand in: sub/a and sub/b/c go, while
    // sub/x/a and the a and b/c at the root stay.
    QTest::newRow("deeper anchored pattern")
        << QByteArray() << QStringList{u"sub/.gitignore:/a\nb/c\n"_qs, u"sub/a"_qs, u"sub/x/a"_qs, u"sub/b/c"_qs,
                                       u"a"_qs, u"b/c"_qs};
    QTest::newRow("symlinked .gitignore is not read")
        << QByteArray() << QStringList{u"patterns.txt:a\n"_qs, u"sub/.gitignore->../patterns.txt"_qs, u"sub/a"_qs,
                                       u"a"_qs};
    // dir.c compares the literal start first and hands wildmatch the rest, where "**" is then first.
    QTest::newRow("double star after a literal start")
        << QByteArray("foo**/bar.c\n") << QStringList{u"foobar.c"_qs, u"foo/bar.c"_qs, u"foo/x/y/bar.c"_qs,
                                                      u"fooX/bar.c"_qs, u"fooXbar.c"_qs, u"x/foobar.c"_qs};
    QTest::newRow("double star and star after a literal start")
        << QByteArray("a**/*\n") << QStringList{u"ab"_qs, u"a/b"_qs, u"ax/y/z"_qs, u"b/a/c"_qs, u"ba"_qs};
    QTest::newRow("re-included by a double star after a literal start")
        << QByteArray("*.txt\n!CMake**/**\n")
        << QStringList{u"CMakeLists.txt"_qs, u"CMake/a.txt"_qs, u"b.txt"_qs, u"sub/CMakeX.txt"_qs};
    // The long name has no b, so a matcher that tries each way of splitting the run of a among the
    // stars would hardly finish. The shorter name does end in b and must match.
    QTest::newRow("pathological stars") << QByteArray("*a*a*a*a*a*a*a*a*b\n**/**/**/**/**/z\n")
                                        << QStringList{u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"_qs,
                                                       u"aaaaaaaaab"_qs, u"q/r/s/t/u/v/z"_qs};
}

// A fresh work tree with `patterns` as its .gitignore and `files` ("path:content" for a file with
// content, "path->target" for a symlink).
QString TstIgnoreRules::makeTree(const QByteArray &patterns, const QStringList &files)
{
    // Static, so each data row gets a folder of its own; m_temp is shared by all of them and is
    // not emptied in between.
    static int serial = 0;
    const QString root = m_temp.filePath(u"patterns%1"_qs.arg(++serial));
    QDir().mkpath(root);
    // Nothing is added to the index here, so all files are untracked unless the caller adds them.
    git({u"init"_qs, u"-q"_qs}, root);
    write(root, ".gitignore", patterns);
    for (const QString &file : files) {
        const qsizetype colon = file.indexOf(u':');
        // The arrow is looked for before the colon is used, so a link entry is never taken for a
        // file with content.
        const qsizetype arrow = file.indexOf(u"->");
        if (arrow >= 0) {
            const QString link = root + u'/' + file.left(arrow);
            // Making a link does not create the folder it is to stand in.
            QDir().mkpath(link.left(link.lastIndexOf(u'/')));
            QFile::link(file.mid(arrow + 2), link);
        } else {
            // Without a colon the position is -1, for which left() returns the whole string, so
            // the entry is the path and the content is the default line.
            write(root, file.left(colon).toUtf8(), colon < 0 ? QByteArray("x\n") : file.mid(colon + 1).toUtf8());
        }
    }
    return root;
}

void TstIgnoreRules::patternsAsGitReadsThem()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    QFETCH(QByteArray, patterns);
    QFETCH(QStringList, files);
    const QString root = makeTree(patterns, files);
    const IgnoreRules rules(root, {});
    QCOMPARE(kept(rules, root), gitListed(root));
}

void TstIgnoreRules::settingsAndTrackedPathsAsGitHasThem_data()
{
    QTest::addColumn<QByteArray>("patterns");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("forced"); // tracked with `git add -f`
    QTest::addColumn<QStringList>("config"); // pairs of key and value
    QTest::addColumn<QString>("folder"); // the one counted, and where git runs
    // In the index "foo-bar/" comes before "foo/" ('-' is below '/').
    QTest::newRow("tracked below an ignored folder, sibling names sharing a start")
        << QByteArray("build/\n")
        << QStringList{u"build/foo/a.c"_qs, u"build/foo-bar/b.c"_qs, u"build/foo.d/c.c"_qs, u"build/foo/x.c"_qs,
                       u"build/foo0/y.c"_qs, u"src/z.c"_qs}
        << QStringList{u"build/foo/a.c"_qs, u"build/foo-bar/b.c"_qs, u"build/foo.d/c.c"_qs} << QStringList()
        << QString();
    // The folder counted is itself ignored: foo/a.c and foo-bar/b.c remain because they are
    // tracked, and foo/x.c does not.
    QTest::newRow("tracked below an ignored folder, counted from inside")
        << QByteArray("build/\n") << QStringList{u"build/foo/a.c"_qs, u"build/foo-bar/b.c"_qs, u"build/foo/x.c"_qs}
        << QStringList{u"build/foo/a.c"_qs, u"build/foo-bar/b.c"_qs} << QStringList() << u"build"_qs;
    // The root and sub each have a file called "ex" with a different pattern, so the result shows
    // from which folder the relative path was resolved.
    QTest::newRow("relative core.excludesFile, from a subfolder")
        << QByteArray() << QStringList{u"ex:*.x\n"_qs, u"sub/ex:*.y\n"_qs, u"sub/a.x"_qs, u"sub/b.y"_qs, u"sub/c.c"_qs}
        << QStringList() << QStringList{u"core.excludesFile"_qs, u"ex"_qs} << u"sub"_qs;
    // core.ignorecase lowers the name and the pattern's plain letters only.
    QTest::newRow("ignorecase: brackets and escapes as written")
        << QByteArray("[X].c\n\\Y.c\n[Q]\\R.c\nZ.C\n[a-c]2.c\n[[:upper:]]3.c\n*.TXT\nD[e]F/\n")
        << QStringList{u"x.c"_qs, u"X.c"_qs, u"y.c"_qs, u"Y.c"_qs, u"Qr.c"_qs, u"QR.c"_qs, u"z.c"_qs, u"B2.c"_qs,
                       u"d3.c"_qs, u"a.txt"_qs, u"def/a.c"_qs, u"DEF/b.c"_qs}
        << QStringList() << QStringList{u"core.ignorecase"_qs, u"true"_qs} << QString();
}

void TstIgnoreRules::settingsAndTrackedPathsAsGitHasThem()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    QFETCH(QByteArray, patterns);
    QFETCH(QStringList, files);
    QFETCH(QStringList, forced);
    QFETCH(QStringList, config);
    QFETCH(QString, folder);
    const QString root = makeTree(patterns, files);
    // Keys and values alternate. The settings have to be in place before git lists the files and
    // before the rules are made.
    for (qsizetype i = 0; i + 1 < config.size(); i += 2)
        git({u"config"_qs, config.at(i), config.at(i + 1)}, root);
    if (!forced.isEmpty())
        git(QStringList{u"add"_qs, u"-f"_qs, u"--"_qs} + forced, root);
    const QString counted = folder.isEmpty() ? root : root + u'/' + folder;
    const QStringList listed = gitListed(counted);
    // Guards the fixture: had the forced add failed, both sides would leave the files out and
    // agree without testing anything. Paths are cut to the counted folder, so "build/foo/a.c"
    // becomes "foo/a.c" for "build".
    for (const QString &path : forced) {
        if (folder.isEmpty() || path.startsWith(folder + u'/'))
            QVERIFY2(listed.contains(folder.isEmpty() ? path : path.mid(folder.size() + 1)), qPrintable(path));
    }
    const IgnoreRules rules(counted, {});
    QCOMPARE(kept(rules, counted), listed);
}

void TstIgnoreRules::noIgnoreKeepsEverything()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    // The first member switches git's rules off, and with no exclude patterns either nothing is
    // left to ignore.
    const IgnoreRules rules(m_repo, {false, {}});
    QVERIFY(rules.ignoresNothing());
    QCOMPARE(kept(rules, m_repo), allFiles(m_repo));
}

void TstIgnoreRules::excludesInsideWorkTree()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    // Paths relative to the counted folder, even when it is given relative to the current one.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_repo));
    // The rules are made while the current folder is m_repo and asked after it has changed back,
    // so the relative "src" must be resolved on construction.
    const IgnoreRules rules(u"src"_qs, {true, {u"/main.c"_qs, u"deeper/"_qs}});
    QVERIFY(QDir::setCurrent(before));
    // The exclude patterns come on top of git's rules, so the expectation is git's list less what
    // they remove. "/main.c" is anchored to src, the counted folder, and not to the work tree's
    // root.
    QStringList expected = gitListed(m_repo + u"/src"_qs);
    expected.removeAll(u"main.c"_qs);
    expected.removeIf([](const QString &path) { return path.startsWith(u"deeper/"); });
    QCOMPARE(kept(rules, m_repo + u"/src"_qs), expected);
    QVERIFY(rules.isIgnored(u"deeper", true));
    // The root's "*.log" ignores it and src/.gitignore brings it back, which must still hold next
    // to the exclude patterns.
    QVERIFY(!rules.isIgnored(u"important.log", false));
}

void TstIgnoreRules::excludesOutsideWorkTree_data()
{
    QTest::addColumn<QStringList>("excludes");
    QTest::addColumn<QStringList>("expected");
    // The complete content of m_plain. This list and the ones below are in sorted order, because
    // kept() returns its result sorted.
    QTest::newRow("none") << QStringList()
                          << QStringList{u"a.c"_qs, u"b.txt"_qs, u"build/e.c"_qs, u"src/build/f.c"_qs,
                                         u"src/c.c"_qs, u"src/d.txt"_qs, u"x y.c"_qs};
    QTest::newRow("name at any depth") << QStringList{u"*.txt"_qs}
                                       << QStringList{u"a.c"_qs, u"build/e.c"_qs, u"src/build/f.c"_qs,
                                                      u"src/c.c"_qs, u"x y.c"_qs};
    // The leading slash ties the name to the counted folder, so src/build is still searched.
    QTest::newRow("anchored") << QStringList{u"/build"_qs}
                              << QStringList{u"a.c"_qs, u"b.txt"_qs, u"src/build/f.c"_qs, u"src/c.c"_qs,
                                             u"src/d.txt"_qs, u"x y.c"_qs};
    QTest::newRow("folder only, any depth") << QStringList{u"build/"_qs}
                                            << QStringList{u"a.c"_qs, u"b.txt"_qs, u"src/c.c"_qs,
                                                           u"src/d.txt"_qs, u"x y.c"_qs};
    QTest::newRow("star stops at slash") << QStringList{u"src/*.c"_qs}
                                         << QStringList{u"a.c"_qs, u"b.txt"_qs, u"build/e.c"_qs,
                                                        u"src/build/f.c"_qs, u"src/d.txt"_qs, u"x y.c"_qs};
    // "**" also stands for no folder at all, so src/c.c is removed along with src/build/f.c.
    QTest::newRow("double star") << QStringList{u"src/**/*.c"_qs}
                                 << QStringList{u"a.c"_qs, u"b.txt"_qs, u"build/e.c"_qs, u"src/d.txt"_qs,
                                                u"x y.c"_qs};
    // The last matching pattern decides, so a.c comes back although "*.c" matches it too.
    QTest::newRow("negation") << QStringList{u"*.c"_qs, u"!a.c"_qs}
                              << QStringList{u"a.c"_qs, u"b.txt"_qs, u"src/d.txt"_qs};
    QTest::newRow("no negation inside an excluded folder")
        << QStringList{u"build/"_qs, u"!build/e.c"_qs}
        << QStringList{u"a.c"_qs, u"b.txt"_qs, u"src/c.c"_qs, u"src/d.txt"_qs, u"x y.c"_qs};
    QTest::newRow("bracket") << QStringList{u"[ab].*"_qs}
                             << QStringList{u"build/e.c"_qs, u"src/build/f.c"_qs, u"src/c.c"_qs, u"src/d.txt"_qs,
                                            u"x y.c"_qs};
    QTest::newRow("blank inside") << QStringList{u"x y.c"_qs}
                                  << QStringList{u"a.c"_qs, u"b.txt"_qs, u"build/e.c"_qs, u"src/build/f.c"_qs,
                                                 u"src/c.c"_qs, u"src/d.txt"_qs};
}

void TstIgnoreRules::excludesOutsideWorkTree()
{
    QFETCH(QStringList, excludes);
    QFETCH(QStringList, expected);
    const IgnoreRules rules(m_plain, {true, excludes});
    // Outside a work tree the exclude patterns are the only rules, so without them nothing can be
    // ignored.
    QCOMPARE(rules.ignoresNothing(), excludes.isEmpty());
    QCOMPARE(kept(rules, m_plain), expected);
}

// In a .gitignore git would pass over blank lines and comments without a word; given as an exclude
// pattern, each of these must raise an error instead.
void TstIgnoreRules::badExcludes_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << u"   "_qs;
    QTest::newRow("comment") << u"#notes"_qs;
    QTest::newRow("negation alone") << u"!"_qs;
    QTest::newRow("slash alone") << u"/"_qs;
    QTest::newRow("lone backslash at the end") << u"name\\"_qs;
    QTest::newRow("unclosed bracket") << u"file[0-9"_qs;
    QTest::newRow("unknown class") << u"[[:letter:]]*"_qs;
    QTest::newRow("line break") << u"a\nb"_qs;
}

void TstIgnoreRules::badExcludes()
{
    QFETCH(QString, pattern);
    try {
        // The valid "*.o" comes first, so one bad pattern among good ones is enough for the error.
        const IgnoreRules rules(m_plain, {true, {u"*.o"_qs, pattern}});
        QFAIL("no error");
    } catch (const EVntoError &error) {
        // Only the beginning is compared: the message has to quote the pattern unchanged, and the
        // reason after the colon may vary.
        QVERIFY2(error.message().startsWith(u"Invalid exclude pattern \"" + pattern + u"\": "),
                 qPrintable(error.message()));
    }
}

void TstIgnoreRules::goodExcludesAreAccepted_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("path");
    QTest::newRow("escaped hash") << u"\\#notes"_qs << u"#notes"_qs;
    QTest::newRow("escaped bang") << u"\\!x"_qs << u"!x"_qs;
    QTest::newRow("bracket holding ]") << u"[]]x"_qs << u"]x"_qs;
    QTest::newRow("negated bracket") << u"a[!b]c"_qs << u"aXc"_qs;
    QTest::newRow("class") << u"[[:upper:]]*"_qs << u"Makefile"_qs;
    QTest::newRow("escaped trailing blank") << u"x\\ "_qs << u"x "_qs;
    // The byte \xe9 has no meaning in UTF-8 here; the pattern and the path must both carry it
    // through decoding, so that they still match.
    QTest::newRow("undecodable byte") << DecodeFileName("caf\xe9*") << DecodeFileName("caf\xe9.c");
}

void TstIgnoreRules::goodExcludesAreAccepted()
{
    QFETCH(QString, pattern);
    QFETCH(QString, path);
    const IgnoreRules rules(m_plain, {true, {pattern}});
    QVERIFY(rules.isIgnored(path, false));
    // Shows that the pattern was read as intended and does not simply match everything.
    QVERIFY(!rules.isIgnored(u"other", false));
}

void TstIgnoreRules::globalConfigFromEnvironment()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    const QString root = m_temp.filePath(u"globalconfig"_qs);
    QVERIFY(QDir().mkpath(root));
    git({u"init"_qs, u"-q"_qs}, root);
    // One file for the global exclude file, one that no rule touches, and one that only the
    // default exclude file would ignore.
    for (const char *file : {"a.glob", "b.c", "c.swp"})
        write(root, file);
    write(m_temp.path(), "global.gitconfig",
          QByteArray("[core]\n\texcludesFile = " + m_temp.filePath(u"global.ignore"_qs).toUtf8() + '\n'));
    write(m_temp.path(), "global.ignore", "*.glob\n");
    // Seen by both sides: the git process inherits it, and the rules are made while it is set.
    qputenv("GIT_CONFIG_GLOBAL", m_temp.filePath(u"global.gitconfig"_qs).toUtf8());
    const QStringList listed = gitListed(root);
    const IgnoreRules rules(root, {});
    const QStringList found = kept(rules, root);
    // Cleared before the comparisons, because a failing QCOMPARE leaves the function at once and
    // the setting would reach the tests that follow.
    qunsetenv("GIT_CONFIG_GLOBAL");
    // The global file's core.excludesFile stands in for the default one (which leaves out *.swp).
    QCOMPARE(listed, (QStringList{u"b.c"_qs, u"c.swp"_qs}));
    QCOMPARE(found, listed);
}

void TstIgnoreRules::runawayStarsEndQuickly_data()
{
    // Each star once tried every split of the name: git itself takes minutes over these.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ignored");
    const QString many = QString(80, u'a');
    // The trailing c prevents a match only at the very end, after the stars could have divided the
    // 80 letters in a vast number of ways.
    QTest::newRow("no match") << u"*a*a*a*a*a*a*a*a*a*a*b"_qs << many + u"bc" << false;
    QTest::newRow("match") << u"*a*a*a*a*a*a*a*a*a*a*b"_qs << many + u"b" << true;
    // Each "**/" once tried every folder again for every other one: 13 s for 100 of them, a crash
    // from recursion for 300,000.
    const QString repeated = u"**/"_qs.repeated(100) + u'x';
    QTest::newRow("100 double stars, no match") << repeated << u"a/b/c/d/e/y"_qs << false;
    QTest::newRow("100 double stars, match") << repeated << u"a/b/c/d/e/x"_qs << true;
    QTest::newRow("300,000 double stars") << u"**/"_qs.repeated(300000) + u'x' << u"a/b/c/d/e/x"_qs << true;
    // The names b, c, d and e recur 40 times, which gives the double stars many places to stop,
    // and "xzy" fails at the last step because no z follows the y.
    QTest::newRow("double stars among names") << u"a/**/b/**/c/**/d/**/e/**/*x*y*z"_qs
                                              << u"a/"_qs + u"b/c/d/e/"_qs.repeated(40) + u"xzy"_qs << false;
    // Both long names end in c and none contains a b, so the answer is no, but only after the
    // stars have been tried in each folder.
    QTest::newRow("across folders") << u"**/*a*a*a*a*a*a*a*a*b/**"_qs << u"x/"_qs + many + u"c/"_qs + many + u"/y"_qs
                                    << false;
}

// Nothing is timed here: a matcher that tries every split would keep the test from finishing. The
// patterns are passed as excludes on m_plain, so git is neither needed nor run.
void TstIgnoreRules::runawayStarsEndQuickly()
{
    QFETCH(QString, pattern);
    QFETCH(QString, path);
    QFETCH(bool, ignored);
    const IgnoreRules rules(m_plain, {true, {pattern}});
    QCOMPARE(rules.isIgnored(path, false), ignored);
}

void TstIgnoreRules::unreadableRepository()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    const QString broken = m_temp.filePath(u"broken"_qs);
    QVERIFY(QDir().mkpath(broken));
    git({u"init"_qs, u"-q"_qs}, broken);
    // Keeps the signature with which an index begins and follows it with text, so the repository
    // is found but its index cannot be read.
    write(broken, ".git/index", "DIRC not an index");
    try {
        // The error is expected from the constructor, before any path is asked about.
        const IgnoreRules rules(broken, {});
        QFAIL("no error");
    } catch (const EVntoError &error) {
        QVERIFY2(error.message().startsWith(u"Cannot read the git repository of \"" + broken + u"\": "),
                 qPrintable(error.message()));
    }
    // Without git's rules the repository is not read at all.
    const IgnoreRules rules(broken, {false, {}});
    QVERIFY(rules.ignoresNothing());
}

void TstIgnoreRules::refusedRepositoryIsNotDropped_data()
{
    // How to spoil a fresh work tree that holds "a.log" under "*.log".
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("counted"); // the folder counted, below the work tree
    QTest::newRow("gitdir gone") << u"gitdir gone"_qs << QString();
    QTest::newRow("gitdir gone, from a subfolder") << u"gitdir gone"_qs << u"sub"_qs;
    QTest::newRow("owned by another user") << u"owner"_qs << QString();
    QTest::newRow("owned by another user, from a subfolder") << u"owner"_qs << u"sub"_qs;
}

// libgit2 reports both as no repository at all, which once counted every ignored file.
void TstIgnoreRules::refusedRepositoryIsNotDropped()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    QFETCH(QString, fault);
    QFETCH(QString, counted);
    // Only root may give files away, so these rows are skipped for other users.
    if (fault == u"owner" && ::geteuid() != 0)
        QSKIP("giving a repository to another user takes root");
    static int serial = 0;
    const QString root = m_temp.filePath(u"refused%1"_qs.arg(++serial));
    QVERIFY(QDir().mkpath(root));
    write(root, ".gitignore", "*.log\n");
    write(root, "a.log");
    write(root, "sub/b.log");
    if (fault == u"gitdir gone") {
        // A .git file that names a folder which does not exist, as is left behind when the real
        // repository has been moved or deleted.
        write(root, ".git", QByteArray("gitdir: " + EncodeFileName(root) + "/../gone-" + QByteArray::number(serial) + "/.git\n"));
    } else {
        // git refuses to work in a repository that belongs to a different user. lchown and
        // FTW_PHYS act on links themselves and not on their targets.
        git({u"init"_qs, u"-q"_qs}, root);
        const auto chown = [](const char *path, const struct stat *, int, FTW *) { return ::lchown(path, 4242, 4242); };
        QCOMPARE(::nftw(EncodeFileName(root).constData(), chown, 16, FTW_PHYS), 0);
    }
    const QString folder = counted.isEmpty() ? root : root + u'/' + counted;
    // Run directly and not through git(), which treats a non-zero exit as a failure and drops the
    // error text, and both are what this test is after.
    QProcess status;
    status.setWorkingDirectory(folder);
    status.start(m_git, {u"status"_qs});
    QVERIFY(status.waitForFinished(60000));
    // If git accepted the folder, the fixture would not be spoiled and the rest would prove
    // nothing.
    QVERIFY(status.exitCode() != 0);
    // Keeps the first line without its "fatal: " prefix: the text the rules must repeat word for
    // word.
    const QString reason = QString::fromUtf8(status.readAllStandardError()).section(u'\n', 0, 0).remove(u"fatal: "_qs);
    QVERIFY(!reason.isEmpty());
    try {
        const IgnoreRules rules(folder, {});
        QFAIL(qPrintable(u"counted as if no rules existed, where git says: "_qs + reason));
    } catch (const IgnoreRules::RepositoryError &error) {
        // The message names the folder that was counted, which in the subfolder rows is not the
        // root of the work tree.
        QCOMPARE(error.message(), u"Cannot read the git repository of \""_qs + folder + u"\": "_qs + reason);
    }
    const IgnoreRules rules(folder, {false, {}});
    QVERIFY(rules.ignoresNothing());
}

// Walk asks from the top down, so parents are known before their children. Here a fresh object
// gets deep paths first and has to work out the folders above by itself: build/inner/x.c is
// ignored only through "build/", and src/deeper/d.c is kept only through the .gitignore beside it.
void TstIgnoreRules::childAskedBeforeParent()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    const IgnoreRules rules(m_repo, {});
    QVERIFY(rules.isIgnored(u"build/inner/x.c", false));
    QVERIFY(!rules.isIgnored(u"build/tracked.c", false));
    QVERIFY(!rules.isIgnored(u"src/deeper/d.c", false));
    QVERIFY(!rules.isIgnored(u"sub/x.log", false));
}

// Runs on several threads at once, each with its rules: libgit2 starts once, the buffers are the threads' own.
void TstIgnoreRules::rulesOnSeveralThreadsAgree()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    // Sized before the threads start and never resized, so the reference each thread holds stays
    // valid and no two threads write to the same element.
    std::vector<QStringList> results(4);
    std::vector<std::thread> threads;
    for (QStringList &result : results) {
        threads.emplace_back([&result, this] {
            const IgnoreRules rules(m_repo, {true, {u"*.md"_qs}});
            result = kept(rules, m_repo);
        });
    }
    // All threads must end before the results are read and compared on the main thread.
    for (std::thread &thread : threads)
        thread.join();
    QStringList expected = gitListed(m_repo);
    // The one file in the tree that the extra "*.md" pattern removes.
    expected.removeAll(u"doc/readme.md"_qs);
    for (const QStringList &result : results)
        QCOMPARE(result, expected);
}

void TstIgnoreRules::stopBeforeLoadingEndsTheSearch()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    const std::atomic<bool> stop = true;
    // With the flag already set the constructor still succeeds and ignoresNothing answers; only
    // the first question about a path throws.
    const IgnoreRules rules(m_repo, {true, {}, &stop});
    QVERIFY(!rules.ignoresNothing());
    QVERIFY_THROWS_EXCEPTION(EAnalysisStopped, rules.isIgnored(u"main.c", false));
    // Outside a work tree nothing is loaded: the rules answer.
    const IgnoreRules plain(m_plain, {true, {u"*.txt"_qs}, &stop});
    QVERIFY(plain.isIgnored(u"b.txt", false));
}

// The walk loads the work trees inside as it meets them: a stop meanwhile ends it there.
void TstIgnoreRules::stopWhileLoadingANestedTreeEndsTheSearch()
{
    if (m_git.isEmpty())
        QSKIP("git is not installed");
    // The rules keep a pointer to the flag and look at it again later, so it has to outlive them;
    // it is declared first and therefore destroyed last.
    std::atomic<bool> stop = false;
    const IgnoreRules rules(m_repo, {true, {}, &stop});
    // Answered while the flag is clear, so the outer work tree's rules are in use before the stop
    // comes.
    QVERIFY(!rules.isIgnored(u"main.c", false));
    stop = true;
    QVERIFY_THROWS_EXCEPTION(EAnalysisStopped, rules.isIgnored(u"nested", true));
    // Even a path that was answered before throws once the flag is set, so a search cannot carry
    // on with what is already loaded.
    QVERIFY_THROWS_EXCEPTION(EAnalysisStopped, rules.isIgnored(u"main.c", false));
}

void TstIgnoreRules::cleanupTestCase()
{
    // QTemporaryDir removes by decoded names, which misses the fixtures' undecodable ones.
    const auto remove = [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); };
    // FTW_DEPTH visits the contents before their folder, which must be empty to be removed, and
    // FTW_PHYS removes links without following them. A non-zero result from the callback ends the
    // walk and is returned, so 0 means that everything is gone.
    QCOMPARE(::nftw(EncodeFileName(m_temp.path()).constData(), remove, 16, FTW_DEPTH | FTW_PHYS), 0);
}

QTEST_GUILESS_MAIN(TstIgnoreRules)
#include "tst_ignorerules.moc"
