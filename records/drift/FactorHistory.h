#pragma once

#include "DriftFit.h"
#include "DriftRanking.h"
#include "RecordTypes.h"

#include <QList>

#include <map>
#include <utility>

// The record store's factor values, one list of records per range and factor index (0..65,
// as CALIBRATION:SETCAL, the store and "k500setup compare" number them).

using FactorKey = std::pair<int, int>; // range, factor index
using FactorHistories = std::map<FactorKey, QList<FactorRecord>>;

FactorRecordKind FactorRecordKindOf(SnapshotKind kind);

// Groups the points by range and factor; a text that is not a number is left out.
FactorHistories GroupFactorHistory(const QList<FactorPoint>& points);

// Each factor's values as left at each service, for the ranking.
QList<FactorSeries> ServiceSeries(const FactorHistories& histories);
