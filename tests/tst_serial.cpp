#include "DriverFactory.h"
#include "Reply.h"
#include "SerialLink.h"
#include "SimLine.h"
#include "Transports.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

using k500sim::CalibratorModel;
using Faults = k500sim::PtyServer::Faults;

namespace {
const QString kInfoLines = QStringLiteral("V2.04\rBuild 1187\rK524\r");

QString transact(SimLine& line, const QString& command, bool wait, short timeout, short end) {
    return SerialTransact(line.links, &line.portObject, command, wait, timeout, end);
}

// A K500 driver on the line whose last command, allowed `timeout` seconds, went unanswered:
// the line is out of step. The calibrator answers again.
std::unique_ptr<IDVM> OutOfStep(SimLine& line, short timeout) {
    auto dvm = CreateInstrumentDriver("K500", line.links);
    dvm->SetCommControl(&line.portObject);
    line.server.setFaults({.silent = true});
    if (dvm->SendString("CAL:PRINT 1", true, timeout, 1) != QLatin1String("TIMEOUT"))
        qFatal("a silent calibrator answered");
    line.server.setFaults({});
    return dvm;
}
} // namespace

class TestSerial : public QObject {
    Q_OBJECT
private slots:
    void closedPortIsOpenedWithLoneCr();
    void completionRules_data();
    void completionRules();
    void faultsOnTheLine_data();
    void faultsOnTheLine();
    void incompleteRepliesTimeOut_data();
    void incompleteRepliesTimeOut();
    void noAckReturnsAtOnce();
    void progressIsReportedPerLine();
    void identifyOverEchoingLine();
    void portThatCannotOpen_data();
    void portThatCannotOpen();
    void unplugMidReply();
    void lineGoneBetweenCommands();
    void linkAbortEndsTheLineWait();
    void nestedExchangeIsBusy();
    void pulledLineEndsTheWaitAtOnce();
    void lateReplyIsNotTakenForTheNext_data();
    void lateReplyIsNotTakenForTheNext();
    void replyLaterThanTheIdentityWait();
    void lateIdentityLeavesTheNextReplyExact();
    void lineNotBackInStepSendsNothing();
    void laterTriesWaitOnlyForAnIdentity();
    void blankLineIsPassedOverInStepping();
    void staleInputIsAllDiscarded();
    void accessModesOnTheCalibrator();
};

void TestSerial::closedPortIsOpenedWithLoneCr() {
    SimLine line;
    QStringList seen;
    connect(&line.server, &k500sim::PtyServer::commandReceived,
            [&](const QString& c) { seen.append(c); });
    QVERIFY(!line.portObject.PortOpen());
    QVERIFY(transact(line, "*IDN?", true, 2, 0).startsWith("Raroredodi,K524"));
    QVERIFY(line.portObject.PortOpen());
    QCOMPARE(seen, (QStringList{"", "*IDN?"}));
    // An open port is used as it is: no second lone CR.
    QVERIFY(transact(line, "*IDN?", true, 2, 0).startsWith("Raroredodi"));
    QCOMPARE(seen, (QStringList{"", "*IDN?", "*IDN?"}));
}

void TestSerial::completionRules_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("reply");
    QTest::newRow("end 0: first line") << "T" << 0 << "V2.04\r";
    QTest::newRow("end 1: up to status") << "SYSTEM:PASSWORD 5820163" << 1 << "*0\r";
    QTest::newRow("end 0: status line") << "CAL:PASSWORD 5" << 0 << "*9\r";
    QTest::newRow("end 1: identity") << "*IDN?" << 0 << "Raroredodi,K524,100123,V2.04\r";
}

void TestSerial::completionRules() {
    QFETCH(QString, command);
    QFETCH(int, end);
    QFETCH(QString, reply);
    SimLine line;
    QCOMPARE(transact(line, command, true, 5, short(end)), reply);
}

// The "T" reply arrives whole whatever the line does to it on the way.
void TestSerial::faultsOnTheLine_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("value");
    QTest::newRow("clean") << ""
                           << "";
    QTest::newRow("CR LF line ends") << "crlf"
                                     << "";
    QTest::newRow("split in 3-byte writes") << "split"
                                            << "3";
    QTest::newRow("slow start") << "slowMs"
                                << "800";
    QTest::newRow("echo first") << "echo"
                                << "";
}

void TestSerial::faultsOnTheLine() {
    QFETCH(QString, fault);
    QFETCH(QString, value);
    SimLine line;
    line.model.setClock([] { return QDateTime(QDate(2027, 3, 1), QTime(9, 5, 7)); });
    if (!fault.isEmpty())
        QVERIFY(line.server.setFault(fault, value));
    const QString expected = kInfoLines + "01/03/27\r09:05:07\r*0\r";
    // An echoed command comes back as a line of its own ahead of the reply.
    QCOMPARE(transact(line, "T", true, 5, 1), (fault == "echo" ? "T\r" : "") + expected);
}

void TestSerial::incompleteRepliesTimeOut_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("end");
    // The identity line has no status code: under end condition 1 it never completes, and
    // what came is dropped.
    QTest::newRow("data line, no status") << "" << 1;
    QTest::newRow("silence") << "silent" << 0;
    QTest::newRow("garbage with NUL and high bytes") << "garbage" << 0;
    QTest::newRow("flood without CR") << "flood" << 1;
}

void TestSerial::incompleteRepliesTimeOut() {
    QFETCH(QString, fault);
    QFETCH(int, end);
    SimLine line;
    if (!fault.isEmpty())
        QVERIFY(line.server.setFault(fault));
    QCOMPARE(transact(line, "*IDN?", true, 1, short(end)), QString("TIMEOUT"));
    // The line is still usable afterwards.
    line.server.setFaults({});
    QVERIFY(transact(line, "*IDN?", true, 2, 0).startsWith("Raroredodi"));
}

void TestSerial::noAckReturnsAtOnce() {
    SimLine line;
    QCOMPARE(transact(line, "SYSTEM:REBOOT", false, 10, 1), QString());
    QTRY_VERIFY(line.received().contains("SYSTEM:REBOOT"));
}

void TestSerial::progressIsReportedPerLine() {
    SimLine line;
    QStringList reports;
    line.links.receiveProgress = [&](const QString& soFar) { reports.append(soFar); };
    const QString reply = transact(line, "T", true, 5, 1);
    QVERIFY(reply.endsWith("*0\r"));
    QCOMPARE(reports.size(), 6);
    QCOMPARE(reports.first(), QString());
    QVERIFY(reports[3].startsWith(kInfoLines));
}

void TestSerial::identifyOverEchoingLine() {
    SimLine line;
    auto probe = CreateInstrumentDriver("K500", line.links);
    probe->SetCommControl(&line.portObject);
    QVERIFY(probe->CheckIdentity(probe->Identify()));
    line.server.setFault("echo", "");
    QCOMPARE(probe->Identify(), QString());
}

void TestSerial::portThatCannotOpen_data() {
    QTest::addColumn<QString>("device");
    QTest::newRow("missing") << "/dev/does-not-exist";
    QTest::newRow("not a terminal") << "<plain file>";
    QTest::newRow("no mapping") << "";
}

void TestSerial::portThatCannotOpen() {
    QFETCH(QString, device);
    TempSettings settings;
    LinkContext links(&settings.store());
    SerialPortObject port(&settings.store());
    QTemporaryFile plain;
    if (device == "<plain file>") {
        QVERIFY(plain.open());
        device = plain.fileName();
    }
    port.setCommPort(device.isEmpty() ? 40 : 3);
    if (!device.isEmpty())
        settings.store().write("COM3", device);
    QCOMPARE(SerialTransact(links, &port, "*IDN?", true, 2, 0), QString());
    QVERIFY(!port.PortOpen());
    QVERIFY(!port.lastError().isEmpty());
}

void TestSerial::unplugMidReply() {
    SimLine line;
    QVERIFY(transact(line, "*IDN?", true, 2, 0).startsWith("Raroredodi"));
    line.server.setFault("hangupMidReply", "");
    QCOMPARE(transact(line, "T", true, 5, 1), QString());
    QVERIFY(!line.portObject.PortOpen());
    // The next command finds the line gone and says so with an empty reply, quickly.
    QCOMPARE(transact(line, "T", true, 5, 1), QString());
}

void TestSerial::lineGoneBetweenCommands() {
    SimLine line;
    QVERIFY(transact(line, "*IDN?", true, 2, 0).startsWith("Raroredodi"));
    line.server.hangUp();
    QCOMPARE(transact(line, "*IDN?", true, 2, 0), QString());
    QVERIFY(!line.portObject.PortOpen());
}

void TestSerial::linkAbortEndsTheLineWait() {
    SimLine line;
    QVERIFY(line.portObject.setPortOpen(true));
    line.links.serialBuffer = "partial";
    QTimer::singleShot(100, [&] { line.links.LinkAbort = true; });
    QCOMPARE(SerialReadLine(line.links, &line.portObject, 30), QString());
    QVERIFY(line.links.LinkAbort);
}

void TestSerial::nestedExchangeIsBusy() {
    SimLine line;
    auto dvm = CreateInstrumentDriver("K500", line.links);
    auto probe = CreateInstrumentDriver("K940", line.links);
    dvm->SetCommControl(&line.portObject);
    probe->SetCommControl(&line.portObject);
    const QString whole = dvm->SendString("T", true, 5, 1);
    QVERIFY(whole.endsWith("*0\r"));
    line.model.clearCommandLog();

    // Clicks while the reply is still on its way: one through the same driver, one through
    // another, as another window or the locator's probe would.
    line.server.setFaults({.split = 7, .splitDelayMs = 20, .slowMs = 100});
    QStringList nested;
    QTimer::singleShot(60, [&] { nested.append(dvm->SendString("S0", true, 5, 1)); });
    QTimer::singleShot(150, [&] { nested.append(probe->Identify()); });
    // The whole reply, its clock apart: a second may have passed since the first.
    const QString again = dvm->SendString("T", true, 5, 1);
    QCOMPARE(again.section('\r', 0, 3), whole.section('\r', 0, 3));
    QCOMPARE(again.count('\r'), whole.count('\r'));
    QVERIFY(again.endsWith("*0\r"));
    QCOMPARE(nested, (QStringList{"BUSY", "BUSY"}));
    QCOMPARE(line.received(), QStringList{"T"});
    QCOMPARE(dvm->SendString("S0", true, 5, 1), QString("*0\r"));
}

void TestSerial::pulledLineEndsTheWaitAtOnce() {
    SimLine line;
    QVERIFY(transact(line, "*IDN?", true, 2, 0).startsWith("Raroredodi"));
    line.server.setFaults({.silent = true});
    QElapsedTimer sinceFailure;
    connect(&line.portObject, &SerialPortObject::failed, [&] { sinceFailure.start(); });
    QTimer::singleShot(100, [&] { line.server.hangUp(); });
    QCOMPARE(transact(line, "T", true, 10, 1), QString());
    QVERIFY2(sinceFailure.isValid(), "the port did not report the pulled line");
    // The line wait is 2 s; woken by the failure it ends within moments.
    const qint64 ms = sinceFailure.elapsed();
    qInfo("exchange ended %lld ms after the port failed", ms);
    QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
}

void TestSerial::lateReplyIsNotTakenForTheNext_data() {
    QTest::addColumn<bool>("probe");
    QTest::newRow("timed out through the driver") << false;
    // As a search asks a port through a transport of its own, gone when the search ends.
    QTest::newRow("timed out through a probe of its own") << true;
}

void TestSerial::lateReplyIsNotTakenForTheNext() {
    QFETCH(bool, probe);
    SimLine line;
    auto dvm = CreateInstrumentDriver("K500", line.links);
    dvm->SetCommControl(&line.portObject);
    const QString range2 = dvm->SendString("CAL:PRINT 2", true, 5, 1);
    QVERIFY(range2.endsWith("*0\r") && range2.size() > 4);
    // One reply comes half a second after its command gave up on it.
    line.server.setFaults({.slowMs = 2500});
    connect(&line.server, &k500sim::PtyServer::commandReceived, [&](const QString& c) {
        if (c != "CAL:PRINT 1")
            line.server.setFaults({});
    });
    if (probe) {
        auto transport = std::make_unique<SerialTransport>(line.links);
        transport->setPort(&line.portObject);
        QCOMPARE(line.links.exchange(*transport, "CAL:PRINT 1", true, 1, 1), QString("TIMEOUT"));
    } else {
        QCOMPARE(dvm->SendString("CAL:PRINT 1", true, 1, 1), QString("TIMEOUT"));
    }
    QCOMPARE(dvm->SendString("CAL:PRINT 2", true, 5, 1), range2);
    QCOMPARE(line.received(), (QStringList{"CAL:PRINT 2", "CAL:PRINT 1", "*IDN?", "CAL:PRINT 2"}));
    // In step again: no second resynchronising.
    QCOMPARE(dvm->SendString("CAL:PRINT 2", true, 5, 1), range2);
    QCOMPARE(line.received().size(), 5);
}

void TestSerial::replyLaterThanTheIdentityWait() {
    // A reply 13 s late to a command allowed 10 s: putting the line back in step waits as long
    // as that command could, so the late reply is dropped and the next range gets its own.
    SimLine line;
    auto dvm = CreateInstrumentDriver("K500", line.links);
    dvm->SetCommControl(&line.portObject);
    const QString range4 = dvm->SendString("CAL:PRINT 4", true, 10, 1);
    QVERIFY(range4.endsWith("*0\r") && range4.size() > 4);
    QStringList dropped;
    line.links.trace().addListener([&](const TraceEntry& e) {
        if (e.direction == TraceEntry::Direction::Dropped)
            dropped << e.outcome + ": " + e.text;
    });
    line.server.setFaults({.lateOnceMs = 13000});
    QCOMPARE(dvm->SendString("CAL:PRINT 3", true, 10, 1), QString("TIMEOUT"));
    QCOMPARE(dvm->SendString("CAL:PRINT 4", true, 10, 1), range4);
    QCOMPARE(dropped.size(), 1);
    QVERIFY2(dropped[0].startsWith("resynchronised: ") && dropped[0].contains("*0\r") &&
                 dropped[0].contains("Raroredodi"),
             qPrintable(dropped[0]));
}

void TestSerial::lateIdentityLeavesTheNextReplyExact() {
    // At 9600 baud a late identity is still arriving when the one asked for in its place
    // would be taken for the answer; the line is in step only once it has been quiet.
    SimLine line;
    line.server.setBaud(9600);
    auto dvm = CreateInstrumentDriver("K500", line.links);
    dvm->SetCommControl(&line.portObject);
    const QString range2 = dvm->SendString("CAL:PRINT 2", true, 5, 1);
    QVERIFY(range2.endsWith("*0\r"));
    line.server.setFaults({.lateOnceMs = 2600});
    QCOMPARE(dvm->SendString("*IDN?", true, 2, 0), QString("TIMEOUT"));
    QCOMPARE(dvm->SendString("CAL:PRINT 2", true, 5, 1), range2);
    QCOMPARE(dvm->SendString("CAL:PRINT 2", true, 5, 1), range2);
}

void TestSerial::lineNotBackInStepSendsNothing() {
    SimLine line;
    auto dvm = CreateInstrumentDriver("K500", line.links);
    dvm->SetCommControl(&line.portObject);
    QStringList notSent;
    line.links.trace().addListener([&](const TraceEntry& e) {
        if (e.direction == TraceEntry::Direction::NotSent)
            notSent << e.text + " " + e.outcome;
    });
    line.server.setFaults({.silent = true});
    QCOMPARE(dvm->SendString("CAL:PRINT 1", true, 1, 1), QString("TIMEOUT"));
    // Each later command first tries to put the line back in step; the line stays silent, so
    // the command itself never goes out and counts as unanswered. A read that a window asked
    // for meanwhile runs once the try is over.
    QObject reader;
    bool read = false;
    QTimer::singleShot(200, [&] { line.links.whenFree(&reader, [&] { read = true; }); });
    QCOMPARE(dvm->SendString("CAL:SETCAL 1,1,5", true, 1, 1), QString("TIMEOUT"));
    QVERIFY(!read);
    QTRY_VERIFY(read);
    QCOMPARE(dvm->SendString("CAL:SETCAL 1,2,5", true, 1, 1), QString("TIMEOUT"));
    QCOMPARE(line.received(), (QStringList{"CAL:PRINT 1", "*IDN?", "*IDN?"}));
    QCOMPARE(notSent, (QStringList{"CAL:SETCAL 1,1,5 not sent: the link is out of step",
                                   "CAL:SETCAL 1,2,5 not sent: the link is out of step"}));
    line.server.setFaults({});
    const QString range1 = dvm->SendString("CAL:PRINT 1", true, 5, 1);
    QVERIFY2(range1.endsWith("*0\r"), qPrintable(range1));
    QCOMPARE(line.received().mid(3), (QStringList{"*IDN?", "CAL:PRINT 1"}));
}

// After a long command timed out, the first try at putting the line back in step waits as long
// as that command could for its late reply; once that try has failed, the next ones wait only
// as long as an identity query (2 s), so an identity 3.5 s late is given up on.
void TestSerial::laterTriesWaitOnlyForAnIdentity() {
    SimLine line;
    const auto dvm = OutOfStep(line, 5);
    line.server.setFaults({.silent = true});
    QCOMPARE(dvm->SendString("CAL:PRINT 2", true, 5, 1), QString("TIMEOUT"));
    line.server.setFaults({.lateOnceMs = 3500});
    QCOMPARE(dvm->SendString("CAL:PRINT 3", true, 5, 1), QString("TIMEOUT"));
    QCOMPARE(line.received(), (QStringList{"CAL:PRINT 1", "*IDN?", "*IDN?"}));
}

// A line end alone ahead of the identity, while the line is put back in step, is no sign that
// nothing came: the identity after it is still waited for.
void TestSerial::blankLineIsPassedOverInStepping() {
    SimLine line;
    const auto dvm = OutOfStep(line, 1);
    line.model.setFixedReply("*IDN?", "\rRaroredodi,K524,100123,V2.04\r");
    const QString range1 = dvm->SendString("CAL:PRINT 1", true, 5, 1);
    QVERIFY2(range1.endsWith("*0\r") && range1.size() > 4, qPrintable(range1));
    QCOMPARE(line.received(), (QStringList{"CAL:PRINT 1", "*IDN?", "CAL:PRINT 1"}));
}

void TestSerial::staleInputIsAllDiscarded() {
    SimLine line;
    auto dvm = CreateInstrumentDriver("K500", line.links);
    dvm->SetCommControl(&line.portObject);
    const QString identity = dvm->SendString("*IDN?", true, 2, 0);
    QVERIFY(identity.startsWith("Raroredodi"));
    // Noise without a line end, far more than the port object reads at a time, then quiet.
    line.server.setFaults({.flood = true});
    dvm->SendString("X", false, 10, 1);
    QTest::qWait(3500);
    line.server.setFaults({});
    QCOMPARE(dvm->SendString("*IDN?", true, 2, 0), identity);
}

void TestSerial::accessModesOnTheCalibrator() {
    SimLine line;
    auto dvm = CreateInstrumentDriver("K500", line.links);
    dvm->SetCommControl(&line.portObject);
    QVERIFY(EnterSetupMode(*dvm));
    QCOMPARE(line.model.mode(), CalibratorModel::Mode::Setup);
    QVERIFY(LeaveAccessMode(*dvm));
    QCOMPARE(line.model.mode(), CalibratorModel::Mode::None);
    QVERIFY(EnterCalibrationMode(*dvm));
    QCOMPARE(line.model.mode(), CalibratorModel::Mode::Calibration);
    QVERIFY(LeaveAccessMode(*dvm));
    QCOMPARE(line.model.mode(), CalibratorModel::Mode::None);
    QCOMPARE(line.received(), (QStringList{"SYSTEM:PASSWORD 5820163", "CAL:PASSWORD 0",
                                           "CALIBRATE:PASSWORD 6917", "CAL:PASSWORD 0"}));
}

QTEST_GUILESS_MAIN(TestSerial)
#include "tst_serial.moc"
