// Starting the simulated Ethernet-serial module: what it refuses, and how it says so.

#include "CalibratorModel.h"
#include "EthernetModule.h"

#include <QTest>

using k500sim::EthernetModule;

class TestModule : public QObject {
    Q_OBJECT
private slots:
    void refusedStart_data();
    void refusedStart();
};

// Each row starts a second module against the data port the first one already holds, changing only
// the address; the error is compared up to the expected text's own length, so whatever follows it
// is not checked.
void TestModule::refusedStart_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error"); // how the message begins
    QTest::newRow("data port taken") << "127.0.0.91"
                                     << "127.0.0.91 port 10091: ";
    QTest::newRow("not loopback") << "192.0.2.1"
                                  << "a simulated module takes loopback addresses only";
}

void TestModule::refusedStart() {
    QFETCH(QString, address);
    QFETCH(QString, error);
    k500sim::CalibratorModel model;
    EthernetModule first(&model);
    EthernetModule::Config config;
    config.address = QHostAddress(QStringLiteral("127.0.0.91"));
    config.dataPort = 10091;
    QVERIFY2(first.start(config), qPrintable(first.errorString()));

    EthernetModule second(&model);
    config.address = QHostAddress(address);
    QVERIFY(!second.start(config));
    QCOMPARE(second.errorString().left(error.size()), error);
}

QTEST_GUILESS_MAIN(TestModule)
#include "tst_module.moc"
