// Service records as the technician makes them: by the command line (backup, compare, restore,
// then records, import) and by the factors window, against the simulator, into a records file
// of the test's own.
#include "AppFixture.h"
#include "CalDataGroup.h"
#include "CalGrid.h"
#include "CommandRunner.h"
#include "FormCalFactors.h"
#include "FormDate.h"
#include "Form_PowerCal.h"
#include "InProcessCommand.h"
#include "QuickSetupFrame.h"
#include "RecordStore.h"
#include "Recorder.h"
#include "RecordsInstall.h"
#include "SerialPortObject.h"
#include "SimBench.h"
#include "StartOptions.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives service recording end to end. A Bench builds an app fixture with a simulated calibrator
// on serial port 3, a technician in the settings and a Recorder writing into a records file, and
// then runs command-line verbs in-process or opens the factors window on that calibrator. Each
// case reads the records back in one of two ways: through the `records` listing, which
// Bench::listed splits into tab-separated rows, or through a RecordStore opened on the same file
// under XDG_DATA_HOME, which init points at a fresh folder. The cases check the kinds recorded,
// their newest-first order, the identities and values, and the exit codes when the records file
// cannot be written. readAll returns the whole file, or an empty array when the file cannot be
// opened.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The command line in-process on a simulated K500 at serial port 3, recording into the
// records file of $XDG_DATA_HOME (a folder of this test's own).
struct Bench {
    // The port and the technician are written to the settings before LoadActiveInstrument runs,
    // and the recorder goes on the context last. The report hook collects every message the
    // recorder gives, which the kept-nowhere cases inspect. A recordsFile whose folder cannot be
    // made leaves each record kept nowhere.
    explicit Bench(const QString& recordsFile = RecordStore::defaultLocalFile())
        : sim(f.addSim(3)), recorder(f.settings.store(), recordsFile) {
        f.settings.store().write("DVM1_CommPort", "3");
        f.settings.store().write("Records_Technician", "Ada Tester");
        LoadActiveInstrument(*f.context);
        recorder.report = [this](const QString& text) { reported << text; };
        f.context->setRecorder(&recorder);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    int run(const QStringList& arguments) { return RunInProcess(*f.context, arguments, out, err); }
    // The factors window on the same calibrator.
    FormCalFactors* factorsWindow() {
        // The window talks to the driver through this SerialPortObject on port 3, whereas the
        // command line uses the link set up by the constructor.
        port.setCommPort(3);
        f.context->activeDriver()->SetCommControl(&port);
        auto* w =
            f.context->window<FormCalFactors>([this] { return new FormCalFactors(*f.context); });
        w->show();
        return w;
    }
    // The identity text is comma-separated, and field 2 is the serial number: for the identity set
    // in calibratorSwappedOnThePort this gives 100777. value() yields an empty string when there
    // are fewer than three fields.
    QString serial() const { return sim.model.identityText().split(',').value(2); }
    // The listing's lines without the header, each split at its tabs.
    QList<QStringList> listed(const QStringList& arguments = {}) {
        // A failed command and an unexpected header both give an empty list, so a count of zero
        // also covers a listing that did not run.
        if (run(QStringList{"records"} + arguments) != 0)
            return {};
        QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        // Eight columns. The cases index 0 time, 1 serial, 3 kind, 4 technician, 6 outcome and 7
        // the number of values.
        if (lines.value(0) != "time\tserial\tmodel\tkind\ttechnician\tbench\toutcome\tvalues")
            return {};
        QList<QStringList> rows;
        for (const QString& line : lines.mid(1))
            rows << line.split('\t');
        return rows;
    }

    // Declared first: sim and recorder are built from f in the initializer list, and members are
    // built in declaration order.
    AppFixture f;
    SimPort& sim;
    Recorder recorder;
    SerialPortObject port{&f.context->settings()};
    // Holds the backup and compare files of a case and its backups folder. It is removed when the
    // Bench goes.
    QTemporaryDir dir;
    QString out;
    QString err;
    QStringList reported;
};

} // namespace

class TestRecordCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void commandLineRecordsEachReadAndStore();
    void specRestoreRecordsEachValue();
    void importTakesEachFileOnce();
    void recordKeptNowhereEndsThree();
    void windowSaysRecordKeptNowhere();
    void quickSetupRecordsEachTaskAndTheRun();
    void clockSetAndAdjustmentStoreRecorded();
    void factorsWindowRecordsLoadAndSave();
    void calibratorSwappedOnThePort();

private:
    // One folder for the whole test object; init empties it before each case.
    QTemporaryDir m_data;
};

// Qt Test runs init before every case. Bench reads the default local file only when it is
// constructed, which is after this runs, so each case starts with no records.
void TestRecordCommands::init() {
    // Each case its own records file.
    QVERIFY(QDir(m_data.path()).removeRecursively() || !QDir(m_data.path()).exists());
    QVERIFY(QDir().mkpath(m_data.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
}

void TestRecordCommands::commandLineRecordsEachReadAndStore() {
    Bench b;
    QVERIFY(!b.serial().isEmpty());
    QCOMPARE(b.run({"backup", b.path("before.cal")}), 0);
    // Range 2, factor 0 now holds 4321, so compare finds a difference and exits with 1.
    QVERIFY(b.sim.model.calData().setFactor(2, 0, 4321)); // differs from the file now
    QCOMPARE(b.run({"compare", b.path("before.cal")}), 1);
    // The file's value goes back in; the factor it replaces is the calibrator's 4321.
    b.f.context->setBackupFolder(b.path("backups"));
    QCOMPARE(b.run({"restore", "--yes", b.path("before.cal")}), 0);
    // No message from the recorder means every record of the three commands was kept.
    QVERIFY2(b.reported.isEmpty(), qPrintable(b.reported.join('\n')));

    // Four records: the backup's read, the compare, and the restore's automatic backup followed by
    // its store.
    const QList<QStringList> rows = b.listed();
    QCOMPARE(rows.size(), 4);
    QStringList kinds;
    for (const QStringList& r : rows) {
        QCOMPARE(r.size(), 8);
        QCOMPARE(r[1], b.serial());
        QCOMPARE(r[4], QString("Ada Tester"));
        QVERIFY(QDateTime::fromString(r[0], Qt::ISODate).timeSpec() == Qt::UTC);
        kinds << r[3];
    }
    QCOMPARE(kinds, (QStringList{"store", "auto-backup", "compare", "read"})); // newest first
    QCOMPARE(rows[0][6], QString("done"));
    // The store record carries one value, the single factor that restore changed.
    QCOMPARE(rows[0][7], QString("1"));
    QVERIFY(rows[3][7].toInt() > 149); // every factor text of the read

    RecordStore store{QString()};
    // records() lists newest first, so first() is the restore's store record.
    const ServiceRecord stored = store.record(store.records(b.serial()).first().id);
    QCOMPARE(stored.values.size(), 1);
    QCOMPARE(stored.values[0].range, 2);
    QCOMPARE(stored.values[0].factor, 0);
    QCOMPARE(stored.values[0].replaced, QString("4321"));
    QCOMPARE(stored.values[0].outcome, QString("stored"));
    QCOMPARE(stored.link, QString("RS232 Port 3"));
    // Fields 3 and 1 of the identity text, without their surrounding spaces, are the firmware and
    // the model.
    QCOMPARE(stored.firmware, b.sim.model.identityText().split(',').value(3).trimmed());
    QCOMPARE(stored.model, b.sim.model.identityText().split(',').value(1).trimmed());

    // Range 2 index 0 over time: read, compare (4321), auto-backup (4321), as left.
    QCOMPARE(b.run({"records", "--export", b.serial(), b.path("history.csv")}), 0);
    const QList<QByteArray> csv = readAll(b.path("history.csv")).split('\n');
    // The export ends its lines with CRLF; splitting at '\n' leaves the '\r' on every line, hence
    // the trimmed() below.
    QCOMPARE(csv[0], QByteArray("time,range,factor,value\r"));
    QStringList range2;
    for (const QByteArray& line : csv)
        if (line.contains(",2,0,"))
            range2 << QString::fromLatin1(line.split(',').value(3)).trimmed();
    QCOMPARE(range2.size(), 4);
    QCOMPARE(range2[1], QString("4321"));
    QCOMPARE(range2[2], QString("4321"));
    // The as-left value equals the first read's because restore wrote the file's value back over
    // 4321.
    QCOMPARE(range2[3], range2[0]);

    // A serial number with no records lists a header only.
    QCOMPARE(b.listed({"000000"}).size(), 0);
    QCOMPARE(b.run({"records", "--sync"}), 0); // no server: nothing to forward
    // Two arguments after records are refused with exit code 2.
    QCOMPARE(b.run({"records", "a", "b"}), 2);
}

void TestRecordCommands::specRestoreRecordsEachValue() {
    Bench b;
    QCOMPARE(b.run({"spec-backup", b.path("table.spec")}), 0);
    QCOMPARE(b.run({"spec-restore", "--yes", b.path("table.spec")}), 0);
    RecordStore store{QString()};
    const QList<ServiceRecord> records = store.records(b.serial());
    // Only spec-store is listed, so spec-backup left no record of its own.
    QCOMPARE(records.size(), 1); // a specification read is no factor read: not recorded
    const ServiceRecord r = store.record(records[0].id);
    QCOMPARE(r.kind, QString("spec-store"));
    QCOMPARE(r.outcome, QString("done"));
    // Every item of the table is a value, from its first cell through to the information record at
    // the end.
    QVERIFY(r.values.size() > 100);
    QCOMPARE(r.values.first().item, QString("row 1 column 1"));
    QCOMPARE(r.values.first().outcome, QString("stored"));
    QCOMPARE(r.values.last().item, QString("information record"));
    QVERIFY(r.values.last().value.startsWith("&05"));
}

void TestRecordCommands::importTakesEachFileOnce() {
    Bench b;
    b.f.context->setBackupFolder(b.path("backups"));
    QCOMPARE(b.run({"backup", b.path("plain.cal")}), 0);
    QCOMPARE(b.run({"restore", "--yes", b.path("plain.cal")}), 0); // makes an automatic backup
    // Only the automatic backup lands in the backups folder; plain.cal was written to the Bench's
    // folder.
    const QStringList backups = QDir(b.path("backups")).entryList({"*.cal"});
    QCOMPARE(backups.size(), 1);
    const QString backup = b.path("backups/") + backups[0];
    // A backup that fails the check: its third line holds a word among the factors.
    QList<QByteArray> lines = readAll(b.path("plain.cal")).split('\n');
    lines[2].replace(lines[2].indexOf(',') + 1, 0, "abc");
    // The name follows the backups' pattern, so import can take the serial and date from it
    // without options.
    const QString broken = b.path("K524-100123-20270101-000000.cal");
    WriteTestFile(broken, lines.join('\n'));

    // One bad file makes the whole command exit with 3, even though the other file is imported.
    QCOMPARE(b.run({"import", broken, backup}), 3);
    QVERIFY2(b.err.contains("20270101-000000.cal: line 3: value 1 (\"abc") &&
                 b.err.contains("nothing imported"),
             qPrintable(b.err));
    QVERIFY(b.err.contains("1 of 2 files imported"));
    RecordStore store{QString()};
    const auto imports = [&] {
        int n = 0;
        for (const ServiceRecord& r : store.allRecords())
            n += r.kind == "import";
        return n;
    };
    QCOMPARE(imports(), 1);
    const ServiceRecord imported = store.records(b.serial()).first();
    QCOMPARE(imported.kind, QString("import"));
    // The time in the backup's name (local) is the record's.
    const QString stamp = backups[0].section('-', -2).chopped(4);
    QCOMPARE(imported.time, QDateTime::fromString(stamp, "yyyyMMdd-HHmmss").toUTC());
    // The same ranges as the read that made the file.
    const ServiceRecord read = store.record(store.records(b.serial()).last().id);
    QCOMPARE(read.kind, QString("read"));
    const ServiceRecord whole = store.record(imported.id);
    QCOMPARE(whole.snapshot.size(), read.snapshot.size());
    QCOMPARE(whole.snapshot.last().factors, read.snapshot.last().factors);

    // A file imported before is skipped without an error, and no second import record appears.
    QCOMPARE(b.run({"import", backup}), 0);
    QVERIFY(b.err.contains("imported before"));
    QCOMPARE(imports(), 1);

    // Any file with its calibrator and date given; a plain name without them is refused.
    QCOMPARE(b.run({"import", b.path("plain.cal")}), 3);
    QVERIFY(b.err.contains("give --serial, --model and --date"));
    QCOMPARE(b.run({"import", b.path("plain.cal"), "--serial", "77001", "--model", "K501", "--date",
                    "2025-11-02T10:00:00Z"}),
             0);
    QCOMPARE(b.run({"import", b.path("plain.cal"), "--serial", "77001", "--date", "2025-11-02"}),
             0);
    const QList<ServiceRecord> given = store.records("77001");
    // Both imports give serial 77001; given[0] is the one with the 10:00 time and the model.
    QCOMPARE(given.size(), 2); // another date is another snapshot
    QCOMPARE(given[0].time, QDateTime(QDate(2025, 11, 2), QTime(10, 0), Qt::UTC));
    QCOMPARE(given[0].model, QString("K501"));
    // A serial number without a date is refused with exit code 2.
    QCOMPARE(b.run({"import", b.path("plain.cal"), "--serial", "77001"}), 2);
}

void TestRecordCommands::recordKeptNowhereEndsThree() {
    QTemporaryDir dir;
    WriteTestFile(dir.filePath("blocker"), "a file where a folder should be");
    // The records file's folder would sit inside a plain file, so the store can never create it.
    Bench b(dir.filePath("blocker/records.sqlite"));
    // The backup succeeded, but its lost record turns the exit code into 3.
    QCOMPARE(b.run({"backup", b.path("x.cal")}), 3);
    QVERIFY(QFile::exists(b.path("x.cal"))); // the backup itself was made
    QVERIFY2(b.reported.join('\n').contains("kept nowhere"), qPrintable(b.reported.join('\n')));
    // A command that failed keeps its own exit code.
    b.sim.model.calData().setFactor(2, 0, 99);
    // The compare finds a difference and still exits with 1 rather than 3.
    QCOMPARE(b.run({"compare", b.path("x.cal")}), 1);
    // Two lost records: the backup's read and the compare.
    QCOMPARE(b.recorder.keptNowhere(), 2);
}

void TestRecordCommands::windowSaysRecordKeptNowhere() {
    QTemporaryDir dir;
    WriteTestFile(dir.filePath("blocker"), "a file where a folder should be");
    Bench b(dir.filePath("blocker/records.sqlite"));
    QPlainTextEdit status;
    b.f.context->setStatusBox(&status);
    // Windows report through the status box instead of the Bench's report hook.
    InstallRecorderForWindows(*b.f.context, b.recorder);
    FormCalFactors* w = b.factorsWindow();
    QTest::mouseClick(w->findChild<QPushButton*>("Command_LoadAllCalFactors"), Qt::LeftButton);
    // The load itself went as ever; the status box says the record of it was kept nowhere.
    QCOMPARE(w->grid()->TextMatrix(101, 66),
             QString::number(b.sim.model.calData().factors(101).value(65)));
    // No dialog was shown; the only notice is the status box text.
    QVERIFY(b.f.dialogs->shown.isEmpty());
    QVERIFY2(status.toPlainText().contains("The record of this read was kept nowhere"),
             qPrintable(status.toPlainText()));
    w->close();
}

void TestRecordCommands::quickSetupRecordsEachTaskAndTheRun() {
    SimBench s;
    Recorder recorder(s.f.settings.store());
    s.f.context->setRecorder(&recorder);
    QPlainTextEdit status;
    s.f.context->setStatusBox(&status);
    QuickSetupFrame frame(*s.f.context, &status);
    frame.findChild<QCheckBox*>("Check_Date")->setChecked(true);
    frame.findChild<QCheckBox*>("Check_ClearCal")->setChecked(true);
    ClickControl(&frame, "Command_SetupTasks");
    QCOMPARE(s.f.dialogs->shown.last().title, QString("Setup Tasks Completed"));

    RecordStore store{QString()};
    QList<ServiceRecord> records = store.allRecords();
    // Each task is recorded on its own, and the run's setup-task record comes last, so it is
    // listed first.
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0].kind, QString("setup-task"));
    QCOMPARE(records[0].outcome, QString("done"));
    // The run's detail joins the names of the finished tasks with CRLF, in the order the tasks
    // ran.
    QCOMPARE(records[0].detail, QString("Date Set\r\nCalibration Factors Cleared"));
    QCOMPARE(records[1].kind, QString("clear"));
    QCOMPARE(records[2].kind, QString("clock-set"));
    QCOMPARE(records[2].detail, QString("Date Set"));
    QCOMPARE(records[2].serial, s.sim.model.identityText().split(',').value(2));
}

void TestRecordCommands::clockSetAndAdjustmentStoreRecorded() {
    SimBench s;
    Recorder recorder(s.f.settings.store());
    s.f.context->setRecorder(&recorder);
    ClickControl(s.open<FormDate>(), "Command_SetTime");
    ClickControl(s.open<Form_PowerCal>(), "Command_CalStore");
    RecordStore store{QString()};
    const QList<ServiceRecord> records = store.allRecords();
    // The power calibration store is newest, so the clock set is records[1].
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].kind, QString("adjust-store"));
    QCOMPARE(records[0].detail, QString("Power Calibration: Store"));
    QCOMPARE(records[1].kind, QString("clock-set"));
    QCOMPARE(records[1].outcome, QString("done"));
    const ServiceRecord clock = store.record(records[1].id);
    QCOMPARE(clock.values.size(), 1);
    // The value stored is the fixture's clock in ISO form.
    QCOMPARE(clock.values[0].value, s.f.clock.toString(Qt::ISODate));
    QCOMPARE(clock.values[0].outcome, QString("stored"));
}

void TestRecordCommands::factorsWindowRecordsLoadAndSave() {
    Bench b;
    b.f.context->setBackupFolder(b.path("backups"));
    FormCalFactors* w = b.factorsWindow();
    QTest::mouseClick(w->findChild<QPushButton*>("Command_LoadAllCalFactors"), Qt::LeftButton);
    CalGrid& grid = *w->grid();
    // Cell 5, 1 is range 5 factor 0, which the assertion after the save checks on the simulator.
    const QString old = grid.TextMatrix(5, 1);
    grid.setCurrentCell(5, 1);
    grid.setFocus();
    // Typing into the grid opens the Text_Edit line; QTRY_VERIFY waits until it is shown.
    QTest::keyClicks(&grid, "1");
    auto* edit = w->findChild<QLineEdit*>("Text_Edit");
    QTRY_VERIFY(edit->isVisible());
    edit->setText("1234");
    // Return commits the edit to the grid; Command_SaveAll then writes it to the calibrator.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::mouseClick(w->findChild<QPushButton*>("Command_SaveAll"), Qt::LeftButton);
    QCOMPARE(b.sim.model.calData().factors(5).value(0), 1234);

    const QList<QStringList> rows = b.listed();
    // With a backups folder set, the save makes an automatic backup before its store.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0][3], QString("store"));
    QCOMPARE(rows[1][3], QString("auto-backup"));
    QCOMPARE(rows[2][3], QString("read"));
    RecordStore store{QString()};
    const ServiceRecord stored = store.record(store.allRecords().first().id);
    QCOMPARE(stored.values.size(), 1);
    QCOMPARE(stored.values[0].value, QString("1234"));
    QCOMPARE(stored.values[0].replaced, old);
    QCOMPARE(stored.detail, QString("Save To Calibrator"));
    const QList<FactorPoint> history = store.factorHistory(b.serial(), 5, 0);
    // Range 5 factor 0 over time: the load's read, the automatic backup and the value left after
    // the save.
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.last().kind, SnapshotKind::AsLeft);
    QCOMPARE(history.last().value, QString("1234"));
    w->close();
}

void TestRecordCommands::calibratorSwappedOnThePort() {
    Bench b;
    const QString first = b.serial();
    QCOMPARE(b.run({"backup", b.path("first.cal")}), 0);
    // Another calibrator on the same port: its records carry its own serial number, the
    // read's, the automatic backup's (whose identity the backup asked) and the store's.
    b.sim.model.setIdentityText("Raroredodi,K524,100777,V2.11");
    QVERIFY(b.serial() != first);
    QCOMPARE(b.run({"backup", b.path("second.cal")}), 0);
    QVERIFY(b.sim.model.calData().setFactor(2, 0, 4321));
    b.f.context->setBackupFolder(b.path("backups"));
    QCOMPARE(b.run({"restore", "--yes", b.path("second.cal")}), 0);
    // A read that went unanswered is not stamped with an identity asked before (which may be
    // another calibrator's), nor is the calibrator asked again.
    QVERIFY(
        b.recorder.record({"read", "not answered", {}, {}, {}, {}}, b.f.context->activeDriver()));

    const QList<QStringList> rows = b.listed();
    QStringList listed;
    for (const QStringList& r : rows)
        listed << r.value(3) + ' ' + r.value(1);
    // Newest first: the unanswered read, the second calibrator's store, automatic backup and read,
    // and then the first calibrator's read.
    QCOMPARE(listed, (QStringList{"read ", "store 100777", "auto-backup 100777", "read 100777",
                                  "read " + first}));
}

QTEST_MAIN(TestRecordCommands)
#include "tst_recordcommands.moc"
