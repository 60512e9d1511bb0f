// The simulated calibrator's calibration-factor commands, on the model itself.
#include "CalDataGroup.h"
#include "CalibratorModel.h"
#include "FactorTexts.h"

#include <QTest>

using k500sim::CalDataGroup;

// Drives the simulated calibrator's CalibratorModel directly with command bytes and inspects its
// CalDataGroup, with no window or serial line involved.
class TestCalSim : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    // The simulated calibrator's factor commands.
    void simPrint_data();
    void simPrint();
    void simSetCal_data();
    void simSetCal();
    void simBackupAndRestore();
    void simHistory();
};

// Fixes the default QLocale to UK English so every case sees the same locale whatever the machine
// is set to.
void TestCalSim::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// values is the number of factor lines expected before the "*0" status line, or -1 when the
// command must be answered by "*9" alone. Keywords are accepted in lower case and in long form.
// Ranges 1 to 149 are answered, some with no factors at all, while 0, 150 and a non-number are
// refused.
void TestCalSim::simPrint_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("values"); // -1: refused with *9
    QTest::newRow("DC volts") << QByteArray("CAL:PRINT 1") << 4;
    QTest::newRow("lower case") << QByteArray("cal:print 3") << 4;
    QTest::newRow("long form") << QByteArray("CALIBRATION:PRINT 21") << 29;
    QTest::newRow("30A DC") << QByteArray("CAL:PRINT 16") << 3;
    QTest::newRow("unused range") << QByteArray("CAL:PRINT 6") << 0;
    QTest::newRow("adapter not fitted") << QByteArray("CAL:PRINT 144") << 0;
    QTest::newRow("bandwidth, every index") << QByteArray("CAL:PRINT 101") << 66;
    QTest::newRow("PRT") << QByteArray("CAL:PRINT 86") << 1;
    QTest::newRow("range 0") << QByteArray("CAL:PRINT 0") << -1;
    QTest::newRow("range 150") << QByteArray("CAL:PRINT 150") << -1;
    QTest::newRow("not a number") << QByteArray("CAL:PRINT x") << -1;
}

void TestCalSim::simPrint() {
    QFETCH(QByteArray, command);
    QFETCH(int, values);
    k500sim::CalibratorModel model;
    // A reply is CR-separated: the factor lines, then "*0", then the empty piece after the last
    // CR. A good reply therefore splits into values + 2 parts, and a refusal into "*9" and that
    // empty piece.
    const QList<QByteArray> lines = model.handle(command).split('\r');
    if (values < 0) {
        QCOMPARE(lines, (QList<QByteArray>{"*9", ""}));
        return;
    }
    QCOMPARE(lines.size(), values + 2);
    QCOMPARE(lines.at(values), QByteArray("*0"));
    // The range number is the text after the space. Refused commands have already returned, so it
    // is always a number here.
    const int range = command.mid(command.indexOf(' ') + 1).toInt();
    QStringList printed;
    for (int i = 0; i < values; ++i)
        printed << QString::fromLatin1(lines[i]);
    // The printed lines must be exactly the model's factors for that range, in order, as texts()
    // renders them.
    QCOMPARE(printed, texts(model.calData().factors(range)));
    // Without a range the command reads the adjusted output, which is not this group's.
    QVERIFY(!model.calData().handle(model, "CAL:PRINT").has_value());
}

// password is sent before the command to enter a mode. SETCAL takes index, range, value, so
// "2,41,120" sets index 2 of range 41 to 120. Without a mode the reply is "*7"; setup or
// calibration mode lets the command through. An index past the range's factors, a range without
// factors, a value beyond 9999999 in magnitude, a missing field or a non-number gives "*9".
void TestCalSim::simSetCal_data() {
    QTest::addColumn<QByteArray>("password"); // sent first, empty for none
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value"); // expected factor afterwards when accepted
    // The two mode passwords: the first puts the model in setup mode, the second in calibration
    // mode, as the rows below show.
    const QByteArray setup = "SYSTEM:PASSWORD 5820163";
    const QByteArray cal = "CALIBRATE:PASSWORD 6917";
    QTest::newRow("no mode") << QByteArray() << QByteArray("CALIBRATION:SETCAL 2,41,120")
                             << QByteArray("*7\r") << 41 << 2 << 0;
    QTest::newRow("setup mode") << setup << QByteArray("CALIBRATION:SETCAL 2,41,120")
                                << QByteArray("*0\r") << 41 << 2 << 120;
    QTest::newRow("calibration mode")
        << cal << QByteArray("CALIBRATION:SETCAL 0,1,-5") << QByteArray("*0\r") << 1 << 0 << -5;
    // Range 1 has four factors (indices 0 to 3, as the print test shows), so index 4 is past them.
    QTest::newRow("index past the range's factors")
        << setup << QByteArray("CALIBRATION:SETCAL 4,1,5") << QByteArray("*9\r") << 1 << 4 << 0;
    QTest::newRow("range without factors")
        << setup << QByteArray("CALIBRATION:SETCAL 0,6,5") << QByteArray("*9\r") << 6 << 0 << 0;
    // 10000000 is one past the magnitude limit; the next row's -9999999 sits right at it and is
    // accepted.
    QTest::newRow("value too large") << setup << QByteArray("CALIBRATION:SETCAL 0,1,10000000")
                                     << QByteArray("*9\r") << 1 << 0 << 0;
    QTest::newRow("largest value") << setup << QByteArray("CALIBRATION:SETCAL 0,1,-9999999")
                                   << QByteArray("*0\r") << 1 << 0 << -9999999;
    QTest::newRow("two fields") << setup << QByteArray("CALIBRATION:SETCAL 0,1")
                                << QByteArray("*9\r") << 1 << 0 << 0;
    QTest::newRow("not numbers") << setup << QByteArray("CALIBRATION:SETCAL a,1,2")
                                 << QByteArray("*9\r") << 1 << 0 << 0;
    // Range 150 does not exist, so its factor list is empty both before and after, and the final
    // comparison still holds.
    QTest::newRow("range 150") << setup << QByteArray("CALIBRATION:SETCAL 0,150,2")
                               << QByteArray("*9\r") << 150 << 0 << 0;
}

// The clock is fixed so the history entry a successful SETCAL records has a known date. On "*0"
// the factors must equal the old list with that one index replaced, and the history must grow by
// exactly one entry for today and this range alone. On any other reply, factors and history both
// stay as they were.
void TestCalSim::simSetCal() {
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(int, range);
    QFETCH(int, index);
    QFETCH(int, value);
    k500sim::CalibratorModel model;
    const QDate today(2027, 2, 14);
    // The model reads the time through this clock, so the day it records is today.
    model.setClock([&] { return QDateTime(today, QTime(10, 0)); });
    const QList<qint32> before = model.calData().factors(range);
    const int events = int(model.calData().history().size());
    if (!password.isEmpty())
        QCOMPARE(model.handle(password), QByteArray("*0\r"));
    QCOMPARE(model.handle(command), reply);
    QList<qint32> after = before;
    if (reply == "*0\r") {
        // Reached only on accepted rows, whose index lies inside the range's factors, so the index
        // into after is valid.
        after[index] = value;
        QCOMPARE(model.calData().history().size(), events + 1);
        QCOMPARE(model.calData().history().constLast().date, today);
        QCOMPARE(model.calData().history().constLast().ranges, QList<int>{range});
    } else {
        QCOMPARE(model.calData().history().size(), events);
    }
    QCOMPARE(model.calData().factors(range), after);
}

// Backup and restore rules. At first the backup equals the active factors. CB and CR need
// calibration mode and answer "*7" otherwise, setup mode included. CR copies the backup over the
// active factors, and CB copies the other way. Clearing touches only the active factors, and
// neither command takes an argument.
void TestCalSim::simBackupAndRestore() {
    k500sim::CalibratorModel model;
    CalDataGroup& data = model.calData();
    const QList<qint32> factory = data.factors(1);
    QCOMPARE(data.backupFactors(1), factory);
    QCOMPARE(model.handle("CB"), QByteArray("*7\r"));
    model.handle("SYSTEM:PASSWORD 5820163");
    QCOMPARE(model.handle("CR"), QByteArray("*7\r")); // setup mode is not enough
    // Setup mode is still in force, so this SETCAL goes through and range 1's first factor now
    // differs from its backup.
    QCOMPARE(model.handle("CALIBRATION:SETCAL 0,1,77"), QByteArray("*0\r"));
    model.handle("CALIBRATE:PASSWORD 6917");
    // The restore brings back the untouched backup, undoing the 77.
    QCOMPARE(model.handle("CR"), QByteArray("*0\r"));
    QCOMPARE(data.factors(1), factory);
    // setFactor writes the model directly, with no command and no mode check; the lower-case "cb"
    // then copies the 78 into the backup.
    QVERIFY(data.setFactor(1, 0, 78));
    QCOMPARE(model.handle("cb"), QByteArray("*0\r"));
    QCOMPARE(data.backupFactors(1).value(0), 78);
    // clearFactors zeroes each active factor of range 1, keeping their count, and leaves the
    // backup's 78 in place.
    data.clearFactors();
    QCOMPARE(data.factors(1), QList<qint32>(factory.size(), 0));
    QCOMPARE(data.backupFactors(1).value(0), 78);
    QCOMPARE(model.handle("CB 1"), QByteArray("*9\r")); // nobody's command
}

// HISTORY lists each entry as a "DATE" line (day/month/four-digit year) followed by its ranges,
// comma-separated, on "RANGE" lines of at most twelve, and ends with "*0". The thirteen-range
// entry is split into 1 to 12 and then 13. An entry without ranges gives only its date line.
void TestCalSim::simHistory() {
    k500sim::CalibratorModel model;
    CalDataGroup& data = model.calData();
    // The instrument keeps a history from the factory on.
    QVERIFY(model.handle("CALIBRATION:HISTORY").startsWith("DATE 14/03/2023\rRANGE 1,2,3,4,5,11,"));
    QList<int> many;
    for (int r = 1; r <= 13; ++r)
        many << r;
    data.setHistory(
        {{QDate(2020, 2, 1), {1, 2, 41}}, {QDate(2021, 6, 5), many}, {QDate(2022, 1, 9), {}}});
    QCOMPARE(model.handle("CALIBRATION:HISTORY"),
             QByteArray("DATE 01/02/2020\rRANGE 1,2,41\rDATE 05/06/2021\r"
                        "RANGE 1,2,3,4,5,6,7,8,9,10,11,12\rRANGE 13\rDATE 09/01/2022\r*0\r"));
    // recordCalibration on the date of the last entry adds to that entry. Ranges are kept once
    // each and in ascending order, so 5, 3, 5 shows as "RANGE 3,5"; a later date starts a new
    // entry.
    data.recordCalibration(QDate(2022, 1, 9), 5);
    data.recordCalibration(QDate(2022, 1, 9), 3);
    data.recordCalibration(QDate(2022, 1, 9), 5);
    data.recordCalibration(QDate(2022, 1, 10), 7);
    QCOMPARE(model.handle("cal:history"),
             QByteArray("DATE 01/02/2020\rRANGE 1,2,41\rDATE 05/06/2021\r"
                        "RANGE 1,2,3,4,5,6,7,8,9,10,11,12\rRANGE 13\rDATE 09/01/2022\rRANGE 3,5\r"
                        "DATE 10/01/2022\rRANGE 7\r*0\r"));
    // With no entries the reply is the status line alone.
    data.setHistory({});
    QCOMPARE(model.handle("CALIBRATION:HISTORY"), QByteArray("*0\r"));
}

QTEST_MAIN(TestCalSim)
#include "tst_calsim.moc"
