#pragma once

#include <QStringList>
#include <QTextStream>

class RecordStore;

// "k500setup drift SERIAL [--range N] [--factor I] [--limit-ppm X]": the drift of every
// factor of the calibrator SERIAL in its service records, as DriftTable lines after a
// header. `arguments` are the program's, "drift" second.
//
// Exit codes: 0 done; 1 no records of that calibrator (or of the range and factor asked);
// 2 a command line that cannot be understood; 3 the records cannot be read.
int RunDriftCommand(const QStringList& arguments, RecordStore& store, QTextStream& out,
                    QTextStream& err);

// The lines "--help" gives for the command.
QString DriftCommandHelp();
