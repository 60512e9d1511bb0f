#pragma once

#include "ServiceRecorder.h"

#include <QGroupBox>

#include <functional>

class AppContext;
class CancelButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

// The main window's "Quick Setup" frame: prepares a new calibrator in one run (clock, user
// password, cleared factors, default specifications), first backing up the calibration factors
// when "Backup Active Calibration Factors" is ticked, with a log and a summary, and chooses
// the default specification and uncertainty files. Its Cancel ends a run between two tasks (and
// a store of specifications after the value in progress), and leaves setup mode.
class QuickSetupFrame : public QGroupBox {
    Q_OBJECT
public:
    // Text_Status is the main window's status box, which holds the run's log.
    QuickSetupFrame(AppContext& context, QPlainTextEdit* Text_Status, QWidget* parent = nullptr);

    void Command_SetupTasks_Click();
    void Command_SetDefaultSpec_Click();
    void Command_SetDefaultUncert_Click();

private:
    enum class Outcome { Done, Stop };
    // Enters setup mode, sends command() and logs entry when it is acknowledged; otherwise
    // shows failure and stops the run. The command is made once setup mode has answered.
    // Recorded as a record of `kind`.
    Outcome simpleTask(const std::function<QString()>& command, short timeout,
                       const QString& failure, const QString& entry,
                       const char* kind = RecordKind::SetupTask);
    bool enterSetupMode();
    void log(const QString& entry);
    void fail(const QString& message);
    Outcome defaultSpecifications();
    void backupTask();
    bool backupBeforeClearing();
    // The guard before the clear: every factor with a history in the service records is about
    // to become 0. False, and the run's summary fails, when the technician keeps them.
    bool clearDespiteHistory();
    void chooseDefault(const char* key, const QString& fallback, const QString& filter,
                       const QString& suffix);

    AppContext& m_context;
    QPlainTextEdit* m_status;
    QCheckBox* Check_Date;
    QCheckBox* Check_CalPassword;
    QLineEdit* Text_UserPassword;
    QCheckBox* Check_ClearCal;
    QCheckBox* Check_Specs;
    QCheckBox* Check_Uncerts;
    QCheckBox* Check_Thermocouple;
    QCheckBox* Check_BackupCal;
    // Ends a run after the exchange in progress: no further task starts, setup mode is left.
    CancelButton* m_cancel;
    QString m_log;
    bool m_failed = false;
    bool m_backedUp = false; // this run has backed up the calibration factors
};
