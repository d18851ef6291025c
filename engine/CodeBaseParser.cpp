/*
 * Searches a folder tree for files whose language can be told from name or content, and adds up
 * their line counts per language. The walk in SearchFolder() stores a language row number for each
 * file it accepts, and CreateDocument() uses the number at the same index to build a document that
 * counts by marker or lexical rules. While a search runs the numbers come from FLanguages;
 * EntriesBecomeResults() then moves them to FResultLanguages, so later documents depend on that
 * call. Parsers of other kinds get their document class from a table built at compile time, and
 * the summaries take finished counts from the parser.
 */
#include "CodeBaseParser.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "LanguageSyntax.h"
#include "FolderCommands.h"
#include "RevisionParser.h"
#include "MarkerClassifier.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cerrno>
#include <cstring>
#include <map>

#include <unistd.h>

namespace {

// The first line of a file without extension, to tell a script by its "#!" line. What is not a
// file (a folder, a FIFO, a broken link) is no script. A file that cannot be read might be one:
// like any file the run would count, it fails the run with its error rather than be left out.
QByteArray FirstBytes(const QString &path, qsizetype size = 256)
{
    int fd = -1;
    try {
        fd = OpenRegularFileForReading(path);
    } catch (const EFOpenError &) {
        if (!FileExists(path))
            return {};
        throw;
    }
    QByteArray buffer(size, Qt::Uninitialized);
    ssize_t n;
    do
        n = ::read(fd, buffer.data(), size_t(size));
    while (n < 0 && errno == EINTR);
    // close() may overwrite errno, so the value of a failed read is kept for the message.
    const int error = errno;
    ::close(fd);
    if (n < 0)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2")
                              .arg(AbsolutePath(path), QString::fromLocal8Bit(std::strerror(error))));
    // One read may return fewer bytes than asked for; an empty file gives an empty array.
    buffer.truncate(qsizetype(n));
    return buffer;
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
    // Only the marker count is handed spare cores to split the file; the lexical count gets none.
    if (FRules == CountingRules::Lexical)
        return CountFileLexically(*FLanguage, ProjectFile(), FLexical, stopFlag());
    return CountFileLines(*FLanguage, ProjectFile(), stopFlag(), FileSplitting{spareCores()});
}

TqzLexicalDocument::TqzLexicalDocument(const LanguageDefinition &language, LexicalOptions options, QObject *AOwner)
    : TqzProjectDocument(AOwner)
    , FLanguage(&language)
    , FOptions(options)
{
}

TqzLineKind TqzLexicalDocument::ClassifyLine(const QString &ALine) const
{
    return ClassifyLineText(*FLanguage, QStringView(ALine));
}

TqzLineCounts TqzLexicalDocument::CountProjectFileLines() const
{
    return CountFileLexically(*FLanguage, ProjectFile(), FOptions, stopFlag());
}

namespace {

// A class reference has no state: one creating function per command and option.
template <size_t Index, bool DocStrings>
std::unique_ptr<TqzProjectDocument> CreateLexicalDocument()
{
    // The row is dereferenced unchecked, so each Row in Languages() must name an existing language
    // definition.
    const LanguageDefinition *row = FindLanguageDefinition(QString::fromLatin1(Languages()[Index].Row));
    return std::make_unique<TqzLexicalDocument>(*row, LexicalOptions{DocStrings});
}

template <size_t... I>
constexpr std::array<TqzProjectDocumentClass, 2 * sizeof...(I)> LexicalClasses(std::index_sequence<I...>)
{
    // The first half counts without the doc string option, the second half with it, both in the
    // order of Languages(). DocumentClassFor() relies on this layout.
    return {&CreateLexicalDocument<I, false>..., &CreateLexicalDocument<I, true>...};
}

constexpr auto LexicalDocumentClasses = LexicalClasses(std::make_index_sequence<std::tuple_size_v<std::decay_t<decltype(Languages())>>>());

} // namespace

TqzProjectDocumentClass DocumentClassFor(const TqzLanguage &language, CountingRules rules, LexicalOptions options)
{
    if (rules == CountingRules::Marker)
        return language.DocumentClass;
    // The index is the distance from the start of the table, so the argument must be an element of
    // Languages() itself, not a copy. With three languages, the second one has index 1 and its doc
    // string variant sits at 1 + 3 = 4.
    const size_t index = size_t(&language - Languages().data());
    return LexicalDocumentClasses[index + (options.docStringsAsComments ? Languages().size() : 0)];
}

CountingRules RulesOfRun(const TqzProjectParser &parser)
{
    if (const auto *codeBase = qobject_cast<const TqzCodeBaseParser *>(&parser))
        return codeBase->Counting().rulesFor(false);
    if (const auto *revision = qobject_cast<const TqzRevisionParser *>(&parser))
        return revision->Counting().rulesFor(revision->Language() != nullptr);
    // Any other parser holds no counting settings here, so its rules are told by whether its
    // document class is in the lexical table.
    const auto lexical = std::find(LexicalDocumentClasses.begin(), LexicalDocumentClasses.end(), parser.DocumentClass());
    return lexical != LexicalDocumentClasses.end() ? CountingRules::Lexical : CountingRules::Marker;
}

void TqzCodeBaseParser::SearchFolder(const QString &AFolder, bool LookInSubFolders)
{
    FLanguages.clear();
    // Length of the root including its slash, which makes the rest of a path relative: "/src" and
    // "/src/" both give 5, and "/src/a/b.c" becomes "a/b.c".
    FRootLength = AFolder.endsWith(u'/') ? AFolder.size() : AFolder.size() + 1;
    const TqzExclusion &exclusion = Exclusion();
    const auto found = [&](const QString &path, qsizetype nameStart, FolderEntryType type) {
        if (type == FolderEntryType::Folder)
            return;
        const QStringView name = QStringView(path).mid(nameStart);
        const LanguageDefinition *language = LanguageOfFileName(name);
        if (!language && !MayBeScript(name))
            return;
        // Asked before the file is opened, so an excluded file that cannot be read does not fail
        // the run.
        if (exclusion && exclusion(QStringView(path).mid(FRootLength), false))
            return;
        if (!language)
            language = LanguageOfShebang(FirstBytes(path));
        else if (IsContentDecided(name))
            language = LanguageOfContent(name, FirstBytes(path, ContentHeadSize));
        // The language may still be null here when the first bytes named none; takes() has to
        // refuse it, because the row number below is computed from the pointer.
        if (!FCounting.takes(language))
            return;
        // The three lists grow together, so one index means the same file in each. EntryFound()
        // follows once the entry is complete.
        FFoundFiles.append(path);
        FListedAsFile.push_back(type == FolderEntryType::RegularFile);
        FLanguages.push_back(quint16(language - LanguageDefinitions().data()));
        EntryFound();
    };
    // A refused folder is not entered, so nothing below it reaches the file test. The flag tells
    // the exclusion rule that the path is a folder.
    const auto enter = [&](const QString &path) {
        return LookInSubFolders && !(exclusion && exclusion(QStringView(path).mid(FRootLength), true));
    };
    ::WalkFolder(AFolder, found, enter);
}

std::unique_ptr<TqzProjectDocument> TqzCodeBaseParser::CreateDocument(qsizetype index, const QString &path)
{
    const bool searching = CountingWhileSearching();
    const std::vector<quint16> &languages = searching ? FLanguages : FResultLanguages;
    // An index without a stored language falls back to the base class; a negative one becomes huge
    // in the cast and ends here too.
    if (size_t(index) >= languages.size())
        return TqzProjectParser::CreateDocument(index, path);
    auto document = std::make_unique<TqzLanguageDocument>(LanguageDefinitions()[languages[size_t(index)]],
                                                           searching ? FRootLength : FResultRootLength);
    // The rule that names identifiers only would leave a name with other characters empty.
    document->setObjectName(LanguageDocumentName(path));
    document->SetCounting(FCounting.rulesFor(false), FCounting.lexical);
    return document;
}

void TqzCodeBaseParser::EntriesBecomeResults()
{
    // The root length goes along with the languages, so result documents keep their own root when
    // a later search sets a new one.
    FResultLanguages = std::move(FLanguages);
    FLanguages.clear();
    FResultRootLength = FRootLength;
}

std::vector<LanguageSummary> SummarizeLanguages(const TqzProjectParser &parser)
{
    std::map<const LanguageDefinition *, LanguageSummary> byLanguage;
    for (int i = 0; i < parser.Count(); ++i) {
        const LanguageDefinition *language = parser.DocumentLanguage(i);
        // Documents without a language are left out, so the rows can add up to less than the whole
        // run.
        if (!language)
            continue;
        const TqzLineCounts counts = parser.DocumentCounts(i);
        LanguageSummary &s = byLanguage[language];
        if (s.files == 0)
            s.name = QString::fromLatin1(language->name);
        ++s.files;
        s.counts += counts;
    }
    // The map is keyed by row address, which is table order.
    std::vector<LanguageSummary> rows;
    for (auto &[language, s] : byLanguage)
        rows.push_back(std::move(s));
    return FinishLanguageSummaries(std::move(rows));
}

std::vector<LanguageSummary> FinishLanguageSummaries(std::vector<LanguageSummary> rows)
{
    // Shares are taken of the language's own lines, not of all lines in the run.
    for (LanguageSummary &s : rows) {
        s.normalPercent = LineShare(s.counts.normalLines, s.counts.totalLines);
        s.mixedPercent = LineShare(s.counts.mixedLines, s.counts.totalLines);
        s.commentPercent = LineShare(s.counts.commentLines, s.counts.totalLines);
        s.emptyPercent = LineShare(s.counts.emptyLines, s.counts.totalLines);
    }
    // Most lines first; equal totals keep their incoming order, which is table order for rows from
    // SummarizeLanguages(). Totals of 120, 300 and 120 become 300, then the two 120s as they
    // stood.
    std::stable_sort(rows.begin(), rows.end(), [](const LanguageSummary &a, const LanguageSummary &b) {
        return a.counts.totalLines > b.counts.totalLines;
    });
    return rows;
}
