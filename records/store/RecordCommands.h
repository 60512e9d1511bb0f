#pragma once

#include "RecordStore.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

class SettingsStore;

// The record commands of the command line, which need no calibrator:
//   records [SERIAL]                    the records, tab-separated, a header line first
//   records --export SERIAL FILE.csv    every factor value of one calibrator over time
//   records --sync                      forward the records waiting for the server
//   import FILE.cal... [--serial SN --model M --date DATE]
struct RecordsCommandLine {
    QString command;       // "records" or "import"
    QStringList arguments; // what follows the command
    bool exportCsv = false;
    bool sync = false;
    QString serial;
    QString model;
    QString date;
};

bool IsRecordsCommand(const QString& command);

// Runs one and returns its exit code: 0 done, 2 a command line that cannot be understood,
// 3 a file that cannot be read or written, a file that failed the ".cal" check, or records
// that could not be kept or forwarded.
int RunRecordsCommand(const RecordsCommandLine& line, SettingsStore& settings, QTextStream& out,
                      QTextStream& err, const QString& localFile = RecordStore::defaultLocalFile());
