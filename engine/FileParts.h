#pragma once

// One large file counted by several threads: cut into parts at line starts, the parts counted on
// the calling thread and on cores the run does not use at the moment, the outcomes joined in
// order by the caller.

#include <QString>

#include <QtGlobal>

#include <atomic>
#include <exception>
#include <functional>
#include <vector>

// The cores a run has and does not use at the moment. Its threads hand theirs back here when
// they run out of work; counting one large file borrows them for its parts meanwhile.
class SpareCores
{
public:
    explicit SpareCores(int count = 0) : m_count(count) {}
    SpareCores(const SpareCores &) = delete;
    SpareCores &operator=(const SpareCores &) = delete;

    // Up to `most` of the cores free now (none when the count is below one).
    int take(int most);
    // Cores back, or (negative) cores that a thread of the run took without asking.
    void give(int count) { m_count.fetch_add(count); }

private:
    std::atomic<int> m_count;
};

// Lowers `bound` to `value` unless it is already lower.
template <typename T>
void LowerTo(std::atomic<T> &bound, T value)
{
    T seen = bound.load();
    while (value < seen && !bound.compare_exchange_weak(seen, value)) {
    }
}

// The one place that decides when a file is counted in parts, and how large they are.
struct FileSplitting
{
    // Below this size a file is counted on its own thread alone.
    static constexpr qint64 DefaultThreshold = qint64(64) << 20;
    // Small enough that a core freed part-way through still finds parts left.
    static constexpr qint64 DefaultPartSize = qint64(16) << 20;

    SpareCores *spare = nullptr; // none: the file is never split
    qint64 threshold = DefaultThreshold;
    qint64 partSize = DefaultPartSize;

    bool splits(qint64 fileSize) const { return spare && fileSize >= threshold && partSize > 0; }
};

// The borders of a file's parts of about `partSize` bytes, each part [borders[k], borders[k + 1]):
// every border but the first lies where the text loader starts a line (after an LF, or after a CR
// that no LF follows), so that a part is split alone as it is in the whole text. The first is 0,
// the last the file's size; no part is empty. Throws as reading the file does.
std::vector<qint64> FilePartBorders(const QString &path, qint64 size, qint64 partSize,
                                    const std::atomic<bool> *stop = nullptr);

// Calls count(k) once for every part k in [0, parts), on the calling thread and on as many cores
// as it can borrow from `spare` meanwhile (before each part it takes another look). Returns each
// part's failure (null where it succeeded or was not run); after a failure the parts above it are
// not started. Returns once every call has ended.
std::vector<std::exception_ptr> CountParts(int parts, SpareCores *spare, const std::function<void(int)> &count);
