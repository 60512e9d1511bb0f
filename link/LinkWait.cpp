#include "LinkWait.h"

void LinkSleep(int ms) {
    LinkWaitFor(ms, static_cast<const QTimer*>(nullptr), &QTimer::timeout);
}
