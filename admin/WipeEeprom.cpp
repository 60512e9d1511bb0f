/*
 * Clears every stored setting of the active calibrator from a window: two Yes/No questions, a
 * check that no exchange is running (made before the questions and again after them), a backup of
 * the calibration factors through BackUpFirst, setup mode, then the wipe command. Any step that
 * fails or is declined ends the function before the wipe command is sent.
 */
#include "WipeEeprom.h"

#include "AppContext.h"
#include "BackupFirst.h"
#include "BusyPointer.h"
#include "FactorRecords.h"
#include "Reply.h"

void WipeEEPROM(AppContext& context, QWidget* parent) {
    if (context.refuseWhileExchanging())
        return;
    const QString title = QStringLiteral("Clear All Settings");
    // Any answer but Yes to either question, closing the dialog included, ends here with nothing
    // sent.
    for (const QString& question :
         {QStringLiteral("This will clear all settings - please confirm"),
          QStringLiteral("This will clear everything - please confirm again")}) {
        if (context.dialogs().message(parent, question, title, QMessageBox::Question,
                                      QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    IDVM* dvm = context.activeDriver();
    if (!dvm || context.refuseWhileExchanging())
        return;
    // The wipe takes the calibration factors with everything else.
    const BackupFirstOutcome backup = BackUpFirst(context, parent);
    if (!backup.note.isEmpty())
        if (QPlainTextEdit* status = context.statusBox())
            status->setPlainText(backup.note);
    if (!backup.goOn)
        return;
    if (!EnterSetupMode(*dvm)) {
        context.dialogs().message(parent, QStringLiteral("Error entering setup mode"));
        return;
    }
    // Keeps the busy pointer up until the function returns, across the send and the closing
    // message.
    BusyPointer hourglass;
    // Recorded before it goes: the command is not answered, and the calibrator answers nothing
    // for minutes after it.
    RecordOperation(context, RecordKind::Clear, true, title + QStringLiteral(" (Wipe EEPROM)"));
    dvm->SendString(QStringLiteral("OBxtjtp"), false, 10, 1);
    context.dialogs().message(parent,
                              QStringLiteral("Meter will be unresponsive for several minutes"),
                              QLatin1String(Dialogs::kAppTitle), QMessageBox::Information);
}
