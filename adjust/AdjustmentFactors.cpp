/*
 * Holds one window's adjustment factors: the last values read per range and the values the
 * calibrator took since. taken() keeps one entry per range and factor pair, values() hands out
 * copies stamped with an outcome, and stored() folds the taken values into the read table.
 */
#include "AdjustmentFactors.h"

void AdjustmentFactors::taken(int range, int factor, const QString& item, const QString& value) {
    for (RecordValue& v : m_taken)
        if (v.range == range && v.factor == factor) {
            v.item = item;
            v.value = value;
            return;
        }
    // A first send for this range and factor keeps the value last read beside the new one; an
    // unread range or an index past its list gives an empty string.
    m_taken.append({range, factor, item, value, m_read.value(range).value(factor), QString()});
}

QList<RecordValue> AdjustmentFactors::values(const QString& outcome) const {
    QList<RecordValue> out = m_taken;
    for (RecordValue& v : out)
        v.outcome = outcome;
    return out;
}

void AdjustmentFactors::stored() {
    for (const RecordValue& v : m_taken) {
        QStringList& factors = m_read[v.range];
        // Pads the range's list with empty strings so the index exists: factor 5 on a three-entry
        // list appends three entries before writing index 5.
        while (factors.size() <= v.factor)
            factors.append(QString());
        factors[v.factor] = v.value;
    }
    m_taken.clear();
}
