/*
 * Counts usable cores, from the process's affinity mask where one can be read and describes them
 * all, else from the machine's count, and lowers the calling thread's priority.
 */
#include "Processors.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <thread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

int MachineCores()
{
    // hardware_concurrency() may return 0 when the count is unknown.
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

} // namespace

#ifdef Q_OS_WIN

int UsableCoreCount()
{
    // Beyond 64 logical processors a process spans several groups, and its affinity mask
    // describes only one of them.
    if (::GetActiveProcessorGroupCount() > 1)
        return std::max(int(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)), 1);
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return std::popcount(quint64(process));
    return MachineCores();
}

void YieldToInteractiveThreads()
{
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

#else

int UsableCoreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    return MachineCores();
}

void YieldToInteractiveThreads()
{
    constexpr int Lower = 4;
    // Linux keeps a nice value per thread, so the thread id limits the change to the caller.
    const auto self = id_t(::gettid());
    // -1 is also a valid nice value, so only errno tells a failure.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, self, nice + Lower);
}

#endif
