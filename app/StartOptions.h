#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which link a command uses: the stored settings unless one of these names another.
struct LinkChoice {
    QString port;     // --port DEVICE: serial, the stored port number mapped to DEVICE
    QString gpib;     // --gpib ADDRESS
    QString usb;      // --usb SERIAL
    QString ethernet; // --ethernet IP:PORT
};

// What the command line asks of a start. Parsed before any window system is touched, so that
// "--version", "--help" and the commands work without a display.
struct StartOptions {
    QString traceFile; // --trace FILE: every exchange written to FILE as it happens
    // A command ("identify", "backup", ...) runs without windows; empty starts the windows.
    QString command;
    QString file;     // the command's file
    bool yes = false; // --yes: restore and spec-restore without asking
    // records, import: every argument after the command, and their options.
    QStringList arguments;
    bool exportRecords = false;  // records --export
    bool syncRecords = false;    // records --sync
    QString serial, model, date; // import --serial --model --date
    LinkChoice link;
};

// The program's version, as "--version" prints it.
QString ProgramVersion();

// The commands, their options and the exit codes, as "--help" ends with them (and the
// manual page takes them in from docs/k500setup-commands.txt).
QString CommandsHelpText();

// Parses the arguments (the program's name first). Returns the exit code when the program
// should end at once (after "--version", "--help" or a bad argument, having printed what it
// has to say), nothing when it should go on with `options`.
std::optional<int> ParseStartOptions(const QStringList& arguments, StartOptions& options);
