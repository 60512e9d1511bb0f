/*
 * Turns trace entries into words: the name of a direction, an outcome class for a reply, and
 * control characters spelled out. It also keeps a keyed set of listeners that are each told of
 * every recorded entry. addListener's key is what removeListener needs to stop the telling.
 */
#include "IoTrace.h"

QString TraceDirectionName(TraceEntry::Direction direction) {
    switch (direction) {
    case TraceEntry::Direction::Sent:
        return QStringLiteral("Sent");
    case TraceEntry::Direction::NotSent:
        return QStringLiteral("Not sent");
    case TraceEntry::Direction::Received:
        return QStringLiteral("Received");
    case TraceEntry::Direction::Dropped:
        return QStringLiteral("Dropped");
    }
    // This is reached only for a value outside the four named directions.
    return {};
}

// The three status replies are passed through as they are. An empty reply counts as "not awaited"
// only when no reply was awaited, and as "empty" otherwise; any other text counts as "reply".
QString TraceOutcome(const QString& reply, bool awaited) {
    if (reply == QLatin1String("TIMEOUT") || reply == QLatin1String("BUSY") ||
        reply == QLatin1String("False"))
        return reply;
    if (!awaited && reply.isEmpty())
        return QStringLiteral("not awaited");
    return reply.isEmpty() ? QStringLiteral("empty") : QStringLiteral("reply");
}

// For example, ESC becomes "<0x1B>", tab becomes "<0x09>" and DEL becomes "<0x7F>"; characters
// above 127 are kept as they are.
QString VisibleControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\r')
            out += QLatin1String("<CR>");
        else if (u == '\n')
            out += QLatin1String("<LF>");
        else if (u < 32 || u == 127)
            out += QStringLiteral("<0x%1>").arg(
                QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0')));
        else
            out += c;
    }
    return out;
}

int IoTrace::addListener(Listener listener) {
    const int key = m_nextKey++;
    m_listeners.emplace(key, std::move(listener));
    return key;
}

void IoTrace::removeListener(int key) {
    // A key that is not held, or was already removed, is ignored.
    m_listeners.erase(key);
}

void IoTrace::record(const TraceEntry& entry) const {
    // A copy: a listener may remove itself (a window closing) while being told.
    const std::map<int, Listener> listeners = m_listeners;
    for (const auto& [key, listener] : listeners)
        listener(entry);
}

void IoTrace::dropped(const QString& link, const QString& text, const QString& why) const {
    // Nothing is built or sent while the trace is not active.
    if (!active())
        return;
    record({QDateTime::currentDateTime(), link, TraceEntry::Direction::Dropped, text, -1, why});
}
