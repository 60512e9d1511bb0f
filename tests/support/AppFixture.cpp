/*
 * Builds the application context for a test over a private settings store, switches serial ports
 * off, and starts simulated calibrators whose pseudo-terminal paths it writes into the port
 * settings; the fixture owns the simulators in sims.
 */
#include "AppFixture.h"

#include "SimLine.h"
#include "SimModule.h"

AppFixture::AppFixture() {
    // Ports are cleared first so that only ports mapped by addSim or mapPort lead anywhere.
    for (int n = 1; n <= 16; ++n)
        settings.store().write(QStringLiteral("COM%1").arg(n), QStringLiteral("-"));
    UseLoopbackBroadcast(settings.store());
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    context = std::make_unique<AppContext>(settings.path(), std::move(scripted));
    // The lambda reads clock on each call, so a test that changes clock moves the context's time.
    context->setClock([this] { return clock; });
}

AppFixture::~AppFixture() {
    // Members are destroyed in reverse order, so without this reset sims, declared after context,
    // would go first.
    context.reset(); // windows and links go before the simulators they talk to
}

SimPort& AppFixture::addSim(int port, k500sim::CalibratorModel::Family family) {
    auto sim = std::make_unique<SimPort>(family);
    const QString device = StartSimulatorAt(sim->server, settings.dirPath(), port);
    if (device.isEmpty())
        qFatal("cannot start a simulated calibrator");
    mapPort(port, device);
    SimPort& ref = *sim;
    // Replaces and destroys any simulator already on this port; the returned reference stays valid
    // because the SimPort itself never moves.
    sims[port] = std::move(sim);
    return ref;
}

void AppFixture::mapPort(int port, const QString& device) {
    settings.store().write(QStringLiteral("COM%1").arg(port), device);
}
