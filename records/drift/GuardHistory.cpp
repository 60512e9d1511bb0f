/*
 * Checks proposed factor values against the record store before a store. Each range's history is
 * read once and cached, and each factor is judged against its own as-left values and its
 * neighbours' last ones. The unusual factors are returned in input order.
 */
#include "GuardHistory.h"

#include "FactorHistory.h"
#include "RecordStore.h"

#include <map>

namespace {

std::optional<double> lastValue(const FactorHistories& histories, int range, int factor) {
    const auto found = histories.find({range, factor});
    // A neighbour with no records gives no value; for factor 0, the lookup of factor - 1 simply
    // finds nothing.
    if (found == histories.end() || found->second.isEmpty())
        return std::nullopt;
    return ValuesAsLeft(found->second).constLast().value;
}

} // namespace

QList<UnusualValue> FindUnusualValues(const RecordStore& store, const QString& serial,
                                      const QList<ProposedFactor>& proposed) {
    QList<UnusualValue> out;
    // One read of each range's history, however many of its factors are stored.
    std::map<int, FactorHistories> ranges;
    for (const ProposedFactor& p : proposed) {
        auto [at, added] = ranges.try_emplace(p.range);
        if (added)
            at->second = GroupFactorHistory(store.factorHistory(serial, p.range));
        const FactorHistories& histories = at->second;
        const auto own = histories.find({p.range, p.factor});
        // A factor with no record of its own is not judged at all.
        if (own == histories.end())
            continue;
        GuardInput input{ValuesAsLeft(own->second), lastValue(histories, p.range, p.factor - 1),
                         lastValue(histories, p.range, p.factor + 1)};
        const GuardVerdict verdict = JudgeStoredValue(input, p.value);
        if (verdict.unusual())
            out.append({p.range, p.factor, input.history.constLast().value, p.value, verdict});
    }
    return out;
}
