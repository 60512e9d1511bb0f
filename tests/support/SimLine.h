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

// Starts `server` behind a device name of the test's own, COM<port> in `dir`, and returns
// that name (empty when no pseudo-terminal could be made). Map the port to this name, never
// to the slave path: the system hands a freed terminal number to whoever asks next, often the
// simulator of a test running alongside, and a line pulled with hangUp() has to stay dead
// rather than reopen onto that stranger. The name goes with the line, as an unplugged
// adapter's device does; start() again brings it back.
QString StartSimulatorAt(k500sim::PtyServer& server, const QString& dir, int port);
