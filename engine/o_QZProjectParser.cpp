#include "o_QZProjectParser.h"

#include "CodeBaseParser.h"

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
#include <chrono>
#include <climits>
#include <limits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <sched.h>

namespace {

// The last character of every marker: scanning stops only at these.
template <TqzCommentFamily F>
constexpr std::array<bool, 128> MarkerEnds()
{
    std::array<bool, 128> t{};
    if constexpr (F == TqzCommentFamily::Pascal) {
        t['{'] = t['}'] = t['*'] = t[')'] = t['/'] = true;
    } else if constexpr (F == TqzCommentFamily::CFamily) {
        t['*'] = t['/'] = true;
    } else {
        t['\''] = true;
    }
    return t;
}

// Takes in the marker character c at index i of the piece; true once an opening marker is seen.
template <TqzCommentFamily F>
inline bool AtMarkerEnd(LineScan &s, unsigned c, char16_t before, qsizetype i)
{
    if constexpr (F == TqzCommentFamily::Pascal) {
        if (c == '{' || (c == '*' && before == u'('))
            return s.open = true;
        if (c == '}' || (c == ')' && before == u'*'))
            s.close = true;
        else if (c == '/' && before == u'/' && s.commentPos < 0)
            s.commentPos = s.length + i - 1;
    } else if constexpr (F == TqzCommentFamily::CFamily) {
        if (c == '*' && before == u'/')
            return s.open = true;
        if (c == '/' && before == u'*')
            s.close = true;
        if (c == '/' && before == u'/' && s.commentPos < 0)
            s.commentPos = s.length + i - 1;
    } else {
        if (s.commentPos < 0)
            s.commentPos = s.length + i;
    }
    return false;
}

// One line, or a piece of one, scanned byte by byte; 8-bit text is counted by MarkerClassifier's
// block scanner, which the tests hold to these kinds.
template <TqzCommentFamily F, typename Ch>
inline void ScanPiece(LineScan &s, const Ch *p, qsizetype n)
{
    if (n <= 0)
        return;
    using U = std::make_unsigned_t<Ch>;
    static constexpr std::array<bool, 128> ends = MarkerEnds<F>();
    for (qsizetype i = 0; i < n && !s.open; ++i) {
        const U c = U(p[i]);
        if (c >= 128 || !ends[c])
            continue;
        const char16_t before = i > 0 ? char16_t(U(p[i - 1])) : s.prev;
        if (AtMarkerEnd<F>(s, c, before, i))
            break;
    }
    s.prev = char16_t(U(p[n - 1]));
    s.length += n;
}

template <TqzCommentFamily F, typename Ch>
TqzLineKind Classify(const Ch *p, qsizetype n)
{
    LineScan s;
    ScanPiece<F>(s, p, n);
    return Finish(s);
}

template <typename Ch>
TqzLineKind ClassifyAs(TqzCommentFamily family, const Ch *p, qsizetype n)
{
    switch (family) {
    case TqzCommentFamily::Pascal: return Classify<TqzCommentFamily::Pascal>(p, n);
    case TqzCommentFamily::CFamily: return Classify<TqzCommentFamily::CFamily>(p, n);
    case TqzCommentFamily::Basic: return Classify<TqzCommentFamily::Basic>(p, n);
    }
    return lkNormal;
}

// The family's row of the language table, found once.
const LanguageDefinition &FamilyRow(TqzCommentFamily family)
{
    static const std::array<const LanguageDefinition *, 3> rows{&FamilyDefinition(TqzCommentFamily::Pascal),
                                                                &FamilyDefinition(TqzCommentFamily::CFamily),
                                                                &FamilyDefinition(TqzCommentFamily::Basic)};
    return *rows[size_t(family)];
}

double Percent(qint64 count, qint64 total)
{
    return double(count) / double(total) * 100.0;
}

[[noreturn]] void RaiseAbstractError()
{
    throw EVntoError(QStringLiteral("Abstract Error"));
}

} // namespace

TqzLineKind ClassifyLineText(TqzCommentFamily Family, QStringView ALine)
{
    return ClassifyAs(Family, ALine.utf16(), ALine.size());
}

TqzLineKind ClassifyLineText(TqzCommentFamily Family, const char *ALine, qsizetype Length)
{
    return ClassifyAs(Family, ALine, Length);
}

TqzLineCounts CountTextLines(TqzCommentFamily Family, QByteArrayView Text, qsizetype ChunkSize)
{
    return CountTextLines(FamilyRow(Family), Text, ChunkSize);
}

TqzLineCounts CountFileLines(TqzCommentFamily Family, const QString &Path)
{
    return CountFileLines(FamilyRow(Family), Path);
}

QList<TqzLineKind> ClassifyTextLines(TqzCommentFamily Family, QByteArrayView Text, qsizetype ChunkSize)
{
    return ClassifyTextLines(FamilyRow(Family), Text, ChunkSize);
}

// ---------------------------------------------------------------------------------------------

TqzProjectDocument::TqzProjectDocument(QObject *AOwner)
    : QObject(AOwner)
{
}

TqzProjectDocument::~TqzProjectDocument() = default;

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
    const QStringView fileName = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = fileName.indexOf(u'.');
    const QStringView candidate = dot > 0 ? fileName.left(dot) : QStringView();
    return IsValidIdentifier(candidate) ? candidate.toString() : QString();
}

void TqzProjectDocument::SetProjectFile(const QString &Value)
{
    FProjectFile = Value;
    const QString name = NameOfFile(Value);
    if (!name.isEmpty())
        setObjectName(name);
}

void TqzProjectDocument::SetCounts(const TqzLineCounts &c)
{
    ClearCounters();
    FTotalLineCount = c.TotalLineCount;
    FNormalLinesCount = c.NormaLinesCount;
    FEmptyLinesCount = c.EmptyLinesCount;
    FCommentLinesCount = c.CommentLinesCount;
    FMixedLinesCount = c.MixedLinesCount;
    CalculatePercentages();
}

void TqzProjectDocument::ClearCounters()
{
    FTotalLineCount = FMixedLinesCount = FEmptyLinesCount = FCommentLinesCount = FNormalLinesCount = 0;
    FCommentLinesPercent = FNormaLinesPercent = FMixedLinesPercent = FEmptyLinesPercent = 0;
}

void TqzProjectDocument::CalculatePercentages()
{
    if (FTotalLineCount <= 0)
        return;
    FNormaLinesPercent = Percent(FNormalLinesCount, FTotalLineCount);
    FCommentLinesPercent = Percent(FCommentLinesCount, FTotalLineCount);
    FMixedLinesPercent = Percent(FMixedLinesCount, FTotalLineCount);
    FEmptyLinesPercent = Percent(FEmptyLinesCount, FTotalLineCount);
}

TqzLineCounts TqzProjectDocument::CountProjectFileLines() const
{
    const std::optional<TqzCommentFamily> family = CommentFamily();
    if (!family)
        RaiseAbstractError();
    return CountFileLines(*family, FProjectFile);
}

void TqzProjectDocument::AnalyzeProjectFile()
{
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

TqzProjectDocument *TqzProjectParser::Documents(int index) const
{
    const Record &record = RecordAt(index);
    if (FBuiltDocuments.size() != FRecords.size())
        FBuiltDocuments.resize(FRecords.size());
    std::unique_ptr<TqzProjectDocument> &built = FBuiltDocuments[size_t(index)];
    if (!built) {
        // The hook is the run's own: the same class for the same entry, filled from its record.
        const QString path = ResultPath(record.entry);
        std::unique_ptr<TqzProjectDocument> document =
            const_cast<TqzProjectParser *>(this)->CreateDocument(record.entry, path);
        document->SetProjectFile(path);
        document->SetCounts(record.counts);
        built = std::move(document);
    }
    return built.get();
}

TqzLineCounts TqzProjectParser::DocumentCounts(int index) const { return RecordAt(index).counts; }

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
    return record.languageRow == Record::NoLanguage ? path : path.mid(record.rootLength);
}

void TqzProjectParser::Keep(qsizetype entry, const TqzProjectDocument &document)
{
    Record record;
    record.counts = {document.TotalLineCount(), document.NormaLinesCount(), document.EmptyLinesCount(),
                     document.CommentLinesCount(), document.MixedLinesCount()};
    record.entry = quint32(entry);
    if (const auto *language = qobject_cast<const TqzLanguageDocument *>(&document)) {
        record.languageRow = quint16(&language->Definition() - LanguageDefinitions().data());
        record.rootLength = quint32(language->RootLength());
    }
    FRecords.push_back(record);
}

void TqzProjectParser::CollectProjectFiles(const QString &)
{
}

void TqzProjectParser::ProcessMessages()
{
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
    if (FStopRequested.load(std::memory_order_relaxed))
        throw EAnalysisStopped(QStringLiteral("The analysis was stopped"));
}

int TqzProjectParser::CoreCount()
{
    // The cores this process may run on, which a container or taskset may make fewer than the machine's.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

void TqzProjectParser::ClearCounters()
{
    FTotalLineCount = FEmptyLinesCount = FCommentLinesCount = FMixedLinesCount = FNormalLinesCount = 0;
    FCommentLinesPercent = FMixedLinesPercent = FEmptyLinesPercent = FNormaLinesPercent = 0;
}

void TqzProjectParser::CalculatePercentages()
{
    if (FTotalLineCount <= 0)
        return;
    FNormaLinesPercent = Percent(FNormalLinesCount, FTotalLineCount);
    FCommentLinesPercent = Percent(FCommentLinesCount, FTotalLineCount);
    FMixedLinesPercent = Percent(FMixedLinesCount, FTotalLineCount);
    FEmptyLinesPercent = Percent(FEmptyLinesCount, FTotalLineCount);
}

void TqzProjectParser::SearchFolder(const QString &AFolder, bool LookInSubFolders)
{
    if (!FExclusion) {
        ::SearchFolderEntries(AFolder, FFileExtension, LookInSubFolders, [this](const QString &path, bool file) {
            FClensedProjectFiles.append(path);
            FListedAsFile.push_back(file);
            EntryFound();
        });
        return;
    }
    // The same search and order, leaving out what the exclusion names.
    const qsizetype rootLength = AFolder.endsWith(u'/') ? AFolder.size() : AFolder.size() + 1;
    const auto found = [&](const QString &path, qsizetype nameStart, FolderEntryType type) {
        if (!MaskMatches(FFileExtension, QStringView(path).mid(nameStart)))
            return;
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

namespace {

enum class EntryState : quint8 { Pending, Analysed, Gone, Failed };

struct Entry
{
    std::unique_ptr<TqzProjectDocument> document; // null once Gone or when creating it failed
    std::exception_ptr failure;
    std::atomic<EntryState> state = EntryState::Pending;
    // The worker that took the entry is done with its slot, which may then hold a later entry.
    std::atomic<bool> released = true;
    bool knownFile = false;
};

// Lowers `bound` to `index` unless it is already lower.
void LowerTo(std::atomic<qsizetype> &bound, qsizetype index)
{
    qsizetype seen = bound.load();
    while (index < seen && !bound.compare_exchange_weak(seen, index)) {
    }
}

} // namespace

// A pool of our own per run; workers take the next entry from one shared counter. A fixed split
// (worker t taking t, t + W, ...) measured the same on 100,000 small files, but a large file there
// stalls every entry dealt after it to the same worker. Documents are made in order on the calling
// thread, ahead of the workers, and merged in order as they finish; fed by a search, the run
// begins with the first entries found.
class TqzProjectParser::WorkerRun
{
public:
    WorkerRun(TqzProjectParser &parser, int workers) : m_parser(parser), m_workers(workers) {}
    ~WorkerRun() { stopWorkers(); }
    WorkerRun(const WorkerRun &) = delete;
    WorkerRun &operator=(const WorkerRun &) = delete;

    // The search has found `found` entries so far. Never waits, and keeps a file's failure for
    // the end of the search: a one-thread run meets the search's own end, or its stop, first.
    void advance(qsizetype found)
    {
        if (m_cannotStart)
            return;
        // The search keeps a core of its own: it is the run's longest path until it ends. The
        // workers grow with the entries, so a large jobs setting on a small folder starts few.
        const int wanted = int(std::clamp<qsizetype>(found / FewEntries + 1, 1, std::max(m_workers - 1, 1)));
        if (int(m_threads.size()) < wanted && !startWorkers(wanted)) {
            m_cannotStart = true;
            return;
        }
        // Waiting workers hear of a few entries, busy ones of a batch: a wake-up for each entry
        // would cost as much as counting it.
        const bool waiting = m_next.load() > m_published.load();
        if (found - m_created >= (waiting ? FewEntries : Batch) && canCreate())
            create(std::min(found, m_created + Batch), true);
        merge(true);
    }

    // The search is over with `n` entries, now the results' own; runs to the last. False when no
    // worker thread could be started and nothing was analysed.
    bool finish(const std::vector<bool> &listedAsFile, qsizetype n)
    {
        m_listedAsFile = &listedAsFile;
        {
            const std::lock_guard lock(m_mutex);
            m_total.store(n);
        }
        m_ready.notify_all();
        // Nothing is made before the workers start: the run may still go in turn.
        const int workers = int(std::min<qsizetype>(m_workers, n));
        if (!m_started && (n < 2 || m_cannotStart || !startWorkers(workers)))
            return false;
        if (m_started)
            startWorkers(workers);

        constexpr qsizetype MergeAhead = 64;      // entries finished between two wake-ups, at most
        constexpr auto Patience = std::chrono::milliseconds(20); // a stop request is seen this soon
        while (m_merged < n) {
            const bool creating = m_created < n && canCreate();
            if (creating)
                create(std::min(n, m_created + Batch), false);
            merge(false);
            m_parser.ThrowIfStopRequested();
            if (m_merged == n || creating)
                continue;
            if (m_merged == m_created) {
                // All merged, the next slot still being let go by a worker that took it.
                std::this_thread::yield();
                continue;
            }
            // Sleep until a few more are done: the furthest pending entry within reach, at most
            // the first failure, ends the wait.
            qsizetype target = std::min({m_merged + MergeAhead, m_created - 1, m_firstFailure.load()});
            while (target > m_merged && slot(target).state.load() != EntryState::Pending)
                --target;
            std::unique_lock lock(m_mutex);
            m_awaited.store(target);
            m_analysed.wait_for(lock, Patience, [&] {
                return slot(target).state.load() != EntryState::Pending || m_firstFailure.load() < target;
            });
        }
        return true;
    }

private:
    // Entries between the last merged and the last created, each in slot `index % InFlight`: the
    // documents alive at once stay this few however many files the run counts.
    static constexpr qsizetype InFlight = 4096;
    static constexpr qsizetype Batch = 256; // entries made before the workers hear of them
    static constexpr qsizetype FewEntries = 32;
    static constexpr qsizetype Unknown = std::numeric_limits<qsizetype>::max();

    Entry &slot(qsizetype index) const { return m_entries[size_t(index % InFlight)]; }

    // Up to `count` workers in all; false when there are none.
    bool startWorkers(int count)
    {
        try {
            while (int(m_threads.size()) < count)
                m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
        }
        m_started = !m_threads.empty();
        return m_started;
    }

    void stopWorkers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_abandon.store(true);
        }
        m_ready.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    void work()
    {
        for (;;) {
            const qsizetype i = m_next.fetch_add(1);
            if (i >= m_total.load() || i > m_firstFailure.load())
                return;
            if (m_published.load() <= i) {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] {
                    return m_abandon.load() || m_published.load() > i || i > m_firstFailure.load() || i >= m_total.load();
                });
            }
            if (m_abandon.load() || i > m_firstFailure.load() || m_published.load() <= i)
                return;
            Entry &entry = slot(i);
            if (!entry.document) {
                entry.released.store(true);
                continue;
            }
            EntryState outcome = EntryState::Analysed;
            try {
                entry.document->AnalyzeProjectFile();
            } catch (const EFOpenError &) {
                if (entry.knownFile && !FileExists(entry.document->ProjectFile())) {
                    outcome = EntryState::Gone;
                } else {
                    entry.failure = std::current_exception();
                    outcome = EntryState::Failed;
                }
            } catch (...) {
                entry.failure = std::current_exception();
                outcome = EntryState::Failed;
            }
            if (outcome == EntryState::Failed)
                LowerTo(m_firstFailure, i);
            entry.state.store(outcome);
            entry.released.store(true);
            if (outcome == EntryState::Failed || m_awaited.load() == i) {
                const std::lock_guard lock(m_mutex);
                m_analysed.notify_one();
            }
        }
    }

    // Nothing after a failure needs a document.
    bool canCreate() const
    {
        return m_created <= m_firstFailure.load() && m_created - m_merged < InFlight && slot(m_created).released.load()
            && m_created < qsizetype(std::numeric_limits<quint32>::max());
    }

    // Documents for the entries up to `end`, then handed to the workers.
    void create(qsizetype end, bool searching)
    {
        end = std::min(end, m_merged + InFlight);
        for (; m_created < end; ++m_created) {
            // The slot's previous entry is merged and its worker gone from it.
            Entry &entry = slot(m_created);
            if (!entry.released.load())
                break;
            entry.document.reset();
            entry.failure = nullptr;
            entry.state.store(EntryState::Pending);
            entry.released.store(false);
            const QString path = searching ? m_parser.FoundPath(m_created) : m_parser.ResultPath(m_created);
            const std::vector<bool> &listed = searching ? m_parser.FListedAsFile : *m_listedAsFile;
            entry.knownFile = size_t(m_created) < listed.size() && listed[size_t(m_created)];
            if (!entry.knownFile && !FileExists(path)) {
                entry.state.store(EntryState::Gone);
                continue;
            }
            try {
                entry.document = m_parser.CreateDocument(m_created, path);
                entry.document->SetProjectFile(path);
            } catch (...) {
                entry.document.reset();
                entry.failure = std::current_exception();
                entry.state.store(EntryState::Failed);
                LowerTo(m_firstFailure, m_created++);
                break;
            }
        }
        {
            const std::lock_guard lock(m_mutex);
            m_published.store(m_created);
        }
        m_ready.notify_all();
    }

    // Finished entries into the results, in order; during the search a failure waits there.
    void merge(bool searching)
    {
        for (; m_merged < m_created; ++m_merged) {
            Entry &entry = slot(m_merged);
            const EntryState state = entry.state.load();
            if (state == EntryState::Pending || (searching && state == EntryState::Failed))
                return;
            // The worker is done with a document it analysed. An entry without one may still be
            // looked at by the worker that took it, so its slot is only read.
            std::unique_ptr<TqzProjectDocument> document;
            if (entry.document)
                document = std::move(entry.document);
            if (state == EntryState::Gone)
                continue;
            if (document)
                m_parser.Keep(m_merged, *document);
            if (state == EntryState::Failed)
                std::rethrow_exception(entry.failure);
            m_parser.Tally(m_parser.FRecords.back());
            m_parser.ProcessMessages();
        }
    }

    TqzProjectParser &m_parser;
    const int m_workers;
    const std::unique_ptr<Entry[]> m_entries{new Entry[size_t(InFlight)]};
    const std::vector<bool> *m_listedAsFile = nullptr; // once the search is over
    std::atomic<qsizetype> m_total = Unknown;         // the entries, once the search is over
    std::atomic<qsizetype> m_next = 0;                // the entry the next free worker takes
    std::atomic<qsizetype> m_published = 0;           // entries below it are ready for the workers
    std::atomic<qsizetype> m_firstFailure = Unknown;  // no entry after it needs analysing
    std::atomic<qsizetype> m_awaited = -1;            // the entry whose end wakes the calling thread
    std::atomic<bool> m_abandon = false;
    std::mutex m_mutex;
    std::condition_variable m_ready;                  // more entries published, the end known, or abandon
    std::condition_variable m_analysed;               // the awaited entry (or a failure) is done
    std::vector<std::thread> m_threads;
    bool m_started = false;
    bool m_cannotStart = false;
    qsizetype m_created = 0;
    qsizetype m_merged = 0;
};

int TqzProjectParser::WorkerCount() const
{
    return FJobs > 0 ? FJobs : CoreCount();
}

// Counting during the search mixes what the messages and the bar would tell apart (entries found,
// then files counted); a caller that takes neither loses nothing by it.
bool TqzProjectParser::MayCountWhileSearching() const
{
    return WorkerCount() >= 2 && !FProcessMessages && !FProgressBar;
}

void TqzProjectParser::EntryFound()
{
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
        FFeed = nullptr;
    } catch (...) {
        // Whatever was counted meanwhile belongs to no result.
        FFeed = nullptr;
        feed.reset();
        DropResults();
        throw;
    }
    AnalyzeFileList(feed ? &*feed : nullptr);
}

void TqzProjectParser::AnalyzeProject()
{
    const auto stopConsumed = qScopeGuard([this] { FStopRequested.store(false); });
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
        FResultPaths = std::move(FFoundFiles);
        FFoundFiles.clear();
    } else {
        FResultList = FClensedProjectFiles; // shared, not copied
    }
    EntriesBecomeResults();
    const qsizetype entries = FResultList.isEmpty() ? FResultPaths.size() : FResultList.size();
    if (QObject *bar = FProgressBar.data()) {
        bar->setProperty("maximum", int(std::min<qsizetype>(entries, INT_MAX)));
        bar->setProperty("value", 0);
    }
    if (entries > qsizetype(std::numeric_limits<quint32>::max()))
        throw EVntoError(QStringLiteral("Too many files to count (%1)").arg(entries));
    // An entry the search listed as a plain file needs no second look before it is opened: on a
    // tree of small files that look cost as much as the reading.
    std::vector<bool> listedAsFile;
    if (FListedAsFile.size() == size_t(entries))
        listedAsFile.swap(FListedAsFile);
    FListedAsFile.clear();
    // Most entries become records: one allocation, rather than copies while the list grows.
    FRecords.reserve(size_t(entries));
    ThrowIfStopRequested();
    if (fed) {
        if (!fed->finish(listedAsFile, entries))
            AnalyzeInTurn(listedAsFile);
    } else {
        const int workers = int(std::min<qsizetype>(WorkerCount(), entries));
        if (workers < 2 || !AnalyzeOnWorkers(listedAsFile, workers))
            AnalyzeInTurn(listedAsFile);
    }
    if (FRecords.capacity() / 2 > FRecords.size())
        FRecords.shrink_to_fit();
    CalculatePercentages();
}

void TqzProjectParser::Tally(const Record &record)
{
    FNormalLinesCount += record.counts.NormaLinesCount;
    FEmptyLinesCount += record.counts.EmptyLinesCount;
    FCommentLinesCount += record.counts.CommentLinesCount;
    FMixedLinesCount += record.counts.MixedLinesCount;
    FTotalLineCount += record.counts.TotalLineCount;
    if (QObject *bar = FProgressBar.data())
        bar->setProperty("value", bar->property("value").toInt() + 1);
}

void TqzProjectParser::AnalyzeInTurn(const std::vector<bool> &listedAsFile)
{
    const qsizetype entries = FResultList.isEmpty() ? FResultPaths.size() : FResultList.size();
    for (qsizetype i = 0; i < entries; ++i) {
        const QString entry = ResultPath(i);
        const bool knownFile = !listedAsFile.empty() && listedAsFile[size_t(i)];
        if (!knownFile && !FileExists(entry))
            continue;
        const std::unique_ptr<TqzProjectDocument> document = CreateDocument(i, entry);
        document->SetProjectFile(entry);
        try {
            document->AnalyzeProjectFile();
        } catch (const EFOpenError &) {
            // Gone or no longer a file since it was listed: skipped, as it would have been then.
            if (knownFile && !FileExists(entry))
                continue;
            Keep(i, *document);
            throw;
        } catch (...) {
            Keep(i, *document);
            throw;
        }
        Keep(i, *document);
        Tally(FRecords.back());
        ProcessMessages();
    }
}

bool TqzProjectParser::AnalyzeOnWorkers(const std::vector<bool> &listedAsFile, int workers)
{
    WorkerRun run(*this, workers);
    return run.finish(listedAsFile, FResultList.isEmpty() ? FResultPaths.size() : FResultList.size());
}

// ---------------------------------------------------------------------------------------------

namespace {

// The extension starts at the last "." unless a "/" follows it.
bool HasPascalUnitExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || name.indexOf(u'/', dot) >= 0)
        return false;
    return QStringView(name).mid(dot) == u".pas";
}

// The text between the last two apostrophes, or none.
std::optional<QString> QuotedName(const QString &line)
{
    const qsizetype last = line.lastIndexOf(u'\'');
    if (last <= 0)
        return std::nullopt;
    const qsizetype before = line.lastIndexOf(u'\'', last - 1);
    if (before < 0)
        return std::nullopt;
    return line.mid(before + 1, last - before - 1);
}

} // namespace

void TqzDelphiProject::CollectProjectFiles(const QString &AProjectFile)
{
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
        const QString path = FileExists(*name) ? *name : folder + *name;
        if (!HasPascalUnitExtension(*name))
            continue;
        FClensedProjectFiles.append(path);
        listed.insert(path.toCaseFolded());
    }
}
