#pragma once

#include "CalibratorModel.h"
#include "LinkContext.h"
#include "PtyServer.h"
#include "SerialPortObject.h"
#include "TempSettings.h"

#include <memory>

// A simulated calibrator on a pseudo-terminal, mapped to serial port number `port` in a
// settings store of the test's own, with the link state and a port object to reach it.
struct SimLine {
    explicit SimLine(int port = 3, k500sim::CalibratorModel::Family family =
                                       k500sim::CalibratorModel::Family::K500);

    TempSettings settings;
    k500sim::CalibratorModel model;
    k500sim::PtyServer server;
    LinkContext links;
    SerialPortObject portObject;

    // Commands the simulator received, without the empty ones.
    QStringList received() const;
};
