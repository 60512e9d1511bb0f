/*
 * Checks on first show that the amplifier option answers "D0", then puts the calibrator on the DC
 * or AC amplifier range from 0 V with the output off and reads that range's factors. The
 * technician's measured voltage turns the existing factors into new ones, which are sent at once
 * inside an adjustment begun with "a1"; Store ("a2") or Abort ("a0") ends it. Each handler opens
 * its own Conversation, and the shared steps take it and stop once it is closing. The range number
 * in m_range and the factors in m_adjustment are shared by every step, and AC mode is nothing but
 * the frequency box being shown.
 */
#include "Form_kVAmp.h"

#include "BusyPointer.h"
#include "CentreForm.h"
#include "Conversation.h"
#include "FactorMath.h"
#include "FormParts.h"
#include "Reply.h"
#include "TypedText.h"
#include "WindowReads.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// kTimeout serves every exchange except the store and abort commands, which use kStoreTimeout.
constexpr short kTimeout = 10;
constexpr short kStoreTimeout = 3;
// Pause after a range change, before the range's factors are printed.
constexpr int kRangeSettleMs = 300;

// The amplifier's zero point, and the limits within which a reading or a factor is believed.
constexpr double kZeroVolts = 1000;
// Bounds, inclusive through within(), on the reading the zero calculation accepts.
constexpr double kZeroReadingLow = 500;
constexpr double kZeroReadingHigh = 2000;
constexpr double kZeroFactorLimit = 10000000;
// Bounds on the nominal voltage for a full-scale calculation; the reading shares the lower bound
// but may go up to kFullScaleReadingHigh.
constexpr double kFullScaleLow = 1500;
constexpr double kFullScaleHigh = 10000;
constexpr double kFullScaleReadingHigh = 11000;
// Bounds on the existing full-scale factor before a new one is derived from it.
constexpr double kFullScaleFactorLow = 100000000;
constexpr double kFullScaleFactorHigh = 900000000;
// Volts of output per zero-factor count differ between the AC and the DC amplifier path.
constexpr int kAcZeroDivisor = 38;
// Passed to KvZeroFactor, chosen by acMode().
constexpr int kDcZeroDivisor = 50;

// Box 0 is sent as "P" followed by its text, box 1 as "Z" followed by its text.
const std::array<const char*, 2> kFactorCommands{"P", "Z"};
// Where each box's factor stands in the range's "CAL:PRINT" reply.
constexpr std::array<int, 2> kFactorIndex{0, 2};
// The calibrator's numbers for the amplifier's ranges.
constexpr int kDcRange = 6;
// These must match the "r6" and "r26" commands in selectMode, which set m_range alongside them.
constexpr int kAcRange = 26;
// Index order here matches kFactorCommands, kFactorIndex and Text_Calfactor.
const std::array<const char*, 2> kFactorLabels{"Full Scale", "Zero"};

// kCheckTitle also heads the record of a store.
const QString kCheckTitle = QStringLiteral("kV Amplifier Setup");
const QString kCalculationTitle = QStringLiteral("Calibration Calculation");
const QString kFactorTitle = QStringLiteral("kV Calibration");

// Both ends are included; a NaN value fails both comparisons and is never within.
bool within(double value, double low, double high) {
    return value >= low && value <= high;
}

} // namespace

Form_kVAmp::Form_kVAmp(AppContext& context, QWidget* parent)
    : ServiceWindow(context, QStringLiteral("Form_kVAmp"), QStringLiteral("kV Amplifier"), parent) {
    // Rows: output frame 0, measured voltage 1, calculation buttons 2, factor frame and Exit 3.
    auto* grid = new QGridLayout(this);
    buildOutputFrame(grid);
    buildFactorFrame(grid);
    QPushButton* exit = MakeButton(this, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));
    grid->addWidget(exit, 3, 1, Qt::AlignRight);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    adjustSize();
    CentreForm(this);
    // The presence check talks to the calibrator: it runs once the window is up and no other
    // exchange is waiting.
    ReadWhenShown(m_context, this, [this] { Form_Activate(); });
}

void Form_kVAmp::buildOutputFrame(QGridLayout* grid) {
    QGroupBox* frame =
        MakeFrame(this, QStringLiteral("Frame_kVOutput"), QStringLiteral("kV Output"));
    auto* rows = new QGridLayout(frame);
    AddButtonPairs(frame, rows,
                   {
                       {"Command_DC", "DC", [this] { Command_DC_Click(); }},
                       {"Command2", "AC", [this] { Command2_Click(); }},
                       {"Command_Z", "Zero", [this] { Command_Z_Click(); }},
                       {"Command_FS", "Full Scale", [this] { Command_FS_Click(); }},
                       {"Command_On", "Output On", [this] { Command_On_Click(); }},
                       {"Command_Off", "Output Off", [this] { Command_Off_Click(); }},
                   });
    // The voltage row sits at row 3 of the frame and the frequency row at row 4.
    Text_V = AddSetRow(frame, rows, 3, QStringLiteral("Voltage"), QStringLiteral("Text_V"),
                       QStringLiteral("Command_set"), [this] { Command_set_Click(); });
    Text_Hz = MakeBox(frame, QStringLiteral("Text_Hz"));
    Label_Hz = MakeLabel(frame, QStringLiteral("Frequency"), Text_Hz);
    Label_Hz->setObjectName(QStringLiteral("Label_Hz"));
    rows->addWidget(Label_Hz, 4, 0);
    rows->addWidget(Text_Hz, 4, 1);
    // Hidden at first: this visibility is what acMode() reads, so the window starts in DC.
    Text_Hz->hide();
    Label_Hz->hide();
    grid->addWidget(frame, 0, 0, 1, 2);

    Text_MeasuredV = MakeBox(this, QStringLiteral("Text_MeasuredV"));
    grid->addWidget(MakeLabel(this, QStringLiteral("Measured Voltage"), Text_MeasuredV), 1, 0);
    grid->addWidget(Text_MeasuredV, 1, 1);
}

void Form_kVAmp::buildFactorFrame(QGridLayout* grid) {
    auto* calculations = new QHBoxLayout;
    QPushButton* zero = MakeButton(this, QStringLiteral("Command_CalcZero"),
                                   QStringLiteral("Calculate Zero Factor"));
    QPushButton* fullScale =
        MakeButton(this, QStringLiteral("Command1"), QStringLiteral("Calculate Full Scale Factor"));
    calculations->addWidget(zero);
    calculations->addWidget(fullScale);
    connect(zero, &QPushButton::clicked, this, &Form_kVAmp::Command_CalcZero_Click);
    connect(fullScale, &QPushButton::clicked, this, &Form_kVAmp::Command1_Click);
    grid->addLayout(calculations, 2, 0, 1, 2);

    QGroupBox* frame = MakeFrame(this, QStringLiteral("Frame_CalibrationFactors"),
                                 QStringLiteral("Calibration Factors"));
    auto* rows = new QGridLayout(frame);
    for (int i = 0; i < int(Text_Calfactor.size()); ++i)
        Text_Calfactor[i] = AddSetRow(
            frame, rows, i, QLatin1String(kFactorLabels[i]), IndexedName("Text_Calfactor", i),
            IndexedName("Command_SetCal", i), [this, i] { Command_SetCal_Click(i); });
    QPushButton* abort =
        MakeButton(frame, QStringLiteral("Command_CalAbort"), QStringLiteral("Abort"));
    QPushButton* store =
        MakeButton(frame, QStringLiteral("Command_CalStore"), QStringLiteral("Store"));
    rows->addWidget(abort, 2, 1);
    rows->addWidget(store, 2, 2);
    connect(abort, &QPushButton::clicked, this, &Form_kVAmp::Command_CalAbort_Click);
    connect(store, &QPushButton::clicked, this, &Form_kVAmp::Command_CalStore_Click);
    grid->addWidget(frame, 3, 0);
}

// isHidden reflects an explicit hide() even before the window is on screen, so the mode is right
// during the first exchange.
bool Form_kVAmp::acMode() const {
    return !Text_Hz->isHidden();
}

// Whether the amplifier option is there at all: without it the window has nothing to do.
void Form_kVAmp::Form_Activate() {
    Conversation talk(m_context, this);
    // An accepted reply selects DC mode; "option missing" and any other reply each get their own
    // warning, after which the window closes.
    const QString reply = talk.send(QStringLiteral("D0"), kTimeout);
    if (talk.closing())
        return;
    if (reply.contains(StatusCode::Accepted)) {
        selectMode(talk, false);
        return;
    }
    const QString text = reply.contains(StatusCode::OptionMissing)
                             ? QStringLiteral("kV Amplifier option not installed")
                             : QStringLiteral("No reply from calibrator");
    m_context.dialogs().message(this, text, kCheckTitle, QMessageBox::Warning);
    close();
}

void Form_kVAmp::read_cal_factors() {
    Conversation talk(m_context, this);
    readFactors(talk);
}

// The amplifier's range prints its full-scale factor first and its zero factor third.
void Form_kVAmp::readFactors(Conversation& talk) {
    const QString reply = talk.send(QStringLiteral("CAL:PRINT"), kTimeout);
    if (talk.closing())
        return;
    const QStringList lines = SplitReplyLines(reply);
    // The zero box changes only when the reply has a third line; the full-scale box always takes
    // the first.
    Text_Calfactor[0]->setText(lines[0]);
    if (lines.size() > 2)
        Text_Calfactor[1]->setText(lines[2]);
    // With a range chosen and the last line accepted, every line before the status line goes to
    // the adjustment, so four lines give three.
    if (m_range > 0 && lines.size() > 1 && lines.constLast() == StatusCode::Accepted)
        m_adjustment.read(m_range, lines.mid(0, lines.size() - 1));
}

bool Form_kVAmp::sendSetting(Conversation& talk) {
    // The voltage goes as typed, with no parsing; the frequency follows only in AC mode and only
    // while the exchange is still open.
    talk.send(QLatin1Char('O') + Text_V->text(), kTimeout);
    if (acMode() && !talk.closing())
        talk.send(QLatin1Char('F') + Text_Hz->text(), kTimeout);
    return !talk.closing();
}

// A mode change starts from 0 V with the output off. In AC the frequency box appears only
// after the first setting, so that setting sends the voltage alone.
bool Form_kVAmp::selectMode(Conversation& talk, bool ac) {
    // Refused (another handler of the window is at work): the boxes stay as they are.
    if (talk.closing())
        return false;
    BusyPointer cursor;
    // DC hides the box at once, so the setting below sends the voltage alone; in AC the box stays
    // as it was, so an AC mode chosen again also sends 50 Hz.
    if (!ac) {
        Text_Hz->hide();
        Label_Hz->hide();
    }
    Text_V->setText(QStringLiteral("0"));
    if (ac)
        Text_Hz->setText(QStringLiteral("50"));
    // Output off first, then the range, with m_range set before the factors are read so that they
    // are filed under the new range.
    talk.send(QStringLiteral("S1"), kTimeout);
    talk.send(ac ? QStringLiteral("r26") : QStringLiteral("r6"), kTimeout);
    m_range = ac ? kAcRange : kDcRange;
    talk.pause(kRangeSettleMs);
    if (talk.closing())
        return false;
    readFactors(talk);
    if (talk.closing() || !sendSetting(talk))
        return false;
    // The box appears only after every step succeeded; a failure leaves it as it was.
    if (ac) {
        Text_Hz->show();
        Label_Hz->show();
    }
    return true;
}

void Form_kVAmp::Command_DC_Click() {
    Conversation talk(m_context, this);
    selectMode(talk, false);
}

void Form_kVAmp::Command2_Click() {
    Conversation talk(m_context, this);
    selectMode(talk, true);
}

void Form_kVAmp::Command_set_Click() {
    BusyPointer cursor;
    Conversation talk(m_context, this);
    sendSetting(talk);
}

void Form_kVAmp::Command_Z_Click() {
    // Exactly kZeroVolts, the only nominal value Calculate Zero accepts.
    Text_V->setText(QStringLiteral("1000"));
    Command_set_Click();
}

void Form_kVAmp::Command_FS_Click() {
    // Both values lie within kFullScaleLow to kFullScaleHigh, so Calculate Full Scale accepts
    // either.
    Text_V->setText(acMode() ? QStringLiteral("6000") : QStringLiteral("10000"));
    Command_set_Click();
}

void Form_kVAmp::Command_On_Click() {
    BusyPointer cursor;
    Conversation talk(m_context, this);
    talk.send(QStringLiteral("S0"), kTimeout);
}

void Form_kVAmp::Command_Off_Click() {
    BusyPointer cursor;
    Conversation talk(m_context, this);
    talk.send(QStringLiteral("S1"), kTimeout);
}

// A nominal value the technician set wrongly is a plain notice; a reading or a factor out of
// its limits is a calculation refusal.
void Form_kVAmp::refuse(const QString& text, bool inputCheck) {
    // True gives an information box titled for the calculation; false gives the default dialog.
    if (inputCheck)
        m_context.dialogs().message(this, text, kCalculationTitle, QMessageBox::Information);
    else
        m_context.dialogs().message(this, text);
}

void Form_kVAmp::Command_CalcZero_Click() {
    const double measured = TypedNumber(Text_MeasuredV);
    const double zero = TypedNumber(Text_Calfactor[1]);
    // Checks run in order (nominal, reading, existing factor), and the first failure stops the
    // calculation with nothing sent.
    if (TypedNumber(Text_V) != kZeroVolts)
        return refuse(QStringLiteral("Nominal Voltage must be 1000V"), false);
    if (!within(measured, kZeroReadingLow, kZeroReadingHigh))
        return refuse(QStringLiteral("Measured Voltage out of range"), true);
    if (!within(zero, -kZeroFactorLimit, kZeroFactorLimit))
        return refuse(QStringLiteral("Existing calibration Factor out of range"), true);
    // The new factor replaces the box, the reading is cleared so it cannot be used twice, and the
    // factor is sent at once in its own exchange.
    Text_Calfactor[1]->setText(KvZeroFactor(Text_Calfactor[1]->text(), Text_V->text(),
                                            Text_MeasuredV->text(),
                                            acMode() ? kAcZeroDivisor : kDcZeroDivisor));
    Text_MeasuredV->clear();
    Command_SetCal_Click(1);
}

void Form_kVAmp::Command1_Click() {
    // For example, nominal 10000 and a reading of 9980 pass, provided the existing factor lies
    // between 100000000 and 900000000.
    const double nominal = TypedNumber(Text_V);
    const double measured = TypedNumber(Text_MeasuredV);
    const double factor = TypedNumber(Text_Calfactor[0]);
    if (!within(nominal, kFullScaleLow, kFullScaleHigh))
        return refuse(QStringLiteral("Nominal Voltage out of range"), false);
    if (!within(measured, kFullScaleLow, kFullScaleReadingHigh))
        return refuse(QStringLiteral("Measured Voltage out of range"), true);
    if (!within(factor, kFullScaleFactorLow, kFullScaleFactorHigh))
        return refuse(QStringLiteral("Existing calibration Factor out of range"), true);
    Text_Calfactor[0]->setText(
        KvFullScaleFactor(Text_V->text(), Text_Calfactor[0]->text(), Text_MeasuredV->text()));
    Text_MeasuredV->clear();
    Command_SetCal_Click(0);
}

void Form_kVAmp::Command_SetCal_Click(int index) {
    Conversation talk(m_context, this);
    setFactor(talk, index);
}

// A factor the calibrator did not take is followed by its factors as they now are.
void Form_kVAmp::setFactor(Conversation& talk, int index) {
    const QString item = QLatin1String(kFactorCommands[index]);
    const QString value = Text_Calfactor[index]->text();
    // The guard receives the factor's place in the print, so the zero box is checked as place 2.
    if (!talk.mayStoreFactor({m_range, kFactorIndex[index], item, value, QString(), QString()},
                             kFactorTitle))
        return;
    // Every factor is preceded by "a1"; a refused reply is not retried.
    talk.send(QStringLiteral("a1"), kTimeout);
    const QString reply = talk.send(item + value, kTimeout);
    if (talk.closing())
        return;
    // Only the first two characters of the trimmed reply are compared with the status codes.
    const QString code = TrimSpaces(reply).left(2);
    if (code == StatusCode::Accepted) {
        // Recorded only once a mode has set a range; m_range is 0 before that.
        if (m_range > 0)
            m_adjustment.taken(m_range, kFactorIndex[index], item, value);
        return;
    }
    m_context.dialogs().message(this,
                                code == StatusCode::OutOfRange
                                    ? QStringLiteral("Calibration Value out of range")
                                    : QStringLiteral("Calibration Value not set"),
                                kFactorTitle, QMessageBox::Warning);
    // Reread so the boxes show what the calibrator now holds instead of the refused value.
    readFactors(talk);
}

void Form_kVAmp::Command_CalStore_Click() {
    BusyPointer cursor;
    Conversation talk(m_context, this);
    // The "a2" reply and the factors taken so far go together into the store record.
    talk.recordAdjustmentStore(kCheckTitle + QStringLiteral(": Store"),
                               talk.send(QStringLiteral("a2"), kStoreTimeout), m_adjustment);
}

void Form_kVAmp::Command_CalAbort_Click() {
    Conversation talk(m_context, this);
    // The adjustment is forgotten only when "a0" got a reply; the factors are then reread unless
    // the window is closing.
    if (!talk.send(QStringLiteral("a0"), kStoreTimeout).isEmpty())
        m_adjustment.clear();
    if (!talk.closing())
        readFactors(talk);
}
