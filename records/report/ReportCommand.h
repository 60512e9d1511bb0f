#pragma once

#include "ServiceFactors.h"

#include <QLocale>
#include <QStringList>
#include <QTextStream>

// What the report command needs from the program around it.
struct ReportCommandContext {
    QString databaseSetting; // Records_Database
    QString localFile;       // the bench's own records file
    RangeLabeller label;     // the ranges' row labels
    QString madeBy;          // "k500setup 1.0"
    QLocale locale;          // chooses the paper when --paper does not
};

// "k500setup report SERIAL [--from DATE] [--to DATE] --out FILE.pdf [--paper a4|letter]":
// the service report of the calibrator SERIAL from its records, as a PDF/A file. Dates are
// YYYY-MM-DD, UTC days as the records keep them; without them the report covers the most
// recent day with records. `arguments` are the program's, "report" second.
//
// The output path is tried before anything else is done. Exit codes: 0 written; 2 no records
// of that calibrator or of that period (nothing written), or a command line that cannot be
// understood; 3 a file that cannot be written there (nothing left behind), or records that
// cannot be read.
int RunReportCommand(const QStringList& arguments, const ReportCommandContext& context,
                     QTextStream& out, QTextStream& err);

// The lines "--help" gives for the command.
QString ReportCommandHelp();
