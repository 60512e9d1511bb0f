#include "SimLine.h"

#include <QTest>

SimLine::SimLine(int port, k500sim::CalibratorModel::Family family)
    : model(family), server(&model), links(&settings.store()), portObject(&settings.store()) {
    if (!server.start())
        qFatal("cannot start the simulated calibrator");
    settings.store().write(QStringLiteral("COM%1").arg(port), server.slavePath());
    portObject.setCommPort(port);
}

QStringList SimLine::received() const {
    QStringList out;
    for (const QString& c : model.commandLog())
        if (!c.trimmed().isEmpty())
            out.append(c);
    return out;
}
