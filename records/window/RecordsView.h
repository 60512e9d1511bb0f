#pragma once

#include "RecordTypes.h"

#include <QStringList>
#include <QTreeWidget>

// The lists of the "Service Records" window: what each row of a calibrator, a record and a
// value shows.

// A list with the given column captions, named for its objectName and accessible name.
QTreeWidget* MakeRecordList(QWidget* parent, const QString& name, const QString& accessibleName,
                            const QStringList& captions);

QStringList CalibratorColumns(const CalibratorSummary& c);
QStringList RecordColumns(const ServiceRecord& r);
// What a record read or stored, one row each: stored values first, then the read ranges
// (each factor of each range).
QList<QStringList> ValueRows(const ServiceRecord& r);

extern const QStringList kCalibratorCaptions;
extern const QStringList kRecordCaptions;
extern const QStringList kValueCaptions;
