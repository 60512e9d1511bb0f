#pragma once

#include "ServiceRecorder.h"

#include <QList>
#include <QString>

#include <functional>

class AppContext;
class IDVM;
class QWidget;

// The guard before a store of calibration factors, as every window asks it: the context's
// guard judges the values against their factors' history in the service records, and the
// technician is asked about the unusual ones before anything is sent, No the default.
struct StoreGuardQuestion {
    QString title;    // the box's title: the window's or the command's
    QString question; // the box's last line: "Store them all the same?"
};

// True when the store may go on: every value in line with its history (or no history, or no
// guard), or the technician answered Yes. `stopped` is asked after each wait (the guard may
// ask the calibrator's identity, and the box waits for the technician): once it says true the
// answer is false. At most kListedUnusualValues are listed, then how many more there are.
inline constexpr int kListedUnusualValues = 20;
bool MayStoreDespiteHistory(AppContext& context, QWidget* window, IDVM& dvm,
                            const QList<RecordValue>& values, const StoreGuardQuestion& ask,
                            const std::function<bool()>& stopped);
