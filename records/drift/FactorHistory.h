#pragma once

#include "DriftFit.h"
#include "DriftRanking.h"
#include "RecordTypes.h"

#include <QList>

#include <map>
#include <utility>

// The record store's factor values, one list of records per range and factor number
// (numbered from 1, as the store and the ".cal" columns number them).

using FactorKey = std::pair<int, int>; // range, factor number
using FactorHistories = std::map<FactorKey, QList<FactorRecord>>;

FactorRecordKind FactorRecordKindOf(SnapshotKind kind);

// Groups the points by range and factor; a text that is not a number is left out.
FactorHistories GroupFactorHistory(const QList<FactorPoint>& points);

// Each factor's values as left at each service, for the ranking.
QList<FactorSeries> ServiceSeries(const FactorHistories& histories);
