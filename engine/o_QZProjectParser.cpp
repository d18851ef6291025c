/*
 * Classifies and counts lines per comment family, holds one file's figures in a document, and runs
 * a parser over many files. A parser run collects paths, from a folder search or a project file,
 * hands them over to the results, and analyses each entry either in turn here or on a WorkerRun.
 * What stays of a counted file is a small record; the accessors read paths and figures from it,
 * and Documents builds the object itself only when asked. A stop request is a shared atomic flag,
 * looked at between entries and passed to the documents for use while reading. Totals grow file by
 * file, but percentages are calculated only when a run reaches its normal end.
 */
#include "o_QZProjectParser.h"

#include "WorkerRun.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "LanguageTable.h"
#include "LineAccounting.h"
#include "MarkerClassifier.h"
#include "TextSplitter.h"

#include <QScopeGuard>
#include <QSet>
#include <QVariant>

#include <array>
#include <climits>
#include <limits>
#include <optional>

namespace {

// The family's row of the language table, found once.
const LanguageDefinition &FamilyRow(TqzCommentFamily family)
{
    // The rows stand in the order of TqzCommentFamily's values, which index them below: Pascal is
    // 0, CFamily 1, Basic 2. A new family needs its row at the matching place and a larger array.
    static const std::array<const LanguageDefinition *, 3> rows{&FamilyDefinition(TqzCommentFamily::Pascal),
                                                                &FamilyDefinition(TqzCommentFamily::CFamily),
                                                                &FamilyDefinition(TqzCommentFamily::Basic)};
    return *rows[size_t(family)];
}

// Marked noreturn so that callers with a result type can end in it without a return statement.
[[noreturn]] void RaiseAbstractError()
{
    throw EVntoError(QStringLiteral("Abstract Error"));
}

} // namespace

TqzLineKind ClassifyLineText(TqzCommentFamily Family, QStringView ALine)
{
    return ClassifyLineText(FamilyRow(Family), ALine);
}

TqzLineKind ClassifyLineText(TqzCommentFamily Family, const char *ALine, qsizetype Length)
{
    return ClassifyLineText(FamilyRow(Family), QByteArrayView(ALine, Length));
}

TqzLineCounts CountTextLines(TqzCommentFamily Family, QByteArrayView Text, qsizetype ChunkSize)
{
    return CountTextLines(FamilyRow(Family), Text, ChunkSize);
}

TqzLineCounts CountFileLines(TqzCommentFamily Family, const QString &Path, const std::atomic<bool> *stop,
                             SpareCores *spare)
{
    return CountFileLines(FamilyRow(Family), Path, stop, FileSplitting{spare});
}

QList<TqzLineKind> ClassifyTextLines(TqzCommentFamily Family, QByteArrayView Text, qsizetype ChunkSize)
{
    return ClassifyTextLines(FamilyRow(Family), Text, ChunkSize);
}

// ---------------------------------------------------------------------------------------------

void LineFigures::SetCountFields(const TqzLineCounts &c)
{
    FTotalLineCount = c.totalLines;
    FNormalLinesCount = c.normalLines;
    FEmptyLinesCount = c.emptyLines;
    FCommentLinesCount = c.commentLines;
    FMixedLinesCount = c.mixedLines;
}

void LineFigures::ClearCounters()
{
    FTotalLineCount = FMixedLinesCount = FEmptyLinesCount = FCommentLinesCount = FNormalLinesCount = 0;
    FCommentLinesPercent = FNormaLinesPercent = FMixedLinesPercent = FEmptyLinesPercent = 0;
}

void LineFigures::CalculatePercentages()
{
    if (FTotalLineCount <= 0)
        return;
    // For example, 3 normal lines of 12 give 25.0.
    FNormaLinesPercent = LineShare(FNormalLinesCount, FTotalLineCount);
    FCommentLinesPercent = LineShare(FCommentLinesCount, FTotalLineCount);
    FMixedLinesPercent = LineShare(FMixedLinesCount, FTotalLineCount);
    FEmptyLinesPercent = LineShare(FEmptyLinesCount, FTotalLineCount);
}

// ---------------------------------------------------------------------------------------------

TqzProjectDocument::TqzProjectDocument(QObject *AOwner)
    : QObject(AOwner)
{
}

TqzProjectDocument::~TqzProjectDocument() = default;

// ASCII letters, digits and underscore only, with no digit in front: "Unit1" passes, while
// "1Unit", "my-unit" and a name with an accented letter do not.
bool TqzProjectDocument::IsValidIdentifier(QStringView Ident)
{
    if (Ident.isEmpty())
        return false;
    auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    if (!letter(Ident.front().unicode()))
        return false;
    for (const QChar ch : Ident) {
        const char16_t c = ch.unicode();
        if (!letter(c) && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

QString TqzProjectDocument::NameOfFile(QStringView path)
{
    // Without a "/" lastIndexOf gives -1, so the name starts at 0 and the whole path is taken. For
    // "src/Main.Form.pas" the file name is "Main.Form.pas", its first dot is at 4, and the result
    // is "Main".
    const QStringView fileName = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = fileName.indexOf(u'.');
    // Above 0 rules out both a name without a dot (-1) and one that begins with it (0, as in
    // ".pas").
    const QStringView candidate = dot > 0 ? fileName.left(dot) : QStringView();
    return IsValidIdentifier(candidate) ? candidate.toString() : QString();
}

void TqzProjectDocument::SetProjectFile(const QString &Value)
{
    FProjectFile = Value;
    const QString name = NameOfFile(Value);
    // A path that yields no name leaves the object name as it was.
    if (!name.isEmpty())
        setObjectName(name);
}

void TqzProjectDocument::SetCounts(const TqzLineCounts &c)
{
    // Cleared first because CalculatePercentages does nothing for a file without lines; older
    // percentages would otherwise stay beside the new zero counts.
    ClearCounters();
    SetCountFields(c);
    CalculatePercentages();
}

TqzLineCounts TqzProjectDocument::CountProjectFileLines() const
{
    const std::optional<TqzCommentFamily> family = CommentFamily();
    if (!family)
        RaiseAbstractError();
    return CountFileLines(*family, FProjectFile, m_stopFlag, m_spareCores);
}

void TqzProjectDocument::AnalyzeProjectFile()
{
    // Cleared before the reading, which may throw: a document whose file failed then shows zeros,
    // and those are what the parser keeps for it.
    ClearCounters();
    SetCounts(CountProjectFileLines());
}

TqzLineKind TqzProjectDocument::ClassifyLine(const QString &) const
{
    RaiseAbstractError();
}

TqzLineKind TqzDelphiDocument::ClassifyLine(const QString &ALine) const
{
    return ClassifyLineText(TqzCommentFamily::Pascal, ALine);
}

TqzLineKind TqzCBuilderDocument::ClassifyLine(const QString &ALine) const
{
    return ClassifyLineText(TqzCommentFamily::CFamily, ALine);
}

TqzLineKind TqzVBNetDocument::ClassifyLine(const QString &ALine) const
{
    return ClassifyLineText(TqzCommentFamily::Basic, ALine);
}

std::unique_ptr<TqzProjectDocument> TqzDelphiDocument::Create()
{
    return std::make_unique<TqzDelphiDocument>();
}

std::unique_ptr<TqzProjectDocument> TqzCBuilderDocument::Create()
{
    return std::make_unique<TqzCBuilderDocument>();
}

std::unique_ptr<TqzProjectDocument> TqzVBNetDocument::Create()
{
    return std::make_unique<TqzVBNetDocument>();
}

// ---------------------------------------------------------------------------------------------

TqzProjectParser::TqzProjectParser(QObject *AOwner)
    : QObject(AOwner)
{
}

TqzProjectParser::~TqzProjectParser() = default;

void TqzProjectParser::SetProgressBar(QObject *Value)
{
    // QPointer drops the reference by itself when the bar is destroyed.
    FProgressBar = Value;
}

const TqzProjectParser::Record &TqzProjectParser::RecordAt(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FRecords[size_t(index)];
}

// Builds the document on first request and returns the same object afterwards. The parser keeps
// ownership, and the pointer is good until DropResults clears the cache at the next run.
TqzProjectDocument *TqzProjectParser::Documents(int index) const
{
    const Record &record = RecordAt(index);
    // One slot per record, empty until asked for. Growing the vector moves only the owning
    // pointers, so documents already handed out stay where they are.
    if (FBuiltDocuments.size() != FRecords.size())
        FBuiltDocuments.resize(FRecords.size());
    std::unique_ptr<TqzProjectDocument> &built = FBuiltDocuments[size_t(index)];
    if (!built) {
        // The hook is the run's own: the same class for the same entry, filled from its record.
        const QString path = ResultPath(record.entry);
        // The cast is needed because the hook is not const, while looking up a result is.
        std::unique_ptr<TqzProjectDocument> document =
            const_cast<TqzProjectParser *>(this)->CreateDocument(record.entry, path);
        document->SetProjectFile(path);
        document->SetCounts(record.counts);
        // Stored only once it is filled, so an exception on the way leaves the slot empty and the
        // next call tries again.
        built = std::move(document);
    }
    return built.get();
}

TqzLineCounts TqzProjectParser::DocumentCounts(int index) const { return RecordAt(index).counts; }

// Works the name out from the path alone, so a list of many files needs no document objects.
QString TqzProjectParser::DocumentName(int index) const
{
    const Record &record = RecordAt(index);
    const QString path = ResultPath(record.entry);
    return record.languageRow == Record::NoLanguage ? TqzProjectDocument::NameOfFile(path)
                                                    : LanguageDocumentName(path);
}

QString TqzProjectParser::DocumentFile(int index) const { return ResultPath(RecordAt(index).entry); }

const LanguageDefinition *TqzProjectParser::DocumentLanguage(int index) const
{
    const Record &record = RecordAt(index);
    return record.languageRow == Record::NoLanguage ? nullptr : &LanguageDefinitions()[record.languageRow];
}

QString TqzProjectParser::DocumentRelativePath(int index) const
{
    const Record &record = RecordAt(index);
    const QString path = ResultPath(record.entry);
    // With a root length of 5, "/src/app/main.c" becomes "app/main.c".
    return record.languageRow == Record::NoLanguage ? path : path.mid(record.rootLength);
}

void TqzProjectParser::Keep(qsizetype entry, const TqzProjectDocument &document)
{
    Record record;
    record.counts = document.Counts();
    record.entry = quint32(entry);
    if (const LanguageDefinition *language = document.LanguageRow()) {
        // The row is kept as its index in the table, which requires LanguageRow to point into that
        // same table. DocumentLanguage turns the index back into a reference; 0xFFFF is taken as
        // the mark for no language.
        record.languageRow = quint16(language - LanguageDefinitions().data());
        record.rootLength = quint32(document.PathRootLength());
    }
    FRecords.push_back(record);
}

void TqzProjectParser::CollectProjectFiles(const QString &)
{
}

void TqzProjectParser::ProcessMessages()
{
    // The callback comes first, so a stop requested from inside it takes effect at once in the
    // check that follows.
    if (FProcessMessages)
        FProcessMessages();
    ThrowIfStopRequested();
}

void TqzProjectParser::RequestStop()
{
    FStopRequested.store(true);
}

void TqzProjectParser::ThrowIfStopRequested()
{
    // Relaxed is enough: the flag announces no other data, it only has to be seen soon.
    if (FStopRequested.load(std::memory_order_relaxed))
        throw EAnalysisStopped(QStringLiteral("The analysis was stopped"));
}

void TqzProjectParser::SearchFolder(const QString &AFolder, bool LookInSubFolders)
{
    if (!FExclusion) {
        ::SearchFolderEntries(AFolder, FFileExtension, LookInSubFolders, [this](const QString &path, bool file) {
            // Path and flag are appended together, before EntryFound: the two lists must stay
            // parallel, and EntryFound may already pass the entry to a run or throw for a stop.
            FClensedProjectFiles.append(path);
            FListedAsFile.push_back(file);
            EntryFound();
        });
        return;
    }
    // The same search and order, leaving out what the exclusion names.
    const qsizetype rootLength = AFolder.endsWith(u'/') ? AFolder.size() : AFolder.size() + 1;
    const auto found = [&](const QString &path, qsizetype nameStart, FolderEntryType type) {
        // The mask looks at the name alone. A folder that fails it is no entry, yet it may still
        // be searched, since that is decided separately by `enter`.
        if (!MaskMatches(FFileExtension, QStringView(path).mid(nameStart)))
            return;
        // The exclusion sees the path below the searched folder: for "/src" as for "/src/" the
        // root length is 5, and "/src/lib/a.pas" is tested as "lib/a.pas".
        if (FExclusion(QStringView(path).mid(rootLength), type == FolderEntryType::Folder))
            return;
        FClensedProjectFiles.append(path);
        FListedAsFile.push_back(type == FolderEntryType::RegularFile);
        EntryFound();
    };
    const auto enter = [&](const QString &path) {
        return LookInSubFolders && !FExclusion(QStringView(path).mid(rootLength), true);
    };
    ::WalkFolder(AFolder, found, enter);
}

std::unique_ptr<TqzProjectDocument> TqzProjectParser::CreateDocument(qsizetype, const QString &path)
{
    if (!FDocumentClass)
        throw EVntoError(QStringLiteral("No document class is set for the analysis of \"%1\"").arg(path));
    return FDocumentClass();
}

void TqzProjectParser::EntryFound()
{
    // The run hears of the entry before the messages are processed, because those may throw and
    // end the search.
    if (FFeed)
        FFeed->advance(FoundCount());
    ProcessMessages();
}

QString TqzProjectParser::FoundPath(qsizetype entry) const
{
    return FFoundFiles.isEmpty() ? FClensedProjectFiles.at(entry) : FFoundFiles.at(entry);
}

qsizetype TqzProjectParser::FoundCount() const
{
    // A search fills one of the two lists and leaves the other empty, so the larger size is the
    // number found: 0 and 12 give 12.
    return std::max(FFoundFiles.size(), FClensedProjectFiles.size());
}

void TqzProjectParser::AnalyzeFolder(const QString &AFolder, bool LookInSubFolders)
{
    // A request is consumed by the run it stops, or by the run that ends first.
    const auto stopConsumed = qScopeGuard([this] { FStopRequested.store(false); });
    // A search that was stopped or failed may have left entries behind.
    FClensedProjectFiles.clear();
    FFoundFiles.clear();
    FListedAsFile.clear();
    // Declared after the guard and therefore destroyed before it: the stop request is still set
    // while the run is being taken down.
    std::optional<WorkerRun> feed;
    if (MayCountWhileSearching()) {
        // Its records begin with the first entries found.
        DropResults();
        feed.emplace(*this, WorkerCount());
        FFeed = &*feed;
    }
    try {
        ThrowIfStopRequested();
        SearchFolder(AFolder, LookInSubFolders);
        // From here CountingWhileSearching is false, as it must be before the entries become
        // results.
        FFeed = nullptr;
    } catch (...) {
        // Whatever was counted meanwhile belongs to no result.
        FFeed = nullptr;
        // The run is destroyed before the records it merges into are cleared.
        feed.reset();
        DropResults();
        throw;
    }
    AnalyzeFileList(feed ? &*feed : nullptr);
}

void TqzProjectParser::AnalyzeProject()
{
    const auto stopConsumed = qScopeGuard([this] { FStopRequested.store(false); });
    // Must be empty here, since any entry in it would be analysed in place of the collected list.
    // FClensedProjectFiles is left to the collector, which clears it itself if it refills it.
    FFoundFiles.clear();
    FListedAsFile.clear();
    try {
        ThrowIfStopRequested();
        CollectProjectFiles(FProjectFile);
    } catch (const EAnalysisStopped &) {
        DropResults();
        throw;
    }
    AnalyzeFileList();
}

// A run stopped before its analysis began leaves no results, rather than the previous run's.
void TqzProjectParser::DropResults()
{
    ClearCounters();
    // Ends the life of every document that Documents has handed out.
    FBuiltDocuments.clear();
    FRecords.clear();
    FResultPaths.clear();
    FResultList.clear();
}

QString TqzProjectParser::ResultPath(qsizetype entry) const
{
    return FResultList.isEmpty() ? FResultPaths.at(entry) : FResultList.at(entry);
}

void TqzProjectParser::AnalyzeFileList(WorkerRun *fed)
{
    // A run fed by its search has its first records already.
    if (!fed)
        DropResults();
    // The results own the entries from here: later messages may start a search, not change them.
    if (!FFoundFiles.isEmpty()) {
        // A moved-from object need not be empty, so it is cleared explicitly; FoundPath and
        // FoundCount rely on its emptiness to choose the list.
        FResultPaths = std::move(FFoundFiles);
        FFoundFiles.clear();
    } else {
        FResultList = FClensedProjectFiles; // shared, not copied
    }
    // Called after the paths have changed hands and before a run that was not fed creates its
    // first document, so CreateDocument finds the subclass's data in its final place.
    EntriesBecomeResults();
    const qsizetype entries = FResultList.isEmpty() ? FResultPaths.size() : FResultList.size();
    if (QObject *bar = FProgressBar.data()) {
        // The property is an int, so larger numbers of entries are capped.
        bar->setProperty("maximum", int(std::min<qsizetype>(entries, INT_MAX)));
        bar->setProperty("value", 0);
    }
    // A record stores its entry number as quint32.
    if (entries > qsizetype(std::numeric_limits<quint32>::max()))
        throw EVntoError(QStringLiteral("Too many files to count (%1)").arg(entries));
    // An entry the search listed as a plain file needs no second look before it is opened: on a
    // tree of small files that look cost as much as the reading.
    std::vector<bool> listedAsFile;
    // Used only when there is exactly one flag per entry. Otherwise the local list stays empty,
    // and each entry's existence is checked before it is opened.
    if (FListedAsFile.size() == size_t(entries))
        listedAsFile.swap(FListedAsFile);
    FListedAsFile.clear();
    // Most entries become records: one allocation, rather than copies while the list grows.
    FRecords.reserve(size_t(entries));
    ThrowIfStopRequested();
    if (fed) {
        // False means that nothing was analysed, so starting over from the first entry counts no
        // file twice.
        if (!fed->finish(listedAsFile, entries))
            AnalyzeInTurn(listedAsFile);
    } else {
        // No more workers than entries: 8 allowed threads and 3 files make 3 workers. With none or
        // one, the calling thread does the work itself.
        const int workers = int(std::min<qsizetype>(WorkerCount(), entries));
        if (workers < 2 || !AnalyzeOnWorkers(listedAsFile, workers))
            AnalyzeInTurn(listedAsFile);
    }
    // Gives memory back when fewer than about half the reserved records were used: of 1000
    // reserved, 400 kept ask for shrinking and 600 do not.
    if (FRecords.capacity() / 2 > FRecords.size())
        FRecords.shrink_to_fit();
    CalculatePercentages();
}

void TqzProjectParser::Tally(const Record &record)
{
    // Only the counts are added up; the percentages wait for the end of the run.
    TqzLineCounts sum = Counts();
    SetCountFields(sum += record.counts);
    if (QObject *bar = FProgressBar.data())
        bar->setProperty("value", bar->property("value").toInt() + 1);
}

void TqzProjectParser::AnalyzeInTurn(const std::vector<bool> &listedAsFile)
{
    const qsizetype entries = FResultList.isEmpty() ? FResultPaths.size() : FResultList.size();
    // One thread counts, on a run that may have more (a single file): a large file takes them.
    SpareCores spare(WorkerCount() - 1);
    for (qsizetype i = 0; i < entries; ++i) {
        const QString entry = ResultPath(i);
        const bool knownFile = !listedAsFile.empty() && listedAsFile[size_t(i)];
        // A missing entry gets no record and no progress step. Record and entry numbers can
        // therefore differ: if entry 1 of 0 to 2 is missing, records 0 and 1 hold entries 0 and 2.
        if (!knownFile && !FileExists(entry))
            continue;
        const std::unique_ptr<TqzProjectDocument> document = CreateDocument(i, entry);
        document->SetProjectFile(entry);
        document->setStopFlag(&FStopRequested);
        if (WorkerCount() > 1)
            document->setSpareCores(&spare);
        try {
            document->AnalyzeProjectFile();
        } catch (const EFOpenError &) {
            // Gone or no longer a file since it was listed: skipped, as it would have been then.
            if (knownFile && !FileExists(entry))
                continue;
            Keep(i, *document);
            throw;
        } catch (const EAnalysisStopped &) {
            // Read part-way: the run ends with the files before it.
            throw;
        } catch (...) {
            // A failed file is kept as the last record, with zero counts, but is not tallied. A
            // stop has its own handler above so that a file read part-way leaves no record.
            Keep(i, *document);
            throw;
        }
        // Record and totals come before the messages: if those throw for a stop, the file just
        // finished still belongs to the results.
        Keep(i, *document);
        Tally(FRecords.back());
        ProcessMessages();
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// The extension starts at the last "." unless a "/" follows it.
bool HasPascalUnitExtension(const QString &name)
{
    // In "a.pas/readme" a "/" follows the last dot, so that dot belongs to a folder and the file
    // has no extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || name.indexOf(u'/', dot) >= 0)
        return false;
    // The comparison is case-sensitive: "Unit1.PAS" is not accepted.
    return QStringView(name).mid(dot) == u".pas";
}

// The text between the last two apostrophes, or none.
std::optional<QString> QuotedName(const QString &line)
{
    // From "Unit1 in 'sub/Unit1.pas' {Form1}," this takes "sub/Unit1.pas". Searching from the end
    // means that earlier quoted text in the line is ignored.
    const qsizetype last = line.lastIndexOf(u'\'');
    // At 0 there is no room for an opening apostrophe, and the next search would start at -1,
    // which Qt reads as the last character.
    if (last <= 0)
        return std::nullopt;
    const qsizetype before = line.lastIndexOf(u'\'', last - 1);
    if (before < 0)
        return std::nullopt;
    // Two adjacent apostrophes give an empty name, which the caller skips.
    return line.mid(before + 1, last - before - 1);
}

} // namespace

void TqzDelphiProject::CollectProjectFiles(const QString &AProjectFile)
{
    // Cleared first, so a project file that does not exist leaves an empty list and the run counts
    // nothing.
    FClensedProjectFiles.clear();
    QStringList lines;
    if (FileExists(AProjectFile))
        lines = LoadTextLines(AProjectFile);

    // A project path without a folder leaves its units relative to the current directory.
    QString folder = AProjectFile.left(AProjectFile.lastIndexOf(u'/') + 1);
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';

    // The listed test compares case-folded forms, kept in step with the list.
    QSet<QString> listed;
    for (const QString &line : std::as_const(lines)) {
        const std::optional<QString> name = QuotedName(line);
        if (!name || name->isEmpty())
            continue;
        if (listed.contains(name->toCaseFolded()))
            continue;
        // A name that exists as written wins; otherwise it is taken as relative to the project's
        // folder, so 'sub/U.pas' in "/proj/App.dpr" becomes "/proj/sub/U.pas". That path may be
        // missing too: the analysis skips it then.
        const QString path = FileExists(*name) ? *name : folder + *name;
        if (!HasPascalUnitExtension(*name))
            continue;
        FClensedProjectFiles.append(path);
        listed.insert(path.toCaseFolded());
    }
}
