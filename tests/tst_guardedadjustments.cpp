// The guard before the adjustments' stores and the Quick Setup's clear, against the simulated
// calibrator (serial 100123) and a records file in which the factors have a history. A value
// far beyond its factor's history is asked about before anything is sent, No the default; an
// ordinary adjustment passes. The factors an adjustment sent are recorded with their range and
// index once "Store" has kept them, and not when "Abort" gave them up.
#include "AdjustGroup.h"
#include "CalDataGroup.h"
#include "DriftRecords.h"
#include "Form_PowerCal.h"
#include "Form_kVAmp.h"
#include "QuickSetupFrame.h"
#include "Recorder.h"
#include "RecordsInstall.h"
#include "SimBench.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using k500sim::AdjustGroup;

namespace {

constexpr int kPower10mADc = AdjustGroup::kPowerDcFirstRange + 2;

// One factor read at three services two years apart, on the simulator's calibrator.
void addHistory(RecordStore& store, int range, int factor, const QList<qint64>& values) {
    for (int k = 0; k < values.size(); ++k) {
        ServiceRecord r = DriftRecords::record(QLatin1String(RecordKind::Read),
                                               DriftRecords::utc(2020 + 2 * k, 3, 1));
        QStringList factors(factor + 1);
        factors[factor] = QString::number(values[k]);
        r.snapshot = {{range, factors}};
        QVERIFY(store.add(r).keptSomewhere());
    }
}

// The simulated calibrator with the records of a file of its own, the guard installed as
// main() installs it.
struct Bench : SimBench {
    explicit Bench(const QString& recordsFile) : recorder(f.settings.store(), recordsFile) {
        f.context->setRecorder(&recorder);
        InstallStoreGuard(*f.context, recorder);
    }
    // The newest adjustment store, whole (the history's records are dated up to 2028).
    ServiceRecord lastAdjustmentStore() {
        for (const ServiceRecord& r : recorder.store().allRecords())
            if (r.kind == QLatin1String(RecordKind::AdjustStore) && !r.detail.endsWith("factor"))
                return recorder.store().record(r.id);
        return {};
    }
    void answer(int button) {
        if (button != QMessageBox::NoButton)
            f.dialogs->answers << QMessageBox::StandardButton(button);
    }
    // The one question asked: its title, text and default.
    void checkAsked(const QString& title, const QString& line, const QString& question) {
        QVERIFY2(f.dialogs->shown.size() == 1, qPrintable(f.dialogs->texts().join(" / ")));
        const ScriptedDialogs::Shown& box = f.dialogs->shown.first();
        QCOMPARE(box.title, title);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.defaultButton, QMessageBox::No);
        QVERIFY2(box.text.contains(line), qPrintable(box.text));
        QVERIFY2(box.text.endsWith(question), qPrintable(box.text));
    }

    Recorder recorder;
};

} // namespace

class TestGuardedAdjustments : public QObject {
    Q_OBJECT
private slots:
    void init();
    void powerFactor_data();
    void powerFactor();
    void abortedFactorIsNotRecordedAsLeft();
    void closedDuringTheQuestion();
    void kvZeroFactor_data();
    void kvZeroFactor();
    void quickSetupClear_data();
    void quickSetupClear();
    void longListIsCut();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_records;
};

void TestGuardedAdjustments::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_records = m_dir->filePath("records.sqlite");
    RecordStore store{QString(), m_records};
    // Power 10mA DC full scale: +30 ppm at each service.
    addHistory(store, kPower10mADc, 0, {1000000, 1000030, 1000060});
    // The amplifier's DC zero, 100 counts at each service.
    addHistory(store, AdjustGroup::kKvDcRange, 2, {20000, 20100, 20200});
    DriftRecords::fill(store); // ranges 1 and 3
}

void TestGuardedAdjustments::powerFactor_data() {
    QTest::addColumn<QString>("value"); // typed into "Full Scale"
    QTest::addColumn<int>("answer");    // to the question, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("sent");
    QTest::newRow("ordinary, +40 ppm") << "1000100" << int(QMessageBox::NoButton) << false << true;
    QTest::newRow("ten times, No") << "10000600" << int(QMessageBox::No) << true << false;
    QTest::newRow("sign turned, the default")
        << "-1000060" << int(QMessageBox::NoButton) << true << false;
    QTest::newRow("far beyond, Yes") << "1100000" << int(QMessageBox::Yes) << true << true;
}

void TestGuardedAdjustments::powerFactor() {
    QFETCH(QString, value);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, sent);
    Bench b(m_records);
    Form_PowerCal* w = b.open<Form_PowerCal>();
    QTRY_VERIFY(!w->findChild<QLineEdit*>("Text_Calfactor_3")->text().isEmpty());
    ClickControl(w, "Option_Frequency_0");
    ClickControl(w, "Option_CurrentRange_2");
    const QString before = w->findChild<QLineEdit*>("Text_Calfactor_0")->text();
    TypeInto(w, "Text_Calfactor_0", value);
    b.clearLog();
    b.answer(answer);
    ClickControl(w, "Command_SetCal_0");

    if (asked)
        b.checkAsked("Power Calibration", "range 128, factor 0: 1000060 -> " + value,
                     "Send it all the same?");
    else
        QVERIFY2(b.f.dialogs->shown.isEmpty(), qPrintable(b.f.dialogs->texts().join(" / ")));
    if (!sent) {
        QCOMPARE(b.log(), QStringList{"*IDN?"}); // the guard's: which calibrator
        return;
    }
    QCOMPARE(b.log().mid(0, 3), (QStringList{"*IDN?", "a1", "P" + value}));

    // Kept by Store: in the calibrator's table and in the records with its range.
    ClickControl(w, "Command_CalStore");
    QCOMPARE(b.sim.model.calData().factors(kPower10mADc).at(0), value.toInt());
    const ServiceRecord stored = b.lastAdjustmentStore();
    QCOMPARE(stored.detail, QString("Power Calibration: Store"));
    QCOMPARE(stored.values.size(), 1);
    QCOMPARE(stored.values[0].range, kPower10mADc);
    QCOMPARE(stored.values[0].factor, 0);
    QCOMPARE(stored.values[0].value, value);
    QCOMPARE(stored.values[0].replaced, before);
    QCOMPARE(stored.values[0].outcome, QString("stored"));
}

void TestGuardedAdjustments::abortedFactorIsNotRecordedAsLeft() {
    Bench b(m_records);
    Form_PowerCal* w = b.open<Form_PowerCal>();
    QTRY_VERIFY(!w->findChild<QLineEdit*>("Text_Calfactor_3")->text().isEmpty());
    ClickControl(w, "Option_Frequency_0");
    ClickControl(w, "Option_CurrentRange_2");
    const int before = b.sim.model.calData().factors(kPower10mADc).at(0);
    TypeInto(w, "Text_Calfactor_0", "1000100");
    ClickControl(w, "Command_SetCal_0");
    ClickControl(w, "Command_CalAbort");
    ClickControl(w, "Command_CalStore");
    QCOMPARE(b.sim.model.calData().factors(kPower10mADc).at(0), before);
    const ServiceRecord store = b.lastAdjustmentStore();
    QCOMPARE(store.detail, QString("Power Calibration: Store"));
    QVERIFY(store.values.isEmpty());
    QVERIFY(b.f.dialogs->shown.isEmpty());
}

// The window closed while the question is up: Yes then sends nothing.
void TestGuardedAdjustments::closedDuringTheQuestion() {
    Bench b(m_records);
    QPointer<Form_PowerCal> w = b.open<Form_PowerCal>();
    QTRY_VERIFY(!w->findChild<QLineEdit*>("Text_Calfactor_3")->text().isEmpty());
    ClickControl(w, "Option_Frequency_0");
    ClickControl(w, "Option_CurrentRange_2");
    TypeInto(w, "Text_Calfactor_0", "1100000");
    b.clearLog();
    b.answer(QMessageBox::Yes);
    b.f.dialogs->onMessage = [&w](const ScriptedDialogs::Shown&) { w->close(); };
    ClickControl(w, "Command_SetCal_0");
    QCOMPARE(b.f.dialogs->shown.size(), 1);
    QCOMPARE(b.log(), QStringList{"*IDN?"});
    QTRY_VERIFY(w.isNull());
}

void TestGuardedAdjustments::kvZeroFactor_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("sent");
    QTest::newRow("No") << int(QMessageBox::No) << false;
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
}

// "Calculate Zero Factor" from a reading half a volt high: the zero moves 10000 counts where
// its history moved 100 at each service.
void TestGuardedAdjustments::kvZeroFactor() {
    QFETCH(int, answer);
    QFETCH(bool, sent);
    Bench b(m_records);
    b.sim.model.adjust().setKvOptionInstalled(true);
    Form_kVAmp* w = b.open<Form_kVAmp>();
    w->activateWindow();
    QTRY_VERIFY(b.log().contains("O0"));
    TypeInto(w, "Text_V", "1000");
    TypeInto(w, "Text_MeasuredV", "1000.5");
    TypeInto(w, "Text_Calfactor_1", "20200");
    b.clearLog();
    b.answer(answer);
    ClickControl(w, "Command_CalcZero");

    b.checkAsked("kV Calibration", "range 6, factor 2: 20200 -> 30200", "Send it all the same?");
    if (!sent) {
        QCOMPARE(b.log(), QStringList{"*IDN?"});
        return;
    }
    QCOMPARE(b.log(), (QStringList{"*IDN?", "a1", "Z30200"}));
    ClickControl(w, "Command_CalStore");
    const ServiceRecord stored = b.lastAdjustmentStore();
    QCOMPARE(stored.detail, QString("kV Amplifier Setup: Store"));
    QCOMPARE(stored.values.size(), 1);
    QCOMPARE(stored.values[0].range, AdjustGroup::kKvDcRange);
    QCOMPARE(stored.values[0].factor, 2);
    QCOMPARE(stored.values[0].value, QString("30200"));
    QCOMPARE(stored.values[0].replaced, QString("20000")); // as the window read it
    QCOMPARE(stored.values[0].outcome, QString("stored"));
}

void TestGuardedAdjustments::quickSetupClear_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("the default") << int(QMessageBox::NoButton) << false;
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
}

// Clearing turns every factor with a history to 0.
void TestGuardedAdjustments::quickSetupClear() {
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    Bench b(m_records);
    QPlainTextEdit status;
    b.f.context->setStatusBox(&status);
    QuickSetupFrame frame(*b.f.context, &status);
    frame.findChild<QCheckBox*>("Check_ClearCal")->setChecked(true);
    b.answer(answer);
    ClickControl(&frame, "Command_SetupTasks");

    QVERIFY(!b.f.dialogs->shown.isEmpty());
    const ScriptedDialogs::Shown question = b.f.dialogs->shown.takeFirst();
    QCOMPARE(question.title, QString("Clear Calibration Factors"));
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QVERIFY2(question.text.contains("range 1, factor 0: 100100 -> 0"), qPrintable(question.text));
    QVERIFY2(question.text.contains("range 128, factor 0: 1000060 -> 0"),
             qPrintable(question.text));
    QVERIFY(question.text.endsWith("Clear them all the same?"));
    QCOMPARE(b.log().contains("CC"), cleared);
    QCOMPARE(b.sim.model.calData().factors(1).at(0) == 0, cleared);
    QCOMPARE(b.f.dialogs->shown.size(), 1);
    const ScriptedDialogs::Shown summary = b.f.dialogs->shown.first();
    if (cleared) {
        QCOMPARE(summary.title, QString("Setup Tasks Completed"));
    } else {
        QCOMPARE(summary.title, QString("Setup Tasks Not Completed"));
        QCOMPARE(summary.text, QString("ERROR: Calibration Factors Not Cleared: kept for their "
                                       "history in the service records\r\n"));
    }
}

// A clear of a calibrator with a long history lists the first twenty values and counts the
// rest.
void TestGuardedAdjustments::longListIsCut() {
    SimBench b;
    b.f.context->setStoreGuard(
        [](const std::function<QString()>&, const QList<RecordValue>& values) {
            QStringList lines;
            for (int k = 0; k < 25 && k < values.size(); ++k)
                lines << QStringLiteral("value %1 unusual").arg(k + 1);
            return lines;
        });
    QPlainTextEdit status;
    QuickSetupFrame frame(*b.f.context, &status);
    frame.findChild<QCheckBox*>("Check_ClearCal")->setChecked(true);
    ClickControl(&frame, "Command_SetupTasks");
    QVERIFY(!b.f.dialogs->shown.isEmpty());
    const QString text = b.f.dialogs->shown.first().text;
    QVERIFY2(text.contains("value 20 unusual\nand 5 more\n"), qPrintable(text));
    QVERIFY(!text.contains("value 21 unusual"));
    QVERIFY(!b.log().contains("CC"));
}

QTEST_MAIN(TestGuardedAdjustments)
#include "tst_guardedadjustments.moc"
