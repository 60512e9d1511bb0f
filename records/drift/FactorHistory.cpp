/*
 * Turns the store's factor points into record lists keyed by range and factor index, and from
 * those builds the as-left series that the ranking fits.
 */
#include "FactorHistory.h"

FactorRecordKind FactorRecordKindOf(SnapshotKind kind) {
    switch (kind) {
    case SnapshotKind::Read:
        return FactorRecordKind::Read;
    case SnapshotKind::AsLeft:
        return FactorRecordKind::Stored;
    case SnapshotKind::Import:
        return FactorRecordKind::Imported;
    }
    return FactorRecordKind::Read;
}

FactorHistories GroupFactorHistory(const QList<FactorPoint>& points) {
    FactorHistories out;
    for (const FactorPoint& p : points) {
        bool ok = false;
        // Surrounding whitespace is trimmed before parsing; a point whose text fails to parse is
        // dropped, not stored as zero.
        const double value = p.value.trimmed().toDouble(&ok);
        if (ok)
            out[{p.range, p.factor}].append({p.time, value, FactorRecordKindOf(p.kind)});
    }
    return out;
}

QList<FactorSeries> ServiceSeries(const FactorHistories& histories) {
    QList<FactorSeries> out;
    out.reserve(qsizetype(histories.size()));
    for (const auto& [key, records] : histories)
        out.append({key.first, key.second, ValuesAsLeft(records)});
    return out;
}
