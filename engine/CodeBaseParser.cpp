#include "CodeBaseParser.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "MarkerClassifier.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include <unistd.h>

namespace {

// The first line of a file without extension, to tell a script by its "#!" line. A file that
// cannot be read is no script we know.
QByteArray FirstBytes(const QString &path)
{
    try {
        const int fd = OpenRegularFileForReading(path);
        char buffer[256];
        ssize_t n;
        do
            n = ::read(fd, buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        ::close(fd);
        return n > 0 ? QByteArray(buffer, qsizetype(n)) : QByteArray();
    } catch (const EVntoError &) {
        return {};
    }
}

double Percent(qint64 count, qint64 total)
{
    return total > 0 ? double(count) / double(total) * 100.0 : 0.0;
}

} // namespace

TqzLanguageDocument::TqzLanguageDocument(const LanguageDefinition &language, qsizetype rootLength, QObject *AOwner)
    : TqzProjectDocument(AOwner)
    , FLanguage(&language)
    , FRootLength(rootLength)
{
}

TqzLineKind TqzLanguageDocument::ClassifyLine(const QString &ALine) const
{
    return ClassifyLineText(*FLanguage, QStringView(ALine));
}

TqzLineCounts TqzLanguageDocument::CountProjectFileLines() const
{
    return CountFileLines(*FLanguage, ProjectFile());
}

void TqzCodeBaseParser::SearchFolder(const QString &AFolder, bool LookInSubFolders)
{
    FLanguages.clear();
    FRootLength = AFolder.endsWith(u'/') ? AFolder.size() : AFolder.size() + 1;
    const TqzExclusion &exclusion = Exclusion();
    const auto found = [&](const QString &path, qsizetype nameStart, FolderEntryType type) {
        if (type == FolderEntryType::Folder)
            return;
        const QStringView name = QStringView(path).mid(nameStart);
        const LanguageDefinition *language = LanguageOfFileName(name);
        if (!language && !MayBeScript(name))
            return;
        if (exclusion && exclusion(QStringView(path).mid(FRootLength), false))
            return;
        if (!language)
            language = LanguageOfShebang(FirstBytes(path));
        if (!language)
            return;
        FFoundFiles.append(path);
        FListedAsFile.push_back(type == FolderEntryType::RegularFile);
        FLanguages.push_back(quint16(language - LanguageDefinitions().data()));
        EntryFound();
    };
    const auto enter = [&](const QString &path) {
        return LookInSubFolders && !(exclusion && exclusion(QStringView(path).mid(FRootLength), true));
    };
    ::WalkFolder(AFolder, found, enter);
}

std::unique_ptr<TqzProjectDocument> TqzCodeBaseParser::CreateDocument(qsizetype index, const QString &path)
{
    const bool searching = CountingWhileSearching();
    const std::vector<quint16> &languages = searching ? FLanguages : FResultLanguages;
    if (size_t(index) >= languages.size())
        return TqzProjectParser::CreateDocument(index, path);
    auto document = std::make_unique<TqzLanguageDocument>(LanguageDefinitions()[languages[size_t(index)]],
                                                           searching ? FRootLength : FResultRootLength);
    // The rule that names identifiers only would leave a name with other characters empty.
    document->setObjectName(LanguageDocumentName(path));
    return document;
}

void TqzCodeBaseParser::EntriesBecomeResults()
{
    FResultLanguages = std::move(FLanguages);
    FLanguages.clear();
    FResultRootLength = FRootLength;
}

QString LanguageDocumentName(QStringView path)
{
    const QStringView fileName = path.mid(path.lastIndexOf(u'/') + 1);
    qsizetype start = 0;
    while (start < fileName.size() && fileName[start] == u'.')
        ++start;
    const qsizetype dot = fileName.indexOf(u'.', start);
    return (dot > 0 ? fileName.left(dot) : fileName).toString();
}

std::vector<LanguageSummary> SummarizeLanguages(const TqzProjectParser &parser)
{
    std::map<const LanguageDefinition *, LanguageSummary> byLanguage;
    for (int i = 0; i < parser.Count(); ++i) {
        const LanguageDefinition *language = parser.DocumentLanguage(i);
        if (!language)
            continue;
        const TqzLineCounts counts = parser.DocumentCounts(i);
        LanguageSummary &s = byLanguage[language];
        if (s.files == 0)
            s.name = QString::fromLatin1(language->name);
        ++s.files;
        s.counts.TotalLineCount += counts.TotalLineCount;
        s.counts.NormaLinesCount += counts.NormaLinesCount;
        s.counts.MixedLinesCount += counts.MixedLinesCount;
        s.counts.CommentLinesCount += counts.CommentLinesCount;
        s.counts.EmptyLinesCount += counts.EmptyLinesCount;
    }
    // The map is keyed by row address, which is table order.
    std::vector<LanguageSummary> rows;
    for (auto &[language, s] : byLanguage)
        rows.push_back(std::move(s));
    return FinishLanguageSummaries(std::move(rows));
}

std::vector<LanguageSummary> FinishLanguageSummaries(std::vector<LanguageSummary> rows)
{
    for (LanguageSummary &s : rows) {
        s.normalPercent = Percent(s.counts.NormaLinesCount, s.counts.TotalLineCount);
        s.mixedPercent = Percent(s.counts.MixedLinesCount, s.counts.TotalLineCount);
        s.commentPercent = Percent(s.counts.CommentLinesCount, s.counts.TotalLineCount);
        s.emptyPercent = Percent(s.counts.EmptyLinesCount, s.counts.TotalLineCount);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LanguageSummary &a, const LanguageSummary &b) {
        return a.counts.TotalLineCount > b.counts.TotalLineCount;
    });
    return rows;
}
