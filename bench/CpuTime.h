#pragma once

#include <sys/resource.h>

// CPU time, user and system, of this process (RUSAGE_SELF) or of its ended children
// (RUSAGE_CHILDREN), in seconds.
inline double CpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
