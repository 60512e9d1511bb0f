// Stores to a calibrator that stops answering part way: three writes in a row without an
// answer end the store. Each case waits out three real 10 s time-outs of the serial link.

#include "CalDataGroup.h"
#include "CalGrid.h"
#include "CommandRunner.h"
#include "FormCalFactors.h"
#include "FormSpecifications.h"
#include "GridCellEditor.h"
#include "InProcessCommand.h"
#include "QuickSetupFrame.h"
#include "SimBench.h"
#include "SpecFile.h"
#include "SpecGroup.h"
#include "StartOptions.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Mode = k500sim::CalibratorModel::Mode;

namespace {

const QString kSetup = QStringLiteral("SYSTEM:PASSWORD 5820163");
const QString kCalibrate = QStringLiteral("CALIBRATE:PASSWORD 6917");
const QString kExit = QStringLiteral("CAL:PASSWORD 0");
const QString kIdentity = QStringLiteral("*IDN?");
const QColor kRed(255, 0, 0);

// From the `from`-th write starting with `prefix` on, the calibrator leaves every such write
// unanswered, and still answers the rest: the identity asked after each time-out to put the
// line back in step, and the exit code.
void SilenceWrites(SimBench& b, const QString& prefix, int from) {
    auto writes = std::make_shared<int>(0);
    QObject::connect(&b.sim.server, &k500sim::PtyServer::commandReceived, &b.sim.server,
                     [&b, prefix, from, writes](const QString& command) {
                         const bool write = command.startsWith(prefix);
                         if (write)
                             ++*writes;
                         b.sim.server.setFault(QStringLiteral("silent"), write && *writes >= from
                                                                             ? QStringLiteral("1")
                                                                             : QStringLiteral("0"));
                     });
}

// Five values for range 1 (factor indices 0 to 4), none of them what the simulator holds; no
// values for the other ranges.
QByteArray FactorsFile() {
    QByteArray file = "001: x , 7001,7002,7003,7004,7005,\r\n";
    for (int r = 2; r <= 149; ++r)
        file += QByteArray::number(r).rightJustified(3, '0') + ": x , \r\n";
    return file;
}
// Five values for specification row 1.
QByteArray SpecFile() {
    return WriteSpecFile(QStringLiteral("2.1"),
                         WholeSpecTable({{"R001", "11", "12", "13", "14", "15"}}));
}

} // namespace

class TestStoreStop : public QObject {
    Q_OBJECT
private slots:
    void factorsWindowStops();
    void quickSetupSpecificationsTaskFails();
    void commandLineExitsTwo_data();
    void commandLineExitsTwo();
};

// The first value is taken, the next three go unanswered, the fifth is never sent.
void TestStoreStop::factorsWindowStops() {
    SimBench b;
    auto* w = b.open<FormCalFactors>();
    QTemporaryDir dir;
    WriteTestFile(dir.filePath("in.cal"), FactorsFile());
    b.f.dialogs->openAnswers << dir.filePath("in.cal");
    ClickControl(w, "Command_FileLoad");
    SilenceWrites(b, "CALIBRATION:SETCAL", 2);
    b.clearLog();

    ClickControl(w, "Command_SaveAll");

    QCOMPARE(b.log(),
             (QStringList{kSetup, "CALIBRATION:SETCAL 0,1,7001", "CALIBRATION:SETCAL 1,1,7002",
                          kIdentity, "CALIBRATION:SETCAL 2,1,7003", kIdentity,
                          "CALIBRATION:SETCAL 3,1,7004", kIdentity, kExit}));
    QCOMPARE(b.sim.model.mode(), Mode::None);
    QCOMPARE(b.sim.model.calData().factors(1).value(0), 7001);
    QCOMPARE(b.f.dialogs->texts(),
             QStringList{"The calibrator stopped answering: 3 values in a row went unanswered, "
                         "and the store was stopped there. 1 of 5 values stored."});
    CalGrid& grid = *w->grid();
    QCOMPARE(grid.CellBackColor(1, 1), grid.normalColour());
    for (int c = 2; c <= 4; ++c)
        QCOMPARE(grid.CellBackColor(1, c), kRed);
    QCOMPARE(grid.CellBackColor(1, 5), GridCellEditor::editMark()); // still to be sent
    QVERIFY(w->findChild<QPushButton*>("Command_SaveAll")->isEnabled());
}

// The task drives the specifications window's store; its stop fails the task and the run.
void TestStoreStop::quickSetupSpecificationsTaskFails() {
    SimBench b;
    QPlainTextEdit status;
    b.f.context->setStatusBox(&status);
    QuickSetupFrame frame(*b.f.context, &status);
    const QString path = b.f.settings.dirPath() + "/factory.spec";
    WriteTestFile(path, SpecFile());
    b.f.settings.store().write("DefaultSpec", path);
    frame.findChild<QCheckBox*>("Check_Specs")->setChecked(true);
    SilenceWrites(b, "Ws", 2);
    const QByteArray information = b.sim.model.spec().information();

    ClickControl(&frame, "Command_SetupTasks");

    const QStringList sent = b.log();
    const qsizetype from = sent.indexOf(kCalibrate);
    QVERIFY(from > 0);
    QCOMPARE(sent.mid(from), (QStringList{kCalibrate, "Ws1,0,11", "Ws1,1,12", kIdentity, "Ws1,2,13",
                                          kIdentity, "Ws1,3,14", kIdentity, kExit, kExit}));
    QCOMPARE(b.sim.model.mode(), Mode::None);
    QCOMPARE(b.sim.model.spec().information(), information); // no record after a stopped store
    QCOMPARE(b.f.dialogs->texts(),
             (QStringList{"The calibrator stopped answering: 3 values in a row went unanswered, "
                          "and the store was stopped there. 1 of 5 values stored.",
                          "ERROR: Default Specifications Not Loaded\r\n"}));
    QCOMPARE(b.f.dialogs->shown.last().title, QString("Setup Tasks Not Completed"));
}

void TestStoreStop::commandLineExitsTwo_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("write"); // how the store's writes begin
    QTest::newRow("restore") << "restore"
                             << "CALIBRATION:SETCAL";
    QTest::newRow("spec-restore") << "spec-restore"
                                  << "Ws";
}

void TestStoreStop::commandLineExitsTwo() {
    QFETCH(QString, command);
    QFETCH(QString, write);
    SimBench b;
    b.f.settings.store().write("DVM1_CommPort", "3");
    QTemporaryDir dir;
    const QString file = dir.filePath(command == "restore" ? "in.cal" : "in.spec");
    WriteTestFile(file, command == "restore" ? FactorsFile() : SpecFile());
    SilenceWrites(b, write, 2);
    QString out;
    QString err;
    QCOMPARE(RunInProcess(*b.f.context, {command, "--yes", file}, out, err), 2);

    QCOMPARE(b.log().filter(QRegularExpression("^" + write)).size(), 4);
    QCOMPARE(b.log().last(), kExit);
    QCOMPARE(b.sim.model.mode(), Mode::None);
    QVERIFY2(err.contains("the calibrator stopped answering") &&
                 err.contains("1 of 5 values stored"),
             qPrintable(err));
    // Values that timed out are not said to be refused.
    QCOMPARE(err.count(": unanswered (no reply within the time-out)"), 3);
    QVERIFY(!err.contains("refused"));
}

QTEST_MAIN(TestStoreStop)
#include "tst_storestop.moc"
