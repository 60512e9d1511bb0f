// The commands the simulated instrument answers. A new command is one handler plus
// one row in commandTable(); headers in the table are upper case.

#include "CalibratorModel.h"

namespace k500sim {

const QHash<QByteArray, CalibratorModel::Handler>& CalibratorModel::commandTable() {
    static const QHash<QByteArray, Handler> table = {
        {"*IDN?", &CalibratorModel::identify},
        {"T", &CalibratorModel::information},
        {"SYSTEM:PASSWORD", &CalibratorModel::setupPassword},
        {"CALIBRATE:PASSWORD", &CalibratorModel::calibrationPassword},
        {"CAL:PASSWORD", &CalibratorModel::exitPassword},
        {"SYSTEM:REBOOT", &CalibratorModel::reboot},
        {"L", &CalibratorModel::local},
        {"SYST:COMM:GPIB:ADDR", &CalibratorModel::gpibAddressCommand},
    };
    return table;
}

QByteArray CalibratorModel::identify(const QByteArray& args) {
    if (!args.isEmpty())
        return status(9);
    return replyLine(m_identity.toLatin1());
}

QByteArray CalibratorModel::information(const QByteArray& args) {
    if (!args.isEmpty())
        return status(9);
    // Version and model follow the identity so that an overridden identity tells the
    // same story on both queries.
    const QDateTime now = instrumentTime();
    QByteArray reply;
    reply += replyLine(identityField(3, QStringLiteral("V0.00")).toLatin1());
    reply += replyLine(buildText().toLatin1());
    reply += replyLine(identityField(1, QStringLiteral("K500")).toLatin1());
    reply += replyLine(now.toString(QStringLiteral("dd/MM/yy")).toLatin1());
    reply += replyLine(now.toString(QStringLiteral("HH:mm:ss")).toLatin1());
    reply += status(0);
    return reply;
}

QByteArray CalibratorModel::setupPassword(const QByteArray& args) {
    if (args != kSetupCode)
        return status(9);
    m_mode = Mode::Setup;
    return status(0);
}

QByteArray CalibratorModel::calibrationPassword(const QByteArray& args) {
    if (args != kCalibrationCode)
        return status(9);
    m_mode = Mode::Calibration;
    return status(0);
}

QByteArray CalibratorModel::exitPassword(const QByteArray& args) {
    if (args.size() != 1 || args.at(0) != kExitDigit)
        return status(9);
    m_mode = Mode::None;
    return status(0);
}

QByteArray CalibratorModel::reboot(const QByteArray& args) {
    Q_UNUSED(args);
    // A reboot drops whatever the operator had unlocked and says nothing: the line is
    // silent until the firmware is back.
    m_mode = Mode::None;
    return {};
}

QByteArray CalibratorModel::local(const QByteArray& args) {
    Q_UNUSED(args);
    return {};
}

QByteArray CalibratorModel::gpibAddressCommand(const QByteArray& args) {
    bool ok = false;
    const int address = args.toInt(&ok);
    if (!ok)
        return status(9);
    if (address < 1 || address > 30)
        return status(5);
    // Answered at the old address; the instrument listens at the new one from the next
    // command on.
    m_gpibAddress = address;
    return status(0);
}

} // namespace k500sim
