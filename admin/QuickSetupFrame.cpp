#include "QuickSetupFrame.h"

#include "AppContext.h"
#include "BackupFirst.h"
#include "BusyPointer.h"
#include "CalBackup.h"
#include "CalFactorsTransfer.h"
#include "CancelButton.h"
#include "ClockStamp.h"
#include "Controls.h"
#include "FactorRecords.h"
#include "FormSpecifications.h"
#include "Reply.h"
#include "StoreGuardQuestion.h"
#include "WindowOperation.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>

namespace {
const QString kNotAvailable =
    QStringLiteral("Not available: this utility has no editor for this data");

QCheckBox* check(const char* name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}
bool ticked(const QCheckBox* box) {
    return box->isEnabled() && box->checkState() == Qt::Checked;
}
} // namespace

QuickSetupFrame::QuickSetupFrame(AppContext& context, QPlainTextEdit* Text_Status, QWidget* parent)
    : QGroupBox(QStringLiteral("Quick Setup"), parent), m_context(context), m_status(Text_Status) {
    setObjectName(QStringLiteral("FrameQuickSetup"));
    Check_Date = check("Check_Date", QStringLiteral("Set Current Date and Time"), this);
    Check_CalPassword = check("Check_CalPassword", QStringLiteral("User Password"), this);
    Text_UserPassword = new QLineEdit(QStringLiteral("1234"), this);
    Text_UserPassword->setObjectName(QStringLiteral("Text_UserPassword"));
    auto* passwordLabel = new QLabel(QStringLiteral("&New password:"), this);
    passwordLabel->setBuddy(Text_UserPassword);
    Check_ClearCal = check("Check_ClearCal", QStringLiteral("Clear Calibration Factors"), this);
    Check_Specs = check("Check_Specs", QStringLiteral("Load Default Specifications"), this);
    QPushButton* defaultSpec =
        MakeButton(this, QStringLiteral("Command_SetDefaultSpec"), QStringLiteral("Set Default"));
    defaultSpec->setAccessibleName(QStringLiteral("Set Default Specifications"));
    Check_Uncerts =
        check("Check_Uncerts", QStringLiteral("Load Default Imported Uncertainties"), this);
    QPushButton* defaultUncert =
        MakeButton(this, QStringLiteral("Command_SetDefaultUncert"), QStringLiteral("Set Default"));
    defaultUncert->setAccessibleName(QStringLiteral("Set Default Imported Uncertainties"));
    Check_Thermocouple = check("Check_Thermocouple", QStringLiteral("Thermocouple Tables"), this);
    Check_BackupCal =
        check("Check_BackupCal", QStringLiteral("Backup Active Calibration Factors"), this);
    QPushButton* run = MakeButton(this, QStringLiteral("Command_SetupTasks"),
                                  QStringLiteral("Perform Selected Tasks"));
    WindowOperation::setActions(this, {run});
    m_cancel = new CancelButton(this);

    // Imported uncertainties and thermocouple tables are stored by editors this utility does
    // not have; their places in the run stay, but they cannot be chosen.
    for (QCheckBox* box : {Check_Uncerts, Check_Thermocouple}) {
        box->setEnabled(false);
        box->setToolTip(kNotAvailable);
    }

    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(Check_Date, row++, 0, 1, 2);
    grid->addWidget(Check_CalPassword, row, 0);
    grid->addWidget(passwordLabel, row, 1);
    grid->addWidget(Text_UserPassword, row++, 2);
    grid->addWidget(Check_ClearCal, row++, 0, 1, 2);
    grid->addWidget(Check_Specs, row, 0, 1, 2);
    grid->addWidget(defaultSpec, row++, 2);
    grid->addWidget(Check_Uncerts, row, 0, 1, 2);
    grid->addWidget(defaultUncert, row++, 2);
    grid->addWidget(Check_Thermocouple, row++, 0, 1, 2);
    grid->addWidget(Check_BackupCal, row++, 0, 1, 2);
    grid->addWidget(run, row, 0, 1, 2);
    grid->addWidget(m_cancel, row, 2);

    connect(run, &QPushButton::clicked, this, &QuickSetupFrame::Command_SetupTasks_Click);
    connect(defaultSpec, &QPushButton::clicked, this,
            &QuickSetupFrame::Command_SetDefaultSpec_Click);
    connect(defaultUncert, &QPushButton::clicked, this,
            &QuickSetupFrame::Command_SetDefaultUncert_Click);
}

void QuickSetupFrame::log(const QString& entry) {
    m_log += entry + QStringLiteral("\r\n");
    m_status->setPlainText(m_log);
    // Shown now, not at the next wait: the entry may be the last before a long command.
    m_status->repaint();
}

void QuickSetupFrame::fail(const QString& message) {
    m_failed = true;
    m_context.dialogs().message(this, message);
}

bool QuickSetupFrame::enterSetupMode() {
    if (EnterSetupMode(*m_context.activeDriver()))
        return true;
    fail(QStringLiteral("Error sending password"));
    return false;
}

QuickSetupFrame::Outcome QuickSetupFrame::simpleTask(const std::function<QString()>& command,
                                                     short timeout, const QString& failure,
                                                     const QString& entry, const char* kind) {
    if (!enterSetupMode())
        return Outcome::Stop;
    const QString reply = m_context.activeDriver()->SendString(command(), true, timeout, 1);
    const bool accepted = reply.startsWith(StatusCode::Accepted);
    RecordOperation(m_context, kind, accepted, accepted ? entry : failure);
    if (!accepted) {
        fail(failure);
        return Outcome::Stop;
    }
    log(entry);
    return Outcome::Done;
}

// "Backup Active Calibration Factors": the first task of a run. A backup that cannot be made
// fails the run's summary; the run goes on, and a later task that destroys factors asks
// before it does so without one.
void QuickSetupFrame::backupTask() {
    BackupResult result;
    if (m_context.backupFolder().isEmpty()) {
        result.error = QStringLiteral("no backups folder");
    } else {
        BusyPointer hourglass;
        result = MakeAutomaticBackup(*m_context.activeDriver(), m_context.backupFolder(),
                                     m_context.now());
        RecordBackupRead(m_context, result);
    }
    if (!result.ok()) {
        m_failed = true;
        log(QStringLiteral("ERROR: Calibration Factors Not Backed Up: ") + result.error);
        return;
    }
    m_backedUp = true;
    log(QStringLiteral("Calibration Factors Backed Up to ") +
        QDir::toNativeSeparators(result.path));
}

// The automatic backup before "Clear Calibration Factors", unless this run made one already.
bool QuickSetupFrame::backupBeforeClearing() {
    if (m_backedUp)
        return true;
    const BackupFirstOutcome backup = BackUpFirst(m_context, this);
    if (!backup.note.isEmpty())
        log(backup.note);
    if (!backup.goOn) {
        m_failed = true;
        log(QStringLiteral("ERROR: Calibration Factors Not Cleared"));
    }
    return backup.goOn;
}

bool QuickSetupFrame::clearDespiteHistory() {
    QList<RecordValue> zeros;
    zeros.reserve(kCalRanges * kCalFactorColumns);
    for (int range = 1; range <= kCalRanges; ++range)
        for (int factor = 0; factor < kCalFactorColumns; ++factor)
            zeros.append({range, factor, QString(), QStringLiteral("0"), QString(), QString()});
    if (MayStoreDespiteHistory(
            m_context, this, *m_context.activeDriver(), zeros,
            {QStringLiteral("Clear Calibration Factors"),
             QStringLiteral("Clear them all the same?")},
            [this] { return m_context.links().shuttingDown() || m_cancel->requested(); }))
        return true;
    if (m_cancel->requested() || m_context.links().shuttingDown())
        return false;
    m_failed = true;
    log(QStringLiteral("ERROR: Calibration Factors Not Cleared: kept for their history in the "
                       "service records"));
    return false;
}

QuickSetupFrame::Outcome QuickSetupFrame::defaultSpecifications() {
    if (!enterSetupMode())
        return Outcome::Stop;
    const QString path =
        m_context.settings().read(QStringLiteral("DefaultSpec"), QStringLiteral("default.spec"));
    if (!QFileInfo(path).isFile()) {
        m_failed = true;
        log(QStringLiteral("ERROR: Default Specifications Not Found"));
        return Outcome::Done; // the run goes on
    }
    QPointer<FormSpecifications> specs =
        m_context.window<FormSpecifications>([this] { return new FormSpecifications(m_context); });
    specs->show();
    // Cancel here ends the window's store as its own Cancel would.
    const QMetaObject::Connection forward =
        connect(m_cancel, &QPushButton::clicked, specs.data(), &FormSpecifications::Cancel);
    // A file not read whole is not stored in part; either step has said why it failed.
    const bool stored =
        specs->FileLoad(path) && specs && !m_cancel->requested() && specs->Command_SaveAll_Click();
    disconnect(forward);
    if (specs)
        m_context.unload(specs);
    // A cancelled run says so at its end.
    if (!stored && m_cancel->requested())
        return Outcome::Done;
    if (!stored) {
        m_failed = true;
        log(QStringLiteral("ERROR: Default Specifications Not Loaded"));
        return Outcome::Done; // the run goes on, as for a missing file
    }
    log(QStringLiteral("Default Specifications Loaded"));
    return Outcome::Done;
}

void QuickSetupFrame::Command_SetupTasks_Click() {
    IDVM* dvm = m_context.activeDriver();
    if (!dvm || !WindowOperation::mayStart(m_context, this))
        return;
    // The run lets window events through while it waits: the button stays off until it has
    // ended, so a second click cannot start a second run inside the first.
    const QPointer<QuickSetupFrame> self(this);
    const WindowOperation operation(m_context, this);
    const CancelButton::Running cancellable(m_cancel);
    m_status->setVisible(true);
    m_failed = false;
    m_backedUp = false;
    m_log.clear();

    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString password = Text_UserPassword->text();
    const bool passwordOk = password.size() <= 9 && digits.match(password.trimmed()).hasMatch();
    // A ticked task runs unless Cancel was pressed before it began.
    const QList<QCheckBox*> tasks = {Check_BackupCal, Check_Date, Check_CalPassword, Check_ClearCal,
                                     Check_Specs};
    int begun = 0;
    const auto due = [&](QCheckBox* box) {
        if (!ticked(box) || m_cancel->requested())
            return false;
        ++begun;
        return true;
    };
    auto runTasks = [&]() -> Outcome {
        if (ticked(Check_CalPassword) && !passwordOk) {
            m_failed = true;
            m_log = QStringLiteral("Cal Password must be numeric and 9 digits or less");
            m_status->setPlainText(m_log);
            return Outcome::Stop;
        }
        m_status->clear();
        m_status->repaint();
        if (due(Check_BackupCal))
            backupTask();
        // The clock is read once setup mode has answered, so that the wait for that answer
        // cannot set the calibrator a minute behind.
        const auto clockCommand = [this] {
            const QDateTime now = m_context.now();
            return QStringLiteral("A") + ClockStamp(now.date(), now.time());
        };
        if (due(Check_Date) &&
            simpleTask(clockCommand, 10, QStringLiteral("Error setting time"),
                       QStringLiteral("Date Set"), RecordKind::ClockSet) == Outcome::Stop)
            return Outcome::Stop;
        if (due(Check_CalPassword) &&
            simpleTask([&] { return QStringLiteral("K") + password.trimmed(); }, 10,
                       QStringLiteral("Error setting calibration password"),
                       QStringLiteral("Calibration Password Set")) == Outcome::Stop)
            return Outcome::Stop;
        // Cancel pressed during the backup read leaves the factors as they are.
        if (due(Check_ClearCal) && clearDespiteHistory() && backupBeforeClearing() &&
            !m_cancel->requested() &&
            simpleTask([] { return QStringLiteral("CC"); }, 60,
                       QStringLiteral("Error clearing cal factors"),
                       QStringLiteral("Calibration Factors Cleared"),
                       RecordKind::Clear) == Outcome::Stop)
            return Outcome::Stop;
        if (due(Check_Specs) && defaultSpecifications() == Outcome::Stop)
            return Outcome::Stop;
        if (m_cancel->requested()) {
            m_failed = true;
            log(QStringLiteral("Cancelled: %1 of %2 selected tasks run")
                    .arg(begun)
                    .arg(std::count_if(tasks.begin(), tasks.end(), ticked)));
        }
        // Imported uncertainties and thermocouple tables would follow here; they cannot be
        // ticked in this utility (see the frame's constructor).
        LeaveAccessMode(*dvm);
        return Outcome::Done;
    };
    const Outcome outcome = runTasks();
    if (!self)
        return;
    // The run's outcome, each task's line of the summary.
    if (!m_log.isEmpty())
        RecordOperation(m_context, RecordKind::SetupTask, !m_failed && outcome == Outcome::Done,
                        m_log.trimmed());
    if (m_context.links().shuttingDown())
        return;

    m_status->setVisible(false);
    if (m_log.isEmpty())
        return;
    if (m_failed)
        m_context.dialogs().message(this, m_log, QStringLiteral("Setup Tasks Not Completed"),
                                    QMessageBox::Critical);
    else
        m_context.dialogs().message(this, m_log, QStringLiteral("Setup Tasks Completed"),
                                    QMessageBox::Information);
}

void QuickSetupFrame::chooseDefault(const char* key, const QString& fallback, const QString& filter,
                                    const QString& suffix) {
    // The chooser opens existing files only; the chosen one is used by the next run.
    const QString current = m_context.settings().read(QLatin1String(key), fallback);
    const QString chosen =
        m_context.dialogs().openFileName(this, QStringLiteral("Open"), current, filter, suffix);
    if (!chosen.isEmpty() && QFileInfo(chosen).isFile())
        m_context.settings().write(QLatin1String(key), chosen);
}

void QuickSetupFrame::Command_SetDefaultSpec_Click() {
    chooseDefault("DefaultSpec", QStringLiteral("default.spec"),
                  QStringLiteral("Spec Files (*.spec)"), QStringLiteral("spec"));
}

void QuickSetupFrame::Command_SetDefaultUncert_Click() {
    chooseDefault("Defaultuncert", QStringLiteral("default.uncert"),
                  QStringLiteral("Uncertainty Files (*.uncert)"), QStringLiteral("uncert"));
}
