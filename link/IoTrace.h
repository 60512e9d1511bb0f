#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>

// One line of the I/O trace: a command sent (or refused), what came back, or a datagram
// dropped because it came from somewhere else.
struct TraceEntry {
    enum class Direction { Sent, NotSent, Received, Dropped };

    QDateTime time;
    QString link; // "RS232 Port 3", "GPIB 5", "USB FT1234AB", "Ethernet 192.168.1.20"
    Direction direction = Direction::Sent;
    QString text;           // exactly as sent or received, control bytes included
    qint64 durationMs = -1; // of the whole exchange, on the entry that ends it
    QString outcome;        // on the entry that ends an exchange: see TraceOutcome
};

// "Sent", "Not sent", "Received", "Dropped".
QString TraceDirectionName(TraceEntry::Direction direction);

// How an exchange ended, from its reply: "TIMEOUT", "BUSY", "False", "empty", "reply", or
// "not awaited" for a command sent without waiting for an answer.
QString TraceOutcome(const QString& reply, bool awaited);

// The text with its control bytes made visible: CR as <CR>, LF as <LF>, any other byte below
// 32 or 127 as <0xNN>.
QString VisibleControls(const QString& text);

// Where the entries go. Nobody listening is the usual case, and then a link asks active()
// and does nothing more: tracing costs one test per exchange.
class IoTrace {
public:
    using Listener = std::function<void(const TraceEntry&)>;

    // Returns a key for removeListener.
    int addListener(Listener listener);
    void removeListener(int key);
    bool active() const { return !m_listeners.empty(); }

    void record(const TraceEntry& entry) const;
    // A datagram or reply taken off a link and thrown away, with why in its outcome.
    void dropped(const QString& link, const QString& text, const QString& why) const;

private:
    std::map<int, Listener> m_listeners;
    int m_nextKey = 1;
};
