#pragma once

#include <QString>
#include <QStringList>

class IDVM;

// Replies are lines separated by CR; the calibrator answers a state change with a status
// code, "*" and one digit.
namespace StatusCode {
inline const QString Accepted = QStringLiteral("*0");
inline const QString OptionMissing = QStringLiteral("*2");
inline const QString OutOfRange = QStringLiteral("*5");
inline const QString SetupModeNeeded = QStringLiteral("*6");
inline const QString CalibrationModeNeeded = QStringLiteral("*7");
inline const QString NotAccepted = QStringLiteral("*9");
} // namespace StatusCode

// The access codes. The exit code leaves whichever protected mode is active.
inline const QString kSetupPasswordCommand = QStringLiteral("SYSTEM:PASSWORD 5820163");
inline const QString kCalibrationPasswordCommand = QStringLiteral("CALIBRATE:PASSWORD 6917");
constexpr char kAccessExitDigit = '0';
inline const QString kExitPasswordCommand =
    QStringLiteral("CAL:PASSWORD ") + QLatin1Char(kAccessExitDigit);

// Lines of a reply: CR LF and lone LF count as CR; each line is trimmed of spaces, except a
// last fragment without a line end, which is kept as it is. Never empty: at least one entry.
QStringList SplitReplyLines(const QString& text);

// Fields of a reply split at separator (CR stays inside the fields). Each field is trimmed
// before its separator is removed, so spaces just before a separator stay; the last fragment
// is kept as it is when not empty. Never empty: at least one entry.
QStringList SplitReplyFields(const QString& text, const QString& separator);

// The access-code commands through the driver; true when the calibrator answers "*0".
bool EnterSetupMode(IDVM& dvm);
bool EnterCalibrationMode(IDVM& dvm);
bool LeaveAccessMode(IDVM& dvm);
