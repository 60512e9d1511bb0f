#include "Conversation.h"

#include "IDVM.h"
#include "LinkWait.h"

namespace {
constexpr short kEndAtStatusCode = 1;
}

QString Conversation::send(const QString& command, short timeout, bool waitForAck) {
    IDVM* driver = m_context.activeDriver();
    if (!driver || closing())
        return {};
    return driver->SendString(command, waitForAck, timeout, kEndAtStatusCode);
}

void Conversation::pause(int ms) {
    if (!closing())
        LinkSleep(ms);
}
