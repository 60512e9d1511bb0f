/*
 * Moves factors between the calibrator and a caller through IDVM::SendString. ReadCalFactors sends
 * "CAL:PRINT r" for each range and hands each parsed CalRangeReading to the caller.
 * StoreCalFactors enters setup mode, sends one "CALIBRATION:SETCAL" per change, and leaves setup
 * mode once it was entered. Both consult the caller's callbacks only between exchanges, so
 * cancelling or stopping never cuts an exchange in half.
 */
#include "CalFactorsTransfer.h"

#include "CalFactorsValue.h"
#include "IDVM.h"
#include "Reply.h"
#include "UnansweredWrites.h"

#include <QRegularExpression>

bool CalRangeReading::accepted() const {
    return !lines.isEmpty() && lines.constLast() == StatusCode::Accepted;
}

bool CalRangeReading::wellFormed() const {
    if (!accepted())
        return false;
    static const QRegularExpression wholeNumber(QStringLiteral("^[-+]?[0-9]+$"));
    // The last line is the status line and is skipped; a "*0" in the middle is tolerated. Any
    // other line must be an optionally signed integer, so "120" passes, while "12.5" or an echoed
    // "CAL:PRINT 3" fails the whole range.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] != StatusCode::Accepted && !wholeNumber.match(lines[i]).hasMatch())
            return false;
    return true;
}

QStringList CalRangeReading::factors() const {
    QStringList out;
    // Example: lines "5", "*0", "7", "*0" give factors "5", "", "7"; more than 66 value lines are
    // cut at 66.
    for (qsizetype i = 0; i + 1 < lines.size() && out.size() < kCalFactorColumns; ++i)
        out.append(lines[i] == StatusCode::Accepted ? QString() : lines[i]);
    return out;
}

bool ReadCalFactors(IDVM& dvm, const CalReadCallbacks& callbacks) {
    for (int r = 1; r <= kCalRanges; ++r) {
        if (callbacks.cancelled && callbacks.cancelled())
            return false;
        if (callbacks.reading)
            callbacks.reading(r);
        const QString reply =
            dvm.SendString(QStringLiteral("CAL:PRINT ") + QString::number(r), true, 10, 1);
        // stop() is asked straight after the exchange too, so a caller can end the read before the
        // reply is parsed and passed to read().
        if (callbacks.stop && callbacks.stop())
            return false;
        CalRangeReading reading;
        reading.range = r;
        // An empty reply leaves lines empty, which accepted() treats as unread.
        if (!reply.isEmpty())
            reading.lines = SplitReplyLines(reply);
        if (callbacks.read)
            callbacks.read(reading);
        // A caller may also stop on what a range gave.
        if (callbacks.stop && callbacks.stop())
            return false;
    }
    return true;
}

CalStoreOutcome StoreCalFactors(IDVM& dvm, const QList<CalFactorChange>& changes,
                                const CalStoreCallbacks& callbacks) {
    CalStoreOutcome outcome;
    // Cancelled before anything was sent: the calibrator is not unlocked at all.
    if (callbacks.cancelled && callbacks.cancelled()) {
        outcome.stop = CalStoreOutcome::Stop::Cancelled;
        return outcome;
    }
    // A refused setup mode sends nothing and skips LeaveAccessMode, since modeEntered stays false.
    if (!EnterSetupMode(dvm)) {
        outcome.stop = CalStoreOutcome::Stop::NoSetupMode;
        return outcome;
    }
    outcome.modeEntered = true;
    // Each change that reaches report raises exactly one counter before stored() hears of it.
    const auto report = [&](const CalFactorChange& change, CalStoreResult result) {
        switch (result) {
        case CalStoreResult::Accepted:
            ++outcome.accepted;
            break;
        case CalStoreResult::Refused:
            ++outcome.refused;
            break;
        case CalStoreResult::Unanswered:
            ++outcome.unanswered;
            break;
        case CalStoreResult::NotANumber:
            ++outcome.notNumbers;
            break;
        case CalStoreResult::NotStored:
            ++outcome.notStored;
            break;
        }
        if (callbacks.stored)
            callbacks.stored(change, result);
    };
    UnansweredWrites unanswered;
    for (qsizetype k = 0; k < changes.size(); ++k) {
        const CalFactorChange& change = changes[k];
        if (callbacks.cancelled && callbacks.cancelled()) {
            outcome.stop = CalStoreOutcome::Stop::Cancelled;
            break;
        }
        if (callbacks.progress)
            callbacks.progress(int(k), int(changes.size()));
        // Nothing is wrong with such a value: the calibrator has no place for it.
        if (change.index > kLastStoredFactorIndex) {
            report(change, CalStoreResult::NotStored);
            continue;
        }
        // Example: "120.4" is sent as 120, while "abc" is counted as not a number and never sent.
        const std::optional<qint32> value = CalFactorValue(change.text);
        if (!value) {
            report(change, CalStoreResult::NotANumber);
            continue;
        }
        const QString reply = dvm.SendString(QStringLiteral("CALIBRATION:SETCAL %1,%2,%3")
                                                 .arg(change.index)
                                                 .arg(change.range)
                                                 .arg(*value),
                                             true, 10, 1);
        if (callbacks.stop && callbacks.stop()) {
            outcome.stop = CalStoreOutcome::Stop::Stopped;
            break;
        }
        // Only the first two characters decide; "*7" ends the store with that change left
        // unreported.
        const QString code = reply.left(2);
        if (code == StatusCode::CalibrationModeNeeded) {
            outcome.stop = CalStoreOutcome::Stop::PasswordNeeded;
            break;
        }
        // A reply that is neither "*0" nor unanswered by IsUnanswered counts as a refusal.
        report(change, code == StatusCode::Accepted ? CalStoreResult::Accepted
                       : IsUnanswered(reply)        ? CalStoreResult::Unanswered
                                                    : CalStoreResult::Refused);
        // Checked after the change is reported, so the write that ends the store is still counted
        // and passed to stored().
        if (unanswered.silentAfter(reply)) {
            outcome.stop = CalStoreOutcome::Stop::NotAnswering;
            break;
        }
    }
    // The calibrator is never left in setup mode, not even when the caller is going away.
    LeaveAccessMode(dvm);
    return outcome;
}
