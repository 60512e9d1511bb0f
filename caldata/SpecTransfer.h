#pragma once

#include "SpecListing.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class IDVM;
class LinkContext;

// Reading the calibrator's specification table and storing values in it, with no window: the
// specifications window and the command line both work through these.

// Rows the calibrator takes; values for rows further down are counted but never sent.
constexpr int kSpecSentRows = kSpecTableRows;

// What "ps" gave.
struct SpecTableReading {
    QString reply; // as the link returned it
    // The rows of the listing (ParseSpecListing), row 1 first; an unread row is empty.
    QList<QStringList> rows;
    // The rows not read whole, ascending.
    QList<int> unread;
    // The listing ended with "*0": "TIMEOUT", a refusal or nothing is not.
    bool accepted() const;
};

// Sends "ps" (time-out 10 s) and parses the listing. A listing that did not end with "*0"
// (cut short by a time-out, by the line failing, by noise taken for a status line) gives
// the whole lines that came before the cut, and every row of the calibrator's table that it
// did not give is unread; a line cut in two is no row. `links` holds what came before a
// time-out.
SpecTableReading ReadSpecTable(IDVM& dvm, const LinkContext& links);

// One value to store: `column` 1..14 of `row` (the label being column 0), as the cell's text.
struct SpecValue {
    int row = 0;
    int column = 0;
    QString text;
};

enum class SpecStoreResult {
    Accepted,       // "*0"
    Refused,        // "*9"
    PasswordNeeded, // "*6": the calibrator wants a mode entered; the store ended there
    OtherReply,     // any other reply
    Unanswered,     // nothing or "TIMEOUT" (IsUnanswered)
    NotANumber,     // not sent: SpecCellNumber refuses the text
    NotSent,        // not sent: a row past kSpecSentRows
};

struct SpecStoreCallbacks {
    std::function<void(const SpecValue&)> sending;               // before each value's command
    std::function<void(const SpecValue&, SpecStoreResult)> done; // each value, in order
    std::function<void(bool accepted)> information;              // the record's reply
    // Asked once the mode is entered and after each exchange: true ends the store there.
    std::function<bool()> stop;
    // The technician's Cancel: asked before the mode is entered, before each value's command
    // (once the previous value has been through done()) and before the information record;
    // true ends the store there.
    std::function<bool()> cancelled;
};

struct SpecStoreOutcome {
    enum class Stop {
        None,              // every value was dealt with
        NoCalibrationMode, // calibration mode was refused: nothing sent
        PasswordNeeded,    // "*6": that value's and later ones untouched, no record sent
        Stopped,           // stop() ended it: no record sent
        Cancelled,         // cancelled() ended it: no record sent
        NotAnswering,      // UnansweredWrites saw the calibrator fall silent: no record sent
    };
    Stop stop = Stop::None;
    bool modeEntered = false; // calibration mode was entered, and so left again
    int sent = 0;
    int accepted = 0;
    int notNumbers = 0;
    int notSent = 0;
    bool informationSent = false;
    bool informationAccepted = false;
    // Something was stored and nothing failed: every value sent and the record were taken,
    // and no value of the calibrator's rows was left unsent.
    bool complete() const {
        return stop == Stop::None && sent > 0 && accepted == sent && notNumbers == 0 &&
               informationAccepted;
    }
};

// The information record a store of `values` values ends with: "&05Spec " and the version's
// first three characters when a version is given and more than 100 values were marked (else
// "___"), then " " and the date as dd/MM/yy.
QString SpecInformationRecord(const QString& version, qsizetype values, const QDate& date);

// Stores the values in order inside calibration mode, one "Ws<row>,<column - 1>,<value>"
// each (time-out 10 s), then, unless the store was ended early or there were no values, the
// information record (time-out 5 s). A write the link brings back nothing or "TIMEOUT" for is
// Unanswered, and a few of them in a row end the store (UnansweredWrites).
// Calibration mode is left afterwards whatever happened, once it was entered.
SpecStoreOutcome StoreSpecValues(IDVM& dvm, const QList<SpecValue>& values, const QString& version,
                                 const QDate& date, const SpecStoreCallbacks& callbacks);
