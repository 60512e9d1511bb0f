// The guard before "k500setup restore": a value far beyond its factor's history in the service
// records (support/DriftRecords.h: range 1 factor 0 left at 100000, 100040, 100100 on the
// simulated calibrator's serial number) stops the store with exit 2 and is listed; an
// ordinary adjustment is stored; --accept-unusual stores it all the same; without records
// there is no guard.
#include "AppFixture.h"
#include "CommandRunner.h"
#include "DriftRecords.h"
#include "StartOptions.h"
#include "TestFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestRestoreGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void restore_data();
    void restore();

private:
    QTemporaryDir m_data; // the data folder: the default records file is in it
};

void TestRestoreGuard::initTestCase() {
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    QVERIFY(RecordStore::defaultLocalFile().startsWith(m_data.path()));
    RecordStore store{QString()};
    DriftRecords::fill(store);
}

void TestRestoreGuard::restore_data() {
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

void TestRestoreGuard::restore() {
    QFETCH(QString, value);
    QFETCH(QStringList, options);
    QFETCH(QString, records);
    QFETCH(int, exit);
    QFETCH(QString, said);
    AppFixture f;
    SimPort& sim = f.addSim(3);
    f.settings.store().write("DVM1_CommPort", "3");
    f.settings.store().write("Records_Database", records);
    LoadActiveInstrument(*f.context);
    QTemporaryDir dir;
    f.context->setBackupFolder(dir.filePath("backups"));
    const QString file = dir.filePath("one.cal");
    WriteTestFile(file, "001: x , " + value.toLatin1() + ",\r\n");

    StartOptions start;
    QVERIFY(!ParseStartOptions(
        QStringList{"k500setup", "restore", "--yes"} + options + QStringList{file}, start));
    QString out;
    QString err;
    QTextStream o(&out);
    QTextStream e(&err);
    CommandIo io{o, e, false, []() -> std::optional<QString> { return std::nullopt; }};
    QCOMPARE(RunCommand(start, *f.context, io), exit);
    e.flush();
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

QTEST_MAIN(TestRestoreGuard)
#include "tst_restoreguard.moc"
