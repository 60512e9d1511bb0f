#pragma once

#include <QString>

namespace k500sim {

// Misbehaviours of a real line or instrument, for exercising the utility's error paths.
// All off by default.
struct LineFaults {
    bool silent = false;         // read and log commands, write nothing at all
    bool garbage = false;        // each reply becomes 200 bytes of noise
    bool flood = false;          // after each command, stream bytes with no CR
    int split = 0;               // write replies in chunks of this many bytes
    int splitDelayMs = 30;       // pause between those chunks
    bool crlf = false;           // end lines with CR LF
    int slowMs = 0;              // pause before a reply starts
    bool echo = false;           // write the command back first, like a terminal
    bool hangupMidReply = false; // send half of the next reply, then go dead
    int cutAt = 0;               // a reply longer than this many bytes stops there, for good
    int lateOnceMs = 0;          // the next reply alone waits this long before it starts

    // Sets one fault by name, for the command line: "silent", "split" with "8",
    // "hangup-mid-reply", ... Names are matched without regard to case, '-' or '_'.
    // Boolean faults take no value or one of 1/0, true/false, on/off, yes/no; counts take
    // a whole number from 0. False, and nothing changed, for an unknown name or a bad value.
    bool set(const QString& name, const QString& value = QString());

    bool operator==(const LineFaults&) const = default;
};

} // namespace k500sim
