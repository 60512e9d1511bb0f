#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks of a start. Parsed before any window system is touched, so that
// "--version" and "--help" work without a display.
struct StartOptions {
    QString traceFile; // --trace FILE: every exchange written to FILE as it happens
};

// The program's version, as "--version" prints it.
QString ProgramVersion();

// Parses the arguments (the program's name first). Returns the exit code when the program
// should end at once (after "--version", "--help" or a bad argument, having printed what it
// has to say), nothing when it should go on with `options`.
std::optional<int> ParseStartOptions(const QStringList& arguments, StartOptions& options);
