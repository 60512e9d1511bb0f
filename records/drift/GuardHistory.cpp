#include "GuardHistory.h"

#include "FactorHistory.h"
#include "RecordStore.h"
#include "Recorder.h"

#include <map>

namespace {

std::optional<double> lastValue(const FactorHistories& histories, int range, int factor) {
    const auto found = histories.find({range, factor});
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
        if (own == histories.end())
            continue;
        GuardInput input{ValuesAsLeft(own->second),
                         lastValue(histories, p.range, p.factor - 1),
                         lastValue(histories, p.range, p.factor + 1),
                         {}};
        for (const FactorRecord& r : own->second)
            input.heldBefore.append(r.value);
        const GuardVerdict verdict = JudgeStoredValue(input, p.value);
        if (verdict.unusual())
            out.append({p.range, p.factor, input.history.constLast().value, p.value, verdict});
    }
    return out;
}

QStringList UnusualValueLines(const RecordStore& store, const std::function<QString()>& identity,
                              const QList<RecordValue>& values) {
    QList<ProposedFactor> proposed;
    for (const RecordValue& v : values) {
        bool ok = false;
        const double value = v.value.trimmed().toDouble(&ok);
        if (v.range > 0 && ok)
            proposed.append({v.range, v.factor, value});
    }
    if (proposed.isEmpty() || store.mode() == RecordStore::Mode::Off ||
        store.calibrators().isEmpty())
        return {};
    const QString serial = CalibratorIdentity::parse(identity()).serial;
    if (serial.isEmpty())
        return {};
    QStringList lines;
    for (const UnusualValue& u : FindUnusualValues(store, serial, proposed))
        lines << u.line();
    return lines;
}
