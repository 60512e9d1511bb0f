#pragma once

#include "CalFile.h"

#include <QList>
#include <QString>

#include <functional>

class AppContext;
class QWidget;

// The safety net in front of every operation that destroys calibration factors ("Save To
// Calibrator", "Restore Meter from Secondary Cal storage", "Clear Meter", the Quick Setup's
// "Clear Calibration Factors", "Wipe EEPROM"): the factors are read and written to the
// backups folder first. When that fails the technician is asked "The calibration factors
// could not be backed up first. Go on anyway?", No being the default.
struct BackupFirstOutcome {
    bool goOn = true;
    QString note;             // "Calibration factors backed up to PATH", or why not; empty when off
    QList<CalFileRow> before; // the factors read for the backup (for the store's record)
};

// Nothing is done (and the operation goes on) when the context has no backup folder.
BackupFirstOutcome BackUpFirst(AppContext& context, QWidget* parent,
                               const std::function<void(int range)>& progress = {});

// The question asked when no backup could be made.
QString BackupFailedQuestion();
