#pragma once

#include "LocateReport.h"

class AppContext;

// The location window's search over the Ethernet-serial modules: modules named "VIVIREZA" /
// "V746..." are asked for their identity, and the first K500-family calibrator becomes the
// active driver's link and is saved.
LocateResult LocateEthernetCalibrator(AppContext& context, LocateReport& report);
