#pragma once

#include "LocateReport.h"

class AppContext;

// The USB search of the location window: a K500 identity test on each FTDI device in turn.
// The first that passes becomes the active driver's link and is saved; when none does, the
// current USB device is left as it was.
LocateResult LocateUsbCalibrator(AppContext& context, LocateReport& report);
