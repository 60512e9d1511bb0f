#pragma once

#include "DriftFit.h"

#include <QList>
#include <QString>

#include <optional>

// The guard before a store: a value about to be written to a factor is compared with that
// factor's history (its values as left at each service). A change far beyond what the
// history shows is unusual; an ordinary adjustment passes. No history, no guard.
//
// The rule (records/drift/README.md says it in words):
//   step       = proposed - last value as left
//   past steps = the changes from one service to the next
//   allowance  = max(floor, 3 x the largest past step)
//   unusual    when |step| > allowance
// A factor of magnitude kPpmFloorCounts or more is judged in ppm of its last value (floor
// 500 ppm), an offset near zero in counts (floor 50 counts).

constexpr double kGuardStepFactor = 3;
constexpr double kGuardFloorPpm = 500;
constexpr double kGuardFloorCounts = 50;

enum class UnusualKind {
    None,           // in line with the history, or no history
    SignFlipped,    // the last value with its sign turned
    PowerOfTen,     // ten (a hundred, a thousand) times larger or smaller: a digit too many or lost
    NeighbourValue, // the value of the factor beside it: a column moved by one
    BeyondHistory,  // anything else far off, such as another calibrator's value
};

struct GuardInput {
    QList<DriftPoint> history;            // this factor's values as left, oldest first
    std::optional<double> previousFactor; // last value of the factor before it in the range
    std::optional<double> nextFactor;     // and of the one after it
};

struct GuardVerdict {
    UnusualKind kind = UnusualKind::None;
    bool inPpm = false; // step and allowance below are in ppm of the last value, else counts
    double step = 0;
    double allowance = 0;
    bool unusual() const { return kind != UnusualKind::None; }
    // "-2000000 ppm where its history allows 500 ppm: its sign turned" and the like.
    QString text() const;
};

GuardVerdict JudgeStoredValue(const GuardInput& input, double proposed);

// One factor of a store found unusual, for the list the technician is asked about.
struct UnusualValue {
    int range = 0;
    int factor = 0; // index, from 0
    double last = 0;
    double proposed = 0;
    GuardVerdict verdict;
    QString line() const; // "range 1, factor 0: 500123 -> -500123 (...)"
};
