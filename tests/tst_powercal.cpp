/*
 * Qt Test cases that drive the power calibration window against a simulated calibrator and check
 * the calibrator commands the window produces. Bench opens the window through the fixture's
 * context and waits until the opening exchange has filled the factor boxes. Each test then clicks,
 * types, uses the keyboard or accessibility actions, and clears the log just before the step under
 * test so that only that step's commands are compared. Results are also checked against the
 * simulated adjust group's state and against the dialogs the fixture records.
 */
#include "AdjustGroup.h"
#include "Form_PowerCal.h"
#include "IDVM.h"
#include "SerialPortObject.h"
#include "SimBench.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using k500sim::AdjustGroup;

namespace {

// Expected as the window title and as the title of the window's own "Measured value out of range"
// message; refused factors instead use Dialogs::kAppTitle.
const QString kCaption = QStringLiteral("Power Calibration");

// The power calibration window on a simulated calibrator, once its opening exchanges are over.
struct Bench : SimBench {
    // The window is built through the context's factory, so tests get the window the application
    // itself would create.
    Bench() {
        w = f.context->window<Form_PowerCal>([this] { return new Form_PowerCal(*f.context); });
        w->show();
        // The window reads the factors last of all.
        QTRY_VERIFY(!box(3)->text().isEmpty());
    }
    // Looks the box up by object name and returns null if there is none, so callers may pass only
    // 0 to 3.
    QLineEdit* box(int i) const {
        return w->findChild<QLineEdit*>(QStringLiteral("Text_Calfactor_%1").arg(i));
    }
    // Four texts in box order, so one QCOMPARE against printed() checks every factor at once.
    QStringList boxes() const {
        return {box(0)->text(), box(1)->text(), box(2)->text(), box(3)->text()};
    }
    // The first four factors as the calibrator prints them (an AC range prints its flatness
    // corrections after them).
    QStringList printed(int range) const {
        QStringList out;
        // Formats with up to 15 significant digits, so 998004 prints as "998004" and 35.5 as
        // "35.5". mid(0, 4) yields fewer than four entries when the range has fewer factors.
        for (double f : sim.model.adjust().factors(range).mid(0, 4))
            out.append(QString::number(f, 'g', 15));
        return out;
    }
    // Simulated state the window changes: selected range, factors, stored factors, frequency,
    // output and whether an adjustment is running.
    AdjustGroup& adjust() { return sim.model.adjust(); }

    // QPointer becomes null once the window is deleted; closedWhileWaiting waits on exactly that.
    QPointer<Form_PowerCal> w;
};

// Thin wrappers so the test bodies read as the technician's actions.
void click(QWidget* w, const QString& name) {
    ClickControl(w, name);
}
void type(QWidget* w, const QString& name, const QString& text) {
    TypeInto(w, name, text);
}

// Indices 0 to 5 are the 100uA to 30A ranges, in the order of currentRanges_data.
QString range(int i) {
    return QStringLiteral("Option_CurrentRange_%1").arg(i);
}
// Index 0 is DC, 1 is 50 Hz, 2 is 200 Hz and 3 takes the typed free frequency.
QString frequency(int i) {
    return QStringLiteral("Option_Frequency_%1").arg(i);
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows, and QTest runs the
// matching test once per row.
class TestPowerCal : public QObject {
    Q_OBJECT
private slots:
    void opening();
    void currentRanges_data();
    void currentRanges();
    void frequencies_data();
    void frequencies();
    void fullScaleKeepsTheFrequency();
    void everyWayOfChoosing_data();
    void everyWayOfChoosing();
    void calculate_data();
    void calculate();
    void setFactor_data();
    void setFactor();
    void retryAfterAdjustmentLost_data();
    void retryAfterAdjustmentLost();
    void abortShowsTheStoredFactors();
    void storeKeepsTheFactors();
    void outputSwitches();
    void shortFactorReplies_data();
    void shortFactorReplies();
    void closedWhileWaiting();
};

// With nothing chosen the window sets the zero point of no range: AC, 10 V, no current.
void TestPowerCal::opening() {
    Bench b;
    QCOMPARE(b.w->windowTitle(), kCaption);
    QVERIFY(b.w->isWindow());
    // B1 is the AC choice (DC sends B5, as the later tests show), followed by the zero-point
    // current and CAL:PRINT to read the factors.
    QCOMPARE(b.log(), (QStringList{"B1", "o10V", "C0", "CAL:PRINT"}));
    QCOMPARE(b.boxes(), b.printed(b.adjust().selectedRange()));
    QVERIFY(b.f.dialogs->shown.isEmpty());

    // The line edit inside a QSpinBox is skipped because it belongs to the spin box, which is
    // checked as a whole through UpDown1. Every other input must be some label's buddy.
    QList<QWidget*> inputs;
    for (QLineEdit* box : b.w->findChildren<QLineEdit*>())
        if (!qobject_cast<QSpinBox*>(box->parentWidget()))
            inputs.append(box);
    inputs.append(b.w->findChild<QSpinBox*>("UpDown1"));
    for (QWidget* input : inputs) {
        bool labelled = false;
        for (QLabel* label : b.w->findChildren<QLabel*>())
            labelled = labelled || label->buddy() == input;
        QVERIFY2(labelled, qPrintable(input->objectName()));
    }
}

// Expected current commands per range. They are not always nominal: the 2A row sends C2 at full
// scale but C0.3 at zero, and the 30A row sends C20 and C3.
void TestPowerCal::currentRanges_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("zero");
    QTest::addColumn<QString>("fullScale");
    QTest::newRow("100uA") << 0 << "C0.00003"
                           << "C0.0001";
    QTest::newRow("1mA") << 1 << "C0.0003"
                         << "C0.001";
    QTest::newRow("10mA") << 2 << "C0.003"
                          << "C0.01";
    QTest::newRow("100mA") << 3 << "C0.03"
                           << "C0.1";
    QTest::newRow("2A") << 4 << "C0.3"
                        << "C2";
    QTest::newRow("30A") << 5 << "C3"
                         << "C20";
}

// In DC: choosing a range sets its zero point and shows its factors; the two output buttons
// set zero and full scale with no frequency.
void TestPowerCal::currentRanges() {
    QFETCH(int, index);
    QFETCH(QString, zero);
    QFETCH(QString, fullScale);
    Bench b;
    // Chooses DC first; the log is cleared afterwards so that only the range choice's own commands
    // are compared.
    click(b.w, frequency(0));
    b.clearLog();
    click(b.w, range(index));
    QCOMPARE(b.log(), (QStringList{"B5", "o10V", zero, "CAL:PRINT"}));
    QCOMPARE(b.adjust().selectedRange(), AdjustGroup::kPowerDcFirstRange + index);
    QCOMPARE(b.boxes(), b.printed(AdjustGroup::kPowerDcFirstRange + index));

    b.clearLog();
    click(b.w, "Command_SetFS");
    click(b.w, "Command_SetZero");
    // Each output button resends the mode and voltage but not CAL:PRINT, so the boxes are not
    // reread.
    QCOMPARE(b.log(), (QStringList{"B5", "o10V", fullScale, "B5", "o10V", zero}));
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

// The preset 200 Hz option ignores the typed text (300 still sends F200). A free frequency is
// accepted from 40 to 400 inclusive, drops a trailing unit and redundant zeros ("123.450" becomes
// F123.45), and is otherwise left out of the sequence.
void TestPowerCal::frequencies_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("50 Hz") << 1 << ""
                           << "F50";
    QTest::newRow("200 Hz") << 2 << "300"
                            << "F200";
    QTest::newRow("free 40") << 3 << "40"
                             << "F40";
    QTest::newRow("free 400") << 3 << "400"
                              << "F400";
    QTest::newRow("free 39.9") << 3 << "39.9"
                               << "";
    QTest::newRow("free 400.1") << 3 << "400.1"
                                << "";
    QTest::newRow("free with its unit") << 3 << "60 Hz"
                                        << "F60";
    QTest::newRow("free with decimals") << 3 << "123.450"
                                        << "F123.45";
    QTest::newRow("free, nothing typed") << 3 << ""
                                         << "";
    // In DC the zero point needs no frequency, but Enter still sends the free one.
    QTest::newRow("DC") << 0 << "100"
                        << "F100";
}

void TestPowerCal::frequencies() {
    QFETCH(int, option);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    Bench b;
    // Range 2 is 10mA, whose zero point is C0.003; the free text is typed before the log is
    // cleared.
    click(b.w, range(2));
    type(b.w, "Text_Frequency", typed);
    b.clearLog();
    click(b.w, frequency(option));
    // For AC the frequency command goes between B1 and o10V only when it is valid. For example,
    // "free 39.9" expects B1, o10V, C0.003, CAL:PRINT.
    QStringList expected{option == 0 ? "B5" : "B1"};
    if (option != 0 && !sent.isEmpty())
        expected.append(sent);
    expected += QStringList{"o10V", "C0.003", "CAL:PRINT"};
    QCOMPARE(b.log(), expected);

    b.clearLog();
    QTest::keyClick(b.w->findChild<QLineEdit*>("Text_Frequency"), Qt::Key_Return);
    // Return sends only the frequency command and nothing else. The number after the leading F
    // must then be the model's frequency, e.g. "F60" gives 60.
    QCOMPARE(b.log(), sent.isEmpty() ? QStringList() : QStringList{sent});
    if (!sent.isEmpty())
        QCOMPARE(b.adjust().frequency(), sent.mid(1).toDouble());
}

// Full scale leaves the frequency as the zero point set it.
void TestPowerCal::fullScaleKeepsTheFrequency() {
    Bench b;
    click(b.w, frequency(1));
    click(b.w, range(4));
    b.clearLog();
    click(b.w, "Command_SetFS");
    click(b.w, "Command_SetZero");
    // Full scale sends no F command, while zero resends F50 between B1 and o10V.
    QCOMPARE(b.log(), (QStringList{"B1", "o10V", "C2", "B1", "F50", "o10V", "C0.3"}));
    QCOMPARE(b.adjust().selectedRange(), AdjustGroup::kPowerAcFirstRange + 4);
}

// For "keyboard" the option column is the start: Down moves from range(1) to range(2), and from
// frequency(1) to frequency(2), hence F200.
void TestPowerCal::everyWayOfChoosing_data() {
    QTest::addColumn<QStringList>("before"); // options clicked first
    QTest::addColumn<QString>("how");        // "mouse", "keyboard" (Down arrow), "assistive"
    QTest::addColumn<QString>("option");     // clicked or toggled; for the arrow, the start
    QTest::addColumn<QStringList>("sent");
    const QStringList rangeSent{"B5", "o10V", "C0.003", "CAL:PRINT"};
    QTest::newRow("range by mouse")
        << QStringList{frequency(0), range(1)} << "mouse" << range(2) << rangeSent;
    QTest::newRow("range by keyboard")
        << QStringList{frequency(0), range(1)} << "keyboard" << range(1) << rangeSent;
    QTest::newRow("range by assistive technology")
        << QStringList{frequency(0), range(1)} << "assistive" << range(2) << rangeSent;
    QTest::newRow("frequency by keyboard")
        << QStringList{range(2), frequency(1)} << "keyboard" << frequency(1)
        << QStringList{"B1", "F200", "o10V", "C0.003", "CAL:PRINT"};
    QTest::newRow("frequency by assistive technology")
        << QStringList{range(2)} << "assistive" << frequency(1)
        << QStringList{"B1", "F50", "o10V", "C0.003", "CAL:PRINT"};
    QTest::newRow("the chosen one again changes nothing")
        << QStringList{frequency(0), range(2)} << "mouse" << range(2) << QStringList{};
}

// An option runs once each time it becomes the chosen one, however the technician chose it.
void TestPowerCal::everyWayOfChoosing() {
    QFETCH(QStringList, before);
    QFETCH(QString, how);
    QFETCH(QString, option);
    QFETCH(QStringList, sent);
    Bench b;
    // The window must be active for focus and the arrow key to reach the button.
    QVERIFY(QTest::qWaitForWindowActive(b.w));
    for (const QString& name : before)
        click(b.w, name);
    b.clearLog();
    auto* button = b.w->findChild<QAbstractButton*>(option);
    QVERIFY(button);
    if (how == "mouse") {
        click(b.w, option);
    } else if (how == "keyboard") {
        button->setFocus();
        // The arrow moves the choice to the next option, so the option that runs is not the
        // focused start button.
        QTest::keyClick(button, Qt::Key_Down);
    } else {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible && accessible->actionInterface());
        // Toggles through the accessibility interface, with no mouse or key events involved.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    }
    // Exact equality proves the option ran once; a second run would repeat its commands, and
    // re-choosing the current option must log nothing.
    QCOMPARE(b.log(), sent);
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

// Rows imply new = factor × nominal / reading, in the range's units. For 10mA: 1000000 × 10 /
// 10.02 ≈ 998003.99, giving 998004. The reading must lie strictly between half and 1.5 times
// nominal: 50 on 100uA and 3.0 on 2A are refused, while 50.01 and 2.99 pass. Halves round to even:
// 1250002.5 becomes 1250002 and 1250007.5 becomes 1250008.
void TestPowerCal::calculate_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("measured");
    QTest::addColumn<QString>("result"); // empty: refused with the message below
    QTest::addColumn<QString>("message");
    QTest::newRow("10mA example") << 2 << "1000000"
                                  << "10.02"
                                  << "998004"
                                  << "";
    QTest::newRow("reading with its unit") << 2 << "1000000"
                                           << "10.02 mA"
                                           << "998004"
                                           << "";
    QTest::newRow("1mA") << 1 << "1000000"
                         << "1.25"
                         << "800000"
                         << "";
    QTest::newRow("2A at 1.5 times") << 4 << "1000000"
                                     << "3.0"
                                     << ""
                                     << "Measured value out of range";
    QTest::newRow("2A just inside") << 4 << "1000000"
                                    << "2.99"
                                    << "668896"
                                    << "";
    QTest::newRow("100uA at half") << 0 << "1000000"
                                   << "50"
                                   << ""
                                   << "Measured value out of range";
    QTest::newRow("100uA just above half") << 0 << "1000000"
                                           << "50.01"
                                           << "1999600"
                                           << "";
    QTest::newRow("a half goes down to even") << 3 << "1000002"
                                              << "80"
                                              << "1250002"
                                              << "";
    QTest::newRow("a half goes up to even") << 3 << "1000006"
                                            << "80"
                                            << "1250008"
                                            << "";
    QTest::newRow("no reading") << 2 << "1000000"
                                << ""
                                << ""
                                << "Measured value out of range";
    QTest::newRow("existing factor beyond any number") << 2 << "1e999"
                                                       << "10.02"
                                                       << ""
                                                       << "Cal Factor Out Of Range";
    QTest::newRow("negative reading") << 2 << "1000000"
                                      << "-10"
                                      << ""
                                      << "Measured value out of range";
}

void TestPowerCal::calculate() {
    QFETCH(int, index);
    QFETCH(QString, factor);
    QFETCH(QString, measured);
    QFETCH(QString, result);
    QFETCH(QString, message);
    Bench b;
    click(b.w, range(index));
    type(b.w, "Text_Calfactor_0", factor);
    type(b.w, "Text_MeasuredCurrent", measured);
    b.clearLog();
    // Command1 only computes the new factor into box 0.
    click(b.w, "Command1");
    // The new factor waits for the technician's Set: nothing is sent.
    QCOMPARE(b.log(), QStringList());
    if (!result.isEmpty()) {
        QCOMPARE(b.box(0)->text(), result);
        QVERIFY(b.f.dialogs->shown.isEmpty());
        return;
    }
    // On refusal, box 0 keeps the typed factor and exactly one message is shown.
    QCOMPARE(b.box(0)->text(), factor);
    QCOMPARE(b.f.dialogs->texts(), QStringList{message});
    if (message == "Measured value out of range") {
        QCOMPARE(b.f.dialogs->shown.first().title, kCaption);
        QCOMPARE(b.f.dialogs->shown.first().icon, QMessageBox::Information);
    }
}

// Each row is preceded by a1, which begins the adjustment. The letter follows the box: P for 0, Z
// for 1, N for 2 and "MISCCAL " for 3. The number is rewritten ("1.2e6" becomes P1200000 and
// "35.50" becomes N35.5). An out-of-range value is still sent and refused by the calibrator's
// answer.
void TestPowerCal::setFactor_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("full scale") << 0 << "998004"
                                << "P998004"
                                << "";
    QTest::newRow("full scale with exponent") << 0 << "1.2e6"
                                              << "P1200000"
                                              << "";
    QTest::newRow("zero") << 1 << "-120"
                          << "Z-120"
                          << "";
    QTest::newRow("phase 50 Hz") << 2 << "35.50"
                                 << "N35.5"
                                 << "";
    QTest::newRow("phase 400 Hz") << 3 << "-80 counts"
                                  << "MISCCAL -80"
                                  << "";
    QTest::newRow("out of range") << 0 << "5000000"
                                  << "P5000000"
                                  << "Cal Factor Out Of Range";
    QTest::newRow("not a number reads 0") << 0 << "abc"
                                          << "P0"
                                          << "Cal Factor Out Of Range";
    // Beyond any number: refused here, never sent as 0.
    QTest::newRow("too large for any number") << 0 << "1e999"
                                              << ""
                                              << "Cal Factor Out Of Range";
    QTest::newRow("too large, negative") << 1 << "-1e999"
                                         << ""
                                         << "Cal Factor Out Of Range";
}

void TestPowerCal::setFactor() {
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, command);
    QFETCH(QString, message);
    Bench b;
    click(b.w, range(2));
    // The factors are captured before the edit so that a refusal can be shown to leave the model
    // untouched.
    const int adjusted = b.adjust().selectedRange();
    const QList<double> before = b.adjust().factors(adjusted);
    type(b.w, QStringLiteral("Text_Calfactor_%1").arg(row), typed);
    b.clearLog();
    click(b.w, QStringLiteral("Command_SetCal_%1").arg(row));
    QCOMPARE(b.log(), (command.isEmpty() ? QStringList{} : QStringList{"a1", command}));
    QCOMPARE(b.f.dialogs->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(b.f.dialogs->shown.first().title, QString(Dialogs::kAppTitle));
        QCOMPARE(b.f.dialogs->shown.first().icon, QMessageBox::NoIcon);
        QCOMPARE(b.adjust().factors(adjusted), before);
    } else {
        // mid(8) skips "MISCCAL " (seven letters and a space) and mid(1) skips the single letter.
        // For example, "MISCCAL -80" gives -80, and that number must now be stored at this row.
        const double sent = command.mid(command.startsWith("MISCCAL") ? 8 : 1).toDouble();
        QCOMPARE(b.adjust().factors(adjusted).at(row), sent);
    }
    // The factors are not read back.
    QCOMPARE(b.box(row)->text(), typed);
}

// "*7": the calibrator is not in an adjustment. The window begins it once more and sends the
// factor again; only the second answer decides the message.
void TestPowerCal::retryAfterAdjustmentLost_data() {
    QTest::addColumn<int>("refused");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("messages");
    // Each attempt is a1 followed by the factor; "refused" is how many adjustment starts the
    // simulator turns down. With 2 or 3 refusals the window still stops after two attempts and
    // shows "Error".
    const QStringList twice{"a1", "P998004", "a1", "P998004"};
    QTest::newRow("accepted the second time") << 1 << "998004" << twice << QStringList();
    QTest::newRow("out of range the second time")
        << 1 << "5000000" << QStringList{"a1", "P5000000", "a1", "P5000000"}
        << QStringList{"Cal Factor Out Of Range"};
    QTest::newRow("refused twice") << 2 << "998004" << twice << QStringList{"Error"};
    QTest::newRow("only once more") << 3 << "998004" << twice << QStringList{"Error"};
}

void TestPowerCal::retryAfterAdjustmentLost() {
    QFETCH(int, refused);
    QFETCH(QString, typed);
    QFETCH(QStringList, log);
    QFETCH(QStringList, messages);
    Bench b;
    type(b.w, "Text_Calfactor_0", typed);
    // Set after the Bench's opening so that only the Set button's starts are refused.
    b.adjust().refuseAdjustmentStarts(refused);
    b.clearLog();
    click(b.w, "Command_SetCal_0");
    QCOMPARE(b.log(), log);
    QCOMPARE(b.f.dialogs->texts(), messages);
    // The adjustment is left running only when the second start succeeded.
    QCOMPARE(b.adjust().adjusting(), refused < 2);
}

void TestPowerCal::abortShowsTheStoredFactors() {
    Bench b;
    click(b.w, frequency(0));
    click(b.w, range(2));
    const int adjusted = b.adjust().selectedRange();
    // Captured before any Set, so it holds the calibrator's stored factors for the 10mA DC range.
    const QStringList stored = b.printed(adjusted);
    type(b.w, "Text_Calfactor_0", "998004");
    type(b.w, "Text_Calfactor_1", "-7");
    click(b.w, "Command_SetCal_0");
    click(b.w, "Command_SetCal_1");
    QCOMPARE(b.adjust().factors(adjusted).mid(0, 2), (QList<double>{998004, -7}));
    b.clearLog();
    click(b.w, "Command_CalAbort");
    // Abort ends the adjustment with a0, then rereads the factors, which puts the stored values
    // back into the boxes.
    QCOMPARE(b.log(), (QStringList{"a0", "CAL:PRINT"}));
    QCOMPARE(b.boxes(), stored);
    QVERIFY(!b.adjust().adjusting());
}

void TestPowerCal::storeKeepsTheFactors() {
    Bench b;
    click(b.w, range(5));
    const int adjusted = b.adjust().selectedRange();
    type(b.w, "Text_Calfactor_0", "1000500");
    type(b.w, "Text_Calfactor_3", "44");
    click(b.w, "Command_SetCal_0");
    click(b.w, "Command_SetCal_3");
    b.clearLog();
    click(b.w, "Command_CalStore");
    // Store is the single command a2, after which the stored factors carry the values set.
    QCOMPARE(b.log(), QStringList{"a2"});
    const QList<double> kept = b.adjust().storedFactors(adjusted);
    QCOMPARE(kept.at(0), 1000500.0);
    QCOMPARE(kept.at(3), 44.0);
    // Kept for good: an abort afterwards shows them.
    click(b.w, "Command_CalAbort");
    QCOMPARE(b.box(0)->text(), QString("1000500"));
    QCOMPARE(b.box(3)->text(), QString("44"));
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

void TestPowerCal::outputSwitches() {
    Bench b;
    b.clearLog();
    click(b.w, "Command_OutputOn");
    QVERIFY(b.adjust().outputOn());
    click(b.w, "Command_Standby");
    QVERIFY(!b.adjust().outputOn());
    // The output is switched on with S0 and off with S1.
    QCOMPARE(b.log(), (QStringList{"S0", "S1"}));
}

// Only lines before the last one (the status) are factors; boxes beyond them keep their text.
void TestPowerCal::shortFactorReplies_data() {
    // The boxes are pre-filled with "a" to "d" so that any box the reply leaves alone can be
    // recognised. A five-factor reply fills only the four boxes.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("two factors") << QByteArray("11\r22\r*0\r") << QStringList{"11", "22", "c", "d"};
    QTest::newRow("status only") << QByteArray("*9\r") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("five lines") << QByteArray("1\r2\r3\r4\r5\r*0\r")
                                << QStringList{"1", "2", "3", "4"};
}

void TestPowerCal::shortFactorReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, shown);
    Bench b;
    for (int i = 0; i < 4; ++i)
        type(b.w, QStringLiteral("Text_Calfactor_%1").arg(i), QString(QChar(u'a' + i)));
    // Every CAL:PRINT now gets this reply; the abort below triggers one.
    b.sim.model.setFixedReply("CAL:PRINT", reply);
    click(b.w, "Command_CalAbort");
    QCOMPARE(b.boxes(), shown);
}

// Closed while the calibrator is being asked: the handler stops, says nothing, and the window
// goes once it has returned.
void TestPowerCal::closedWhileWaiting() {
    Bench b;
    // This value would be refused once the exchange finished, so any shown message would reveal
    // that the handler went on after the close.
    type(b.w, "Text_Calfactor_0", "5000000");
    // The window is the connection's context, so the connection ends when the window is destroyed.
    connect(&b.sim.server, &k500sim::PtyServer::commandReceived, b.w, [&](const QString& c) {
        if (c == "a1")
            b.w->close();
    });
    b.clearLog();
    click(b.w, "Command_SetCal_0");
    // Only a1 reached the calibrator: the factor itself is never sent after the close.
    QCOMPARE(b.log(), QStringList{"a1"});
    QVERIFY(b.f.dialogs->shown.isEmpty());
    // Polls until the window has been deleted, which the QPointer reports by becoming null.
    QTRY_VERIFY(b.w.isNull());
}

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because a
// Q_OBJECT class is defined in this file.
QTEST_MAIN(TestPowerCal)
#include "tst_powercal.moc"
