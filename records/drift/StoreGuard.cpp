#include "StoreGuard.h"

#include <algorithm>
#include <cmath>

namespace {

QString figure(double v, bool ppm) {
    return QString::number(v, 'f', 0) + (ppm ? QStringLiteral(" ppm") : QStringLiteral(" counts"));
}

QString kindText(UnusualKind kind) {
    switch (kind) {
    case UnusualKind::None:
        return {};
    case UnusualKind::SignFlipped:
        return QStringLiteral("its sign turned");
    case UnusualKind::PowerOfTen:
        return QStringLiteral("a power of ten off: a digit too many or lost");
    case UnusualKind::NeighbourValue:
        return QStringLiteral("the value of the factor beside it: a column moved");
    case UnusualKind::BeyondHistory:
        return QStringLiteral("far beyond its history: another calibrator's value?");
    }
    return {};
}

bool near(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

// Which unusual change it looks like, for the technician's list.
UnusualKind kindOf(const GuardInput& input, double last, double proposed, double toleranceCounts) {
    if (last != 0 && near(proposed, -last, toleranceCounts))
        return UnusualKind::SignFlipped;
    if (last != 0 && proposed != 0 && (proposed > 0) == (last > 0)) {
        const double decades = std::log10(std::fabs(proposed / last));
        const double whole = std::round(decades);
        if (whole != 0 && std::fabs(decades - whole) < 0.01)
            return UnusualKind::PowerOfTen;
    }
    for (const std::optional<double>& beside : {input.previousFactor, input.nextFactor})
        if (beside && near(proposed, *beside, toleranceCounts))
            return UnusualKind::NeighbourValue;
    return UnusualKind::BeyondHistory;
}

} // namespace

GuardVerdict JudgeStoredValue(const GuardInput& input, double proposed) {
    GuardVerdict verdict;
    // A factor of ppm size whose history passed through zero (a clear, a blank range) is
    // judged by its values of that size: a clear is no adjustment, and a step from 0 has no
    // size in ppm. An offset near zero keeps all of its history.
    QList<DriftPoint> history = input.history;
    const auto nearZero = [](const DriftPoint& p) { return std::fabs(p.value) < kPpmFloorCounts; };
    if (!std::all_of(history.cbegin(), history.cend(), nearZero))
        history.removeIf(nearZero);
    if (history.isEmpty())
        return verdict;
    const double last = history.constLast().value;
    verdict.inPpm = std::fabs(last) >= kPpmFloorCounts;
    // Each change in the unit the factor is judged in: ppm of the value it started from, or
    // counts.
    auto inUnit = [&](double change, double from) {
        return verdict.inPpm ? change / std::fabs(from) * 1e6 : change;
    };
    double largestPast = 0;
    for (qsizetype i = 1; i < history.size(); ++i) {
        const double from = history[i - 1].value;
        largestPast = std::max(largestPast, std::fabs(inUnit(history[i].value - from, from)));
    }
    verdict.step = inUnit(proposed - last, last);
    verdict.allowance = std::max(verdict.inPpm ? kGuardFloorPpm : kGuardFloorCounts,
                                 kGuardStepFactor * largestPast);
    if (std::fabs(verdict.step) <= verdict.allowance)
        return verdict;
    const double toleranceCounts =
        verdict.inPpm ? verdict.allowance * std::fabs(last) / 1e6 : verdict.allowance;
    for (double held : input.heldBefore)
        if (near(proposed, held, toleranceCounts))
            return verdict;
    verdict.kind = kindOf(input, last, proposed, toleranceCounts);
    return verdict;
}

QString GuardVerdict::text() const {
    if (!unusual())
        return {};
    const QString sign = step > 0 ? QStringLiteral("+") : QString();
    return QStringLiteral("%1%2 where its history allows %3: %4")
        .arg(sign, figure(step, inPpm), figure(allowance, inPpm), kindText(kind));
}

QString UnusualValue::line() const {
    return QStringLiteral("range %1, factor %2: %3 -> %4 (%5)")
        .arg(range)
        .arg(factor)
        .arg(QString::number(last, 'f', 0), QString::number(proposed, 'f', 0), verdict.text());
}
