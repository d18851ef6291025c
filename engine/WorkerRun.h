#pragma once

// How a run's files are shared among threads: the parser's own pool, used only by the parser.

#include "FileParts.h"
#include "o_QZProjectParser.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A pool of our own per run; workers take the next entry from one shared counter. A fixed split
// (worker t taking t, t + W, ...) measured the same on 100,000 small files, but a large file there
// stalls every entry dealt after it to the same worker. Documents are made in order on the calling
// thread, ahead of the workers, and merged in order as they finish; fed by a search, the run
// begins with the first entries found.
class TqzProjectParser::WorkerRun
{
public:
    WorkerRun(TqzProjectParser &parser, int workers);
    ~WorkerRun();
    WorkerRun(const WorkerRun &) = delete;
    WorkerRun &operator=(const WorkerRun &) = delete;

    // The search has found `found` entries so far. Never waits, and keeps a file's failure for
    // the end of the search: a one-thread run meets the search's own end, or its stop, first.
    void advance(qsizetype found);

    // The search is over with `n` entries, now the results' own; runs to the last. False when no
    // worker thread could be started and nothing was analysed.
    bool finish(const std::vector<bool> &listedAsFile, qsizetype n);

private:
    enum class EntryState : quint8 { Pending, Analysed, Gone, Failed, Stopped };

    // A slot's life. The calling thread takes it for entry i once it is released, clears it and
    // marks it Pending with the entry's document, or at once Gone (no such path any more) or
    // Failed (no document could be made). The worker that takes entry i analyses the document and
    // marks it Analysed (counted), Gone (the file vanished since it was listed), Failed, or Stopped
    // (a stop ended its reading part-way: no result, and the run ends there), then
    // releases the slot; with nothing to analyse it only releases it. The calling thread merges
    // the slot's outcome in entry order (a failure ends the run there) and, once it is released
    // too, reuses it for entry i + InFlight.
    struct Entry
    {
        std::unique_ptr<TqzProjectDocument> document; // null once Gone or when creating it failed
        std::exception_ptr failure;
        std::atomic<EntryState> state = EntryState::Pending;
        std::atomic<bool> released = true;
        bool knownFile = false;
    };

    // Entries between the last merged and the last created, each in slot `index % InFlight`: the
    // documents alive at once stay this few however many files the run counts.
    static constexpr qsizetype InFlight = 4096;
    static constexpr qsizetype Batch = 256; // entries made before the workers hear of them
    static constexpr qsizetype FewEntries = 32;
    static constexpr qsizetype Unknown = std::numeric_limits<qsizetype>::max();

    Entry &slot(qsizetype index) const { return m_entries[size_t(index % InFlight)]; }

    // Up to `count` workers in all; false when there are none.
    bool startWorkers(int count);
    void stopWorkers();
    void work();
    // Nothing after a failure needs a document.
    bool canCreate() const;
    // Documents for the entries up to `end`, then handed to the workers.
    void create(qsizetype end, bool searching);
    // Finished entries into the results, in order; during the search a failure waits there.
    void merge(bool searching);

    TqzProjectParser &m_parser;
    const int m_workers;
    // The run's cores less its workers and, while it lasts, the search: workers hand theirs
    // back here when no entry is left, and a large file borrows them.
    SpareCores m_spare;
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
