/*
 * Makes the automatic backup that must precede an operation destroying calibration factors, then
 * turns its result into an outcome. MakeAutomaticBackup runs under a busy pointer, and the read is
 * recorded in the factor store whether or not it worked. On failure the technician decides whether
 * the operation goes on.
 */
#include "BackupFirst.h"

#include "AppContext.h"
#include "BusyPointer.h"
#include "CalBackup.h"
#include "FactorRecords.h"

#include <QDir>

QString BackupFailedQuestion() {
    return QStringLiteral("The calibration factors could not be backed up first. Go on anyway?");
}

BackupFirstOutcome BackUpFirst(AppContext& context, QWidget* parent,
                               const std::function<void(int range)>& progress) {
    BackupFirstOutcome outcome;
    IDVM* dvm = context.activeDriver();
    // With no backup folder or no active driver, the default outcome goes on with an empty note
    // and nothing is recorded.
    if (context.backupFolder().isEmpty() || !dvm)
        return outcome;
    BackupResult result;
    {
        BusyPointer hourglass;
        result = MakeAutomaticBackup(*dvm, context.backupFolder(), context.now(), progress);
    }
    outcome.before = result.read.rows;
    RecordFactorRead(context, RecordKind::AutomaticBackup, result.read.rows, result.ok(),
                     result.ok() ? result.path : result.error);
    if (result.ok()) {
        outcome.note = QStringLiteral("Calibration factors backed up to ") +
                       QDir::toNativeSeparators(result.path);
        return outcome;
    }
    outcome.note = QStringLiteral("Calibration factors not backed up: ") + result.error;
    // Only an explicit Yes goes on; any other answer stops the operation.
    outcome.goOn =
        context.dialogs().message(parent, BackupFailedQuestion(), QLatin1String(Dialogs::kAppTitle),
                                  QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) == QMessageBox::Yes;
    return outcome;
}
