#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

// What the benchmarks share: the process's CPU time, and the summary of a set of timings.

inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Prints "mean, median, p95, max" of the timings in milliseconds after `label`.
inline void printTimings(const char* label, std::vector<double> ms, const char* goal) {
    std::sort(ms.begin(), ms.end());
    const double sum = std::accumulate(ms.begin(), ms.end(), 0.0);
    std::printf("  %s: mean %.3f ms, median %.3f ms, p95 %.3f ms, max %.3f ms (goal: %s)\n", label,
                sum / double(ms.size()), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(),
                goal);
}

// Prints the CPU time spent during a wait of wallSeconds.
inline void printWaitCpu(const char* label, double cpuS, double wallS) {
    std::printf("%s after %.2f s\n  CPU time %.4f s = %.3f%% of the wait (goal: under 2%%)\n",
                label, wallS, cpuS, 100.0 * cpuS / wallS);
}
