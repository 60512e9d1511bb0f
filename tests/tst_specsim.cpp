// The simulated calibrator's specification table, on the model itself.
#include "CalibratorModel.h"
#include "SpecGroup.h"

#include <QTest>

class TestSpecSim : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    // The simulated calibrator's table.
    void simulatorTable();
};

void TestSpecSim::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestSpecSim::simulatorTable() {
    using Mode = k500sim::CalibratorModel::Mode;
    k500sim::CalibratorModel model;
    k500sim::SpecGroup& spec = model.spec();
    // The listing: 70 rows in order, then the status; the ohm sign as its own byte.
    const QByteArray listing = model.handle("ps");
    const QList<QByteArray> lines = listing.split('\r');
    QCOMPARE(lines.size(), 72); // 70 rows, "*0", and the empty piece after the last CR
    QVERIFY(lines[0].startsWith("R001 200mV DC,0035.00,0010.00,0000.00"));
    QCOMPARE(lines[25].left(9), QByteArray("R026 1k\xF4,"));
    QCOMPARE(lines[70], QByteArray("*0"));
    // Writes need an access mode; clearing needs setup mode.
    QCOMPARE(model.handle("Ws1,0,12.5"), QByteArray("*6\r"));
    QCOMPARE(model.handle("WS"), QByteArray("*6\r"));
    QCOMPARE(model.handle("&05Spec ___ 01/03/27"), QByteArray("*6\r"));
    model.handle("CALIBRATE:PASSWORD 6917");
    QCOMPARE(model.mode(), Mode::Calibration);
    QCOMPARE(model.handle("Ws1,0,12.5"), QByteArray("*0\r"));
    QCOMPARE(spec.value(1, 0), 12.5);
    for (const char* refused : {"Ws0,0,1", "Ws71,0,1", "Ws1,14,1", "Ws1,0,-1", "Ws1,0,100000",
                                "Ws1,0,abc", "Ws1,0", "Ws1,0,1,2"})
        QVERIFY2(model.handle(refused) == "*9\r", refused);
    QCOMPARE(spec.value(1, 0), 12.5);
    QCOMPARE(model.handle("WS"), QByteArray("*6\r"));
    QCOMPARE(model.handle("&05Spec 2.1 31/02/27"), QByteArray("*9\r"));
    QCOMPARE(model.handle("&05Spec 2.1 01/03/27"), QByteArray("*0\r"));
    QCOMPARE(spec.information(), QByteArray("Spec 2.1 01/03/27"));
    QVERIFY(model.handle("ps").startsWith("R001 200mV DC,0012.50,"));
    model.handle("SYSTEM:PASSWORD 5820163");
    QCOMPARE(model.handle("WS"), QByteArray("*0\r"));
    QCOMPARE(spec.value(1, 0), 0.0);
    QCOMPARE(spec.value(70, 1), 0.0);
    QVERIFY(spec.information().isEmpty());
    QCOMPARE(spec.clears(), 1);
}

QTEST_MAIN(TestSpecSim)
#include "tst_specsim.moc"
