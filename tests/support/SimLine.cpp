/*
 * Sets up a simulated calibrator on a serial line for a test, built in member order from the
 * temporary settings onward. It starts the pseudo-terminal server behind a COM<port> name in the
 * settings folder, records that name as the port's device in the store, and points the port object
 * at the port.
 */
#include "SimLine.h"

#include <QDir>
#include <QTest>

SimLine::SimLine(int port, k500sim::CalibratorModel::Family family)
    : model(family), server(&model), links(&settings.store()), portObject(&settings.store()) {
    const QString device = StartSimulatorAt(server, settings.dirPath(), port);
    if (device.isEmpty())
        qFatal("cannot start the simulated calibrator");
    // The settings entry for COM<port> is written before the port number is given to the port
    // object, so the port already has a device when it is set.
    settings.store().write(QStringLiteral("COM%1").arg(port), device);
    portObject.setCommPort(port);
}

QStringList SimLine::received() const {
    QStringList out;
    // Entries that are empty or only whitespace are dropped, and the rest keep their order.
    for (const QString& c : model.commandLog())
        if (!c.trimmed().isEmpty())
            out.append(c);
    return out;
}

QString StartSimulatorAt(k500sim::PtyServer& server, const QString& dir, int port) {
    const QString link = QDir(dir).filePath(QStringLiteral("COM%1").arg(port));
    // A server that cannot start yields an empty name, which the constructor turns into a fatal
    // stop.
    if (!server.start(link))
        return {};
    return link; // the simulator removes it when the line is pulled
}
