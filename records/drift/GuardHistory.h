#pragma once

#include "RecordTypes.h"
#include "StoreGuard.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class RecordStore;

// The guard before a store, on the record store: the factors about to be written to
// calibrator `serial`, each judged against its own history (values as left at each service)
// and its neighbours' last values. Returns the unusual ones, in the order given; an empty
// list when all are in line, or when there is no history to judge by.
struct ProposedFactor {
    int range = 0;
    int factor = 0; // index, as CALIBRATION:SETCAL numbers it
    double value = 0;
};

QList<UnusualValue> FindUnusualValues(const RecordStore& store, const QString& serial,
                                      const QList<ProposedFactor>& proposed);

// The same for the factor values a store is about to write (those with a range; texts that
// are no number pass), as lines for the technician. `identity` gives the calibrator's
// "*IDN?" reply; it is asked only when the store holds records at all.
QStringList UnusualValueLines(const RecordStore& store, const std::function<QString()>& identity,
                              const QList<RecordValue>& values);
