#pragma once

#include "CalFactorsTransfer.h"
#include "CalFile.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class IDVM;

// Backups of the calibrator's factors as ".cal" files, made by hand ("k500setup backup") or
// automatically before an operation that destroys factors.

// Every range's factors as the file holds them: row k is range k + 1, its label from the
// range catalogue and then the factor texts, exactly as the factors window's grid holds them
// after "Load from Calibrator" (so both write the same bytes).
struct CalFactorsRead {
    QList<CalFileRow> rows;
    QList<int> unanswered;  // the range whose reply did not end with "*0"; the read ends there
    bool cancelled = false; // cancelled() ended the read before its last range
    bool complete() const { return unanswered.isEmpty() && !cancelled; }
};
// `cancelled` is asked before each range's command.
CalFactorsRead ReadCalFactorRows(IDVM& dvm, const std::function<void(int range)>& progress = {},
                                 const std::function<bool()>& cancelled = {});

// Where the automatic backups go: $XDG_DATA_HOME/K500SETUP/backups (by default
// ~/.local/share/K500SETUP/backups).
QString DefaultBackupFolder();

// "<model>-<serial number>-<yyyyMMdd-HHmmss>.cal" (or `suffix`), model and serial number being
// the second and third fields of the identity ("Raroredodi,K524,100123,V2.04" gives K524 and
// 100123); characters a file name should not hold ("-" among them) become "_". Empty when the
// identity has no serial number.
QString BackupFileName(const QString& identity, const QDateTime& when,
                       const QString& suffix = QStringLiteral(".cal"));

// Keeps the newest `keep` automatic backups of each calibrator in the folder (by the time in
// their names; factors ".cal" and specifications ".spec" counted apart) and removes the rest,
// so that one calibrator's backups never push out another's. Files not named like an automatic
// backup are never touched.
constexpr int kKeptBackups = 100;
void PruneBackups(const QString& folder, int keep = kKeptBackups);

// Writes `bytes` into `folder` (made when missing) under BackupFileName (a second backup within
// the same second gets "-2", "-3" ... before the suffix), then prunes the folder. The path
// written, or empty with the reason in *error.
QString WriteAutomaticBackup(const QString& folder, const QString& identity, const QDateTime& now,
                             const QString& suffix, const QByteArray& bytes, QString* error);

struct BackupResult {
    QString path;          // the file written
    QString identity;      // the calibrator's identity reply
    QString error;         // why none was, for the technician
    bool noAnswer = false; // the calibrator did not answer (rather than a file error)
    bool ok() const { return error.isEmpty(); }
    CalFactorsRead read; // what was read, for a caller that goes on to compare or store
};

// Asks the calibrator who it is, reads all its factors, and writes them into `folder` under
// BackupFileName (a second backup within the same second gets "-2", "-3" ... before ".cal"),
// then prunes the folder. Nothing is written unless every range answered.
BackupResult MakeAutomaticBackup(IDVM& dvm, const QString& folder, const QDateTime& now,
                                 const std::function<void(int range)>& progress = {});
