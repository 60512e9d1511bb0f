#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class IDVM;

// Reading every range's calibration factors from the calibrator and storing changed ones,
// with no window: the factors window and the command line both work through these. Results
// and progress are reported through callbacks as each range or factor is done, so a caller
// can show them, mark them, or stop the transfer part way.

constexpr int kCalRanges = 149;
// The calibrator takes factor indices 0..61; indices 62..65 are printed but never stored.
constexpr int kLastStoredFactorIndex = 61;
// Factor indices a range can hold (0..65), one column each in the grid and the file.
constexpr int kCalFactorColumns = 66;

// What "CAL:PRINT r" gave for one range.
struct CalRangeReading {
    int range = 0;
    // The reply split into lines (the status line that ended it last); empty when the link
    // returned nothing at all.
    QStringList lines;
    // The reply ended with "*0": the range was read. "TIMEOUT", a refusal or nothing is not.
    bool accepted() const;
    // Accepted, and every line before the status line a whole number (or a stray "*0"): a
    // line of noise, or the command echoed back, makes the whole range unread, so that it
    // never lands among the factors.
    bool wellFormed() const;
    // The factor texts by index: every line but the status line, a stray "*0" among them
    // giving an empty text (no factor at that index). At most kCalFactorColumns.
    QStringList factors() const;
};

struct CalReadCallbacks {
    std::function<void(int range)> reading;           // before each range's command
    std::function<void(const CalRangeReading&)> read; // each range's result, in order
    // Asked after each exchange and again after read(): true ends the read there.
    std::function<bool()> stop;
    // The technician's Cancel: asked before each range's command, once the previous range has
    // been through read(); true ends the read there, never in the middle of an exchange.
    std::function<bool()> cancelled;
};

// Sends "CAL:PRINT r" for r = 1..149 in order, each waiting for its status line (time-out
// 10 s). False when stop() or cancelled() ended it early.
bool ReadCalFactors(IDVM& dvm, const CalReadCallbacks& callbacks);

// One marked value to store: factor `index` of `range`, as the cell's text.
struct CalFactorChange {
    int range = 0;
    int index = 0;
    QString text;
};

enum class CalStoreResult {
    Accepted,   // "*0"
    Refused,    // any other reply
    Unanswered, // nothing or "TIMEOUT" (IsUnanswered)
    NotANumber, // not sent: no whole number in the 32-bit range
    NotStored,  // not sent: an index past kLastStoredFactorIndex
};

struct CalStoreCallbacks {
    std::function<void(int done, int total)> progress;                  // before each change
    std::function<void(const CalFactorChange&, CalStoreResult)> stored; // each change, in order
    std::function<bool()> stop;                                         // asked after each exchange
    // The technician's Cancel: asked before setup mode is entered and before each change's
    // command, once the previous change has been through stored(); true ends the store there.
    std::function<bool()> cancelled;
};

struct CalStoreOutcome {
    enum class Stop {
        None,           // every change was dealt with
        NoSetupMode,    // setup mode was refused: nothing sent
        PasswordNeeded, // "*7": the store ended there, that change and later ones untouched
        Stopped,        // stop() ended it
        Cancelled,      // cancelled() ended it (before setup mode when modeEntered is false)
        NotAnswering,   // UnansweredWrites saw the calibrator fall silent
    };
    Stop stop = Stop::None;
    bool modeEntered = false; // setup mode was entered, and so left again
    int accepted = 0;
    int refused = 0;
    int unanswered = 0;
    int notNumbers = 0;
    int notStored = 0;
};

// Stores the changes in order inside setup mode, one "CALIBRATION:SETCAL index,range,value"
// each (time-out 10 s), the value the text rounded half to even (CalFactorValue). A write the
// link brings back nothing or "TIMEOUT" for is unanswered, and a few of them in a row end
// the store (UnansweredWrites; a refusal such as "*9" is an answer). cancelled() is asked
// before setup mode is entered too: cancelled then, nothing at all is sent. Setup mode is left
// afterwards whatever happened, once it was entered.
CalStoreOutcome StoreCalFactors(IDVM& dvm, const QList<CalFactorChange>& changes,
                                const CalStoreCallbacks& callbacks);
