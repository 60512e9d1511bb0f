#pragma once

#include "CommandGroup.h"

#include <QDate>
#include <QList>

#include <array>

namespace k500sim {

// The calibration factors of every range, their backup copy in the secondary (EEPROM)
// store, and the calibration history.
//
//   CAL:PRINT r                 any mode    the factors of range r, one a line, then *0
//   CALIBRATION:SETCAL i,r,v    setup or calibration mode (else *7)
//   CB                          calibration mode (else *7): active factors -> backup
//   CR                          calibration mode (else *7): backup -> active factors
//   CALIBRATION:HISTORY         any mode    DATE / RANGE lines, then *0
//
// "CAL:PRINT" without an argument reads the factors of the adjusted output and is answered
// by the adjustment commands, not here.
class CalDataGroup : public CommandGroup {
public:
    static constexpr int kRanges = 149;               // range numbers 1..149
    static constexpr int kMaxFactors = 66;            // factor indices 0..65
    static constexpr qint32 kFactorLimit = 9'999'999; // |value| the store takes
    static constexpr int kRangesPerHistoryLine = 12;

    struct HistoryEvent {
        QDate date;
        QList<int> ranges; // ascending, no repeats
    };

    // A freshly calibrated instrument: factory factors, the same in the backup store, and a
    // short history.
    CalDataGroup();

    std::optional<QByteArray> handle(CalibratorModel& model, const QByteArray& command) override;

    // The active factors of range r (1..149), by factor index; empty for a range without
    // factors and for any other r.
    QList<qint32> factors(int range) const;
    // Sets one active factor; false when the range has no factor at that index or the value
    // is beyond kFactorLimit. Does not touch the history.
    bool setFactor(int range, int index, qint32 value);
    // Replaces the factors of a range, count included (at most kMaxFactors are kept).
    void setFactors(int range, const QList<qint32>& values);
    // Sets every active factor to 0, keeping the counts (the "clear calibration factors" setup
    // task). The backup store is untouched.
    void clearFactors();

    QList<qint32> backupFactors(int range) const;
    void backup();  // what "CB" does
    void restore(); // what "CR" does

    QList<HistoryEvent> history() const { return m_history; }
    void setHistory(const QList<HistoryEvent>& events) { m_history = events; }
    // Adds range r to the last event when it carries `date`, else starts a new event.
    void recordCalibration(const QDate& date, int range);

    // The reply texts, also for callers that want the bytes a command would produce.
    QByteArray printReply(int range) const;
    QByteArray historyReply() const;

private:
    using Table = std::array<QList<qint32>, kRanges + 1>; // index 0 unused
    QByteArray setCal(CalibratorModel& model, const QByteArray& args);
    QByteArray copyStore(CalibratorModel& model, bool toBackup);

    Table m_active;
    Table m_backup;
    QList<HistoryEvent> m_history;
};

} // namespace k500sim
