/*
 * Reads the calibrator's specification table with the "ps" command, and writes cells back to it
 * one "Ws" command at a time. ReadSpecTable turns the reply into rows through ParseSpecListing;
 * when the calibrator gave up, it uses the partial text kept by the link instead, and marks every
 * row it could not trust as unread. StoreSpecValues first enters the calibration mode, then sends
 * each numeric value and reports each outcome through the optional callbacks. It then dates the
 * table with an information record, and leaves access mode on every path after the mode was
 * entered.
 */
#include "SpecTransfer.h"

#include "IDVM.h"
#include "LinkContext.h"
#include "NumberFormat.h"
#include "Reply.h"
#include "SpecListing.h"
#include "UnansweredWrites.h"

#include <algorithm>
#include <optional>

// True only when the reply's last line is the accepted status; an empty reply, or a listing cut
// short, is not accepted.
bool SpecTableReading::accepted() const {
    return !reply.isEmpty() && SplitReplyLines(reply).constLast() == StatusCode::Accepted;
}

SpecTableReading ReadSpecTable(IDVM& dvm, const LinkContext& links) {
    SpecTableReading reading;
    reading.reply = dvm.SendString(QStringLiteral("ps"), true, 10, 1);
    const bool gaveUp = IsUnanswered(reading.reply);
    // An unanswered command gives a marked reply, so the text that did arrive before the time-out
    // is taken from the link instead.
    QString text = gaveUp ? links.partialReply : reading.reply;
    if (!reading.accepted()) {
        // What came after the last line end is part of a line, never a whole row.
        const qsizetype lineEnd =
            std::max(text.lastIndexOf(QLatin1Char('\r')), text.lastIndexOf(QLatin1Char('\n')));
        // With no line end at all, both searches give -1 and the text is cut to nothing.
        text.truncate(lineEnd + 1);
    }
    SpecListing listing = ParseSpecListing(text);
    // Rows the listing never reached, up to the table's 70, are added empty and unread; after an
    // accepted reply a short listing stands as given.
    if (!reading.accepted())
        for (int r = int(listing.rows.size()) + 1; r <= kSpecTableRows; ++r) {
            listing.rows.append(QStringList());
            listing.unread.append(r);
        }
    reading.rows = std::move(listing.rows);
    reading.unread = std::move(listing.unread);
    return reading;
}

// Example: version "A12B" with 150 values gives "&05Spec A12 " and the date as dd/MM/yy; with no
// version, or 100 values or fewer, the three characters are "___".
QString SpecInformationRecord(const QString& version, qsizetype values, const QDate& date) {
    const QString when = date.toString(QStringLiteral("dd/MM/yy"));
    if (!version.isEmpty() && values > 100)
        return QStringLiteral("&05Spec ") + version.left(3) + QLatin1Char(' ') + when;
    return QStringLiteral("&05Spec ___ ") + when;
}

namespace {

// Judged by the reply's first two characters; an unknown code is told apart as unanswered or as
// some other reply.
SpecStoreResult resultOf(const QString& reply) {
    const QString code = reply.left(2);
    if (code == StatusCode::Accepted)
        return SpecStoreResult::Accepted;
    if (code == StatusCode::NotAccepted)
        return SpecStoreResult::Refused;
    if (code == StatusCode::SetupModeNeeded)
        return SpecStoreResult::PasswordNeeded;
    return IsUnanswered(reply) ? SpecStoreResult::Unanswered : SpecStoreResult::OtherReply;
}

} // namespace

SpecStoreOutcome StoreSpecValues(IDVM& dvm, const QList<SpecValue>& values, const QString& version,
                                 const QDate& date, const SpecStoreCallbacks& callbacks) {
    SpecStoreOutcome outcome;
    // Callbacks left unset count as never stopping and never cancelled, and are told nothing.
    const auto stop = [&] { return callbacks.stop && callbacks.stop(); };
    const auto done = [&](const SpecValue& value, SpecStoreResult result) {
        if (callbacks.done)
            callbacks.done(value, result);
    };
    // Cancelled before anything was sent: the calibrator is not unlocked at all.
    if (callbacks.cancelled && callbacks.cancelled()) {
        outcome.stop = SpecStoreOutcome::Stop::Cancelled;
        return outcome;
    }
    if (!EnterCalibrationMode(dvm)) {
        outcome.stop = SpecStoreOutcome::Stop::NoCalibrationMode;
        return outcome;
    }
    outcome.modeEntered = true;
    // A stop asked for while entering the mode ends the loop at its first turn, but the mode is
    // still left below.
    if (stop())
        outcome.stop = SpecStoreOutcome::Stop::Stopped;
    UnansweredWrites unanswered;
    for (const SpecValue& value : values) {
        if (outcome.stop == SpecStoreOutcome::Stop::None && callbacks.cancelled &&
            callbacks.cancelled())
            outcome.stop = SpecStoreOutcome::Stop::Cancelled;
        if (outcome.stop != SpecStoreOutcome::Stop::None)
            break;
        if (value.row > kSpecSentRows) {
            ++outcome.notSent;
            done(value, SpecStoreResult::NotSent);
            continue;
        }
        const std::optional<double> number = SpecCellNumber(value.text);
        if (!number) {
            // Never guessed at: the calibrator would store whatever number a partial
            // reading gave.
            ++outcome.notNumbers;
            done(value, SpecStoreResult::NotANumber);
            continue;
        }
        if (callbacks.sending)
            callbacks.sending(value);
        ++outcome.sent;
        // The grid's column 0 is the label, so grid column c is the calibrator's value column c -
        // 1: row 3, column 2 holding " 10.5 " sends "Ws3,1,10.5".
        const QString reply = dvm.SendString(QStringLiteral("Ws%1,%2,%3")
                                                 .arg(value.row)
                                                 .arg(value.column - 1)
                                                 .arg(GeneralNumber(*number)),
                                             true, 10, 1);
        // A stop during the send ends the loop before the reply is judged: the value counts as
        // sent, but done is not called for it.
        if (stop()) {
            outcome.stop = SpecStoreOutcome::Stop::Stopped;
            break;
        }
        const SpecStoreResult result = resultOf(reply);
        if (result == SpecStoreResult::Accepted)
            ++outcome.accepted;
        done(value, result);
        if (result == SpecStoreResult::PasswordNeeded)
            outcome.stop = SpecStoreOutcome::Stop::PasswordNeeded;
        else if (unanswered.silentAfter(reply))
            outcome.stop = SpecStoreOutcome::Stop::NotAnswering;
        else if (stop())
            outcome.stop = SpecStoreOutcome::Stop::Stopped;
    }
    // Cancelled after the last value: the values stand, the record that dates them is not sent.
    if (outcome.stop == SpecStoreOutcome::Stop::None && callbacks.cancelled &&
        callbacks.cancelled())
        outcome.stop = SpecStoreOutcome::Stop::Cancelled;
    // The record's count is every value handed in, those not sent or not numbers included.
    if (outcome.stop == SpecStoreOutcome::Stop::None && !values.isEmpty()) {
        const QString reply =
            dvm.SendString(SpecInformationRecord(version, values.size(), date), true, 5, 1);
        outcome.informationSent = true;
        outcome.informationAccepted = reply.startsWith(StatusCode::Accepted);
        if (callbacks.information)
            callbacks.information(outcome.informationAccepted);
    }
    // The calibrator is never left unlocked, not even when the caller is going.
    LeaveAccessMode(dvm);
    return outcome;
}
