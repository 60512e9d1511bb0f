/*
 * Builds the "Output Correction" window from three frames: correction factors read and written by
 * command name, diagnostic rows that each send a prefix and a number, and direct latch control.
 * Each handler opens its own Conversation, which sends nothing once the window is closing.
 * Choosing a latch type refills the latch number list. The bit boxes compose the data byte, and
 * the latch Set button stays disabled until the technician confirms the warning behind Enable.
 */
#include "Form_OutputCorrection.h"

#include "BusyPointer.h"
#include "CentreForm.h"
#include "Conversation.h"
#include "FormParts.h"
#include "NumberFormat.h"
#include "Reply.h"
#include "Rounding.h"
#include "TypedText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace {

// Factor reads and writes wait with this timeout; the diagnostic and latch writes use the longer
// one below and do not wait for an acknowledgement.
constexpr short kFactorTimeout = 5;
constexpr short kHardwareTimeout = 10;

struct CorrectionFactor {
    const char* box;
    const char* label;
    const char* command; // followed by "?" to read, by the value to write
};
// Entry i ties factor box i to its command, so the table order is the order of boxes, reads and
// writes.
constexpr std::array<CorrectionFactor, 3> kFactors{{
    {"Text1", "AC HF Factor", "AC_HF_FACTOR "},
    {"Text2", "AC LF Factor", "AC_LF_FACTOR "},
    {"Text3", "AC Linearity Factor (quotient)", "AC_LIN_FACTOR "},
}};

struct DiagnosticRow {
    const char* caption;
    const char* label;
    const char* prefix;
};
// Row i of the diagnostics frame sends its prefix followed by the number in Text_Bits[i].
constexpr std::array<DiagnosticRow, 9> kDiagnostics{{
    {"Set Low Bits", "Low bits", "d_lowbits "},
    {"Set Mid Bits", "Mid bits", "d_midbits "},
    {"Set High Bits", "High bits", "d_highbits "},
    {"Set DDS Frequency", "DDS frequency", "d_setdds "},
    {"Set Power Board D/A", "Power board D/A", "d_powerda "},
    {"Set Active Resistance D/A", "Active resistance D/A", "d_arda "},
    {"Send phase adjust pulses", "Phase adjust pulses", "d_phasestep "},
    {"Set Scope VCO 1", "Scope VCO 1", "d_vco1 "},
    {"Set Scope VCO 2", "Scope VCO 2", "d_vco2 "},
}};

struct LatchType {
    const char* caption;
    int count;
    const char* command;
    const char* refusal;
};
// count bounds the latch number typed or chosen, and refusal is the message shown when it falls
// outside 0 to count − 1.
constexpr std::array<LatchType, 2> kLatchTypes{{
    {"Main", 16, "d_setlatch ", "Latch 0-15"},
    {"Scope", 8, "d_scopelatch ", "Latch 0-7"},
}};
// The highest byte a latch accepts; the data is refused outside 0 to 255.
constexpr double kLatchDataMax = 255;

} // namespace

Form_OutputCorrection::Form_OutputCorrection(AppContext& context, QWidget* parent)
    : ServiceWindow(context, QStringLiteral("Form_OutputCorrection"),
                    QStringLiteral("Output Correction"), parent) {
    auto* grid = new QGridLayout(this);
    buildFactorFrame(grid);
    buildDiagnosticsFrame(grid);
    buildLatchFrame(grid);
    QPushButton* exit = MakeButton(this, QStringLiteral("Command1"), QStringLiteral("Exit"));
    grid->addWidget(exit, 2, 1, Qt::AlignRight);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // Fills the latch number list for the default Main type; this must run after buildLatchFrame,
    // because the toggled connections are made after Main is checked and so never fired for it.
    Option_LatchType_Click();
    adjustSize();
    CentreForm(this);
}

void Form_OutputCorrection::buildFactorFrame(QGridLayout* grid) {
    QGroupBox* frame =
        MakeFrame(this, QStringLiteral("Frame2"), QStringLiteral("Correction Factors"));
    auto* rows = new QGridLayout(frame);
    // The three factor rows take grid rows 0 to 2, leaving row 3 for Read and Set.
    for (int i = 0; i < int(kFactors.size()); ++i) {
        m_factorBoxes[i] = MakeBox(frame, QLatin1String(kFactors[i].box));
        rows->addWidget(MakeLabel(frame, QLatin1String(kFactors[i].label), m_factorBoxes[i]), i, 0);
        rows->addWidget(m_factorBoxes[i], i, 1);
    }
    QPushButton* read = MakeButton(frame, QStringLiteral("Command_Read"), QStringLiteral("Read"));
    QPushButton* set = MakeButton(frame, QStringLiteral("Command_Set"), QStringLiteral("Set"));
    rows->addWidget(read, 3, 0);
    rows->addWidget(set, 3, 1);
    connect(read, &QPushButton::clicked, this, &Form_OutputCorrection::Command_Read_Click);
    connect(set, &QPushButton::clicked, this, &Form_OutputCorrection::Command_Set_Click);
    grid->addWidget(frame, 0, 0);
}

void Form_OutputCorrection::buildDiagnosticsFrame(QGridLayout* grid) {
    QGroupBox* frame = MakeFrame(this, QStringLiteral("Frame1"), QStringLiteral("Diagnostics"));
    auto* rows = new QGridLayout(frame);
    for (int i = 0; i < int(kDiagnostics.size()); ++i) {
        Text_Bits[i] = MakeBox(frame, IndexedName("Text_Bits", i));
        QPushButton* set = MakeButton(frame, IndexedName("Command_SetBits", i),
                                      QLatin1String(kDiagnostics[i].caption));
        rows->addWidget(MakeLabel(frame, QLatin1String(kDiagnostics[i].label), Text_Bits[i]), i, 0);
        rows->addWidget(Text_Bits[i], i, 1);
        rows->addWidget(set, i, 2);
        // i is captured by value, so each button keeps its own row.
        connect(set, &QPushButton::clicked, this, [this, i] { Command_SetBits_Click(i); });
    }
    // The diagnostics frame spans both rows of column 1, beside the factor and latch frames.
    grid->addWidget(frame, 0, 1, 2, 1);
}

void Form_OutputCorrection::buildLatchFrame(QGridLayout* grid) {
    QGroupBox* frame =
        MakeFrame(this, QStringLiteral("Frame3"), QStringLiteral("Direct Latch Control"));
    auto* rows = new QGridLayout(frame);
    QPushButton* enable =
        MakeButton(frame, QStringLiteral("CommandEnable"), QStringLiteral("Enable"));
    rows->addWidget(enable, 0, 0);
    connect(enable, &QPushButton::clicked, this, &Form_OutputCorrection::CommandEnable_Click);
    for (int i = 0; i < int(kLatchTypes.size()); ++i) {
        Option_LatchType[i] = new QRadioButton(QLatin1String(kLatchTypes[i].caption), frame);
        Option_LatchType[i]->setObjectName(IndexedName("Option_LatchType", i));
        rows->addWidget(Option_LatchType[i], 0, i + 1);
    }
    // Checked before any toggled connection exists, so this first choice does not refill the list.
    Option_LatchType[0]->setChecked(true);
    // A latch type runs when it becomes the chosen one, however it was chosen (a click, the
    // arrow keys, assistive technology's "toggle", which sets the button without clicking
    // it), once per change.
    for (QRadioButton* option : Option_LatchType)
        connect(option, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                Option_LatchType_Click();
        });

    Combo_LatchNumber = new QComboBox(frame);
    Combo_LatchNumber->setObjectName(QStringLiteral("Combo_LatchNumber"));
    // Typing is allowed but nothing typed joins the list; Command_SetLatch_Click checks the text
    // itself.
    Combo_LatchNumber->setEditable(true);
    Combo_LatchNumber->setInsertPolicy(QComboBox::NoInsert);
    rows->addWidget(MakeLabel(frame, QStringLiteral("Latch Number"), Combo_LatchNumber), 1, 0);
    rows->addWidget(Combo_LatchNumber, 1, 1, 1, 2);
    Text_LatchData = MakeBox(frame, QStringLiteral("Text_LatchData"));
    rows->addWidget(MakeLabel(frame, QStringLiteral("Latch Data"), Text_LatchData), 2, 0);
    rows->addWidget(Text_LatchData, 2, 1, 1, 2);

    auto* bits = new QHBoxLayout;
    // Boxes are added from the highest index down, so the bits read left to right from most to
    // least significant.
    for (int k = int(CheckDigit.size()) - 1; k >= 0; --k) {
        CheckDigit[k] = new QCheckBox(QString::number(k), frame);
        CheckDigit[k]->setObjectName(IndexedName("CheckDigit", k));
        CheckDigit[k]->setAccessibleName(QStringLiteral("Bit %1").arg(k));
        bits->addWidget(CheckDigit[k]);
        // Every change counts, also one made by assistive technology without a click.
        connect(CheckDigit[k], &QCheckBox::toggled, this, &Form_OutputCorrection::CheckDigit_Click);
    }
    rows->addLayout(bits, 3, 0, 1, 3);

    Command_SetLatch = MakeButton(frame, QStringLiteral("Command_SetLatch"), QStringLiteral("Set"));
    // Stays disabled until CommandEnable_Click gets a Yes; nothing disables it again.
    Command_SetLatch->setEnabled(false);
    rows->addWidget(Command_SetLatch, 4, 2);
    connect(Command_SetLatch, &QPushButton::clicked, this,
            &Form_OutputCorrection::Command_SetLatch_Click);
    grid->addWidget(frame, 1, 0);
}

void Form_OutputCorrection::showError(const QString& description) {
    // Every message from this helper starts with "Error reading ", including the one for a failed
    // set.
    m_context.dialogs().message(this, QStringLiteral("Error reading ") + description);
}

void Form_OutputCorrection::Command_Read_Click() {
    if (!m_context.activeDriver()) {
        showError(QStringLiteral("no instrument driver is loaded"));
        return;
    }
    BusyPointer cursor;
    Conversation talk(m_context, this);
    for (int i = 0; i < int(kFactors.size()); ++i) {
        const QString reply =
            talk.send(QLatin1String(kFactors[i].command) + QLatin1Char('?'), kFactorTimeout);
        if (talk.closing())
            return;
        // Box i gets the first line of the reply to command i; a closing window returns before any
        // box is touched.
        m_factorBoxes[i]->setText(SplitReplyLines(reply).first());
    }
}

// The factors go out exactly as typed; the calibrator's answers are not looked at.
void Form_OutputCorrection::Command_Set_Click() {
    if (!m_context.activeDriver()) {
        showError(QStringLiteral("no instrument driver is loaded"));
        return;
    }
    BusyPointer cursor;
    Conversation talk(m_context, this);
    QList<RecordValue> values;
    QString last;
    // Writing stops once the window closes, so values holds an entry only for the factors actually
    // sent, each with the outcome of its own reply.
    for (int i = 0; i < int(kFactors.size()) && !talk.closing(); ++i) {
        last = talk.send(QLatin1String(kFactors[i].command) + m_factorBoxes[i]->text(),
                         kFactorTimeout);
        // Range and factor are 0 because these factors do not belong to a calibrator range.
        values.append({0, 0, QLatin1String(kFactors[i].command), m_factorBoxes[i]->text(),
                       QString(), Conversation::valueOutcome(last)});
    }
    // The record's overall outcome comes from the last reply alone.
    if (!values.isEmpty())
        talk.recordStore(QStringLiteral("Output correction factors"), last, values);
}

void Form_OutputCorrection::Command_SetBits_Click(int row) {
    // A number too large for a double has no form to send; 0 in its place would drive the
    // hardware to the other end of its range.
    const double value = TypedNumber(Text_Bits[row]);
    if (!std::isfinite(value)) {
        m_context.dialogs().message(this, QStringLiteral("The number is too large to send"));
        return;
    }
    Conversation talk(m_context, this);
    // Sent without waiting for an acknowledgement; the number is formatted by GeneralNumber.
    talk.send(QLatin1String(kDiagnostics[row].prefix) + GeneralNumber(value), kHardwareTimeout,
              false);
}

bool Form_OutputCorrection::scopeLatches() const {
    return Option_LatchType[1]->isChecked();
}

void Form_OutputCorrection::Option_LatchType_Click() {
    Combo_LatchNumber->clear();
    // Main lists latches 0 to 15 and Scope 0 to 7.
    const int count = kLatchTypes[scopeLatches() ? 1 : 0].count;
    for (int n = 0; n < count; ++n)
        Combo_LatchNumber->addItem(QString::number(n));
    // Always starts on latch 0 after a change of type.
    Combo_LatchNumber->setCurrentIndex(0);
}

void Form_OutputCorrection::CheckDigit_Click() {
    // Each checked box k adds 2^k: boxes 0 and 3 give 1 + 8 = 9.
    int byte = 0;
    for (int k = 0; k < int(CheckDigit.size()); ++k)
        if (CheckDigit[k]->isChecked())
            byte += 1 << k;
    // Overwrites whatever was typed in the data box.
    Text_LatchData->setText(QString::number(byte));
}

void Form_OutputCorrection::CommandEnable_Click() {
    const auto answer = m_context.dialogs().message(
        this, QStringLiteral("Incorrect latch settings may damage the calibrator. Continue?"),
        QStringLiteral("Warning"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
        QMessageBox::No);
    // No leaves Set disabled; the question is asked again on the next Enable.
    if (answer == QMessageBox::Yes)
        Command_SetLatch->setEnabled(true);
}

// A raw byte into one latch. The latch number has to be one of the type's, written as a whole
// number: a raw write to a latch guessed from a stray text could damage the output stage.
void Form_OutputCorrection::Command_SetLatch_Click() {
    const LatchType& type = kLatchTypes[scopeLatches() ? 1 : 0];
    // Rounded half to even before the range check, so "12.5" sends 12 and "255.5" sends 256 only
    // to be refused.
    const double data = RoundHalfEven(TypedNumber(Text_LatchData));
    if (data < 0 || data > kLatchDataMax) {
        m_context.dialogs().message(this, QStringLiteral("Latch Data 0-255"));
        return;
    }
    bool whole = false;
    // toInt reports whether the trimmed text is a whole number, so "3.0" or "abc" is refused
    // rather than read as a latch.
    const int latch = Combo_LatchNumber->currentText().trimmed().toInt(&whole);
    if (!whole || latch < 0 || latch >= type.count) {
        m_context.dialogs().message(this, QLatin1String(type.refusal));
        return;
    }
    Conversation talk(m_context, this);
    // For Main, latch 3 and data 9, this sends "d_setlatch 3," followed by 9 as GeneralNumber
    // writes it.
    talk.send(QLatin1String(type.command) + QString::number(latch) + QLatin1Char(',') +
                  GeneralNumber(data),
              kHardwareTimeout, false);
}
