// The Pascal project reader on any project-file bytes. The unit list must equal a plain
// reference written here from the reading rules, and a run over it must analyse exactly the
// listed entries that are files, with totals that are the sums of the documents.
#include "o_QZProjectParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// Reaches the collecting step alone, so that the unit list can be compared before any document is
// built from it.
class Probe : public TqzDelphiProject
{
public:
    QStringList collect(const QString &projectFile)
    {
        CollectProjectFiles(projectFile);
        return FClensedProjectFiles;
    }
};

void writeFile(const QString &path, QByteArrayView bytes)
{
    // Truncating matters because the project file is written again for every input: a shorter
    // input would otherwise keep the tail of a longer one. The file is closed when the function
    // returns, before the reader opens it.
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file opens");
    check(file.write(bytes.data(), bytes.size()) == bytes.size(), "scratch file written");
}

// The project's folder holds a few units; the current directory (another folder) holds one more,
// so quoted names find files both ways.
struct Scene
{
    QTemporaryDir project;
    QTemporaryDir current;
    QString projectFile;

    Scene()
    {
        check(project.isValid() && current.isValid(), "scratch folders exist");
        QDir(project.path()).mkdir(QStringLiteral("sub"));
        writeFile(project.filePath(QStringLiteral("a.pas")), "unit a;\n{ x\n}\nend.\n");
        writeFile(project.filePath(QStringLiteral("B.pas")), "// b\n\nx; // y\n");
        writeFile(project.filePath(QStringLiteral("sub/c.pas")), "(* c *)\r\n");
        writeFile(current.filePath(QStringLiteral("here.pas")), "here\n");
        // The current directory belongs to the whole process, so relative names in the reader and
        // in the reference resolve against the same folder.
        check(QDir::setCurrent(current.path()), "current directory set");
        projectFile = project.filePath(QStringLiteral("p.dpr"));
    }
};

// The last quoted piece of the line, or none with fewer than two quotes. Each closing quote also
// opens the next piece: 'a'b' gives a, then b, and b is returned.
std::optional<QString> quotedName(const QString &line)
{
    std::optional<QString> name;
    for (qsizetype at = line.indexOf(u'\''); at >= 0;) {
        const qsizetype next = line.indexOf(u'\'', at + 1);
        if (next < 0)
            break;
        name = line.mid(at + 1, next - at - 1);
        at = next;
    }
    return name;
}

// The text from the last dot must be exactly ".pas", case included: "x.pas" passes, "x.PAS" and
// "x.pas.bak" do not.
bool isPascalUnit(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && !name.mid(dot).contains(u'/') && name.mid(dot) == QStringLiteral(".pas");
}

QStringList referenceUnits(const QString &projectFile)
{
    // A project file that is missing or cannot be opened is read as empty bytes and so gives no
    // units.
    const QString folder = QFileInfo(projectFile).path() + u'/';
    QStringList units;
    for (const QString &line : TextLinesOf(QFileInfo(projectFile).isFile() ? [&] {
             QFile f(projectFile);
             return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
         }() : QByteArray())) {
        const std::optional<QString> name = quotedName(line);
        if (!name || name->isEmpty())
            continue;
        // The name as quoted is compared with the entries as stored. Here.pas after here.pas is
        // dropped, while a.pas, stored with the project folder in front, does not equal a second
        // bare a.pas.
        bool listed = false;
        for (const QString &unit : std::as_const(units))
            listed = listed || unit.compare(*name, Qt::CaseInsensitive) == 0;
        if (listed || !isPascalUnit(*name))
            continue;
        // A name that is a file from the current directory stays as written; others get the
        // project folder in front, whether or not a file is there.
        units.append(QFileInfo(*name).isFile() ? *name : folder + *name);
    }
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Built once and kept for the whole process; between inputs just the project file changes.
    static Scene scene;
    writeFile(scene.projectFile, QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));

    Probe probe;
    const QStringList units = probe.collect(scene.projectFile);
    check(units == referenceUnits(scene.projectFile), "units follow the reading rules");

    TqzDelphiProject parser;
    parser.SetDocumentClass(&TqzDelphiDocument::Create);
    parser.SetProjectFile(scene.projectFile);
    parser.AnalyzeProject();
    qint64 total = 0, normal = 0, comment = 0, empty = 0, mixed = 0;
    int next = 0;
    for (const QString &unit : units) {
        // A skipped entry must not advance next: with missing.pas and then a.pas in the list,
        // document 0 is a.pas.
        if (!QFileInfo(unit).isFile())
            continue;
        check(next < parser.Count(), "every listed file is analysed");
        const TqzProjectDocument *d = parser.Documents(next++);
        check(d->ProjectFile() == unit, "documents follow the list");
        total += d->TotalLineCount();
        normal += d->NormaLinesCount();
        comment += d->CommentLinesCount();
        empty += d->EmptyLinesCount();
        mixed += d->MixedLinesCount();
    }
    // The loop finds missing documents; this finds surplus ones.
    check(next == parser.Count(), "only listed files are analysed");
    check(parser.TotalLineCount() == total && parser.NormaLinesCount() == normal
              && parser.CommentLinesCount() == comment && parser.EmptyLinesCount() == empty
              && parser.MixedLinesCount() == mixed,
          "totals are the sums of the documents");
    return 0;
}
