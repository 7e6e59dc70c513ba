/*
 * Reads the process's memory use, CPU time and age from /proc and the C library. Each call stands
 * alone, keeps no state and reports failure through its return value.
 */
#include "platform/core/ProcessStats.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace pileup::ProcessStats {

size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    // The first two fields of statm are total and resident size in pages, hence the multiplication
    // by the page size below.
    const int got = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (got != 2) return 0;
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t HeapInUseBytes() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 m = mallinfo2();
    // Blocks in use within the arenas plus those mapped separately, which uordblks leaves out.
    return m.uordblks + m.hblkhd;
#else
    return 0;
#endif
}

double ThreadCpuSeconds() {
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void ReturnFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

double SecondsSinceStart() {
    // The start, in clock ticks since boot, is the 22nd field of /proc/self/stat, after the
    // command name in parentheses (which may hold spaces).
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1.0;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The last parenthesis is the one to find, since the command name may itself contain one.
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1.0;
    unsigned long long start = 0;
    // Fields 3 to 21 are skipped; the 22nd is the start time.
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &start) != 1)
        return -1.0;
    timespec ts{};
    // The boot clock also counts time spent suspended, as the start ticks do. At 100 ticks a
    // second, a start of 25000 is 250 s, so at 260 s the result is 10.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return -1.0;
    const double now = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    return now - static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace pileup::ProcessStats
