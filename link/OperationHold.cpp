#include "LinkContext.h"

#include <QThread>
#include <QTimer>

#include <algorithm>

// How deep the code running now is nested in event loops: the waits for the instrument,
// message boxes and anything else that lets events through.
int LinkContext::nesting() const {
    return QThread::currentThread()->loopLevel() + m_modalDepth;
}

bool LinkContext::nestedInOperation() const {
    return operationHeld() && nesting() > m_holdNesting;
}

bool LinkContext::mayHoldOperation() const {
    return !operationHeld() || nesting() == m_holdNesting;
}

bool LinkContext::holdOperation(const void* holder) {
    if (!mayHoldOperation())
        return false;
    if (m_holders.empty())
        m_holdNesting = nesting();
    m_holders.push_back(holder);
    return true;
}

void LinkContext::releaseOperation(const void* holder) {
    const auto last = std::find(m_holders.rbegin(), m_holders.rend(), holder);
    if (last == m_holders.rend())
        return;
    m_holders.erase(std::next(last).base());
    if (!m_holders.empty())
        return;
    // The reads that waited for the operation run now that it is over, once.
    if (!m_pending.empty())
        QTimer::singleShot(0, &m_timerAnchor, [this] { runPendingWork(); });
}

bool LinkContext::holdsOperation(const void* holder) const {
    return std::find(m_holders.begin(), m_holders.end(), holder) != m_holders.end();
}
