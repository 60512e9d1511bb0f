#include "Form_PowerCal.h"

#include "BusyPointer.h"
#include "CentreForm.h"
#include "Conversation.h"
#include "FactorMath.h"
#include "FormParts.h"
#include "NumberFormat.h"
#include "Reply.h"
#include "TypedText.h"
#include "WindowReads.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The power current ranges: the currents sent for full scale and for the zero point, and what
// the technician's meter reads at full scale in the range's own unit (uA, mA or A).
struct PowerRange {
    const char* caption;
    double fullScale;
    double zero;
    int nominal;
};
constexpr std::array<PowerRange, 6> kRanges{{
    {"100uA", 0.0001, 0.00003, 100},
    {"1mA", 0.001, 0.0003, 1},
    {"10mA", 0.01, 0.003, 10},
    {"100mA", 0.1, 0.03, 100},
    {"2A", 2, 0.3, 2},
    {"30A", 20, 3, 20},
}};

enum Frequency { FrequencyDc = 0, Frequency50 = 1, Frequency200 = 2, FrequencyFree = 3 };
constexpr double kLowestFreeFrequency = 40;
constexpr double kHighestFreeFrequency = 400;

// The factor boxes in order: full scale, zero, phase at 50 Hz, phase at 400 Hz.
const std::array<const char*, 4> kFactorCommands{"P", "Z", "N", "MISCCAL "};
const std::array<const char*, 4> kFactorLabels{"Full Scale", "Zero", "50Hz", "400Hz"};

constexpr short kOutputTimeout = 2;
constexpr short kSwitchTimeout = 3;
constexpr short kFactorTimeout = 3;
constexpr short kPrintTimeout = 5;

const QString kTitle = QStringLiteral("Power Calibration");

// The calibrator's numbers for the power current ranges, in the order of the range buttons.
constexpr int kFirstAcPowerRange = 120;
constexpr int kFirstDcPowerRange = 126;

} // namespace

Form_PowerCal::Form_PowerCal(AppContext& context, QWidget* parent)
    : ServiceWindow(context, QStringLiteral("Form_PowerCal"), kTitle, parent) {
    auto* grid = new QGridLayout(this);
    buildRangeFrame(grid);
    buildFrequencyFrame(grid);
    buildOutputFrame(grid);
    buildFactorFrames(grid);
    QPushButton* exit = MakeButton(this, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));
    grid->addWidget(exit, 3, 1, Qt::AlignRight);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    adjustSize();
    CentreForm(this);
    // The first exchanges run once the window is up, not inside the show itself, and not
    // alongside another window's exchange.
    ReadWhenShown(m_context, this, [this] { Form_Load(); });
}

// An option runs when it becomes the chosen one, however it was chosen: a click, the arrow
// keys, or assistive technology, whose "toggle" sets the button without clicking it. Once per
// change: choosing the option already chosen changes nothing.
void Form_PowerCal::connectChoice(QButtonGroup* group) {
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            Option_Click();
    });
}

void Form_PowerCal::buildRangeFrame(QGridLayout* grid) {
    QGroupBox* frame =
        MakeFrame(this, QStringLiteral("Frame_CurrentRange"), QStringLiteral("Current Range"));
    auto* column = new QVBoxLayout(frame);
    m_ranges = new QButtonGroup(this);
    for (int i = 0; i < int(kRanges.size()); ++i) {
        auto* option = new QRadioButton(QLatin1String(kRanges[i].caption), frame);
        option->setObjectName(IndexedName("Option_CurrentRange", i));
        m_ranges->addButton(option, i);
        column->addWidget(option);
    }
    connectChoice(m_ranges);
    grid->addWidget(frame, 0, 0, 2, 1);
}

void Form_PowerCal::buildFrequencyFrame(QGridLayout* grid) {
    QGroupBox* frame = MakeFrame(this, QStringLiteral("Frame_FrequencyControl"),
                                 QStringLiteral("Frequency Control"));
    auto* rows = new QGridLayout(frame);
    m_frequencies = new QButtonGroup(this);
    const std::array<const char*, 4> captions{"DC", "50 Hz", "200 Hz", ""};
    for (int i = 0; i < int(captions.size()); ++i) {
        auto* option = new QRadioButton(QLatin1String(captions[i]), frame);
        option->setObjectName(IndexedName("Option_Frequency", i));
        m_frequencies->addButton(option, i);
        rows->addWidget(option, i, 0);
    }
    connectChoice(m_frequencies);
    m_frequencies->button(FrequencyFree)->setAccessibleName(QStringLiteral("Free frequency"));
    Text_Frequency = MakeBox(frame, QStringLiteral("Text_Frequency"));
    rows->addWidget(Text_Frequency, FrequencyFree, 1);
    rows->addWidget(MakeLabel(frame, QStringLiteral("Hz"), Text_Frequency), FrequencyFree, 2);
    Text_Frequency->setAccessibleName(QStringLiteral("Free frequency in Hz"));
    connect(Text_Frequency, &QLineEdit::returnPressed, this, &Form_PowerCal::Text_Frequency_Enter);
    grid->addWidget(frame, 0, 1);
}

void Form_PowerCal::buildOutputFrame(QGridLayout* grid) {
    QGroupBox* frame =
        MakeFrame(this, QStringLiteral("Frame_OutputControl"), QStringLiteral("Output Control"));
    AddButtonPairs(frame, new QGridLayout(frame),
                   {
                       {"Command_SetFS", "Set Fullscale", [this] { Command_SetFS_Click(); }},
                       {"Command_SetZero", "Set Zero", [this] { Command_SetZero_Click(); }},
                       {"Command_OutputOn", "Output On", [this] { Command_OutputOn_Click(); }},
                       {"Command_Standby", "Standby", [this] { Command_Standby_Click(); }},
                       {"Command_CalStore", "Store", [this] { Command_CalStore_Click(); }},
                       {"Command_CalAbort", "Abort", [this] { Command_CalAbort_Click(); }},
                   });
    grid->addWidget(frame, 1, 1);
}

void Form_PowerCal::buildFactorFrames(QGridLayout* grid) {
    QGroupBox* factors = MakeFrame(this, QStringLiteral("Frame_CalFactors"),
                                   QStringLiteral("Current Calibration Factors"));
    QGroupBox* phase = MakeFrame(this, QStringLiteral("Frame_PhaseFactors"),
                                 QStringLiteral("Phase Correction Factors"));
    auto* factorRows = new QGridLayout(factors);
    auto* phaseRows = new QGridLayout(phase);
    for (int i = 0; i < int(Text_Calfactor.size()); ++i)
        Text_Calfactor[i] =
            AddSetRow(i < 2 ? factors : phase, i < 2 ? factorRows : phaseRows, i % 2,
                      QLatin1String(kFactorLabels[i]), IndexedName("Text_Calfactor", i),
                      IndexedName("Command_SetCal", i), [this, i] { Command_SetCal_Click(i); });
    Text_MeasuredCurrent = MakeBox(factors, QStringLiteral("Text_MeasuredCurrent"));
    factorRows->addWidget(
        MakeLabel(factors, QStringLiteral("Measured Current"), Text_MeasuredCurrent), 2, 0);
    factorRows->addWidget(Text_MeasuredCurrent, 2, 1);
    QPushButton* calculate =
        MakeButton(factors, QStringLiteral("Command1"), QStringLiteral("Calculate FS Factor"));
    factorRows->addWidget(calculate, 3, 1, 1, 2);
    connect(calculate, &QPushButton::clicked, this, &Form_PowerCal::Command1_Click);

    // A spin control kept for the familiar layout of the frame; it drives nothing.
    auto* upDown = new QSpinBox(phase);
    upDown->setObjectName(QStringLiteral("UpDown1"));
    phaseRows->addWidget(MakeLabel(phase, QStringLiteral("Step"), upDown), 2, 0);
    phaseRows->addWidget(upDown, 2, 1);

    grid->addWidget(factors, 2, 0);
    grid->addWidget(phase, 2, 1);
}

void Form_PowerCal::Form_Load() {
    BusyPointer cursor;
    Conversation talk(m_context, this);
    if (sendOutput(talk, false))
        readFactors(talk);
}

bool Form_PowerCal::sendFrequency(Conversation& talk) {
    switch (m_frequencies->checkedId()) {
    case Frequency50:
        talk.send(QStringLiteral("F50"), kOutputTimeout);
        break;
    case Frequency200:
        talk.send(QStringLiteral("F200"), kOutputTimeout);
        break;
    default:
        if (const double f = TypedNumber(Text_Frequency);
            f >= kLowestFreeFrequency && f <= kHighestFreeFrequency)
            talk.send(QLatin1Char('F') + GeneralNumber(f), kOutputTimeout);
        break;
    }
    return !talk.closing();
}

void Form_PowerCal::set_frequency() {
    Conversation talk(m_context, this);
    sendFrequency(talk);
}

// The zero point (with the frequency sent again) or full scale (the frequency as it was) of
// the chosen range at 10 V; with no range chosen the current is 0.
bool Form_PowerCal::sendOutput(Conversation& talk, bool fullScale) {
    if (m_frequencies->checkedId() == FrequencyDc) {
        talk.send(QStringLiteral("B5"), kOutputTimeout);
    } else {
        talk.send(QStringLiteral("B1"), kOutputTimeout);
        if (!fullScale && !sendFrequency(talk))
            return false;
    }
    if (talk.closing())
        return false;
    talk.send(QStringLiteral("o10V"), kOutputTimeout);
    if (talk.closing())
        return false;
    const int range = m_ranges->checkedId();
    const double current =
        range < 0 ? 0 : (fullScale ? kRanges[range].fullScale : kRanges[range].zero);
    talk.send(QLatin1Char('C') + GeneralNumber(current), kOutputTimeout);
    const bool dc = m_frequencies->checkedId() == FrequencyDc;
    m_outputRange = range < 0 ? 0 : (dc ? kFirstDcPowerRange : kFirstAcPowerRange) + range;
    return !talk.closing();
}

// The factors of the range the output is on, one a line before the status line. A reply with
// fewer lines leaves the boxes beyond it as they were.
void Form_PowerCal::readFactors(Conversation& talk) {
    const QString reply = talk.send(QStringLiteral("CAL:PRINT"), kPrintTimeout);
    if (talk.closing())
        return;
    const QStringList lines = SplitReplyLines(reply);
    const qsizetype statusLine = lines.size() - 1;
    for (int i = 0; i < int(Text_Calfactor.size()) && i < statusLine; ++i)
        Text_Calfactor[i]->setText(lines[i]);
    if (m_outputRange > 0 && statusLine > 0 && lines.constLast() == StatusCode::Accepted)
        m_adjustment.read(m_outputRange, lines.mid(0, statusLine));
}

void Form_PowerCal::Option_Click() {
    BusyPointer cursor;
    Conversation talk(m_context, this);
    if (sendOutput(talk, false))
        readFactors(talk);
}

void Form_PowerCal::Text_Frequency_Enter() {
    set_frequency();
}

void Form_PowerCal::Command_SetZero_Click() {
    Conversation talk(m_context, this);
    sendOutput(talk, false);
}

void Form_PowerCal::Command_SetFS_Click() {
    Conversation talk(m_context, this);
    sendOutput(talk, true);
}

void Form_PowerCal::Command_OutputOn_Click() {
    Conversation talk(m_context, this);
    talk.send(QStringLiteral("S0"), kSwitchTimeout);
}

void Form_PowerCal::Command_Standby_Click() {
    Conversation talk(m_context, this);
    talk.send(QStringLiteral("S1"), kSwitchTimeout);
}

void Form_PowerCal::Command_CalStore_Click() {
    BusyPointer cursor;
    Conversation talk(m_context, this);
    talk.recordAdjustmentStore(kTitle + QStringLiteral(": Store"),
                               talk.send(QStringLiteral("a2"), kFactorTimeout), m_adjustment);
}

void Form_PowerCal::Command_CalAbort_Click() {
    Conversation talk(m_context, this);
    if (!talk.send(QStringLiteral("a0"), kFactorTimeout).isEmpty())
        m_adjustment.clear();
    if (!talk.closing())
        readFactors(talk);
}

// Each factor goes inside an adjustment begun with "a1". A calibrator that has left the
// adjustment meanwhile answers "*7"; it is begun once more and the factor sent again, and
// only that second answer counts.
void Form_PowerCal::Command_SetCal_Click(int index) {
    // A factor too large for any number is beyond the calibrator's limits: not sent as 0.
    const double factor = TypedNumber(Text_Calfactor[index]);
    if (!std::isfinite(factor)) {
        m_context.dialogs().message(this, QStringLiteral("Cal Factor Out Of Range"));
        return;
    }
    BusyPointer cursor;
    Conversation talk(m_context, this);
    const QString item = QLatin1String(kFactorCommands[index]);
    const QString value = GeneralNumber(factor);
    // A range's factors are guarded by their history; with no range chosen, which factor the
    // calibrator would change is not known.
    if (!talk.mayStoreFactor({m_outputRange, index, item, value, QString(), QString()}, kTitle))
        return;
    const QString command = item + value;
    talk.send(QStringLiteral("a1"), kFactorTimeout);
    QString reply = talk.send(command, kFactorTimeout);
    if (reply.contains(StatusCode::CalibrationModeNeeded + QLatin1Char('\r'))) {
        talk.send(QStringLiteral("a1"), kFactorTimeout);
        reply = talk.send(command, kFactorTimeout);
    }
    // The factor is the range's only once Store keeps it: recorded here by its command alone,
    // and with its range by the store.
    const QString outcome = Conversation::valueOutcome(reply);
    talk.recordStore(kTitle + QStringLiteral(": factor"), reply,
                     {{0, 0, item, value, QString(), outcome}});
    if (m_outputRange > 0 && outcome == QLatin1String(RecordOutcome::Stored))
        m_adjustment.taken(m_outputRange, index, item, value);
    if (talk.closing())
        return;
    if (reply.contains(StatusCode::OutOfRange + QLatin1Char('\r')))
        m_context.dialogs().message(this, QStringLiteral("Cal Factor Out Of Range"));
    else if (!reply.contains(StatusCode::Accepted))
        m_context.dialogs().message(this, QStringLiteral("Error"));
}

// The new full-scale factor from the technician's reading: only a reading within half and
// one and a half times the nominal one is believed.
void Form_PowerCal::Command1_Click() {
    const int range = m_ranges->checkedId();
    const int nominal = range < 0 ? 0 : kRanges[range].nominal;
    const double measured = TypedNumber(Text_MeasuredCurrent);
    if (!(measured > 0.5 * nominal && measured < 1.5 * nominal)) {
        m_context.dialogs().message(this, QStringLiteral("Measured value out of range"), kTitle,
                                    QMessageBox::Information);
        return;
    }
    const QString factor =
        PowerFullScaleFactor(Text_Calfactor[0]->text(), nominal, Text_MeasuredCurrent->text());
    if (factor.isEmpty()) {
        m_context.dialogs().message(this, QStringLiteral("Cal Factor Out Of Range"));
        return;
    }
    Text_Calfactor[0]->setText(factor);
}
