// "k500setup drift": the drift table read from a real records file (SQLite; the records are
// those of support/DriftRecords.h), in process for each option and as the real program for
// the wiring.
#include "DriftCommand.h"
#include "DriftRecords.h"
#include "RecordStore.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using DriftRecords::fill;
using DriftRecords::kSerial;

// code stays at -1 unless RunDriftCommand returns.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// The program name and "drift" are put in front, so callers pass only what follows the subcommand.
Run drift(RecordStore& store, const QStringList& arguments) {
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.code = RunDriftCommand(QStringList{"k500setup", "drift"} + arguments, store, out, err);
    // Flushing moves everything written into run.out and run.err before the Run is returned.
    out.flush();
    err.flush();
    return run;
}

} // namespace

class TestDriftCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void table_data();
    void table();
    void refused_data();
    void refused();
    void recordsOff();
    void asTheProgram();

private:
    // The directory lives as long as the test object, so the records file stays available to every
    // test.
    QTemporaryDir m_dir;
    std::unique_ptr<RecordStore> m_store;
};

void TestDriftCommand::initTestCase() {
    // An empty first argument with a file path gives a local SQLite store, which the next line
    // checks.
    m_store = std::make_unique<RecordStore>(QString(), m_dir.filePath("records.sqlite"));
    QCOMPARE(m_store->mode(), RecordStore::Mode::Local);
    // The records are written once here, and every table row reads this same store.
    fill(*m_store);
}

void TestDriftCommand::table_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines");
    // Columns are tab-separated, and an empty field means no value.
    const QString header = "range\tlabel\tfactor\tservices\tfirst\tlast\trate_per_year\t"
                           "ppm_per_year\tscatter";
    // A rate of 12.50 counts a year on a value near 100000 gives 12.5 / 100000 x 10^6 = 125 ppm.
    const QString gain = "1\t001: 200mv DC\t0\t3\t2020-01-01\t2028-01-01\t12.50\t125.00\t8.16";
    // (-100000, -100020): two services, no line.
    const QString twice = "1\t001: 200mv DC\t1\t2\t2020-01-01\t2028-01-01\t\t\t";
    // -150, -148, -140 at t = 0, 4, 8: slope 40 / 32 = 1.25, residuals 1, -2, 1, s = sqrt(6)
    // = 2.45; counts only.
    const QString offset = "1\t001: 200mv DC\t2\t3\t2020-01-01\t2028-01-01\t1.25\t\t2.45";
    // 400, 450, 560 (the store's, not the read's 500): slope 640 / 32 = 20, residuals 10, -20,
    // 10, s = sqrt(600 / 1) = 24.49.
    const QString stored = "3\t003: 20V DC\t0\t3\t2020-01-01\t2028-01-01\t20.00\t\t24.49";
    // With no filter, every range and factor of the serial is listed, range first and then factor.
    QTest::newRow("every factor") << QStringList{kSerial}
                                  << QStringList{header, gain, twice, offset, stored};
    QTest::newRow("one range") << QStringList{kSerial, "--range", "3"}
                               << QStringList{header, stored};
    QTest::newRow("one factor") << QStringList{kSerial, "--range", "1", "--factor", "1"}
                                << QStringList{header, twice};
    // 6000 ppm of 100000 is 600 counts: the band reaches 100600 on 2041-03-26 (tst_driftfit);
    // the offset and the two-service factor have no forecast, and 100 ppm is reached at once.
    QTest::newRow("limit") << QStringList{kSerial, "--range", "1", "--limit-ppm", "6000"}
                           << QStringList{header + "\tforecast", gain + "\t2041-03-26",
                                          twice + "\t", offset + "\t"};
    QTest::newRow("limit reached at the last service")
        << QStringList{kSerial, "--factor", "0", "--range", "1", "--limit-ppm", "100"}
        << QStringList{header + "\tforecast", gain + "\t2028-01-01"};
    QTest::newRow("limit not reached")
        << QStringList{kSerial, "--factor", "0", "--range", "1", "--limit-ppm", "20000"}
        << QStringList{header + "\tforecast", gain + "\tnot reached"};
}

void TestDriftCommand::table() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    const Run run = drift(*m_store, arguments);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.endsWith('\n'));
    // chopped(1) drops the final newline, so the split gives exactly the expected lines with no
    // empty last entry.
    QCOMPARE(run.out.chopped(1).split('\n'), lines);
}

void TestDriftCommand::refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Exit code 1 means the arguments were valid but found no records; exit code 2 means the
    // arguments themselves were refused.
    QTest::newRow("unknown serial") << QStringList{"999"} << 1 << "no records of calibrator 999";
    QTest::newRow("range without records")
        << QStringList{kSerial, "--range", "2"} << 1 << "for that range and factor";
    QTest::newRow("no serial") << QStringList{} << 2 << "one serial number";
    QTest::newRow("two serials") << QStringList{kSerial, "7"} << 2 << "one serial number";
    QTest::newRow("range 150") << QStringList{kSerial, "--range", "150"} << 2 << "1 to 149";
    QTest::newRow("factor x") << QStringList{kSerial, "--factor", "x"} << 2 << "0 to 65";
    QTest::newRow("factor 66") << QStringList{kSerial, "--factor", "66"} << 2 << "0 to 65";
    QTest::newRow("limit 0") << QStringList{kSerial, "--limit-ppm", "0"} << 2 << "above 0";
    // The unknown option is named in the message as it was typed.
    QTest::newRow("unknown option") << QStringList{kSerial, "--rnage", "1"} << 2 << "rnage";
}

void TestDriftCommand::refused() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    const Run run = drift(*m_store, arguments);
    QCOMPARE(run.code, code);
    QCOMPARE(run.out, QString());
    // On failure, the whole of stderr is printed.
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

void TestDriftCommand::recordsOff() {
    // Passing "off" as the first argument turns records off, and the command then exits with code
    // 3.
    RecordStore off(QStringLiteral("off"), m_dir.filePath("unused.sqlite"));
    const Run run = drift(off, {kSerial});
    QCOMPARE(run.code, 3);
    QVERIFY(run.err.contains("Records_Database is off"));
}

// The program finds the records where the settings put them: the default file in the data
// folder.
void TestDriftCommand::asTheProgram() {
    QTemporaryDir home;
    {
        RecordStore store(QString(), home.filePath("K500SETUP/records.sqlite"));
        fill(store);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables point at the temporary home. The program then finds its default records file
    // there and reads its settings there, not from the user's folders.
    env.insert("XDG_DATA_HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path());
    p.setProcessEnvironment(env);
    // K500SETUP_PATH is a macro that supplies the built program's path.
    p.start(QStringLiteral(K500SETUP_PATH), {"drift", kSerial, "--range", "3"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    // value(1) is the first data row after the header.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).split('\n').value(1),
             QString("3\t003: 20V DC\t0\t3\t2020-01-01\t2028-01-01\t20.00\t\t24.49"));
}

QTEST_GUILESS_MAIN(TestDriftCommand)
#include "tst_driftcommand.moc"
