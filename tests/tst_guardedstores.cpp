// The guard before the stores of calibration factors, against the simulated calibrator and a
// records file (support/DriftRecords.h: range 1 factor 0 left at 100000, 100040, 100100 on
// the simulator's serial number). "k500setup restore": a value far beyond its factor's
// history stops the store with exit 2 and is listed; an ordinary adjustment is stored;
// --accept-unusual stores it all the same; without records there is no guard. "Save To
// Calibrator": the unusual values are listed and asked about, No the default, and No sends
// nothing.
#include "AppFixture.h"
#include "CommandRunner.h"
#include "DriftRecords.h"
#include "FormCalFactors.h"
#include "InProcessCommand.h"
#include "RecordStore.h"
#include "Recorder.h"
#include "RecordsInstall.h"
#include "SerialPortObject.h"
#include "StartOptions.h"
#include "TestFiles.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The simulated calibrator on port 3 as the active instrument, with a ".cal" file that holds
// `value` for range 1, factor 0.
struct Bench {
    explicit Bench(const QString& value, const QString& records = QString())
        : sim(f.addSim(3)), recorder(f.settings.store()) {
        f.settings.store().write("DVM1_CommPort", "3");
        f.settings.store().write("Records_Database", records);
        LoadActiveInstrument(*f.context);
        // As main() installs it, for the windows and the commands (nothing is recorded).
        InstallStoreGuard(*f.context, recorder);
        // A whole file, as a restore takes only those: the other ranges hold no values.
        QByteArray bytes = "001: x , " + value.toLatin1() + ",\r\n";
        for (int r = 2; r <= 149; ++r)
            bytes += QByteArray::number(r).rightJustified(3, '0') + ": x , \r\n";
        WriteTestFile(file, bytes);
    }
    AppFixture f;
    SimPort& sim;
    Recorder recorder; // the records the settings name
    QTemporaryDir dir;
    QString file = dir.filePath("one.cal");
};

} // namespace

class TestGuardedStores : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void restore_data();
    void restore();
    void saveToCalibrator_data();
    void saveToCalibrator();

private:
    QTemporaryDir m_data; // the data folder: the default records file is in it
};

void TestGuardedStores::initTestCase() {
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    QVERIFY(RecordStore::defaultLocalFile().startsWith(m_data.path()));
    RecordStore store{QString()};
    DriftRecords::fill(store);
}

void TestGuardedStores::restore_data() {
    QTest::addColumn<QString>("value"); // range 1, factor 0 in the file
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("records"); // Records_Database
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("said");
    QTest::newRow("ordinary, +500 ppm") << "100150" << QStringList{} << "" << 0 << "";
    QTest::newRow("sign turned") << "-100100" << QStringList{} << "" << 2
                                 << "range 1, factor 0: 100100 -> -100100 (-2000000 ppm where "
                                    "its history allows 1799 ppm: its sign turned)";
    QTest::newRow("ten times") << "1001000" << QStringList{} << "" << 2
                               << "a power of ten off: a digit too many or lost";
    QTest::newRow("accepted") << "-100100" << QStringList{"--accept-unusual"} << "" << 0
                              << "Stored all the same (--accept-unusual)";
    QTest::newRow("no records kept") << "-100100" << QStringList{} << "off" << 0 << "";
}

void TestGuardedStores::restore() {
    QFETCH(QString, value);
    QFETCH(QStringList, options);
    QFETCH(QString, records);
    QFETCH(int, exit);
    QFETCH(QString, said);
    Bench bench(value, records);
    AppFixture& f = bench.f;
    SimPort& sim = bench.sim;
    const QString& file = bench.file;
    f.context->setBackupFolder(bench.dir.filePath("backups"));

    QString out;
    QString err;
    QCOMPARE(RunInProcess(*f.context, QStringList{"restore", "--yes"} + options + QStringList{file},
                          out, err),
             exit);
    QVERIFY2(err.contains(said), qPrintable(err));
    const QStringList setCals =
        sim.model.commandLog().filter(QRegularExpression("^CALIBRATION:SETCAL"));
    if (exit == 0) {
        QCOMPARE(setCals, QStringList{"CALIBRATION:SETCAL 0,1," + value});
    } else {
        QVERIFY(setCals.isEmpty());
        QVERIFY(!sim.model.commandLog().contains("SYSTEM:PASSWORD 5820163"));
        QVERIFY2(err.contains("1 unusual value: nothing stored (--accept-unusual stores them)"),
                 qPrintable(err));
    }
}

void TestGuardedStores::saveToCalibrator_data() {
    QTest::addColumn<QString>("value"); // range 1, factor 0 in the file loaded
    QTest::addColumn<int>("answer");    // to the question, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("stored");
    QTest::newRow("ordinary") << "100150" << int(QMessageBox::No) << false << true;
    QTest::newRow("sign turned, No") << "-100100" << int(QMessageBox::No) << true << false;
    QTest::newRow("sign turned, Yes") << "-100100" << int(QMessageBox::Yes) << true << true;
    QTest::newRow("a column moved, the default")
        << "-100020" << int(QMessageBox::NoButton) << true << false;
}

void TestGuardedStores::saveToCalibrator() {
    QFETCH(QString, value);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, stored);
    Bench bench(value);
    AppFixture& f = bench.f;
    SimPort& sim = bench.sim;
    const QString& file = bench.file;
    SerialPortObject port(&f.context->settings());
    port.setCommPort(3);
    f.context->activeDriver()->SetCommControl(&port);
    FormCalFactors w(*f.context);
    w.show();
    f.dialogs->openAnswers << file;
    QTest::mouseClick(w.findChild<QPushButton*>("Command_FileLoad"), Qt::LeftButton);
    QVERIFY(f.dialogs->shown.isEmpty());
    if (answer != QMessageBox::NoButton)
        f.dialogs->answers << QMessageBox::StandardButton(answer);
    sim.model.clearCommandLog();
    QTest::mouseClick(w.findChild<QPushButton*>("Command_SaveAll"), Qt::LeftButton);

    QVERIFY2(f.dialogs->shown.size() == (asked ? 1 : 0),
             qPrintable(f.dialogs->texts().join(" / ")));
    if (asked) {
        const ScriptedDialogs::Shown& box = f.dialogs->shown[0];
        QCOMPARE(box.title, QString("Save To Calibrator"));
        QCOMPARE(box.defaultButton, QMessageBox::No);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(box.text.contains("range 1, factor 0: 100100 -> " + value), qPrintable(box.text));
        QVERIFY(box.text.endsWith("Store them all the same?"));
    }
    const QStringList setCals =
        sim.model.commandLog().filter(QRegularExpression("^CALIBRATION:SETCAL"));
    QCOMPARE(setCals, stored ? QStringList{"CALIBRATION:SETCAL 0,1," + value} : QStringList{});
    if (!stored)
        QVERIFY(!sim.model.commandLog().contains("SYSTEM:PASSWORD 5820163"));
}

QTEST_MAIN(TestGuardedStores)
#include "tst_guardedstores.moc"
