/*
 * Shows the calibrator's clock beside the computer's and sets the calibrator's clock to the
 * computer's time or to a picked date and time. Activation refreshes the computer label, reads the
 * calibrator with the "T" command and loads the pickers with the current time. A timer keeps the
 * computer label current every five seconds. Setting enters setup mode, sends SYSTEM:SETDATE with
 * a DDMMYYhhmm stamp, records the outcome, re-reads the calibrator when accepted and then leaves
 * access mode. Each read or set starts only when WindowOperation::mayStart allows it, and checks
 * whether the window is unloading after each exchange.
 */
#include "FormDate.h"

#include "AppContext.h"
#include "BusyPointer.h"
#include "CentreForm.h"
#include "ClockStamp.h"
#include "Controls.h"
#include "FactorRecords.h"
#include "Reply.h"
#include "WindowOperation.h"
#include "WindowReads.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {} // namespace

FormDate::FormDate(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context) {
    setObjectName(QStringLiteral("FormDate"));
    setWindowTitle(QStringLiteral("Date and Time"));

    auto* meter = new QGroupBox(QStringLiteral("Calibrator Time"), this);
    meter->setObjectName(QStringLiteral("Frame2"));
    auto* meterLayout = new QVBoxLayout(meter);
    LabelMeterDate = new QLabel(QStringLiteral("..."), meter);
    LabelMeterDate->setObjectName(QStringLiteral("LabelMeterDate"));
    QPushButton* read =
        MakeButton(meter, QStringLiteral("Command_ReadMeterTime"), QStringLiteral("Read"));
    meterLayout->addWidget(LabelMeterDate);
    meterLayout->addWidget(read);

    auto* computer = new QGroupBox(QStringLiteral("Computer Time"), this);
    computer->setObjectName(QStringLiteral("Frame1"));
    auto* computerLayout = new QVBoxLayout(computer);
    LabelDate = new QLabel(QStringLiteral("..."), computer);
    LabelDate->setObjectName(QStringLiteral("LabelDate"));
    computerLayout->addWidget(LabelDate);

    DTPicker1 = new QDateEdit(this);
    DTPicker1->setObjectName(QStringLiteral("DTPicker1"));
    DTPicker1->setCalendarPopup(true);
    DTPicker2 = new QTimeEdit(this);
    DTPicker2->setObjectName(QStringLiteral("DTPicker2"));
    // Only hours and minutes are shown, matching the stamp sent, which carries no seconds.
    DTPicker2->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* dateLabel = new QLabel(QStringLiteral("&Date to set:"), this);
    dateLabel->setBuddy(DTPicker1);
    auto* timeLabel = new QLabel(QStringLiteral("T&ime to set:"), this);
    timeLabel->setBuddy(DTPicker2);

    QPushButton* setTime = MakeButton(this, QStringLiteral("Command_SetTime"),
                                      QStringLiteral("Set Calibrator Time to Computer Time"));
    QPushButton* setOther = MakeButton(this, QStringLiteral("Command_SetOtherTime"),
                                       QStringLiteral("Set Calibrator Time to Specified Time"));
    QPushButton* exit = MakeButton(this, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(meter, 0, 0, 1, 2);
    grid->addWidget(computer, 1, 0, 1, 2);
    grid->addWidget(setTime, 2, 0, 1, 2);
    grid->addWidget(dateLabel, 3, 0);
    grid->addWidget(DTPicker1, 3, 1);
    grid->addWidget(timeLabel, 4, 0);
    grid->addWidget(DTPicker2, 4, 1);
    grid->addWidget(setOther, 5, 0, 1, 2);
    grid->addWidget(exit, 6, 1, Qt::AlignRight);

    TimerClock = new QTimer(this);
    TimerClock->setObjectName(QStringLiteral("TimerClock"));
    // Redraws the computer clock label every 5000 ms, in addition to the redraws on activation and
    // after a set.
    TimerClock->setInterval(5000);
    connect(TimerClock, &QTimer::timeout, this, &FormDate::refreshComputerClock);
    TimerClock->start();

    connect(read, &QPushButton::clicked, this, &FormDate::Command_ReadMeterTime_Click);
    connect(setTime, &QPushButton::clicked, this, &FormDate::Command_SetTime_Click);
    connect(setOther, &QPushButton::clicked, this, &FormDate::Command_SetOtherTime_Click);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    WindowOperation::setActions(this, {read, setTime, setOther});

    adjustSize();
    CentreForm(this);
    ReadOnActivation(m_context, this, [this] { Form_Activate(); });
}

void FormDate::Form_Activate() {
    // The read lets window events through; an activation arriving meanwhile is this one.
    if (WindowOperation::running(this))
        return;
    refreshComputerClock();
    // The pickers are loaded after the read, from a time taken then, so they hold the computer's
    // time as the read finished.
    Command_ReadMeterTime_Click();
    const QDateTime now = m_context.now();
    DTPicker2->setTime(now.time());
    DTPicker1->setDate(now.date());
}

void FormDate::refreshComputerClock() {
    LabelDate->setText(ClockDisplay(m_context.now()));
}

void FormDate::Command_ReadMeterTime_Click() {
    // With no active driver, or when an operation may not start, the click does nothing.
    IDVM* dvm = m_context.activeDriver();
    if (!dvm || !WindowOperation::mayStart(m_context, this))
        return;
    WindowOperation operation(m_context, this);
    readMeterClock(*dvm, operation);
}

void FormDate::readMeterClock(IDVM& dvm, const WindowBusy& busy) {
    BusyPointer hourglass;
    // The reply is split into lines; the fourth holds the date and the fifth the time.
    const QStringList lines = SplitReplyLines(dvm.SendString(QStringLiteral("T"), true, 5, 1));
    // The window may have begun unloading while the reply was awaited; its labels are then left
    // alone.
    if (busy.unloading())
        return;
    QDateTime meter;
    if (lines.size() >= 5)
        meter = ParseMeterClock(lines[3], lines[4]);
    // A reply of fewer than five lines, or one that does not parse, shows "Invalid Reply" rather
    // than the previous clock.
    LabelMeterDate->setText(meter.isValid() ? ClockDisplay(meter)
                                            : QStringLiteral("Invalid Reply"));
}

void FormDate::setMeterClock(const std::function<QDateTime()>& when) {
    IDVM* dvm = m_context.activeDriver();
    if (!dvm || !WindowOperation::mayStart(m_context, this))
        return;
    WindowOperation busy(m_context, this);
    BusyPointer hourglass;
    // The clock command goes whether or not setup mode was granted: the reply tells.
    EnterSetupMode(*dvm);
    // The time is taken once setup mode has answered: taken before, the wait for that answer
    // could set the calibrator a minute behind near the end of a minute.
    const QDateTime at = when();
    const QString stamp = ClockStamp(at.date(), at.time());
    const QString reply = dvm->SendString(QStringLiteral("SYSTEM:SETDATE ") + stamp, true, 10, 1);
    // Acceptance is judged only by the reply's leading status code.
    const bool accepted = reply.startsWith(StatusCode::Accepted);
    // The attempt is recorded whether refused or accepted, with the time sent in ISO form and
    // Stored or Refused as its outcome.
    RecordOperation(m_context, RecordKind::ClockSet, accepted, QStringLiteral("Set Date and Time"),
                    {{0, 0, QStringLiteral("clock"), at.toString(Qt::ISODate), QString(),
                      QLatin1String(accepted ? RecordOutcome::Stored : RecordOutcome::Refused)}});
    // Re-reading after an accepted set shows the clock the calibrator now holds.
    if (accepted && !busy.unloading())
        readMeterClock(*dvm, busy);
    // Access mode is left after every attempt, refused or accepted, even while the window is
    // unloading.
    LeaveAccessMode(*dvm);
    if (!busy.unloading())
        refreshComputerClock();
}

void FormDate::Command_SetTime_Click() {
    // The computer's time is taken inside the lambda, so it is read when setMeterClock calls it,
    // not at the click.
    setMeterClock([this] { return m_context.now(); });
}

void FormDate::Command_SetOtherTime_Click() {
    // The pickers are read only when setMeterClock calls this, after setup mode has answered.
    setMeterClock([this] { return QDateTime(DTPicker1->date(), DTPicker2->time()); });
}
