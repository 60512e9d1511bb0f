#pragma once

#include "StoreGuard.h"

#include <QList>
#include <QString>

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
