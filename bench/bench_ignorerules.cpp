// The cost of git's ignore rules to a folder walk, on generated work trees: 100,000 files in 1,000
// folders with a .gitignore each (half of them tracked), and the same tree holding an ignored
// node_modules folder of another 100,000 files. Usage: vnto_bench_ignorerules [folder for the trees]
#include "FileSystem.h"
#include "IgnoreRules.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <dirent.h>
#include <time.h>

namespace {

// Processor time (user and system) rather than wall time: other builds on a shared machine then
// stretch no run, while every system call the rules make is still paid for.
double CpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

constexpr int FoldersPerLevel = 10; // three levels: 1,000 leaf folders
constexpr int FilesPerFolder = 100;

// Walks as the engine's search does (per folder: files, then subfolders, each in name order
// without case; hidden folders skipped; regular files only), asking the rules when there are any.
struct Walker
{
    const IgnoreRules *rules = nullptr;
    std::function<void(const QString &)> visit;
    long files = 0;

    void walk(const QByteArray &root, const QString &relative)
    {
        // root is in the file system's bytes, while relative is decoded text with '/' between
        // names and none in front, the form in which the rules are asked; it is encoded again to
        // open the folder.
        const QByteArray folder = relative.isEmpty() ? root : root + '/' + EncodeFileName(relative);
        DIR *dir = ::opendir(folder.constData());
        if (!dir)
            return;
        struct Entry { QString name; QString key; bool folder; };
        std::vector<Entry> entries;
        while (const dirent *de = ::readdir(dir)) {
            const char *n = de->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            // d_type alone decides, with no stat. Symbolic links are left out, so they cannot lead
            // the walk in a circle. The dot test is for folders only: .git is skipped but
            // .gitignore files count, so the plain tree gives 100,000 files + 1,001 of those +
            // .complete = 101,002.
            if (de->d_type != DT_REG && (de->d_type != DT_DIR || n[0] == '.'))
                continue;
            const QString name = DecodeFileName(n);
            // The lower-case key is made once per entry here, not in each comparison of the sort.
            entries.push_back({name, name.toLower(), de->d_type == DT_DIR});
        }
        ::closedir(dir);
        // The folder is closed by now, so the recursion below holds no more than one open at a
        // time, however deep it goes.
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
        const QString prefix = relative.isEmpty() ? relative : relative + u'/';
        for (const Entry &entry : entries) {
            if (entry.folder)
                continue;
            const QString path = prefix + entry.name;
            if (rules && rules->isIgnored(path, false))
                continue;
            ++files;
            if (visit)
                visit(QString::fromUtf8(root) + u'/' + path);
        }
        for (const Entry &entry : entries) {
            if (!entry.folder)
                continue;
            // An ignored folder is not entered, so nothing inside it is read or asked about:
            // node_modules costs one question instead of 100,000. The true tells the rules this is
            // a folder, as a pattern ending in '/' matches folders only.
            const QString path = prefix + entry.name;
            if (!rules || !rules->isIgnored(path, true))
                walk(root, path);
        }
    }
};

// Stands in for counting: every line of the file is read through the engine's text scanner.
struct LineCounter : TextLineSink
{
    long lines = 0;
    void text8(const char *, qsizetype, bool lineEnds) override { lines += lineEnds; }
    void text16(const char16_t *, qsizetype, bool lineEnds) override { lines += lineEnds; }
};

bool Run(const QString &folder, const QStringList &args)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    git.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    git.start(u"git"_qs, args);
    // waitForFinished(-1) has no time limit and is false when git cannot be started; the exit
    // state is read only after it, once it means something.
    return git.waitForFinished(-1) && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0;
}

void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A failure ends the program, so a tree with a failed write never gets its .complete mark.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Per folder: 100 files, of which the folder's .gitignore leaves out 15.
bool MakeTree(const QString &root, bool withNodeModules)
{
    // The mark is written last, so a tree left half made is removed and built anew. It says
    // nothing of the contents: after a change to this function, trees made earlier have to be
    // deleted by hand.
    if (QFile::exists(root + u"/.complete"_qs))
        return true;
    std::printf("generating %s ...\n", qPrintable(root));
    std::fflush(stdout);
    QDir(root).removeRecursively();
    const QByteArray source = "// generated\nint f(int x)\n{\n    return x + 1; /* one */\n}\n\n";
    for (int a = 0; a < FoldersPerLevel; ++a) {
        for (int b = 0; b < FoldersPerLevel; ++b) {
            for (int c = 0; c < FoldersPerLevel; ++c) {
                const QString folder = root + u"/a%1/b%2/c%3"_qs.arg(a).arg(b).arg(c);
                QDir().mkpath(folder);
                WriteFile(folder + u"/.gitignore"_qs, "*.o\n*.tmp\n!keep.tmp\n/generated_*.c\nbuild/\n");
                for (int i = 0; i < FilesPerFolder; ++i) {
                    QString name = u"file%1.c"_qs.arg(i, 3, 10, QLatin1Char('0'));
                    // i % 10 == 1 takes ten of the 100 numbers (1, 11 and so on to 91) and i % 20
                    // == 2 takes five (2, 22, 42, 62, 82): the 15 that *.tmp and /generated_*.c
                    // leave out.
                    if (i % 10 == 1)
                        name = u"scratch%1.tmp"_qs.arg(i);
                    else if (i % 20 == 2)
                        name = u"generated_%1.c"_qs.arg(i);
                    WriteFile(folder + u'/' + name, source);
                }
            }
        }
    }
    WriteFile(root + u"/.gitignore"_qs, "*.log\nnode_modules/\n");
    if (withNodeModules) {
        for (int p = 0; p < 1000; ++p) {
            const QString folder = root + u"/node_modules/package%1"_qs.arg(p);
            QDir().mkpath(folder);
            for (int i = 0; i < 100; ++i)
                WriteFile(folder + u"/index%1.js"_qs.arg(i), source);
        }
    }
    QStringList tracked{u"add"_qs, u".gitignore"_qs};
    // a0 to a4 are added, 500 of the 1,000 leaf folders. git add passes over the ignored files
    // inside them, so 85 sources and a .gitignore from each are tracked.
    for (int a = 0; a < FoldersPerLevel / 2; ++a)
        tracked << u"a%1"_qs.arg(a);
    // Each step needs the one before, and || stops at the first failure. The identity is given on
    // the command so that the commit does not depend on the user's git configuration.
    if (!Run(root, {u"init"_qs, u"-q"_qs}) || !Run(root, tracked)
        || !Run(root, {u"-c"_qs, u"user.name=bench"_qs, u"-c"_qs, u"user.email=bench@example.invalid"_qs,
                       u"commit"_qs, u"-q"_qs, u"-m"_qs, u"tree"_qs}))
        return false;
    WriteFile(root + u"/.complete"_qs, "");
    return true;
}

struct Measurement
{
    QString root;
    bool honourGit = true;
    bool read = false;
    double best = 1e9; // seconds
    long files = 0;

    void once()
    {
        const double start = CpuSeconds();
        // Built inside the timed span, so the ratios that main prints include the rules' setup.
        const IgnoreRules rules(root, {honourGit, {}});
        Walker walker;
        // Rules that ignore nothing are passed as null, which spares the walk a call per entry.
        walker.rules = rules.ignoresNothing() ? nullptr : &rules;
        LineCounter counter;
        if (read)
            walker.visit = [&counter](const QString &path) { ScanTextFile(path, counter); };
        walker.walk(EncodeFileName(root), QString());
        best = std::min(best, CpuSeconds() - start);
        files = walker.files;
    }
};

} // namespace

int main(int argc, char **argv)
{
    const QString base = QDir(QString::fromLocal8Bit(argc > 1 ? argv[1] : "build-bench/ignore-trees")).absolutePath();
    const QString plain = base + u"/tree"_qs;
    const QString withModules = base + u"/tree-node-modules"_qs;
    if (!MakeTree(plain, false) || !MakeTree(withModules, true)) {
        std::fprintf(stderr, "git failed while making the trees\n");
        return 1;
    }

    // Rounds take every run in turn and each keeps its best time, so a busy machine skews none.
    Measurement walk{plain, false, false}, walkRules{plain, true, false}, reading{plain, false, true},
        readRules{plain, true, true}, modulesWalkRules{withModules, true, false},
        modulesReadRules{withModules, true, true};
    const std::vector<Measurement *> runs{&walk, &walkRules, &reading, &readRules, &modulesWalkRules, &modulesReadRules};
    for (Measurement *run : runs)
        run->once(); // warms the caches
    // Drops the times of the warming round, which min would otherwise keep if one were the lowest.
    for (Measurement *run : runs)
        run->best = 1e9;
    double setup = 1e9;
    for (int round = 0; round < 7; ++round) {
        for (Measurement *run : runs)
            run->once();
        const double start = CpuSeconds();
        // Built on the larger tree and never walked with, so this times the setup alone.
        const IgnoreRules rules(withModules, {});
        setup = std::min(setup, CpuSeconds() - start);
    }

    const auto ms = [](double seconds) { return seconds * 1e3; };
    std::printf("100,000 files in 1,000 folders with a .gitignore each, half tracked\n(processor time, best of 7)\n");
    std::printf("  walk, no rules:            %8.1f ms  %6ld files\n", ms(walk.best), walk.files);
    std::printf("  walk + rules:              %8.1f ms  %6ld files  ratio %.2f\n", ms(walkRules.best),
                walkRules.files, walkRules.best / walk.best);
    std::printf("  rules setup (index, root patterns):  %.1f ms\n", ms(setup));
    // Spreads the extra time over the files of the plain walk: 0.15 s against 0.05 s for 100,000
    // files gives 1.00 us.
    std::printf("  decision cost per file, setup included: %.2f us\n",
                (walkRules.best - walk.best) * 1e6 / double(walk.files));
    std::printf("  walk + read, no rules:     %8.1f ms  %6ld files\n", ms(reading.best), reading.files);
    // The rules also spare the reading of 15 files a folder, so this ratio weighs their cost
    // against that saving and can fall below 1.
    std::printf("  walk + rules + read:       %8.1f ms  %6ld files  ratio %.2f (at most 1.25)\n",
                ms(readRules.best), readRules.files, readRules.best / reading.best);
    std::printf("the same tree with an ignored node_modules of 100,000 files\n");
    std::printf("  walk + rules:              %8.1f ms  ratio %.2f to the tree without it\n",
                ms(modulesWalkRules.best), modulesWalkRules.best / walkRules.best);
    std::printf("  walk + rules + read:       %8.1f ms  ratio %.2f to the tree without it (at most 1.1)\n",
                ms(modulesReadRules.best), modulesReadRules.best / readRules.best);
    // The limits above are printed for the reader, not checked: a ratio past them still exits with
    // 0.
    return 0;
}
