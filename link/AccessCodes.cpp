#include "IDVM.h"
#include "LinkWait.h"
#include "Reply.h"

// The access-code commands. Each pause is the settling time the calibrator needs around a
// change of mode.

bool EnterSetupMode(IDVM& dvm) {
    LinkSleep(150);
    const QString reply = dvm.SendString(kSetupPasswordCommand, true, 5, 1);
    const bool accepted = reply.startsWith(StatusCode::Accepted);
    LinkSleep(50);
    return accepted;
}

bool EnterCalibrationMode(IDVM& dvm) {
    const QString reply = dvm.SendString(kCalibrationPasswordCommand, true, 10, 1);
    const bool accepted = reply.startsWith(StatusCode::Accepted);
    LinkSleep(50);
    return accepted;
}

bool LeaveAccessMode(IDVM& dvm) {
    LinkSleep(150);
    const QString reply = dvm.SendString(kExitPasswordCommand, true, 10, 1);
    LinkSleep(50);
    return reply.startsWith(StatusCode::Accepted);
}
