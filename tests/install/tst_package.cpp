// The Debian package as a user gets it: cpack builds it once, dpkg-deb unpacks it into a scratch
// root, and every check below looks at that root, never at the build tree.
#include "VntoConfig.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Result of one finished child process. exitCode stays -1 when the program could not start, ran
// out of time or crashed, so a caller's single test against 0 covers those cases too. After a
// failed start or a timeout, err holds Qt's error text instead of the program's own output.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    Run result;
    // The 240 seconds have to cover the slowest caller, the cpack build. On a timeout the early
    // return destroys the QProcess, which kills the child, so no process outlives the call.
    if (!process.waitForStarted() || !process.waitForFinished(240'000)) {
        result.err = process.errorString();
        return result;
    }
    // After a crash QProcess gives no meaningful exit code, so it is replaced by -1 and cannot
    // pass for a success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString readText(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened and an empty one look the same to the caller: both give an
    // empty string.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A gzip-compressed file's text, read through gzip itself.
QString readCompressed(const QString &path)
{
    // With -dc gzip writes the text to standard output and leaves the installed file as it is. A
    // missing or damaged file makes gzip exit non-zero and gives an empty string.
    const Run gzip = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    return gzip.exitCode == 0 ? gzip.out : QString();
}

// The keys of the [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString &path)
{
    QHash<QString, QString> keys;
    // Keys count only while the latest header was [Desktop Entry], so an action group further down
    // with its own Name or Exec cannot overwrite the main ones.
    bool inGroup = false;
    const QStringList lines = readText(path).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Header lines are tested first and so are not taken for keys. The value is everything
        // after the first equals sign: "Exec=a --b=c" is stored as Exec with "a --b=c". If a key
        // is repeated, the last one wins.
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Text of every element with this name, in document order.
QStringList xmlTexts(const QString &path, const QString &element)
{
    QStringList texts;
    // An XML error also makes atEnd() true, so a broken or missing document ends the loop with the
    // texts collected up to that point, possibly none. Callers compare against exact lists or
    // counts to notice that.
    QXmlStreamReader xml(readText(path));
    while (!xml.atEnd()) {
        // readElementText() reads on to the matching end tag, so the loop resumes behind the
        // element. It accepts text only: a child element inside raises a parse error and ends the
        // search.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element)
            texts << xml.readElementText().trimmed();
    }
    return texts;
}

} // namespace

// initTestCase() fills m_deb and m_root, and the other tests only read them. Qt Test runs it
// before any data function, which is why validators_data() can already look up files in the
// unpacked root. If it fails or skips, the remaining tests do not run.
class TestPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_scratch;
    QString m_deb;
    QString m_root;

    // Takes a path below /usr without a leading slash and does not check that it exists.
    QString installed(const QString &relative) const { return m_root + QLatin1String("/usr/") + relative; }
    // Gives the full path only when exactly one file in the folder has the suffix. None, two or a
    // missing folder all give an empty string, so one emptiness check in a test catches both a
    // lost file and a stray extra one.
    QString onlyFile(const QString &folder, const QString &suffix) const
    {
        const QStringList names = QDir(installed(folder)).entryList({QLatin1Char('*') + suffix}, QDir::Files);
        return names.size() == 1 ? installed(folder) + QLatin1Char('/') + names.first() : QString();
    }
    QString desktopFile() const { return onlyFile(QStringLiteral("share/applications"), QStringLiteral(".desktop")); }
    QString metainfoFile() const { return onlyFile(QStringLiteral("share/metainfo"), QStringLiteral(".metainfo.xml")); }
    QString mimeFile() const { return onlyFile(QStringLiteral("share/mime/packages"), QStringLiteral(".xml")); }
    // An installed manual page, uncompressed into the scratch folder for the tools that read it.
    QString manPage(const QString &program) const
    {
        // Empty text stands for a page that is missing or cannot be decompressed, and becomes an
        // empty path below instead of an empty file that a checker might accept.
        const QString text = readCompressed(installed(QLatin1String("share/man/man1/") + program + QLatin1String(".1.gz")));
        // The name depends only on the program, so a second call overwrites the first copy with
        // the same text.
        const QString path = m_scratch.filePath(program + QLatin1String(".1"));
        QFile file(path);
        if (text.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return QString();
        // The file object is closed as the function returns, so the text is flushed to disk before
        // the caller or an outside tool opens it.
        return path;
    }

private slots:
    void initTestCase();
    void controlFields();
    void installedProgramsRun_data();
    void installedProgramsRun();
    void installedVntoCountsAFolder();
    void validators_data();
    void validators();
    void lintianAcceptsThePackage();
    void desktopEntryNamesInstalledFiles();
    void desktopEntryOpensFoldersAndProjects();
    void completionInstalled();
    void iconRenderedAtEverySize_data();
    void iconRenderedAtEverySize();
    void metainfoNamesShippedFiles();
    void manPageCoversHelp_data();
    void manPageCoversHelp();
};

void TestPackage::initTestCase()
{
    // dpkg-shlibdeps is not called here directly; packaging needs it to work out the library
    // dependencies that controlFields() checks. Skipping at this point skips the whole test
    // program.
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    }
    QVERIFY(m_scratch.isValid());
    const QString out = m_scratch.filePath(QStringLiteral("out"));
    // -B sends the result to the scratch folder, so an older package lying in the build tree
    // cannot be picked up by mistake.
    const Run cpack = run(QStringLiteral(VNTO_CPACK),
                          {QStringLiteral("--config"), QStringLiteral(VNTO_CPACK_CONFIG), QStringLiteral("-G"),
                           QStringLiteral("DEB"), QStringLiteral("-B"), out});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // More than one package would make the choice of first() below arbitrary and leave the others
    // unchecked.
    QCOMPARE(debs.size(), 1);
    m_deb = out + QLatin1Char('/') + debs.first();

    m_root = m_scratch.filePath(QStringLiteral("root"));
    // -x only extracts the file tree: it needs no root rights, runs no maintainer scripts and
    // leaves the system's package database alone.
    const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.err));
}

void TestPackage::controlFields()
{
    // Asked for several fields, dpkg-deb prints each with its name in front; asked for one, it
    // prints the bare value. The searches below rely on the names being there.
    const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Package"),
                                                        QStringLiteral("Version"), QStringLiteral("Depends")});
    QCOMPARE(fields.exitCode, 0);
    QVERIFY(fields.out.contains(QLatin1String("Package: varnetto\n")));
    // The closing newline makes the match exact: with version 1.2, neither "Version: 1.2.1" nor
    // "Version: 1.2-1" would pass.
    QVERIFY(fields.out.contains(QLatin1String("Version: ") + QLatin1String(VntoConfig::Version) + QLatin1Char('\n')));

    // Linked libraries come from dpkg-shlibdeps; the window's plugins (X11, JPEG) live in Qt's GUI
    // package, which the window links as well.
    QStringList needed = {QStringLiteral("libc6"), QStringLiteral("libstdc++6"), QStringLiteral("libqt6core6")};
#ifdef VNTO_HAS_VARNETTO
    needed << QStringLiteral("libqt6gui6") << QStringLiteral("libqt6widgets6");
#endif
    const QString depends = fields.out.section(QLatin1String("Depends: "), 1).trimmed();
    // Each dependency is cut down to its bare package name: " libc6 (>= 2.34)" is trimmed, cut at
    // the first space and gives "libc6", while "name:any" loses its architecture part. Of
    // alternatives written "a | b" only "a" is kept.
    QStringList packages;
    for (const QString &entry : depends.split(QLatin1Char(',')))
        packages << entry.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
    for (const QString &package : std::as_const(needed))
        QVERIFY2(packages.contains(package), qPrintable(package + QLatin1String(" missing in ") + depends));
}

void TestPackage::installedProgramsRun_data()
{
    QTest::addColumn<QString>("program");
#if !defined(VNTO_HAS_VNTO) && !defined(VNTO_HAS_VARNETTO)
    // Without this row QFETCH would have no data to read. Its empty name is what the test turns
    // into a skip with a reason.
    QTest::newRow("none built") << QString();
#endif
#ifdef VNTO_HAS_VNTO
    QTest::newRow("vnto") << QStringLiteral("vnto");
#endif
#ifdef VNTO_HAS_VARNETTO
    QTest::newRow("varnetto") << QStringLiteral("varnetto");
#endif
}

void TestPackage::installedProgramsRun()
{
    QFETCH(QString, program);
    if (program.isEmpty())
        QSKIP("neither program is built");
    const QFileInfo binary(installed(QLatin1String("bin/") + program));
    QVERIFY2(binary.isFile() && binary.isExecutable(), qPrintable(binary.filePath()));
    if (program != QLatin1String("vnto"))
        return; // the window program takes no arguments; being there and executable is all we can ask
    const Run version = run(binary.filePath(), {QStringLiteral("--version")});
    QVERIFY2(version.exitCode == 0, qPrintable(version.err));
    // The version may stand anywhere in this output; the fileinfo check below is stricter and
    // wants the label, a tab, the version and the line end.
    QVERIFY2(version.out.contains(QLatin1String(VntoConfig::Version)), qPrintable(version.out));

    // The package strips its programs; the version block they carry (the about window shows it)
    // must survive that.
    const Run info = run(binary.filePath(), {QStringLiteral("fileinfo")});
    QVERIFY2(info.exitCode == 0, qPrintable(info.err));
    QVERIFY2(info.out.contains(QLatin1String("File Version\t") + QLatin1String(VntoConfig::Version) + QLatin1Char('\n')),
             qPrintable(info.out));
}

void TestPackage::installedVntoCountsAFolder()
{
#ifndef VNTO_HAS_VNTO
    // QSKIP returns from the function, so the rest is still compiled in a build without vnto but
    // does not run.
    QSKIP("vnto is not built");
#endif
    const Run count = run(installed(QStringLiteral("bin/vnto")),
                          {QStringLiteral("count"), QStringLiteral("--lang"), QStringLiteral("delphi"),
                           QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral(VNTO_FIXTURES "/tree")});
    QVERIFY2(count.exitCode == 0, qPrintable(count.err));
    // The leading line break ties the match to the start of a row, so the first field must be
    // exactly "A". The closing semicolon ends the last number, so 1 does not match a 10.
    QVERIFY2(count.out.contains(QLatin1String("\r\nA;6;2;0;4;1;")), qPrintable(count.out));
    QVERIFY2(count.out.contains(QLatin1String("\r\nB;3;2;1;0;0;")), qPrintable(count.out));
}

void TestPackage::validators_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");

    QTest::newRow("desktop entry") << QStringLiteral("desktop-file-validate") << QStringList() << desktopFile();
    // --no-net keeps appstreamcli from looking up the addresses in the file, so the result does
    // not depend on a connection.
    QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                              << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net")} << metainfoFile();
    // -t runs tbl, -ww turns on every warning, -z renders without output. Anything on stderr is a fault.
    for (const char *program : {"vnto", "varnetto"}) {
        // There is no #ifdef around these rows: both pages have to be in the package whichever of
        // the programs was built.
        QTest::addRow("man page %s", program)
            << QStringLiteral("groff")
            << QStringList{QStringLiteral("-t"), QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                           QStringLiteral("-z")}
            << manPage(QString::fromLatin1(program));
    }
}

void TestPackage::validators()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    if (QStandardPaths::findExecutable(tool).isEmpty())
        QSKIP(qPrintable(tool + QLatin1String(" is not installed")));
    // The lookups give an empty path when a file is missing or not unique. It has to fail here,
    // before the tool is started with an empty argument.
    QVERIFY2(QFileInfo(file).isFile(), "the package holds exactly one such file");
    const Run check = run(tool, arguments << file);
    QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
    // groff can print warnings and still exit with 0, so its error output has to be empty as well.
    if (tool == QLatin1String("groff"))
        QVERIFY2(check.err.isEmpty(), qPrintable(check.err));
}

void TestPackage::desktopEntryNamesInstalledFiles()
{
    const QString path = desktopFile();
    QVERIFY(!path.isEmpty());
    const QHash<QString, QString> entry = desktopEntry(path);
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Varnetto (VNTO)"));
    QCOMPARE(entry.value(QStringLiteral("GenericName")), QStringLiteral("Source line counter"));
    QCOMPARE(entry.value(QStringLiteral("Categories")), QStringLiteral("Development;"));

    // The window program is what the launcher starts; the icon carries the entry's own id.
    const QString exec = entry.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    // Only the command word is compared; the field code after it is checked in
    // desktopEntryOpensFoldersAndProjects().
    QCOMPARE(exec, QStringLiteral("varnetto"));
#ifdef VNTO_HAS_VARNETTO
    QVERIFY(QFileInfo(installed(QLatin1String("bin/") + exec)).isExecutable());
#endif
    // completeBaseName() removes only the last suffix, so an id with dots survives:
    // "a.b.c.desktop" gives "a.b.c", where baseName() would give "a".
    const QString id = QFileInfo(path).completeBaseName();
    QCOMPARE(entry.value(QStringLiteral("Icon")), id);
    QVERIFY(QFileInfo::exists(installed(QLatin1String("share/icons/hicolor/scalable/apps/") + id + QLatin1String(".svg"))));
}

// Debian's own checker: no error and no warning (informational notes are allowed).
void TestPackage::lintianAcceptsThePackage()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QSKIP("lintian is not installed");
    // --fail-on makes errors and warnings alike change the exit code, and a display limit of 0
    // lists every occurrence instead of cutting off repeated ones.
    const Run lintian = run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                                                        QStringLiteral("--tag-display-limit"), QStringLiteral("0"), m_deb});
    QStringList findings;
    for (const QString &line : lintian.out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            findings << line;
    }
    // The collected lines are checked before the exit code, so a failure shows just the findings.
    // The exit code then still catches a run in which lintian itself broke down.
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QLatin1Char('\n'))));
    QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.out + lintian.err));
}

// The file manager offers Varnetto for folders and Delphi projects, and hands the path over.
void TestPackage::desktopEntryOpensFoldersAndProjects()
{
    const QHash<QString, QString> entry = desktopEntry(desktopFile());
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("varnetto %f"));
    // Desktop entry lists normally end in a semicolon, which would otherwise leave an empty type
    // at the end.
    const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVERIFY2(types.contains(QStringLiteral("inode/directory")), qPrintable(types.join(QLatin1Char(';'))));

    // The project types come from our own MIME package: the shared database, built from it by
    // its own tool, must name each type the entry declares and map the two suffixes to them.
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        QSKIP("update-mime-database is not installed");
    const QString database = m_scratch.filePath(QStringLiteral("mime"));
    // update-mime-database reads the packages folder below the directory it is given and writes
    // its results next to it. Working in the scratch folder leaves the user's and the system's
    // databases untouched.
    QVERIFY(QDir().mkpath(database + QLatin1String("/packages")));
    QVERIFY(QFile::copy(mimeFile(), database + QLatin1String("/packages/") + QFileInfo(mimeFile()).fileName()));
    const Run update = run(QStringLiteral("update-mime-database"), {database});
    QVERIFY2(update.exitCode == 0, qPrintable(update.err));
    const QString globs = readText(database + QLatin1String("/globs2"));
    // Lines in globs2 read weight:type:pattern. Starting the search at the first colon lets the
    // weight be any number.
    QVERIFY2(globs.contains(QLatin1String(":text/x-delphi-project:*.dpr")), qPrintable(globs));
    QVERIFY2(globs.contains(QLatin1String(":text/x-delphi-package:*.dpk")), qPrintable(globs));
    const QString known = readText(database + QLatin1String("/types"));
    // Each type has to match a whole line of the types file, so a longer name containing it does
    // not count. inode/directory is left out because the database here is built from the package's
    // own file alone.
    for (const QString &type : types) {
        if (type != QLatin1String("inode/directory"))
            QVERIFY2(known.split(QLatin1Char('\n')).contains(type), qPrintable(type));
    }
}

void TestPackage::completionInstalled()
{
    const QString script = installed(QStringLiteral("share/bash-completion/completions/vnto"));
    QVERIFY(QFileInfo(script).isFile());
    // bash -n parses the script without running it, so only its syntax is checked.
    const Run check = run(QStringLiteral("bash"), {QStringLiteral("-n"), script});
    QVERIFY2(check.exitCode == 0 && check.err.isEmpty(), qPrintable(check.err));
}

void TestPackage::iconRenderedAtEverySize_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestPackage::iconRenderedAtEverySize()
{
    QFETCH(int, size);
    const QString id = QFileInfo(desktopFile()).completeBaseName();
    // arg() replaces both %1 marks at once: size 48 gives "48x48".
    const QString path = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + id + QLatin1String(".png"));
    const QImage icon(path);
    QVERIFY2(!icon.isNull(), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
    // Rounded corners stay clear; the middle is painted, so the render did not come out blank.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    // An image without an alpha channel reads as 255 everywhere and fails at the corner, while a
    // fully transparent one passes there and fails here.
    QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
}

void TestPackage::metainfoNamesShippedFiles()
{
    const QString path = metainfoFile();
    QVERIFY(!path.isEmpty());
    // The file name carries two suffixes, so it is stripped twice: "a.b.metainfo.xml" becomes
    // "a.b.metainfo" and then "a.b".
    const QString id = QFileInfo(QFileInfo(path).completeBaseName()).completeBaseName();
    // xmlTexts() collects elements at any depth, so comparing with a list of one also fails when a
    // second id element appears anywhere in the file.
    QCOMPARE(xmlTexts(path, QStringLiteral("id")), QStringList{id});
    QCOMPARE(xmlTexts(path, QStringLiteral("launchable")), QStringList{id + QLatin1String(".desktop")});
    QCOMPARE(QFileInfo(desktopFile()).fileName(), id + QLatin1String(".desktop"));
    QCOMPARE(xmlTexts(path, QStringLiteral("release")).size(), 1);

    QStringList expected;
#ifdef VNTO_HAS_VARNETTO
    expected << QStringLiteral("varnetto");
#endif
#ifdef VNTO_HAS_VNTO
    expected << QStringLiteral("vnto");
#endif
    // Names are struck off as the metainfo lists them, and what remains is missing. A listed
    // program that this build left out is no failure.
    for (const QString &binary : xmlTexts(path, QStringLiteral("binary")))
        expected.removeAll(binary);
    QVERIFY2(expected.isEmpty(), qPrintable(expected.join(QLatin1Char(' ')) + QLatin1String(" not provided")));

    // The screenshots are published from docs/: each named picture must be in the repository.
    const QStringList images = xmlTexts(path, QStringLiteral("image"));
    QVERIFY(!images.isEmpty());
    for (const QString &image : images) {
        // Only the last part of the address matters: "x/docs/a.png" is looked up as "a.png".
        const QString name = image.section(QLatin1Char('/'), -1);
        QVERIFY2(QFileInfo::exists(QStringLiteral(VNTO_SOURCE_DIR "/docs/") + name), qPrintable(name));
    }
}

void TestPackage::manPageCoversHelp_data()
{
    QTest::addColumn<QString>("program");
    // Names the patterns in the test have to find in the help. Should its layout change so that
    // they match nothing, the test fails here instead of passing with an empty list.
    QTest::addColumn<QStringList>("named");
#ifdef VNTO_HAS_VNTO
    QTest::newRow("vnto") << QStringLiteral("vnto")
                          << QStringList{QStringLiteral("--format"), QStringLiteral("count"), QStringLiteral("json")};
#endif
#ifdef VNTO_HAS_VARNETTO
    QTest::newRow("varnetto") << QStringLiteral("varnetto") << QStringList{QStringLiteral("--smoke")};
#endif
}

// Each man page is the long form of its program's --help: every command, option, language and
// format that the help names must be documented there.
void TestPackage::manPageCoversHelp()
{
    QFETCH(QString, program);
    QFETCH(QStringList, named);
    const Run help = run(installed(QLatin1String("bin/") + program), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QString manPage = readText(this->manPage(program));
    QVERIFY(!manPage.isEmpty());
    // The page is read as roff source, not rendered, and a minus sign is written there with a
    // backslash: "\-\-format" has to become "--format" before names can be compared.
    manPage.replace(QLatin1String("\\-"), QLatin1String("-"));

    QStringList names;
    // Options: every -x and --name.
    QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*)"));
    // The look-behind stops a hyphen inside a word from starting an option: "read-only" yields
    // nothing, while "--no-net" is taken whole.
    for (const QRegularExpressionMatch &match : option.globalMatch(help.out))
        names << match.captured(1);
    // Commands, from the usage lines.
    QRegularExpression command(QStringLiteral("^\\s*(?:Usage:)?\\s*vnto (?:\\[options\\] )?([a-z]+)"),
                               QRegularExpression::MultilineOption);
    // The multi-line option lets ^ match at each line, so "Usage: vnto count" and a following
    // "vnto [options] count" both give "count". The help of varnetto has no line start that fits.
    for (const QRegularExpressionMatch &match : command.globalMatch(help.out))
        names << match.captured(1);
    // Choices written a|b|c (the languages).
    QRegularExpression choices(QStringLiteral("\\b[a-z]+(?:\\|[a-z]+)+\\b"));
    for (const QRegularExpressionMatch &match : choices.globalMatch(help.out))
        names << match.captured(0).split(QLatin1Char('|'));
    // The formats, as the --format line lists them.
    const QString formatLine = help.out.section(QLatin1String("--format"), 1).section(QLatin1Char('\n'), 0, 0);
    // formatLine is the text behind the first "--format" in the help, up to the end of that line.
    // Dropping its first two space-separated fields removes the empty one before the leading space
    // and the option's placeholder: " X csv or json" leaves "csv or json", and the loop then
    // discards "or".
    QRegularExpression format(QStringLiteral("\\b[a-z]+\\b"));
    for (const QRegularExpressionMatch &match : format.globalMatch(formatLine.section(QLatin1Char(' '), 2))) {
        if (match.captured(0) != QLatin1String("or") && match.captured(0) != QLatin1String("default"))
            names << match.captured(0);
    }
    names.removeDuplicates();
    for (const QString &name : std::as_const(named))
        QVERIFY2(names.contains(name), qPrintable(name));

    QStringList missing;
    for (const QString &name : std::as_const(names)) {
        // \b would not do here, since an option starts with a hyphen. Refusing word characters and
        // hyphens on both sides means "--format" is not satisfied by "--formats", nor "count" by
        // "--count".
        const QRegularExpression word(QStringLiteral("(?<![\\w-])") + QRegularExpression::escape(name)
                                      + QStringLiteral("(?![\\w-])"));
        if (!word.match(manPage).hasMatch())
            missing << name;
    }
    // All the gaps are gathered first, so one failure lists every undocumented name.
    QVERIFY2(missing.isEmpty(), qPrintable(QLatin1String("not in the man page: ") + missing.join(QLatin1Char(' '))));
}

// The guiless main creates only a QCoreApplication, so the tests run without a display; QImage,
// used for the icons, does not need one.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
