#include "Processors.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <thread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <sched.h>
#endif

namespace {

int MachineCores()
{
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

#else

int UsableCoreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    return MachineCores();
}

#endif
