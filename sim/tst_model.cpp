/*
 * Tests CalibratorModel by sending it command lines through handle and comparing the replies, the
 * mode it ends in and its command log. Replies end in CR. "*0" acknowledges and "*9" refuses. "*5"
 * marks an out-of-range GPIB address, and "*6" and "*7" mark a missing setup or calibration mode.
 * A replaceable clock makes the dates and times in the information reply checkable. The last test
 * ties the power window's factor to the stored calibration data.
 */
#include "CalibratorModel.h"

#include <QTest>

using k500sim::CalibratorModel;
using Mode = CalibratorModel::Mode;
using Family = CalibratorModel::Family;

// Registered so these enums can be carried in QTest data columns.
Q_DECLARE_METATYPE(CalibratorModel::Mode)
Q_DECLARE_METATYPE(CalibratorModel::Family)

namespace {

const QByteArray kOk = "*0\r";
const QByteArray kRefused = "*9\r";

} // namespace

class TestModel : public QObject {
    Q_OBJECT
private slots:
    void session_data();
    void session();
    void information_data();
    void information();
    void clockFollowsHost();
    void requireMode_data();
    void requireMode();
    void powerAdjustmentIsTheRangesCalibration();
};

void TestModel::session_data() {
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<Mode>("finalMode");

    const QByteArray idn = "Raroredodi,K524,100123,V2.04\r";
    using L = QList<QByteArray>;
    QTest::newRow("identity") << L{"*IDN?"} << L{idn} << Mode::None;
    // A wrong setup code is refused, but setup mode stays held.
    QTest::newRow("wrong setup code keeps setup")
        << L{"SYSTEM:PASSWORD 5820163", "SYSTEM:PASSWORD 1234"} << L{kOk, kRefused} << Mode::Setup;
    QTest::newRow("setup code missing") << L{"SYSTEM:PASSWORD"} << L{kRefused} << Mode::None;
    // The code must be separated from the header by whitespace.
    QTest::newRow("setup code glued to header")
        << L{"SYSTEM:PASSWORD5820163"} << L{kRefused} << Mode::None;
    QTest::newRow("calibration and exit")
        << L{"CALIBRATE:PASSWORD 6917", "CAL:PASSWORD 0"} << L{kOk, kOk} << Mode::None;
    QTest::newRow("setup code does not open calibration")
        << L{"CALIBRATE:PASSWORD 5820163"} << L{kRefused} << Mode::None;
    // Leaving calibration takes exactly one "0" argument. Once in calibration mode, repeating the
    // entry code is refused too.
    QTest::newRow("exit wants exactly the exit digit")
        << L{"CALIBRATE:PASSWORD 6917", "CAL:PASSWORD 1", "CAL:PASSWORD 00", "CAL:PASSWORD",
             "CAL:PASSWORD 6917"}
        << L{kOk, kRefused, kRefused, kRefused, kRefused} << Mode::Calibration;
    QTest::newRow("calibration replaces setup")
        << L{"SYSTEM:PASSWORD 5820163", "CALIBRATE:PASSWORD 6917"} << L{kOk, kOk}
        << Mode::Calibration;
    // Reboot gives no reply, shown as an empty QByteArray, and returns the model to no mode.
    QTest::newRow("reboot drops mode silently")
        << L{"CALIBRATE:PASSWORD 6917", "SYSTEM:REBOOT"} << L{kOk, {}} << Mode::None;
    QTest::newRow("case and padding ignored")
        << L{"  system:password 5820163  ", "\t*idn?"} << L{kOk, idn} << Mode::Setup;
    // Empty and blank lines and "L" or "l" get no reply; only the blank ones are left out of the
    // log.
    QTest::newRow("quiet lines") << L{"", "   ", "L", "l"} << L{{}, {}, {}, {}} << Mode::None;
    // Address 7 given as "07" is accepted. 31 is out of range and gets "*5", and a fraction or a
    // missing value is refused.
    QTest::newRow("GPIB address: 1 to 30, a number")
        << L{"SYST:COMM:GPIB:ADDR 07", "syst:comm:gpib:addr 31", "SYST:COMM:GPIB:ADDR 7.5",
             "SYST:COMM:GPIB:ADDR"}
        << L{kOk, "*5\r", kRefused, kRefused} << Mode::None;
    // A stray argument after a command that takes none is refused like an unknown command.
    QTest::newRow("unknown and stray arguments")
        << L{"FOO", "*IDN? X", "T 1", "*RST"} << L{kRefused, kRefused, kRefused, kRefused}
        << Mode::None;
}

void TestModel::session() {
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(Mode, finalMode);
    // Each command needs exactly one expected reply; an empty one stands for no reply at all.
    QCOMPARE(commands.size(), replies.size());

    CalibratorModel model;
    QStringList expectedLog;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        QCOMPARE(model.handle(commands.at(i)), replies.at(i));
        // The expected log holds each command trimmed and leaves blank lines out, matching what
        // the model records.
        const QByteArray trimmed = commands.at(i).trimmed();
        if (!trimmed.isEmpty())
            expectedLog << QString::fromLatin1(trimmed);
    }
    QCOMPARE(model.mode(), finalMode);
    QCOMPARE(model.commandLog(), expectedLog);
}

void TestModel::information_data() {
    QTest::addColumn<Family>("family");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("modelName");

    QTest::newRow("k500") << Family::K500 << "Raroredodi,K524,100123,V2.04"
                          << "V2.04"
                          << "K524";
    QTest::newRow("k940") << Family::K940 << "Raroredodi,K940,100940,V1.10"
                          << "V1.10"
                          << "K940";
    QTest::newRow("v746") << Family::V746 << "Raroredodi,V746,200746,V3.01"
                          << "V3.01"
                          << "V746";
    QTest::newRow("foreign") << Family::Foreign << "Othermaker,DMM4000,77,1.0"
                             << "1.0"
                             << "DMM4000";
}

void TestModel::information() {
    QFETCH(Family, family);
    QFETCH(QString, identity);
    QFETCH(QString, firmware);
    QFETCH(QString, modelName);

    // Just before midnight at the end of a year, so a wrong field order shows.
    const QDateTime frozen(QDate(2031, 12, 31), QTime(23, 59, 58));
    CalibratorModel model(family);
    // The fixed clock makes the date and time fields of the reply repeatable.
    model.setClock([frozen] { return frozen; });
    QCOMPARE(model.handle("*IDN?"), identity.toLatin1() + '\r');

    // The "T" reply is six CR-separated lines: firmware, build, model, date as dd/mm/yy, time,
    // then "*0".
    const QByteArray reply = model.handle("T");
    QVERIFY(reply.endsWith('\r'));
    // chopped(1) drops the final CR, so split gives no empty last element.
    const QList<QByteArray> lines = reply.chopped(1).split('\r');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), firmware.toLatin1());
    QVERIFY(lines.at(1).startsWith("Build "));
    QCOMPARE(lines.at(2), modelName.toLatin1());
    QCOMPARE(lines.at(3), QByteArray("31/12/31"));
    QCOMPARE(lines.at(4), QByteArray("23:59:58"));
    QCOMPARE(lines.at(5), QByteArray("*0"));

    // An overridden identity carries through to the information reply.
    model.setIdentityText(QStringLiteral("Raroredodi,K599,1,V9.99"));
    // Lower-case "t" gets the same reply, and its firmware and model fields now come from the
    // overridden identity.
    const QList<QByteArray> changed = model.handle("t").split('\r');
    QCOMPARE(changed.at(0), QByteArray("V9.99"));
    QCOMPARE(changed.at(2), QByteArray("K599"));
}

void TestModel::clockFollowsHost() {
    QDateTime host(QDate(2030, 6, 1), QTime(8, 0, 0));
    CalibratorModel model;
    model.setClock([&host] { return host; });

    const QDateTime set(QDate(2029, 2, 28), QTime(23, 59, 30));
    model.setInstrumentTime(set);
    QCOMPARE(model.instrumentTime(), set);

    // The instrument keeps running with the host, across midnight and into March.
    host = host.addSecs(45);
    // 45 host seconds after 23:59:30 on 28 February 2029 is 00:00:15. 2029 is not a leap year, so
    // the next day is 1 March.
    const QList<QByteArray> lines = model.handle("T").split('\r');
    QCOMPARE(lines.at(3), QByteArray("01/03/29"));
    QCOMPARE(lines.at(4), QByteArray("00:00:15"));
}

void TestModel::requireMode_data() {
    QTest::addColumn<QByteArray>("unlock");
    QTest::addColumn<Mode>("needed");
    QTest::addColumn<QByteArray>("refusal");

    QTest::newRow("setup needed, none held") << QByteArray() << Mode::Setup << QByteArray("*6\r");
    QTest::newRow("setup needed, setup held")
        << QByteArray("SYSTEM:PASSWORD 5820163") << Mode::Setup << QByteArray();
    // Holding calibration does not satisfy a need for setup, and setup does not satisfy
    // calibration.
    QTest::newRow("setup needed, calibration held")
        << QByteArray("CALIBRATE:PASSWORD 6917") << Mode::Setup << QByteArray("*6\r");
    QTest::newRow("calibration needed, none held")
        << QByteArray() << Mode::Calibration << QByteArray("*7\r");
    QTest::newRow("calibration needed, setup held")
        << QByteArray("SYSTEM:PASSWORD 5820163") << Mode::Calibration << QByteArray("*7\r");
    QTest::newRow("calibration needed, calibration held")
        << QByteArray("CALIBRATE:PASSWORD 6917") << Mode::Calibration << QByteArray();
}

void TestModel::requireMode() {
    QFETCH(QByteArray, unlock);
    QFETCH(Mode, needed);
    QFETCH(QByteArray, refusal);

    CalibratorModel model;
    if (!unlock.isEmpty())
        QCOMPARE(model.handle(unlock), kOk);
    const std::optional<QByteArray> result = model.requireMode(needed);
    // requireMode gives nothing when the needed mode is held, and the refusal reply otherwise.
    QCOMPARE(result.has_value(), !refusal.isEmpty());
    if (result)
        QCOMPARE(*result, refusal);
}

// The power window's bare "CAL:PRINT" and the calibration data's "CAL:PRINT 128" are the same
// factors: what an adjustment stores, a full read then finds, and what it gives up, it does not.
void TestModel::powerAdjustmentIsTheRangesCalibration() {
    CalibratorModel model;
    const auto firstLine = [](const QByteArray& reply) { return reply.left(reply.indexOf('\r')); };
    // The three commands are acknowledged first; after them, the first lines of the two print
    // forms must agree.
    for (const QByteArray& c : {QByteArray("B5"), QByteArray("o10V"), QByteArray("C0.01")})
        QCOMPARE(model.handle(c), kOk);
    const QByteArray before = firstLine(model.handle("CAL:PRINT 128"));
    QCOMPARE(firstLine(model.handle("CAL:PRINT")), before);

    QCOMPARE(model.handle("a1"), kOk);
    // Inside a1, an entered factor shows at once in the bare print but not yet in the full one.
    QCOMPARE(model.handle("P998004"), kOk);
    QCOMPARE(firstLine(model.handle("CAL:PRINT")), QByteArray("998004"));
    QCOMPARE(firstLine(model.handle("CAL:PRINT 128")), before); // not stored yet
    // a0 ends the adjustment without storing, so the bare print goes back to the stored value.
    QCOMPARE(model.handle("a0"), kOk);
    QCOMPARE(firstLine(model.handle("CAL:PRINT")), before);

    QCOMPARE(model.handle("a1"), kOk);
    QCOMPARE(model.handle("P998004"), kOk);
    // a2 ends with storing, so both print forms then read 998004.
    QCOMPARE(model.handle("a2"), kOk);
    QCOMPARE(firstLine(model.handle("CAL:PRINT 128")), QByteArray("998004"));
    QCOMPARE(firstLine(model.handle("CAL:PRINT")), QByteArray("998004"));
}

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
