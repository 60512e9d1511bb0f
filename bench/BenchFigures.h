#pragma once

#include "CpuTime.h"
#include "LinkContext.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// Figures the link benchmarks print alike.

// Times n exchanges, each less the pacing due before it; empty (and said why) when one of
// them did not bring the calibrator's identity.
inline std::vector<double> TimeExchanges(int n, const LinkContext& links,
                                         const std::function<QString()>& exchange) {
    std::vector<double> overheadMs;
    for (int i = 0; i < n; ++i) {
        const int pacing = links.pacingMs();
        QElapsedTimer t;
        t.start();
        const QString reply = exchange();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!reply.startsWith(QLatin1String("Raroredodi"))) {
            std::fprintf(stderr, "bad reply %d: %s\n", i, qPrintable(reply));
            return {};
        }
        overheadMs.push_back(ms - pacing);
    }
    return overheadMs;
}

// One line: the spread of the times an exchange took beyond the pacing the link must keep.
inline void PrintTimeBeyondPacing(std::vector<double> ms, const char* goal) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("  time beyond the pacing: mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms"
                " (goal: %s)\n",
                sum / double(ms.size()), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(),
                goal);
}

// Runs a wait for a reply that never comes (`wait` returns how it ended) and prints how long
// it took and the share of it the CPU was busy.
inline void PrintIdleWait(const char* what, const std::function<QString()>& wait) {
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const QString outcome = wait();
    const double wallS = double(wall.nsecsElapsed()) / 1e9;
    const double cpuS = CpuSeconds() - cpu0;
    std::printf("%s: %s after %.2f s\n", what, qPrintable(outcome), wallS);
    std::printf("  CPU time %.4f s = %.3f%% of the wait (goal: under 2%%)\n", cpuS,
                100.0 * cpuS / wallS);
}
