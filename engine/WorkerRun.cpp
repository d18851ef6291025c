#include "WorkerRun.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "Processors.h"

#include <algorithm>
#include <chrono>
#include <system_error>

int TqzProjectParser::CoreCount()
{
    return UsableCoreCount();
}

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

bool TqzProjectParser::AnalyzeOnWorkers(const std::vector<bool> &listedAsFile, int workers)
{
    WorkerRun run(*this, workers);
    return run.finish(listedAsFile, FResultList.isEmpty() ? FResultPaths.size() : FResultList.size());
}

TqzProjectParser::WorkerRun::WorkerRun(TqzProjectParser &parser, int workers)
    : m_parser(parser)
    , m_workers(workers)
    , m_spare(parser.WorkerCount() - 1) // a run of fewer files than cores has the others to lend
{
}

TqzProjectParser::WorkerRun::~WorkerRun()
{
    stopWorkers();
}

bool TqzProjectParser::WorkerRun::startWorkers(int count)
{
    try {
        while (int(m_threads.size()) < count) {
            m_threads.emplace_back([this] {
                work();
                m_spare.give(1);
            });
            m_spare.give(-1);
        }
    } catch (const std::system_error &) {
    }
    m_started = !m_threads.empty();
    return m_started;
}

void TqzProjectParser::WorkerRun::stopWorkers()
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

void TqzProjectParser::WorkerRun::advance(qsizetype found)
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

bool TqzProjectParser::WorkerRun::finish(const std::vector<bool> &listedAsFile, qsizetype n)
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
    // The search's core, once the workers have theirs.
    m_spare.give(1);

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

void TqzProjectParser::WorkerRun::work()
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
        } catch (const EAnalysisStopped &) {
            entry.failure = std::current_exception();
            outcome = EntryState::Stopped;
        } catch (...) {
            entry.failure = std::current_exception();
            outcome = EntryState::Failed;
        }
        const bool ended = outcome == EntryState::Failed || outcome == EntryState::Stopped;
        if (ended)
            LowerTo(m_firstFailure, i);
        entry.state.store(outcome);
        entry.released.store(true);
        if (ended || m_awaited.load() == i) {
            const std::lock_guard lock(m_mutex);
            m_analysed.notify_one();
        }
    }
}

bool TqzProjectParser::WorkerRun::canCreate() const
{
    return m_created <= m_firstFailure.load() && m_created - m_merged < InFlight && slot(m_created).released.load()
        && m_created < qsizetype(std::numeric_limits<quint32>::max());
}

void TqzProjectParser::WorkerRun::create(qsizetype end, bool searching)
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
            entry.document->setStopFlag(&m_parser.FStopRequested);
            entry.document->setSpareCores(&m_spare);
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

void TqzProjectParser::WorkerRun::merge(bool searching)
{
    for (; m_merged < m_created; ++m_merged) {
        Entry &entry = slot(m_merged);
        const EntryState state = entry.state.load();
        const bool ended = state == EntryState::Failed || state == EntryState::Stopped;
        if (state == EntryState::Pending || (searching && ended))
            return;
        // The worker is done with a document it analysed. An entry without one may still be
        // looked at by the worker that took it, so its slot is only read.
        std::unique_ptr<TqzProjectDocument> document;
        if (entry.document)
            document = std::move(entry.document);
        if (state == EntryState::Gone)
            continue;
        if (document && state != EntryState::Stopped)
            m_parser.Keep(m_merged, *document);
        if (ended)
            std::rethrow_exception(entry.failure);
        m_parser.Tally(m_parser.FRecords.back());
        m_parser.ProcessMessages();
    }
}
