/*
 * Keeps the program-wide shutdown flag and a stack of the local event loops now waiting, so that
 * beginning shutdown can quit every one of them and later waits return at once.
 */
#include "LinkWait.h"

#include <QList>
#include <QPointer>
#include <QTimer>

namespace {
bool g_shuttingDown = false;
// The waits running now, innermost last.
QList<QPointer<QEventLoop>> g_waits;
} // namespace

void RunLinkWait(int ms, QEventLoop& loop) {
    if (ms <= 0 || g_shuttingDown)
        return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    // Listed only while exec runs, innermost last; BeginLinkShutdown skips any entry whose loop no
    // longer exists.
    g_waits.append(&loop);
    loop.exec();
    g_waits.removeAll(&loop);
}

void LinkSleep(int ms) {
    QEventLoop loop;
    RunLinkWait(ms, loop);
}

void BeginLinkShutdown() {
    g_shuttingDown = true;
    for (const QPointer<QEventLoop>& loop : std::as_const(g_waits))
        if (loop)
            loop->quit();
}

bool LinkShuttingDown() {
    return g_shuttingDown;
}

void EndLinkShutdown() {
    g_shuttingDown = false;
}

int LinkWaitsInProgress() {
    return int(g_waits.size());
}
