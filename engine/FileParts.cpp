#include "FileParts.h"

#include "TextSplitter.h"

#include <algorithm>
#include <climits>
#include <system_error>
#include <thread>

int SpareCores::take(int most)
{
    int seen = m_count.load();
    for (;;) {
        const int taken = std::min(seen, most);
        if (taken <= 0)
            return 0;
        if (m_count.compare_exchange_weak(seen, seen - taken))
            return taken;
    }
}

namespace {

// The first line start at or after `from` (from > 0), or `size`: read in small windows from the
// byte before it, since whether a place starts a line depends on the byte before and on a CR's
// next byte.
qint64 LineStartFrom(const QString &path, qint64 from, qint64 size, const std::atomic<bool> *stop)
{
    constexpr qsizetype Window = qsizetype(64) << 10;
    StoppableReader reader(path, stop, from - 1, size, Window);
    qint64 at = from - 1; // the offset of the chunk's first byte
    bool afterCr = false; // the byte before the chunk was a CR
    for (;;) {
        const QByteArrayView chunk = reader.next();
        if (chunk.isEmpty())
            return size;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const char c = chunk[i];
            if (afterCr && c != '\n')
                return at + i; // the CR ended a line alone
            afterCr = c == '\r';
            if (c == '\n')
                return at + i + 1;
        }
        at += chunk.size();
    }
}

} // namespace

std::vector<qint64> FilePartBorders(const QString &path, qint64 size, qint64 partSize, const std::atomic<bool> *stop)
{
    std::vector<qint64> borders{0};
    partSize = std::max<qint64>(partSize, 1);
    // Each search begins where the last ended at the earliest: a file of few line ends is read
    // once, not once per part.
    for (qint64 nominal = partSize; nominal < size; nominal += partSize) {
        const qint64 from = std::max(nominal, borders.back() + 1);
        if (from >= size)
            break;
        const qint64 border = LineStartFrom(path, from, size, stop);
        if (border >= size)
            break;
        borders.push_back(border);
        nominal = std::max(nominal, border - border % partSize);
    }
    borders.push_back(size);
    if (size == 0)
        borders.pop_back();
    return borders;
}

std::vector<std::exception_ptr> CountParts(int parts, SpareCores *spare, const std::function<void(int)> &count)
{
    std::vector<std::exception_ptr> failures(size_t(std::max(parts, 0)));
    std::atomic<int> next = 0;
    std::atomic<int> firstFailure = INT_MAX;
    // Counts the next part; false when none is left, or none below a failure.
    const auto countNext = [&] {
        const int k = next.fetch_add(1);
        if (k >= parts || k > firstFailure.load())
            return false;
        try {
            count(k);
        } catch (...) {
            failures[size_t(k)] = std::current_exception();
            LowerTo(firstFailure, k);
        }
        return true;
    };
    std::vector<std::thread> helpers;
    std::atomic<int> helping = 0;
    const auto borrow = [&] {
        // A part left for this thread and one for each helper at work, the rest for new ones.
        const int wanted = parts - next.load() - 1 - helping.load();
        if (!spare || wanted <= 0 || firstFailure.load() != INT_MAX)
            return;
        const int taken = spare->take(wanted);
        for (int i = 0; i < taken; ++i) {
            try {
                helping.fetch_add(1);
                helpers.emplace_back([&] {
                    while (countNext()) {
                    }
                    helping.fetch_sub(1);
                    spare->give(1);
                });
            } catch (const std::system_error &) {
                helping.fetch_sub(1);
                spare->give(taken - i);
                return;
            }
        }
    };
    do
        borrow();
    while (countNext());
    for (std::thread &helper : helpers)
        helper.join();
    return failures;
}
