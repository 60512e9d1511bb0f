/*
 * Drives the kV amplifier window against a simulated calibrator and checks two things: the
 * commands that reach the simulator, and what the window shows. Each test builds a Bench, opens
 * the window through the application context and waits for the start-up exchange to finish. It
 * then clears the command log, so later log comparisons see only the commands of the step under
 * test. Controls are found by object name and driven through click and type, and calibration
 * factors are read back from the simulator's adjust group, formatted as the window should show
 * them. Data-driven tests pair typed inputs either with an expected result or with the Message of
 * the dialog expected when the window refuses.
 */
#include "AdjustGroup.h"
#include "Form_kVAmp.h"
#include "IDVM.h"
#include "SerialPortObject.h"
#include "SimBench.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

using k500sim::AdjustGroup;

namespace {

// The kV amplifier window on a simulated calibrator with or without the amplifier option.
struct Bench : SimBench {
    // The option flag must be set on the simulated adjust group before the window opens, because
    // the window's first activation asks the calibrator whether the option is there.
    explicit Bench(bool option = true) { sim.model.adjust().setKvOptionInstalled(option); }
    void open() {
        // The window comes from the context's window registry, which calls the factory to build
        // it; showing and activating it then sets off the presence check.
        w = f.context->window<Form_kVAmp>([this] { return new Form_kVAmp(*f.context); });
        w->show();
        w->activateWindow();
    }
    // Opened, the option found and DC mode entered.
    void openChecked() {
        open();
        // "O0" is the last command of the start-up sequence, and the override cursor stays up
        // while that sequence runs, so both conditions must hold before start-up counts as
        // finished; clearLog then leaves the log to the test's own commands.
        QTRY_VERIFY(log().contains("O0") && !QGuiApplication::overrideCursor());
        clearLog();
    }
    QLineEdit* box(const QString& name) const { return w->findChild<QLineEdit*>(name); }
    QString text(const QString& name) const { return box(name)->text(); }
    // Formats the simulator's factor at index for the currently selected range in 'g' form with up
    // to 15 significant digits, the form a factor box is compared against; a factor of 500000000
    // gives "500000000".
    QString printed(int index) const {
        const int range = sim.model.adjust().selectedRange();
        return QString::number(sim.model.adjust().factors(range).at(index), 'g', 15);
    }
    AdjustGroup& adjust() { return sim.model.adjust(); }

    // Held as a QPointer so a test can see it turn null after the window closes itself when the
    // option check fails.
    QPointer<Form_kVAmp> w;
};

void click(QWidget* w, const QString& name) {
    ClickControl(w, name);
}
void type(QWidget* w, const QString& name, const QString& text) {
    TypeInto(w, name, text);
}

// Expected dialog for a refused calculation, as text, title and icon; NoIcon is the default, used
// by rows that expect no dialog at all.
struct Message {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

const QString kAppTitle = QString::fromLatin1(Dialogs::kAppTitle);
const QString kCalculation = QStringLiteral("Calibration Calculation");

} // namespace

// Registers Message with the meta-type system so it can serve as a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(Message)

class TestKvAmp : public QObject {
    Q_OBJECT
private slots:
    void presenceCheck_data();
    void presenceCheck();
    void secondActivationChecksNothing();
    void modesAndSettings();
    void modeClickDuringSettlingPause();
    void outputSwitches();
    void calculateZero_data();
    void calculateZero();
    void calculateFullScale_data();
    void calculateFullScale();
    void setFactor_data();
    void setFactor();
    void abortAndStore();
};

// The first activation asks whether the option is there; without it the window closes.
void TestKvAmp::presenceCheck_data() {
    QTest::addColumn<bool>("option");
    QTest::addColumn<QByteArray>("forcedReply");
    QTest::addColumn<QString>("message");
    // An empty message means the check passes and the window stays open; a non-empty one is the
    // warning text expected before the window closes.
    QTest::newRow("installed") << true << QByteArray() << "";
    QTest::newRow("not installed") << false << QByteArray() << "kV Amplifier option not installed";
    // The simulator answers the presence query "D0" with this fixed reply instead of its own,
    // which the window takes as no valid reply.
    QTest::newRow("no valid reply") << true << QByteArray("*9\r") << "No reply from calibrator";
}

void TestKvAmp::presenceCheck() {
    QFETCH(bool, option);
    QFETCH(QByteArray, forcedReply);
    QFETCH(QString, message);
    Bench b(option);
    if (!forcedReply.isEmpty())
        b.sim.model.setFixedReply("D0", forcedReply);
    b.open();
    QCOMPARE(b.w->windowTitle(), QString("kV Amplifier"));
    if (!message.isEmpty()) {
        // The window closes itself after the warning and only "D0" went out, so none of the DC
        // start-up follows a failed check.
        QTRY_VERIFY(b.w.isNull());
        QCOMPARE(b.log(), QStringList{"D0"});
        QCOMPARE(b.f.dialogs->texts(), QStringList{message});
        QCOMPARE(b.f.dialogs->shown.first().title, QString("kV Amplifier Setup"));
        QCOMPARE(b.f.dialogs->shown.first().icon, QMessageBox::Warning);
        QVERIFY(!b.f.context->findWindow<Form_kVAmp>());
        return;
    }
    QTRY_VERIFY(b.log().contains("O0") && !QGuiApplication::overrideCursor());
    // Start-up order on success: the presence query, then "S1" and "r6" for DC, a read-back of the
    // factors with "CAL:PRINT", and finally "O0", matching the "0" the voltage box shows.
    QCOMPARE(b.log(), (QStringList{"D0", "S1", "r6", "CAL:PRINT", "O0"}));
    QCOMPARE(b.adjust().selectedRange(), AdjustGroup::kKvDcRange);
    // The full-scale factor is the first line, the zero factor the third.
    QCOMPARE(b.text("Text_Calfactor_0"), b.printed(0));
    QCOMPARE(b.text("Text_Calfactor_1"), b.printed(2));
    QCOMPARE(b.text("Text_V"), QString("0"));
    QVERIFY(b.box("Text_Hz")->isHidden());
    QVERIFY(b.w->findChild<QLabel*>("Label_Hz")->isHidden());
    QVERIFY(b.w->isVisible());
    QVERIFY(b.f.dialogs->shown.isEmpty());
    // Every line edit must be the buddy of some label; the failure message carries the object name
    // of a box that has none.
    for (QLineEdit* box : b.w->findChildren<QLineEdit*>()) {
        bool labelled = false;
        for (QLabel* label : b.w->findChildren<QLabel*>())
            labelled = labelled || label->buddy() == box;
        QVERIFY2(labelled, qPrintable(box->objectName()));
    }
}

void TestKvAmp::secondActivationChecksNothing() {
    Bench b;
    b.openChecked();
    // Moving activation to another window and back gives the kV window a second activation.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    b.w->activateWindow();
    QTRY_VERIFY(b.w->isActiveWindow());
    // Anything the activation set off has gone out before the calibrator answers this.
    b.f.context->activeDriver()->SendString(QStringLiteral("*IDN?"), true, 3, 0);
    QCOMPARE(b.log(), QStringList{"*IDN?"});
}

// AC is the frequency box being shown: the switch itself sends the voltage alone, every later
// setting the frequency too.
// The range settles for a moment between "r26" and the factors: a click on DC then, when no
// exchange is waiting, is refused rather than mixed into the AC sequence.
void TestKvAmp::modeClickDuringSettlingPause() {
    Bench b;
    b.openChecked();
    // Watches commands as the simulator receives them; 100 ms after "r26" arrives, while the range
    // is still settling, a timer owned by the window clicks DC.
    connect(&b.sim.server, &k500sim::PtyServer::commandReceived, b.w, [&](const QString& c) {
        if (c == "r26")
            QTimer::singleShot(100, b.w, [&] { click(b.w, "Command_DC"); });
    });
    click(b.w, "Command2"); // returns once the AC sequence is over
    // The log is the plain AC sequence with no DC commands interleaved or appended, and the range
    // is still AC, so the DC click was dropped.
    QCOMPARE(b.log(), (QStringList{"S1", "r26", "CAL:PRINT", "O0"}));
    QVERIFY(!b.box("Text_Hz")->isHidden());
    QCOMPARE(b.adjust().selectedRange(), AdjustGroup::kKvAcRange);
}

void TestKvAmp::modesAndSettings() {
    Bench b;
    b.openChecked();
    click(b.w, "Command2");
    QCOMPARE(b.log(), (QStringList{"S1", "r26", "CAL:PRINT", "O0"}));
    QVERIFY(!b.box("Text_Hz")->isHidden());
    QVERIFY(!b.w->findChild<QLabel*>("Label_Hz")->isHidden());
    QCOMPARE(b.text("Text_Hz"), QString("50"));
    QCOMPARE(b.text("Text_Calfactor_0"), b.printed(0));
    QCOMPARE(b.text("Text_Calfactor_1"), b.printed(2));

    b.clearLog();
    // In AC each voltage command is followed by "F" and the frequency box: set sends the current 0
    // V, Z sets 1000 V, FS sets 6000 V, and after typing 2500 and 60, set sends "O2500" then
    // "F60".
    click(b.w, "Command_set");
    click(b.w, "Command_Z");
    click(b.w, "Command_FS");
    type(b.w, "Text_V", "2500");
    type(b.w, "Text_Hz", "60");
    click(b.w, "Command_set");
    QCOMPARE(b.log(), (QStringList{"O0", "F50", "O1000", "F50", "O6000", "F50", "O2500", "F60"}));
    QCOMPARE(b.adjust().kvVoltage(), 2500.0);
    QCOMPARE(b.adjust().frequency(), 60.0);

    b.clearLog();
    // Back in DC no frequency follows, and full scale becomes 10000 V instead of the 6000 V used
    // in AC; Z still gives 1000 V and leaves 1000 in the voltage box.
    click(b.w, "Command_DC");
    QVERIFY(b.box("Text_Hz")->isHidden());
    click(b.w, "Command_FS");
    click(b.w, "Command_Z");
    QCOMPARE(b.log(), (QStringList{"S1", "r6", "CAL:PRINT", "O0", "O10000", "O1000"}));
    QCOMPARE(b.text("Text_V"), QString("1000"));
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

void TestKvAmp::outputSwitches() {
    Bench b;
    b.openChecked();
    // The simulator takes "S0" as output on and "S1" as off, so the "S1" at the head of each mode
    // sequence leaves the output off.
    click(b.w, "Command_On");
    QVERIFY(b.adjust().outputOn());
    click(b.w, "Command_Off");
    QVERIFY(!b.adjust().outputOn());
    QCOMPARE(b.log(), (QStringList{"S0", "S1"}));
}

void TestKvAmp::calculateZero_data() {
    QTest::addColumn<bool>("ac");
    QTest::addColumn<QString>("nominal");
    QTest::addColumn<QString>("measured");
    QTest::addColumn<QString>("zero");
    QTest::addColumn<QString>("result"); // empty: refused with the message
    QTest::addColumn<Message>("message");
    const Message none{};
    const Message nominal{"Nominal Voltage must be 1000V", kAppTitle, QMessageBox::NoIcon};
    const Message reading{"Measured Voltage out of range", kCalculation, QMessageBox::Information};
    const Message factor{"Existing calibration Factor out of range", kCalculation,
                         QMessageBox::Information};
    // DC zero correction moves the factor by 20000 per volt of error: reading 1000.5 against a
    // 1000 nominal is +0.5 V, so 20000 + 0.5 × 20000 = 30000.
    QTest::newRow("DC example") << false << "1000"
                                << "1000.5"
                                << "20000"
                                << "30000" << none;
    // In AC the step per volt is not a whole number: 1 V above gives 26315 and 1 V below gives
    // -26316, so the result rounds down, not toward zero.
    QTest::newRow("AC reading above") << true << "1000"
                                      << "1001"
                                      << "0"
                                      << "26315" << none;
    QTest::newRow("AC reading below") << true << "1000"
                                      << "999"
                                      << "0"
                                      << "-26316" << none;
    // 999.9 is -0.1 V, giving 20000 - 2000 = 18000; the row expects exactly that, so binary error
    // in 999.9 must not tip the rounded-down result to 17999.
    QTest::newRow("decimal reading counts exactly") << false << "1000"
                                                    << "999.9"
                                                    << "20000"
                                                    << "18000" << none;
    // A zero of -0.5 with no reading error comes out as -1, the same rounding down applied to the
    // factor as typed.
    QTest::newRow("minus a half rounds down") << false << "1000"
                                              << "1000"
                                              << "-0.5"
                                              << "-1" << none;
    QTest::newRow("nominal 1000.0") << false << "1000.0"
                                    << "1000.5"
                                    << "20000"
                                    << "30000" << none;
    // The nominal must equal 1000: "1000.0" passes, while "999.9" is refused before any command
    // goes out.
    QTest::newRow("nominal 999.9") << false << "999.9"
                                   << "1000"
                                   << "0"
                                   << "" << nominal;
    // Readings of 500 and 2000 are accepted and one tenth beyond either is refused; at 2000, +1000
    // V × 20000 takes -10000000 to exactly 10000000, and at 500, -500 V takes 10000000 to 0.
    QTest::newRow("reading 2000") << false << "1000"
                                  << "2000"
                                  << "-10000000"
                                  << "10000000" << none;
    QTest::newRow("reading 2000.1") << false << "1000"
                                    << "2000.1"
                                    << "0"
                                    << "" << reading;
    QTest::newRow("reading 500") << false << "1000"
                                 << "500"
                                 << "10000000"
                                 << "0" << none;
    QTest::newRow("reading 499.9") << true << "1000"
                                   << "499.9"
                                   << "0"
                                   << "" << reading;
    // The existing factor may lie anywhere from -10000000 to 10000000; one past either end is
    // refused, in DC and AC alike.
    QTest::newRow("factor 10000001") << false << "1000"
                                     << "1000"
                                     << "10000001"
                                     << "" << factor;
    QTest::newRow("factor -10000001") << true << "1000"
                                      << "1000"
                                      << "-10000001"
                                      << "" << factor;
}

void TestKvAmp::calculateZero() {
    QFETCH(bool, ac);
    QFETCH(QString, nominal);
    QFETCH(QString, measured);
    QFETCH(QString, zero);
    QFETCH(QString, result);
    QFETCH(Message, message);
    Bench b;
    b.openChecked();
    if (ac)
        click(b.w, "Command2");
    type(b.w, "Text_V", nominal);
    type(b.w, "Text_MeasuredV", measured);
    type(b.w, "Text_Calfactor_1", zero);
    // The log is cleared after typing, so a refused calculation can be shown to send nothing at
    // all.
    b.clearLog();
    click(b.w, "Command_CalcZero");
    // On refusal the boxes keep what was typed, and exactly one dialog shows, matching the row's
    // text, title and icon.
    if (result.isEmpty()) {
        QCOMPARE(b.log(), QStringList());
        QCOMPARE(b.text("Text_Calfactor_1"), zero);
        QCOMPARE(b.text("Text_MeasuredV"), measured);
        QCOMPARE(b.f.dialogs->texts(), QStringList{message.text});
        QCOMPARE(b.f.dialogs->shown.first().title, message.title);
        QCOMPARE(b.f.dialogs->shown.first().icon, message.icon);
        return;
    }
    // "a1" begins the adjustment, then "Z" carries the new zero factor; the window puts the result
    // in the zero box, clears the measured reading, and the simulator's factor at index 2 matches.
    QCOMPARE(b.log(), (QStringList{"a1", "Z" + result}));
    QCOMPARE(b.text("Text_Calfactor_1"), result);
    QCOMPARE(b.text("Text_MeasuredV"), QString());
    QCOMPARE(b.printed(2), result);
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

void TestKvAmp::calculateFullScale_data() {
    QTest::addColumn<QString>("nominal");
    QTest::addColumn<QString>("measured");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("result");
    QTest::addColumn<Message>("message");
    const Message none{};
    const Message nominal{"Nominal Voltage out of range", kAppTitle, QMessageBox::NoIcon};
    const Message reading{"Measured Voltage out of range", kCalculation, QMessageBox::Information};
    const Message factor{"Existing calibration Factor out of range", kCalculation,
                         QMessageBox::Information};
    // Full scale multiplies the factor by nominal over measured and rounds down: 500000000 × 10000
    // / 10010 = 499500499.5…, giving 499500499.
    QTest::newRow("full scale") << "10000"
                                << "10010"
                                << "500000000"
                                << "499500499" << none;
    // 480000000 × 6000 / 6001 = 479920013.3…, so rounding down gives 479920013.
    QTest::newRow("rounded down") << "6000"
                                  << "6001"
                                  << "480000000"
                                  << "479920013" << none;
    // The existing full-scale factor must lie from 100000000 to 900000000 inclusive; one past
    // either end is refused.
    QTest::newRow("factor 900000000") << "10000"
                                      << "10000"
                                      << "900000000"
                                      << "900000000" << none;
    QTest::newRow("factor 900000001") << "10000"
                                      << "10000"
                                      << "900000001"
                                      << "" << factor;
    QTest::newRow("factor 100000000") << "10000"
                                      << "10000"
                                      << "100000000"
                                      << "100000000" << none;
    QTest::newRow("factor 99999999") << "10000"
                                     << "10000"
                                     << "99999999"
                                     << "" << factor;
    // The nominal may run from 1500 to 10000 inclusive; a tenth outside either end is refused with
    // the application's title and no icon.
    QTest::newRow("nominal 1500") << "1500"
                                  << "1500"
                                  << "500000000"
                                  << "500000000" << none;
    QTest::newRow("nominal 1499.9") << "1499.9"
                                    << "1500"
                                    << "500000000"
                                    << "" << nominal;
    QTest::newRow("nominal 10000.1") << "10000.1"
                                     << "10000"
                                     << "500000000"
                                     << "" << nominal;
    // Readings up to 11000 pass and 11000.1 does not, while 1499 is refused; here 550000000 ×
    // 10000 / 11000 = 500000000 exactly.
    QTest::newRow("reading 11000") << "10000"
                                   << "11000"
                                   << "550000000"
                                   << "500000000" << none;
    QTest::newRow("reading 11000.1") << "10000"
                                     << "11000.1"
                                     << "500000000"
                                     << "" << reading;
    QTest::newRow("reading 1499") << "10000"
                                  << "1499"
                                  << "500000000"
                                  << "" << reading;
}

void TestKvAmp::calculateFullScale() {
    QFETCH(QString, nominal);
    QFETCH(QString, measured);
    QFETCH(QString, factor);
    QFETCH(QString, result);
    QFETCH(Message, message);
    Bench b;
    b.openChecked();
    type(b.w, "Text_V", nominal);
    type(b.w, "Text_MeasuredV", measured);
    type(b.w, "Text_Calfactor_0", factor);
    b.clearLog();
    click(b.w, "Command1");
    if (result.isEmpty()) {
        QCOMPARE(b.log(), QStringList());
        QCOMPARE(b.text("Text_Calfactor_0"), factor);
        QCOMPARE(b.f.dialogs->texts(), QStringList{message.text});
        QCOMPARE(b.f.dialogs->shown.first().title, message.title);
        QCOMPARE(b.f.dialogs->shown.first().icon, message.icon);
        return;
    }
    // "P" carries the new full-scale factor, which the simulator places at index 0 of the selected
    // range.
    QCOMPARE(b.log(), (QStringList{"a1", "P" + result}));
    QCOMPARE(b.text("Text_Calfactor_0"), result);
    QCOMPARE(b.text("Text_MeasuredV"), QString());
    QCOMPARE(b.printed(0), result);
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

// A factor the calibrator does not confirm is followed by its factors as they are.
void TestKvAmp::setFactor_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("refusedStarts");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    // Each row types into one factor box (row 0 is full scale, sent with "P"; row 1 is zero, sent
    // with "Z") and clicks that row's set button; message is the expected warning, empty when the
    // calibrator keeps the value.
    QTest::newRow("accepted") << 0 << "600000000" << 0 << "P600000000"
                              << "";
    QTest::newRow("out of range") << 0 << "950000000" << 0 << "P950000000"
                                  << "Calibration Value out of range";
    QTest::newRow("adjustment not begun") << 1 << "25000" << 1 << "Z25000"
                                          << "Calibration Value not set";
    // The typed text goes out unchanged, unit and space included, and the simulator does not take
    // it as a factor.
    QTest::newRow("sent as typed") << 1 << "250 V" << 0 << "Z250 V"
                                   << "Calibration Value not set";
}

void TestKvAmp::setFactor() {
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(int, refusedStarts);
    QFETCH(QString, command);
    QFETCH(QString, message);
    Bench b;
    b.openChecked();
    const QString name = QStringLiteral("Text_Calfactor_%1").arg(row);
    const QString before = b.text(name);
    type(b.w, name, typed);
    // Makes the simulator refuse that many adjustment starts, so "a1" fails in the "adjustment not
    // begun" row.
    b.adjust().refuseAdjustmentStarts(refusedStarts);
    b.clearLog();
    click(b.w, QStringLiteral("Command_SetCal_%1").arg(row));
    if (message.isEmpty()) {
        QCOMPARE(b.log(), (QStringList{"a1", command}));
        QVERIFY(b.f.dialogs->shown.isEmpty());
        // When the value is kept, the simulator's factor formatted by printed equals the text that
        // was typed.
        QCOMPARE(b.printed(row == 0 ? 0 : 2), typed);
        return;
    }
    // After a refused value the window reads the factors back with "CAL:PRINT", and the box
    // returns to what it held before typing.
    QCOMPARE(b.log(), (QStringList{"a1", command, "CAL:PRINT"}));
    QCOMPARE(b.f.dialogs->texts(), QStringList{message});
    QCOMPARE(b.f.dialogs->shown.first().title, QString("kV Calibration"));
    QCOMPARE(b.f.dialogs->shown.first().icon, QMessageBox::Warning);
    QCOMPARE(b.text(name), before);
}

void TestKvAmp::abortAndStore() {
    Bench b;
    b.openChecked();
    const QString storedZero = b.text("Text_Calfactor_1");
    type(b.w, "Text_Calfactor_1", "25000");
    click(b.w, "Command_SetCal_1");
    b.clearLog();
    // Abort sends "a0" and re-reads the factors, so the zero box drops the unconfirmed 25000 and
    // shows the stored zero again.
    click(b.w, "Command_CalAbort");
    QCOMPARE(b.log(), (QStringList{"a0", "CAL:PRINT"}));
    QCOMPARE(b.text("Text_Calfactor_1"), storedZero);

    type(b.w, "Text_Calfactor_0", "510000000");
    click(b.w, "Command_SetCal_0");
    b.clearLog();
    // Store sends "a2": the new full-scale factor becomes the stored one, while the stored zero is
    // still the start-up value because the 25000 was aborted.
    click(b.w, "Command_CalStore");
    QCOMPARE(b.log(), QStringList{"a2"});
    QCOMPARE(b.adjust().storedFactors(AdjustGroup::kKvDcRange).at(0), 510000000.0);
    QCOMPARE(QString::number(b.adjust().storedFactors(AdjustGroup::kKvDcRange).at(2)), storedZero);
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

QTEST_MAIN(TestKvAmp)
#include "tst_kvamp.moc"
