#pragma once

#include "AppContext.h"
#include "CalibratorModel.h"
#include "PtyServer.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"

#include <map>
#include <memory>

// A simulated calibrator on a pseudo-terminal.
struct SimPort {
    explicit SimPort(k500sim::CalibratorModel::Family family) : model(family), server(&model) {}
    k500sim::CalibratorModel model;
    k500sim::PtyServer server;
};

// The application's context as a test needs it: a settings store of its own in which every
// serial port number 1..16 is switched off ("-") until a simulated calibrator is put on it,
// scripted dialogs, and a clock fixed at 09:05:00 on 1 March 2027 unless changed. Ethernet
// discovery goes to the loopback broadcast address.
class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    // Starts a simulated instrument and maps serial port `port` to it.
    SimPort&
    addSim(int port,
           k500sim::CalibratorModel::Family family = k500sim::CalibratorModel::Family::K500);
    // Maps serial port `port` to any device path.
    void mapPort(int port, const QString& device);

    TempSettings settings;
    ScriptedDialogs* dialogs; // owned by the context
    std::unique_ptr<AppContext> context;
    std::map<int, std::unique_ptr<SimPort>> sims;
    QDateTime clock = QDateTime(QDate(2027, 3, 1), QTime(9, 5));
};
