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
};

// Where a command writes and how it asks.
struct CommandIo {
    QTextStream& out;           // results (compare's differences, identify's identity)
    QTextStream& err;           // progress, notes, errors
    bool errIsTerminal = false; // progress as a bar rewritten in place
    // A line typed at the terminal; nothing at the end of input.
    std::function<std::optional<QString>()> readLine;
};

// Runs options.command ("identify", "backup", ...) with the context's active driver over the
// link options.link names (else the stored one), and returns its exit code. Needs no window
// system: it runs under a QCoreApplication.
int RunCommand(const StartOptions& options, AppContext& context, CommandIo& io);
