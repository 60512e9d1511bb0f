// "k500setup drift": the drift table read from a real records file (SQLite), in process for
// each option and as the real program for the wiring.
#include "DriftCommand.h"
#include "RecordStore.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kSerial = QStringLiteral("100123");

ServiceRecord record(const QString& kind, const QDateTime& time) {
    ServiceRecord r;
    r.id = QUuid::createUuid();
    r.time = time;
    r.model = QStringLiteral("K524");
    r.serial = kSerial;
    r.firmware = QStringLiteral("V2.04");
    r.kind = kind;
    r.outcome = QLatin1String(RecordOutcome::Done);
    return r;
}

QDateTime utc(int y, int m, int d, int h = 10) {
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

// Range 1: factor 1 a gain read at 100000, 100040, 100100 four years apart (12.5 counts a
// year, 125 ppm, s = 8.16; worked in tst_driftfit), factor 2 read twice only, factor 3 an
// offset near zero. Range 3, factor 1: read at 2020 and 2024, and on 2028-01-01 read at 500
// and stored at 560 the same day: the store's value is the service's.
void fill(RecordStore& store) {
    const QList<std::pair<QDateTime, QStringList>> reads{
        {utc(2020, 1, 1), {"100000", "-100000", "-150"}},
        {utc(2024, 1, 1), {"100040", "", "-148"}},
        {utc(2028, 1, 1), {"100100", "-100020", "-140"}},
    };
    int k = 0;
    for (const auto& [time, range1] : reads) {
        ServiceRecord r =
            record(QLatin1String(k == 0 ? RecordKind::Import : RecordKind::Read), time);
        r.snapshot = {{1, range1}, {3, {QString::number(400 + 50 * k)}}};
        QVERIFY(store.add(r).keptSomewhere());
        ++k;
    }
    ServiceRecord stored = record(QLatin1String(RecordKind::Store), utc(2028, 1, 1, 11));
    stored.values = {{3, 1, {}, "560", "500", QLatin1String(RecordOutcome::Stored)},
                     {3, 1, {}, "9999", "560", QLatin1String(RecordOutcome::Refused)}};
    QVERIFY(store.add(stored).keptSomewhere());
}

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run drift(RecordStore& store, const QStringList& arguments) {
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.code = RunDriftCommand(QStringList{"k500setup", "drift"} + arguments, store, out, err);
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
    QTemporaryDir m_dir;
    std::unique_ptr<RecordStore> m_store;
};

void TestDriftCommand::initTestCase() {
    m_store = std::make_unique<RecordStore>(QString(), m_dir.filePath("records.sqlite"));
    QCOMPARE(m_store->mode(), RecordStore::Mode::Local);
    fill(*m_store);
}

void TestDriftCommand::table_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines");
    const QString header = "range\tlabel\tfactor\tservices\tfirst\tlast\trate_per_year\t"
                           "ppm_per_year\tscatter";
    const QString gain = "1\t001: 200mv DC\t1\t3\t2020-01-01\t2028-01-01\t12.50\t125.00\t8.16";
    // (-100000, -100020): two services, no line.
    const QString twice = "1\t001: 200mv DC\t2\t2\t2020-01-01\t2028-01-01\t\t\t";
    // -150, -148, -140 at t = 0, 4, 8: slope 40 / 32 = 1.25, residuals 1, -2, 1, s = sqrt(6)
    // = 2.45; counts only.
    const QString offset = "1\t001: 200mv DC\t3\t3\t2020-01-01\t2028-01-01\t1.25\t\t2.45";
    // 400, 450, 560 (the store's, not the read's 500): slope 640 / 32 = 20, residuals 10, -20,
    // 10, s = sqrt(600 / 1) = 24.49.
    const QString stored = "3\t003: 20V DC\t1\t3\t2020-01-01\t2028-01-01\t20.00\t\t24.49";
    QTest::newRow("every factor") << QStringList{kSerial}
                                  << QStringList{header, gain, twice, offset, stored};
    QTest::newRow("one range") << QStringList{kSerial, "--range", "3"}
                               << QStringList{header, stored};
    QTest::newRow("one factor") << QStringList{kSerial, "--range", "1", "--factor", "2"}
                                << QStringList{header, twice};
    // 6000 ppm of 100000 is 600 counts: the band reaches 100600 on 2041-03-26 (tst_driftfit);
    // the offset and the two-service factor have no forecast, and 100 ppm is reached at once.
    QTest::newRow("limit") << QStringList{kSerial, "--range", "1", "--limit-ppm", "6000"}
                           << QStringList{header + "\tforecast", gain + "\t2041-03-26",
                                          twice + "\t", offset + "\t"};
    QTest::newRow("limit reached at the last service")
        << QStringList{kSerial, "--factor", "1", "--range", "1", "--limit-ppm", "100"}
        << QStringList{header + "\tforecast", gain + "\t2028-01-01"};
    QTest::newRow("limit not reached")
        << QStringList{kSerial, "--factor", "1", "--range", "1", "--limit-ppm", "20000"}
        << QStringList{header + "\tforecast", gain + "\tnot reached"};
}

void TestDriftCommand::table() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    const Run run = drift(*m_store, arguments);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.endsWith('\n'));
    QCOMPARE(run.out.chopped(1).split('\n'), lines);
}

void TestDriftCommand::refused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown serial") << QStringList{"999"} << 1 << "no records of calibrator 999";
    QTest::newRow("range without records")
        << QStringList{kSerial, "--range", "2"} << 1 << "for that range and factor";
    QTest::newRow("no serial") << QStringList{} << 2 << "one serial number";
    QTest::newRow("two serials") << QStringList{kSerial, "7"} << 2 << "one serial number";
    QTest::newRow("range 150") << QStringList{kSerial, "--range", "150"} << 2 << "1 to 149";
    QTest::newRow("factor x") << QStringList{kSerial, "--factor", "x"} << 2 << "1 to 66";
    QTest::newRow("limit 0") << QStringList{kSerial, "--limit-ppm", "0"} << 2 << "above 0";
    QTest::newRow("unknown option") << QStringList{kSerial, "--rnage", "1"} << 2 << "rnage";
}

void TestDriftCommand::refused() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    const Run run = drift(*m_store, arguments);
    QCOMPARE(run.code, code);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

void TestDriftCommand::recordsOff() {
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
    env.insert("XDG_DATA_HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(K500SETUP_PATH), {"drift", kSerial, "--range", "3"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).split('\n').value(1),
             QString("3\t003: 20V DC\t1\t3\t2020-01-01\t2028-01-01\t20.00\t\t24.49"));
}

QTEST_GUILESS_MAIN(TestDriftCommand)
#include "tst_driftcommand.moc"
