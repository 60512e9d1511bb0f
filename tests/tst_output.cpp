/*
 * Drives three calibrator windows (output, output correction and adapter setup) against a
 * simulated calibrator. Each test compares the commands the buttons send, what the simulated
 * adjustment state records and which messages appear. Bench opens windows on the fixture and
 * exposes the simulated model. flush sends a waited identity query so that earlier unwaited sends
 * have arrived before the log is read, which is why rows that must send nothing expect exactly
 * {"*IDN?"}. Every test builds a fresh Bench, so no calibrator or window state carries from one
 * row to the next.
 */
#include "AdjustGroup.h"
#include "Form_AdapterSetup.h"
#include "Form_CalibratorOutput.h"
#include "Form_OutputCorrection.h"
#include "IDVM.h"
#include "Reply.h"
#include "SerialPortObject.h"
#include "SimBench.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using k500sim::AdjustGroup;
using Correction = AdjustGroup::Correction;
using Latch = AdjustGroup::Latch;

namespace {

// A technician's bench: the utility talking to a simulated calibrator on serial port 3.
struct Bench : SimBench {
    // The simulated calibrator's adjustment state, read to see what the calibrator actually
    // accepted.
    AdjustGroup& adjust() { return sim.model.adjust(); }
    // Whatever went out without waiting has arrived once the calibrator has answered this.
    void flush() { f.context->activeDriver()->SendString(QStringLiteral("*IDN?"), true, 3, 0); }
};

// Unlike the options tests, a missing control only logs a warning and returns null. The default
// type lets control(w, name) serve push buttons, radio buttons and check boxes alike.
template <typename T = QAbstractButton> T* control(QWidget* w, const QString& name) {
    T* found = w->findChild<T*>(name);
    if (!found)
        qWarning("no control %s", qPrintable(name));
    return found;
}

void click(QWidget* w, const QString& name) {
    ClickControl(w, name);
}
void type(QWidget* w, const QString& name, const QString& text) {
    TypeInto(w, name, text);
}

QString text(QWidget* w, const QString& name) {
    return control<QLineEdit>(w, name)->text();
}

} // namespace

class TestOutput : public QObject {
    Q_OBJECT
private slots:
    void captionsAndLabels_data();
    void captionsAndLabels();

    void setOutputShowsTheDisplay();
    void setOutputRefusedLeavesTheDisplay();
    void outputSwitches_data();
    void outputSwitches();

    void readCorrectionFactors();
    void emptyReplyEmptiesTheBox();
    void readWithoutDriver();
    void writeCorrectionFactors_data();
    void writeCorrectionFactors();
    void diagnosticRows_data();
    void diagnosticRows();
    void bitBoxes_data();
    void bitBoxes();
    void latchListFollowsType();
    void assistiveTechnology_data();
    void assistiveTechnology();
    void enableAsksFirst_data();
    void enableAsksFirst();
    void latchWrite_data();
    void latchWrite();
    void newLoadStartsLocked();
};

// Each window carries its caption, closes through its Exit button, and names every input box
// with a label.
void TestOutput::captionsAndLabels_data() {
    // which picks the window: 0 for calibrator output, 1 for output correction, 2 for adapter
    // setup.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("exitButton");
    QTest::newRow("calibrator output") << 0 << "Calibrator"
                                       << "Command_Exit";
    QTest::newRow("output correction") << 1 << "Output Correction"
                                       << "Command1";
    QTest::newRow("adapters") << 2 << "Adapter Mode Setup"
                              << "Command_Exit";
}

void TestOutput::captionsAndLabels() {
    QFETCH(int, which);
    QFETCH(QString, caption);
    QFETCH(QString, exitButton);
    Bench b;
    // A QPointer becomes null when the window is deleted, which QTRY_VERIFY polls for below.
    QPointer<QWidget> w;
    if (which == 0)
        w = b.open<Form_CalibratorOutput>();
    else if (which == 1)
        w = b.open<Form_OutputCorrection>();
    else
        w = b.open<Form_AdapterSetup>();
    QCOMPARE(w->windowTitle(), caption);
    QVERIFY(w->isWindow());

    // A line edit owned by a combo is skipped, because the combo itself is checked as the input.
    QList<QWidget*> inputs;
    for (QLineEdit* box : w->findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(box->parentWidget()))
            inputs.append(box);
    for (QComboBox* combo : w->findChildren<QComboBox*>())
        inputs.append(combo);
    for (QWidget* input : inputs) {
        bool labelled = false;
        for (QLabel* label : w->findChildren<QLabel*>())
            labelled = labelled || label->buddy() == input;
        QVERIFY2(labelled, qPrintable(input->objectName()));
    }

    click(w, exitButton);
    QVERIFY(!w->isVisible());
    // The window leaves the context's list of loaded windows at once, while the object itself is
    // deleted later.
    QVERIFY(!b.f.context->loadedWindows().contains(w.data()));
    QTRY_VERIFY(w.isNull());
    // Opening and closing a window sends nothing to the calibrator.
    QVERIFY(b.log().isEmpty());
}

void TestOutput::setOutputShowsTheDisplay() {
    Bench b;
    auto* w = b.open<Form_CalibratorOutput>();
    type(w, "Text_SetOutput", "10V");
    click(w, "Command_SetOutput");
    // Setting the output sends "o10V" and then "X"; the window's label shows the reply that
    // follows them.
    QCOMPARE(b.log(), (QStringList{"o10V", "X"}));
    // The display reply, line under line.
    const QString display = QString::fromLatin1(b.adjust().displayText());
    QVERIFY(display.contains("10 V"));
    // The label shows the display text and then "*0" on a line of its own.
    QCOMPARE(control<QLabel>(w, "Label_CalibratorDisplay")->text(), display + "\n*0");
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

void TestOutput::setOutputRefusedLeavesTheDisplay() {
    Bench b;
    auto* w = b.open<Form_CalibratorOutput>();
    // Sent exactly as typed, blanks and all; the calibrator does not know the unit.
    type(w, "Text_SetOutput", "5 Q ");
    click(w, "Command_SetOutput");
    // Once the setting is refused, no second command follows, and the label keeps its starting
    // caption.
    QCOMPARE(b.log(), (QStringList{"o5 Q"}));
    QCOMPARE(control<QLabel>(w, "Label_CalibratorDisplay")->text(), QString("Calibrator Display"));
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

void TestOutput::outputSwitches_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("on");
    QTest::newRow("output on") << "Command_OutputOn"
                               << "S0" << true;
    QTest::newRow("standby") << "Command_Standby"
                             << "S1" << false;
}

void TestOutput::outputSwitches() {
    QFETCH(QString, button);
    QFETCH(QString, command);
    QFETCH(bool, on);
    Bench b;
    auto* w = b.open<Form_CalibratorOutput>();
    // The opposite button is clicked first, so the tested click really changes the output state.
    click(w, on ? "Command_Standby" : "Command_OutputOn");
    click(w, button);
    QCOMPARE(b.log().last(), command);
    QCOMPARE(b.adjust().outputOn(), on);
}

void TestOutput::readCorrectionFactors() {
    Bench b;
    // Read queries the three factors in the order HF, LF, LIN and fills Text1 to Text3 with the
    // replies as the calibrator gives them, for example 1.00025.
    b.adjust().setCorrectionFactor(Correction::HighFrequency, 1.00025);
    b.adjust().setCorrectionFactor(Correction::LowFrequency, 0.9998);
    b.adjust().setCorrectionFactor(Correction::Linearity, 1.0003);
    auto* w = b.open<Form_OutputCorrection>();
    click(w, "Command_Read");
    QCOMPARE(b.log(), (QStringList{"AC_HF_FACTOR ?", "AC_LF_FACTOR ?", "AC_LIN_FACTOR ?"}));
    QCOMPARE(text(w, "Text1"), QString("1.00025"));
    QCOMPARE(text(w, "Text2"), QString("0.9998"));
    QCOMPARE(text(w, "Text3"), QString("1.0003"));
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

// The line goes dead on the first query: every reply is empty, and so is every box.
void TestOutput::emptyReplyEmptiesTheBox() {
    Bench b;
    auto* w = b.open<Form_OutputCorrection>();
    for (const char* box : {"Text1", "Text2", "Text3"})
        type(w, box, "1.5");
    // The line is hung up as soon as the HF query arrives, so that reply and every later one are
    // empty. The boxes start at 1.5 to show that they are overwritten.
    connect(&b.sim.server, &k500sim::PtyServer::commandReceived, &b.sim.server,
            [&](const QString& c) {
                if (c.startsWith("AC_HF_FACTOR"))
                    b.sim.server.hangUp();
            });
    click(w, "Command_Read");
    for (const char* box : {"Text1", "Text2", "Text3"})
        QCOMPARE(text(w, box), QString());
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

// Without a Bench there is no active driver. The window is created through the context's factory
// call.
void TestOutput::readWithoutDriver() {
    AppFixture f;
    auto* w = f.context->window<Form_OutputCorrection>(
        [&] { return new Form_OutputCorrection(*f.context); });
    w->show();
    type(w, "Text1", "1.1");
    click(w, "Command_Read");
    // Read fails with one message under the application title and leaves the typed 1.1 in place.
    QCOMPARE(f.dialogs->texts().size(), 1);
    QVERIFY(f.dialogs->texts().first().startsWith("Error reading "));
    QCOMPARE(f.dialogs->shown.first().title, QString(Dialogs::kAppTitle));
    QCOMPARE(text(w, "Text1"), QString("1.1"));
    // Set reports its failure with the same "Error reading " prefix.
    click(w, "Command_Set");
    QCOMPARE(f.dialogs->texts().size(), 2);
    QVERIFY(f.dialogs->texts().last().startsWith("Error reading "));
}

// The factors go out as typed; the calibrator takes them only in setup mode, and the window
// does not enter it itself.
void TestOutput::writeCorrectionFactors_data() {
    QTest::addColumn<bool>("setupMode");
    QTest::newRow("in setup mode") << true;
    QTest::newRow("without setup mode") << false;
}

void TestOutput::writeCorrectionFactors() {
    QFETCH(bool, setupMode);
    Bench b;
    // Setup mode is entered through the driver before the window opens, never by the window
    // itself.
    if (setupMode)
        QVERIFY(EnterSetupMode(*b.f.context->activeDriver()));
    // The log is cleared so setup mode's own commands are not compared.
    b.sim.model.clearCommandLog();
    const double before = b.adjust().correctionFactor(Correction::LowFrequency);
    auto* w = b.open<Form_OutputCorrection>();
    type(w, "Text1", "1.0025");
    type(w, "Text2", "0.99900");
    type(w, "Text3", "1.0001");
    click(w, "Command_Set");
    // The factors go out as the typed text, so "0.99900" keeps its trailing zeros.
    QCOMPARE(b.log(),
             (QStringList{"AC_HF_FACTOR 1.0025", "AC_LF_FACTOR 0.99900", "AC_LIN_FACTOR 1.0001"}));
    // The model takes the values only in setup mode; otherwise LF keeps its earlier value and LIN
    // does not equal 1.0001.
    QCOMPARE(b.adjust().correctionFactor(Correction::LowFrequency), setupMode ? 0.999 : before);
    QCOMPARE(b.adjust().correctionFactor(Correction::Linearity) == 1.0001, setupMode);
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

void TestOutput::diagnosticRows_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("command"); // empty: nothing sent, the message shown
    // Text that is not a number is sent as 0. Numbers are sent in a normalised form: "12.50" goes
    // as 12.5, "1e-7" as 1E-07, ".5" as 0.5 and "+255" as 255.
    QTest::newRow("low bits, not a number") << 0 << "abc"
                                            << "d_lowbits 0";
    QTest::newRow("mid bits, trailing zero") << 1 << "12.50"
                                             << "d_midbits 12.5";
    QTest::newRow("high bits, tiny") << 2 << "1e-7"
                                     << "d_highbits 1E-07";
    QTest::newRow("dds frequency") << 3 << "1000"
                                   << "d_setdds 1000";
    QTest::newRow("power board, negative") << 4 << "-3"
                                           << "d_powerda -3";
    // Leading blanks are skipped and a trailing unit is dropped, so " 42 ohm" goes out as 42.
    QTest::newRow("active resistance, unit after") << 5 << " 42 ohm"
                                                   << "d_arda 42";
    QTest::newRow("phase pulses") << 6 << "7"
                                  << "d_phasestep 7";
    QTest::newRow("scope vco 1") << 7 << ".5"
                                 << "d_vco1 0.5";
    QTest::newRow("scope vco 2") << 8 << "+255"
                                 << "d_vco2 255";
    // Values beyond double range send nothing and show a message instead.
    QTest::newRow("too large for any number") << 3 << "1e999"
                                              << "";
    QTest::newRow("too large, negative") << 4 << "-1e400"
                                         << "";
}

void TestOutput::diagnosticRows() {
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, command);
    Bench b;
    auto* w = b.open<Form_OutputCorrection>();
    // The row number picks both the box and its button, for example Text_Bits_3 and
    // Command_SetBits_3.
    type(w, QStringLiteral("Text_Bits_%1").arg(row), typed);
    click(w, QStringLiteral("Command_SetBits_%1").arg(row));
    if (command.isEmpty()) {
        // flush proves nothing was sent: its identity query is the only command in the log.
        b.flush();
        QCOMPARE(b.log(), QStringList{"*IDN?"});
        QCOMPARE(b.f.dialogs->texts(), QStringList{"The number is too large to send"});
        QVERIFY(b.adjust().diagnostics().isEmpty());
        return;
    }
    // The command is sent without waiting, so the log is polled until it arrives.
    QTRY_COMPARE(b.log(), QStringList{command});
    const QString name = command.section(' ', 0, 0);
    // The map is keyed by the command name, with -1 as the fallback, so a missing entry fails. For
    // example, "d_midbits 12.5" must store 12.5 under d_midbits.
    QCOMPARE(b.adjust().diagnostics().value(name.toLatin1(), -1),
             command.section(' ', 1).toDouble());
}

void TestOutput::bitBoxes_data() {
    QTest::addColumn<QList<int>>("ticks");
    QTest::addColumn<QString>("data");
    // Each ticked box adds 2 to the power of its index: 0, 3 and 7 give 1 + 8 + 128 = 137. Ticking
    // the same boxes twice clears them again, giving 0.
    QTest::newRow("0, 3 and 7") << QList<int>{0, 3, 7} << "137";
    QTest::newRow("top bit") << QList<int>{7} << "128";
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << "255";
    QTest::newRow("ticked and unticked again") << QList<int>{0, 3, 7, 0, 3, 7} << "0";
}

void TestOutput::bitBoxes() {
    QFETCH(QList<int>, ticks);
    QFETCH(QString, data);
    Bench b;
    auto* w = b.open<Form_OutputCorrection>();
    // 99 is typed first to show that the box is rewritten from the ticks alone, not added to.
    type(w, "Text_LatchData", "99");
    for (int k : ticks)
        click(w, QStringLiteral("CheckDigit_%1").arg(k));
    QCOMPARE(text(w, "Text_LatchData"), data);
    // Typing does not move the boxes.
    type(w, "Text_LatchData", "1");
    // Bit 0's box is checked only if index 0 was clicked an odd number of times.
    QCOMPARE(control<QCheckBox>(w, "CheckDigit_0")->isChecked(), ticks.count(0) % 2 == 1);
}

void TestOutput::latchListFollowsType() {
    Bench b;
    auto* w = b.open<Form_OutputCorrection>();
    auto* combo = control<QComboBox>(w, "Combo_LatchNumber");
    auto items = [combo] {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out.append(combo->itemText(i));
        return out;
    };
    // The main latch type offers latches 0 to 15.
    QStringList main;
    for (int n = 0; n < 16; ++n)
        main.append(QString::number(n));
    QVERIFY(control(w, "Option_LatchType_0")->isChecked());
    QCOMPARE(items(), main);
    QCOMPARE(combo->currentText(), QString("0"));

    // The scope latch type offers only 0 to 7.
    click(w, "Option_LatchType_1");
    QCOMPARE(items(), main.mid(0, 8));
    // Latch 5 is chosen, then the type is switched back. The list is rebuilt and the selection
    // returns to 0.
    combo->setCurrentIndex(5);
    click(w, "Option_LatchType_0");
    QCOMPARE(items(), main);
    QCOMPARE(combo->currentText(), QString("0"));
}

void TestOutput::assistiveTechnology_data() {
    QTest::addColumn<QString>("before"); // clicked first, if any
    QTest::addColumn<QString>("toggled");
    QTest::addColumn<int>("latches");
    QTest::addColumn<QString>("data");
    // before is clicked first when it is not empty. toggled is then toggled through accessibility,
    // and latches and data are the combo count and box text expected afterwards.
    QTest::newRow("scope latches") << ""
                                   << "Option_LatchType_1" << 8 << "";
    QTest::newRow("main latches again") << "Option_LatchType_1"
                                        << "Option_LatchType_0" << 16 << "";
    QTest::newRow("bit 3") << ""
                           << "CheckDigit_3" << 16 << "8";
    QTest::newRow("bit 7 off again") << "CheckDigit_7"
                                     << "CheckDigit_7" << 16 << "0";
}

// Assistive technology toggles the latch type and the bits without clicking them; the window
// follows as it does a click.
void TestOutput::assistiveTechnology() {
    QFETCH(QString, before);
    QFETCH(QString, toggled);
    QFETCH(int, latches);
    QFETCH(QString, data);
    Bench b;
    auto* w = b.open<Form_OutputCorrection>();
    if (!before.isEmpty())
        click(w, before);
    // The control's accessibility interface must offer a toggle action, which is fired without any
    // mouse click.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(w, toggled));
    QVERIFY(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    auto* combo = control<QComboBox>(w, "Combo_LatchNumber");
    QCOMPARE(combo->count(), latches);
    QCOMPARE(combo->currentText(), QString("0"));
    QCOMPARE(text(w, "Text_LatchData"), data);
    // Toggling sends nothing; only flush's query appears in the log.
    b.flush();
    QCOMPARE(b.log(), QStringList{"*IDN?"});
}

void TestOutput::enableAsksFirst_data() {
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("yes") << QMessageBox::Yes << true;
    QTest::newRow("no") << QMessageBox::No << false;
}

void TestOutput::enableAsksFirst() {
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, enabled);
    Bench b;
    auto* w = b.open<Form_OutputCorrection>();
    auto* set = control(w, "Command_SetLatch");
    // The latch write button starts disabled.
    QVERIFY(!set->isEnabled());
    // A click on the locked button does nothing.
    QTest::mouseClick(set, Qt::LeftButton);
    b.flush();
    QCOMPARE(b.log(), QStringList{"*IDN?"});

    // The scripted answer is given to the warning that CommandEnable raises.
    b.f.dialogs->answers = {answer};
    click(w, "CommandEnable");
    QCOMPARE(b.f.dialogs->shown.size(), 1);
    const auto& asked = b.f.dialogs->shown.first();
    QCOMPARE(asked.text, QString("Incorrect latch settings may damage the calibrator. Continue?"));
    QCOMPARE(asked.title, QString("Warning"));
    QCOMPARE(asked.icon, QMessageBox::Question);
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default button, so a plain Enter keeps the button locked.
    QCOMPARE(asked.defaultButton, QMessageBox::No);
    QCOMPARE(set->isEnabled(), enabled);
    // Switching the latch type keeps the permission.
    click(w, "Option_LatchType_1");
    QCOMPARE(set->isEnabled(), enabled);
}

void TestOutput::latchWrite_data() {
    // latchType 0 means main and 1 means scope. An empty command means nothing is sent and the
    // message is shown.
    QTest::addColumn<int>("latchType");
    QTest::addColumn<QString>("latch");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("main") << 0 << "3"
                          << "128"
                          << "d_setlatch 3,128"
                          << "";
    QTest::newRow("255 is a byte") << 0 << "0"
                                   << "255"
                                   << "d_setlatch 0,255"
                                   << "";
    QTest::newRow("256 is not") << 0 << "0"
                                << "256"
                                << ""
                                << "Latch Data 0-255";
    QTest::newRow("nor -1") << 0 << "0"
                            << "-1"
                            << ""
                            << "Latch Data 0-255";
    QTest::newRow("nor 70000") << 0 << "0"
                               << "70000"
                               << ""
                               << "Latch Data 0-255";
    // Fractional data is rounded half to even: 2.5 goes to 2 and 3.5 to 4. 255.5 rounds to 256,
    // which is out of range.
    QTest::newRow("a half goes down to even") << 0 << "15"
                                              << "2.5"
                                              << "d_setlatch 15,2"
                                              << "";
    QTest::newRow("a half goes up to even") << 0 << "15"
                                            << "3.5"
                                            << "d_setlatch 15,4"
                                            << "";
    QTest::newRow("255.5 rounds to 256") << 0 << "1"
                                         << "255.5"
                                         << ""
                                         << "Latch Data 0-255";
    QTest::newRow("scope") << 1 << "7"
                           << "1"
                           << "d_scopelatch 7,1"
                           << "";
    QTest::newRow("scope latch 8") << 1 << "8"
                                   << "1"
                                   << ""
                                   << "Latch 0-7";
    QTest::newRow("main latch 16") << 0 << "16"
                                   << "1"
                                   << ""
                                   << "Latch 0-15";
    QTest::newRow("latch not a number") << 0 << "x"
                                        << "1"
                                        << ""
                                        << "Latch 0-15";
    QTest::newRow("too large for any number") << 0 << "0"
                                              << "1e999"
                                              << ""
                                              << "Latch Data 0-255";
    QTest::newRow("too large, negative") << 1 << "0"
                                         << "-1e999"
                                         << ""
                                         << "Latch Data 0-255";
    // When both latch and data are wrong, only the data message is shown.
    QTest::newRow("data judged first") << 0 << "16"
                                       << "300"
                                       << ""
                                       << "Latch Data 0-255";
}

void TestOutput::latchWrite() {
    QFETCH(int, latchType);
    QFETCH(QString, latch);
    QFETCH(QString, data);
    QFETCH(QString, command);
    QFETCH(QString, message);
    Bench b;
    auto* w = b.open<Form_OutputCorrection>();
    // Answering Yes to the warning unlocks the write button; that warning is the first recorded
    // message.
    b.f.dialogs->answers = {QMessageBox::Yes};
    click(w, "CommandEnable");
    click(w, QStringLiteral("Option_LatchType_%1").arg(latchType));
    auto* combo = control<QComboBox>(w, "Combo_LatchNumber");
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), latch);
    type(w, "Text_LatchData", data);
    click(w, "Command_SetLatch");

    b.flush();
    // mid(1) drops the warning, leaving only messages from the write itself.
    const QStringList shown = b.f.dialogs->texts().mid(1);
    if (message.isEmpty()) {
        QCOMPARE(b.log(), (QStringList{command, "*IDN?"}));
        QVERIFY(shown.isEmpty());
        // The data value is the part after the comma, for example 128 from "d_setlatch 3,128"; the
        // model must now hold it in that latch.
        const int value = command.section(',', 1).toInt();
        QCOMPARE(b.adjust().latch(latchType ? Latch::Scope : Latch::Main, latch.toInt()), value);
    } else {
        QCOMPARE(b.log(), QStringList{"*IDN?"});
        QCOMPARE(shown, QStringList{message});
        QCOMPARE(b.f.dialogs->shown.last().title, QString(Dialogs::kAppTitle));
    }
}

// The permission lasts as long as the window: loaded anew, it starts locked, on "Main" and 0.
void TestOutput::newLoadStartsLocked() {
    Bench b;
    QPointer<Form_OutputCorrection> w = b.open<Form_OutputCorrection>();
    b.f.dialogs->answers = {QMessageBox::Yes};
    click(w, "CommandEnable");
    click(w, "Option_LatchType_1");
    QVERIFY(control(w, "Command_SetLatch")->isEnabled());
    // Command1 is this window's Exit button; the window is deleted afterwards.
    click(w, "Command1");
    QTRY_VERIFY(w.isNull());

    // A fresh window starts locked again, on the main type and latch 0.
    auto* again = b.open<Form_OutputCorrection>();
    QVERIFY(!control(again, "Command_SetLatch")->isEnabled());
    QVERIFY(control(again, "Option_LatchType_0")->isChecked());
    QCOMPARE(control<QComboBox>(again, "Combo_LatchNumber")->count(), 16);
    QCOMPARE(control<QComboBox>(again, "Combo_LatchNumber")->currentText(), QString("0"));
}

QTEST_MAIN(TestOutput)
#include "tst_output.moc"
