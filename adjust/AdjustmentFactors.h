#pragma once

#include "ServiceRecorder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The factors of an adjustment under way, as one window keeps them: what it last read of each
// range, and the factors it sent that the calibrator took. They are the calibrator's only once
// "Store" ("a2") keeps them, and only then are they recorded as left; "Abort" ("a0") gives
// them up. Ranges are the calibrator's range numbers, factors their index in the range's
// "CAL:PRINT" reply.
class AdjustmentFactors {
public:
    // The factors read from `range`, by index.
    void read(int range, const QStringList& factors) { m_read.insert(range, factors); }
    // A factor the calibrator took into the adjustment. It replaced the value last read, or
    // the one an earlier send of this adjustment replaced.
    void taken(int range, int factor, const QString& item, const QString& value);
    // The factors taken, each with `outcome`, for the store's record.
    QList<RecordValue> values(const QString& outcome) const;
    // The store kept them: they are what the ranges now hold.
    void stored();
    // Given up, or never taken.
    void clear() { m_taken.clear(); }

private:
    QHash<int, QStringList> m_read;
    QList<RecordValue> m_taken;
};
