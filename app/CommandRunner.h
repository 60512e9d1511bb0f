#pragma once

#include "StartOptions.h"

#include <QString>
#include <QTextStream>

#include <functional>
#include <optional>

class AppContext;

// The exit codes of the commands.
enum CommandExit : int {
    kExitDone = 0,        // done, or no differences
    kExitDifferences = 1, // compare found differences
    kExitNoAnswer = 2,    // the calibrator did not answer or refused a value; a bad command line
    kExitFileError = 3,   // the file cannot be read, is not one of ours, or cannot be written
    // A signal ended the command: 128 + its number (130 for SIGINT, 143 for SIGTERM).
    kExitSignalBase = 128,
};

// Where a command writes and how it asks.
struct CommandIo {
    QTextStream& out;           // results (compare's differences, identify's identity)
    QTextStream& err;           // progress, notes, errors
    bool errIsTerminal = false; // progress as a bar rewritten in place
    int columns = 80;           // the terminal's width, which the bar fits
    // A line typed at the terminal; nothing at the end of input.
    std::function<std::optional<QString>()> readLine;
    // The number of a signal that asks the command to end (SIGINT, SIGTERM, SIGHUP), or 0.
    // Asked between exchanges: the command then leaves any access mode, says how far it got
    // and returns 128 + that number.
    std::function<int()> interrupted;
};

// Runs options.command ("identify", "backup", ...) with the context's active driver over the
// link options.link names (else the stored one), and returns its exit code. Needs no window
// system: it runs under a QCoreApplication. In order: the command's file is checked whole
// (or its output path checked writable) before the link is touched; then the instrument is
// asked who it is, and anything but a K500-series calibrator is refused with nothing more
// sent; only then does the command itself run. Results that cannot be written to `io.out`
// make the exit code kExitFileError.
int RunCommand(const StartOptions& options, AppContext& context, CommandIo& io);
