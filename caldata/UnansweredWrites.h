#pragma once

#include <QString>

// Whether the link brought back no answer from the calibrator: nothing at all (nothing could be
// sent, or the line failed) or "TIMEOUT". A refusal such as "*9" is an answer.
inline bool IsUnanswered(const QString& reply) {
    const QString text = reply.trimmed();
    return text.isEmpty() || text == QLatin1String("TIMEOUT");
}

// A store's watch for a calibrator that has fallen silent: a table of hundreds of values would
// otherwise take a 10 s time-out for every one of them. Only a write the link brought back
// nothing or "TIMEOUT" for counts (IsUnanswered); any answer, a refusal too, starts it afresh.
class UnansweredWrites {
public:
    static constexpr int kToStop = 3;

    // Takes one write's reply; true once kToStop writes in a row have gone unanswered.
    bool silentAfter(const QString& reply) {
        m_inARow = IsUnanswered(reply) ? m_inARow + 1 : 0;
        return m_inARow >= kToStop;
    }

private:
    int m_inARow = 0;
};

// What a window says after a store that UnansweredWrites stopped.
inline QString NotAnsweringNote(int stored, int total) {
    return QStringLiteral("The calibrator stopped answering: %1 values in a row went unanswered, "
                          "and the store was stopped there. %2 of %3 values stored.")
        .arg(UnansweredWrites::kToStop)
        .arg(stored)
        .arg(total);
}
