/*
 * Tests the instrument drivers that CreateInstrumentDriver picks by model name, and the exchanges
 * those drivers run over the links held by a LinkContext. Link subclasses stand in for the GPIB,
 * USB and Ethernet transports. They record each command with its timeout and end condition and
 * answer from a script, and some run a second command while "waiting", to show that a nested
 * exchange is answered BUSY. Each test builds a LinkContext, moves links into it, creates the
 * driver on it and sets an interface type (1 GPIB, 2 USB, 3 Ethernet here) before the driver sends
 * anything.
 */
#include "AppContext.h"
#include "DriverFactory.h"
#include "DvmDriver.h"
#include "EthernetLink.h"
#include "GpibLink.h"
#include "LinkContext.h"
#include "Reply.h"
#include "TempSettings.h"
#include "UsbLink.h"

#include <QTest>

namespace {

// One call as the Ethernet link received it, kept so a test can check the command, whether a reply
// was awaited, the timeout and the end condition the driver asked for.
struct Sent {
    QString command;
    bool waitForAck;
    short timeout;
    short end;
};

// An Ethernet link that records what it is given and answers from a script.
class RecordingLink : public EthernetLink {
public:
    QString EthernetTransact(const QString& command, bool WaitForAck, short timeout,
                             short PacketEndCondition) override {
        sent.append({command, WaitForAck, timeout, PacketEndCondition});
        // Replies are used first in, first out; once they run out, each reply is empty.
        return replies.isEmpty() ? QString() : replies.takeFirst();
    }
    QList<Sent> sent;
    QStringList replies;
};

// A USB link whose exchange reports a chosen status, and can start a second command on the
// same driver while "waiting", as a click during an exchange would.
class ScriptedUsb : public UsbLink {
public:
    using UsbLink::UsbLink;
    // Records the command, timeout and end condition. When nested is set, it sends "T" through
    // that driver from inside this exchange and keeps the reply. It then reports status through s,
    // and for NotOpened it returns nothing whatever reply holds.
    QString UsbTransact(const QString& command, qint32& s, short timeout, short end) override {
        commands.append(command);
        lastTimeout = timeout;
        lastEnd = end;
        if (nested)
            nestedReply = nested->SendString("T", true, 5, 1);
        s = status;
        return status == NotOpened ? QString() : reply; // a device that did not open says nothing
    }
    // The usbFailures_data rows give it as 0, 1 or 2, named complete, not opened and timed out.
    qint32 status = Complete;
    QString reply;
    QStringList commands;
    short lastTimeout = 0, lastEnd = 0;
    // Non-owning; the driver whose SendString is re-entered during the exchange.
    IDVM* nested = nullptr;
    QString nestedReply;
};

// GPIB and Ethernet links that run `during` while "waiting" for the reply, as a window's
// handler may when the wait keeps the windows live.
class NestingGpib : public GpibLink {
public:
    // Runs `during` inside the exchange, then answers a fixed identity ending in LF.
    // nestedExchangeIsBusy_data expects that LF removed from the driver's reply, while the
    // Ethernet one's CR is kept.
    QString GpibTransact(short, const QString& command) override {
        commands.append(command);
        if (during)
            during();
        return QStringLiteral("Raroredodi,K524,1,V2\n");
    }
    QStringList commands;
    std::function<void()> during;
};

class NestingEthernet : public EthernetLink {
public:
    QString EthernetTransact(const QString& command, bool, short, short) override {
        commands.append(command);
        if (during)
            during();
        return QStringLiteral("Raroredodi,K524,1,V2\r");
    }
    QStringList commands;
    std::function<void()> during;
};

// A driver of the given model on a recording Ethernet link that answers from `replies`.
struct Recorded {
    // The link is moved into the context and rec keeps a non-owning pointer to it. Interface type
    // 3 makes the driver use the Ethernet link.
    explicit Recorded(const QString& model, QStringList replies = {}) {
        auto link = std::make_unique<RecordingLink>();
        rec = link.get();
        rec->replies = std::move(replies);
        links.setEthernet(std::move(link));
        dvm = CreateInstrumentDriver(model, links);
        dvm->SetInterfaceType(3);
    }
    // Declared before dvm, so the driver is destroyed while its links still exist.
    LinkContext links;
    RecordingLink* rec;
    std::unique_ptr<IDVM> dvm;
};

// Names the concrete driver class through dynamic_cast, or "?" for any other type, so a wrong
// factory choice fails with a readable name.
const char* className(IDVM* d) {
    if (dynamic_cast<DVM_CAL_K500*>(d))
        return "DVM_CAL_K500";
    if (dynamic_cast<DVM_CAL_K940*>(d))
        return "DVM_CAL_K940";
    if (dynamic_cast<DVM_V746*>(d))
        return "DVM_V746";
    return "?";
}

} // namespace

class TestDrivers : public QObject {
    Q_OBJECT
private slots:
    void factory_data();
    void factory();
    void loadActiveInstrument();
    void identity_data();
    void identity();
    void description();
    void setRange_data();
    void setRange();
    void readByInterface();
    void identifyRejectsEcho();
    void sendStringRemovesLineFeeds();
    void usbFailures_data();
    void usbFailures();
    void usbBusyWhileWaiting();
    void nestedExchangeIsBusy_data();
    void nestedExchangeIsBusy();
    void absentLinks();
    void accessCodes_data();
    void accessCodes();
};

void TestDrivers::factory_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("driver");
    QTest::newRow("K500") << "K500"
                          << "DVM_CAL_K500";
    QTest::newRow("K500 Series") << "K500 Series"
                                 << "DVM_CAL_K500";
    QTest::newRow("K940") << "K940"
                          << "DVM_CAL_K940";
    QTest::newRow("V700") << "V700"
                          << "DVM_V746";
    // Unknown and empty model names both fall back to the DVM_V746 driver.
    QTest::newRow("unknown") << "XYZ"
                             << "DVM_V746";
    QTest::newRow("empty") << ""
                           << "DVM_V746";
    // When both names appear, V700 is chosen over K500, and K940 over K500, wherever they stand in
    // the text.
    QTest::newRow("V700 wins over K500") << "K500/V700"
                                         << "DVM_V746";
    QTest::newRow("K940 wins over K500") << "K500 K940"
                                         << "DVM_CAL_K940";
    // Matching is case-sensitive, so "k500" is not recognised.
    QTest::newRow("case matters") << "k500"
                                  << "DVM_V746";
}

void TestDrivers::factory() {
    QFETCH(QString, model);
    QFETCH(QString, driver);
    LinkContext links;
    auto d = CreateInstrumentDriver(model, links);
    QCOMPARE(className(d.get()), driver);
    // A newly made driver starts on interface type 0.
    QCOMPARE(d->GetInterfaceType(), short(0));
}

void TestDrivers::loadActiveInstrument() {
    TempSettings s;
    {
        // The first context is scoped so it is gone before the settings are rewritten. With no
        // "dvm1" entry, the active driver is the K500 one.
        AppContext context(s.path());
        LoadActiveInstrument(context);
        QCOMPARE(className(context.activeDriver()), "DVM_CAL_K500");
    }
    s.store().write("dvm1", "V700");
    AppContext context(s.path());
    LoadActiveInstrument(context);
    QCOMPARE(className(context.activeDriver()), "DVM_V746");
}

void TestDrivers::identity_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("accepted");
    // The K500 driver accepts its maker's name followed by K524 or K836, with a comma or a space
    // between. It refuses capitals, its own model name, a model with no maker, and empty or
    // TIMEOUT replies.
    QTest::newRow("K500 K524") << "K500"
                               << "Raroredodi,K524,100123,V2.04" << true;
    QTest::newRow("K500 K836") << "K500"
                               << "Raroredodi K836" << true;
    QTest::newRow("K500 capitals") << "K500"
                                   << "RAROREDODI,K524" << false;
    QTest::newRow("K500 own name only") << "K500"
                                        << "Raroredodi,K500" << false;
    QTest::newRow("K500 no maker") << "K500"
                                   << "K524" << false;
    QTest::newRow("K500 empty") << "K500"
                                << "" << false;
    QTest::newRow("K500 TIMEOUT") << "K500"
                                  << "TIMEOUT" << false;
    QTest::newRow("K940") << "K940"
                          << "Raroredodi,K940,1" << true;
    QTest::newRow("K940 refuses K524") << "K940"
                                       << "Raroredodi,K524" << false;
    QTest::newRow("V746 V776") << "V700"
                               << "Raroredodi V776" << true;
    QTest::newRow("V746 refuses K524") << "V700"
                                       << "Raroredodi,K524" << false;
}

void TestDrivers::identity() {
    QFETCH(QString, model);
    QFETCH(QString, id);
    QFETCH(bool, accepted);
    LinkContext links;
    QCOMPARE(CreateInstrumentDriver(model, links)->CheckIdentity(id), accepted);
}

void TestDrivers::description() {
    TempSettings s;
    LinkContext links(&s.store());
    SerialPortObject port(&s.store());
    port.setCommPort(3);
    auto k500 = CreateInstrumentDriver("K500", links);
    // No port object yet: the text so far and a full stop.
    QCOMPARE(k500->GetDescription(), QString("Raroredodi K500\r\n."));
    k500->SetCommControl(&port);
    // Interface type 0, the default, describes the serial port once one is attached.
    QCOMPARE(k500->GetDescription(), QString("Raroredodi K500\r\nRS232 Port 3"));
    k500->SetInterfaceType(1);
    k500->SetGPIBAddress(15);
    QCOMPARE(k500->GetDescription(), QString("Raroredodi K500\r\nGPIB Address 15"));
    k500->SetInterfaceType(2);
    QCOMPARE(k500->GetDescription(), QString("Raroredodi K500\r\nUSB \r\n"));
    auto v746 = CreateInstrumentDriver("V700", links);
    links.ethernet().current.IP = "192.168.1.20";
    v746->SetEthernetDevice();
    v746->SetInterfaceType(3);
    QCOMPARE(v746->GetDescription(),
             QString("Raroredodi V746\r\nEthernet \r\n192.168.1.20        "));
    v746->SetInterfaceType(9);
    // An interface type none of the cases handle gives only the first line.
    QCOMPARE(v746->GetDescription(), QString("Raroredodi V746\r\n"));
}

void TestDrivers::setRange_data() {
    QTest::addColumn<QString>("fn");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("command");
    // PRT ranges: 500 gives R60, anything above it up to 4999 gives R61, and 5000 gives R62. The
    // function name is matched without regard to case.
    QTest::newRow("prt 500") << "prt" << 500.0 << "R60";
    QTest::newRow("prt 500.5") << "PRT" << 500.5 << "R61";
    QTest::newRow("prt 4999") << "PRT" << 4999.0 << "R61";
    QTest::newRow("prt 5000") << "PRT" << 5000.0 << "R62";
    QTest::newRow("thermocouple") << "Thermocouple" << 0.0 << "R64";
    // DC current below 0.001 is written with two decimals and an exponent; 0.001 itself is written
    // plainly.
    QTest::newRow("dci 1e-6") << "DCI" << 0.000001 << "CONF:CURRENT:DC 1.00E-06";
    QTest::newRow("dci 1.5e-7") << "dci" << 1.5e-7 << "CONF:CURRENT:DC 1.50E-07";
    QTest::newRow("dci 0.001") << "DCI" << 0.001 << "CONF:CURRENT:DC 0.001";
    QTest::newRow("dcv") << "DCV" << 10.0 << "CONF:VOLTAGE:DC 10";
    QTest::newRow("dcv tiny") << "DCV" << 1e-7 << "CONF:VOLTAGE:DC 1E-07";
    QTest::newRow("acv") << "ACV" << 0.1 << "CONF:VOLTAGE:AC 0.1";
    QTest::newRow("aci") << "ACI" << 2.0 << "CONF:CURRENT:AC 2";
    QTest::newRow("res") << "RES" << 1000.0 << "CONF:RES 1000";
    QTest::newRow("fres") << "FRES" << 100.0 << "CONF:FRES 100";
    QTest::newRow("freq") << "FREQ" << 1000.0 << "CONF:FREQ 1000";
    // An unknown function sends nothing at all.
    QTest::newRow("unknown") << "OHMS" << 1.0 << "";
}

void TestDrivers::setRange() {
    QFETCH(QString, fn);
    QFETCH(double, value);
    QFETCH(QString, command);
    Recorded r("V700");
    RecordingLink* rec = r.rec;
    IDVM* d = r.dvm.get();
    d->SetRange(fn, value);
    if (command.isEmpty()) {
        QVERIFY(rec->sent.isEmpty());
        return;
    }
    QCOMPARE(rec->sent.size(), 1);
    QCOMPARE(rec->sent[0].command, command);
    // A range is set without waiting for an acknowledgement, with timeout 10 and end condition 1.
    QCOMPARE(rec->sent[0].waitForAck, false);
    QCOMPARE(rec->sent[0].timeout, short(10));
    QCOMPARE(rec->sent[0].end, short(1));
}

void TestDrivers::readByInterface() {
    Recorded r("V700", {"+1.00000E+00\r\n"});
    RecordingLink* rec = r.rec;
    IDVM* d = r.dvm.get();
    // Read keeps the LF that the link delivered; only SendString removes it.
    QCOMPARE(d->Read(), QString("+1.00000E+00\r\n"));
    QCOMPARE(rec->sent[0].command, QString("READ?"));
    // READ? uses timeout 20 and end condition 0.
    QCOMPARE(rec->sent[0].timeout, short(20));
    QCOMPARE(rec->sent[0].end, short(0));
    // Interface type 7 is not handled, so Read and SendString both return empty and the link gets
    // no further command.
    d->SetInterfaceType(7);
    QCOMPARE(d->Read(), QString());
    QCOMPARE(d->SendString("T", true, 5, 1), QString());
    QCOMPARE(rec->sent.size(), 1);
}

void TestDrivers::identifyRejectsEcho() {
    // The first reply is the echoed command, which Identify refuses by returning empty. The second
    // call returns the real identity with its CR LF kept.
    Recorded r("K500", {"*IDN?\r", "Raroredodi,K524,1,V2\r\n"});
    RecordingLink* rec = r.rec;
    IDVM* d = r.dvm.get();
    QCOMPARE(d->Identify(), QString());
    QCOMPARE(d->Identify(), QString("Raroredodi,K524,1,V2\r\n"));
    QCOMPARE(rec->sent[0].command, QString("*IDN?"));
    QCOMPARE(rec->sent[0].timeout, short(2));
    QCOMPARE(rec->sent[0].end, short(0));
}

void TestDrivers::sendStringRemovesLineFeeds() {
    Recorded r("K500", {"\n1.0\r\n2.0\r\n*0\r\n"});
    // The leading LF is dropped and each CR LF becomes CR.
    QCOMPARE(r.dvm->SendString("CAL:PRINT 1", true, 10, 1), QString("1.0\r2.0\r*0\r"));
}

void TestDrivers::usbFailures_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("waitForAck");
    QTest::addColumn<QString>("reply");
    QTest::newRow("K500 complete") << "K500" << 0 << true << "*0\r";
    QTest::newRow("K500 not opened") << "K500" << 1 << true << "TIMEOUT";
    QTest::newRow("K940 not opened") << "K940" << 1 << true << "TIMEOUT";
    // A USB device that did not open gives TIMEOUT for the K500 and K940 drivers but an empty
    // reply for V746. A timeout gives TIMEOUT for both.
    QTest::newRow("V746 not opened") << "V700" << 1 << true << "";
    QTest::newRow("V746 timed out") << "V700" << 2 << true << "TIMEOUT";
    QTest::newRow("K500 timed out") << "K500" << 2 << true << "TIMEOUT";
    // Without waiting, a completed exchange returns empty even though the link answered "*0\r".
    QTest::newRow("no ack complete") << "K500" << 0 << false << "";
    QTest::newRow("no ack not opened") << "K500" << 1 << false << "TIMEOUT";
}

void TestDrivers::usbFailures() {
    QFETCH(QString, model);
    QFETCH(int, status);
    QFETCH(bool, waitForAck);
    QFETCH(QString, reply);
    LinkContext links;
    auto link = std::make_unique<ScriptedUsb>(links);
    ScriptedUsb* usb = link.get();
    usb->status = status;
    usb->reply = "*0\r";
    links.setUsb(std::move(link));
    auto d = CreateInstrumentDriver(model, links);
    d->SetInterfaceType(2);
    QCOMPARE(d->SendString("X", waitForAck, 10, 1), reply);
    // Without waiting for the reply the link still listens for a second, to the first line end.
    QCOMPARE(usb->lastTimeout, short(waitForAck ? 10 : 1));
    QCOMPARE(usb->lastEnd, short(waitForAck ? 1 : 0));
}

void TestDrivers::usbBusyWhileWaiting() {
    LinkContext links;
    auto link = std::make_unique<ScriptedUsb>(links);
    ScriptedUsb* usb = link.get();
    usb->reply = "*0\r";
    links.setUsb(std::move(link));
    // The serial number is set before SetUSBDevice, so the driver takes this device.
    links.usb().current.SerialNumber = "FT1234";
    auto d = CreateInstrumentDriver("K500", links);
    d->SetUSBDevice();
    d->SetInterfaceType(2);
    usb->nested = d.get();
    QCOMPARE(d->SendString("CAL:PRINT 1", true, 10, 1), QString("*0\r"));
    // The nested "T" is answered BUSY and never reaches the link, and the device's serial number
    // is left as it was.
    QCOMPARE(usb->nestedReply, QString("BUSY"));
    QCOMPARE(usb->commands, QStringList{"CAL:PRINT 1"});
    QCOMPARE(usb->current.SerialNumber, QString("FT1234"));
    // The guard is released afterwards.
    usb->nested = nullptr;
    QCOMPARE(d->SendString("T", true, 5, 1), QString("*0\r"));
}

void TestDrivers::nestedExchangeIsBusy_data() {
    QTest::addColumn<short>("interfaceType");
    QTest::addColumn<QString>("reply");
    QTest::newRow("GPIB") << short(1) << "Raroredodi,K524,1,V2"; // its LF removed
    QTest::newRow("Ethernet") << short(3) << "Raroredodi,K524,1,V2\r";
}

void TestDrivers::nestedExchangeIsBusy() {
    QFETCH(short, interfaceType);
    QFETCH(QString, reply);
    LinkContext links;
    auto gpib = std::make_unique<NestingGpib>();
    auto ethernet = std::make_unique<NestingEthernet>();
    // References are taken before the unique_ptrs are moved. The objects then belong to links, so
    // the references stay valid for the test.
    QStringList& sent = interfaceType == 1 ? gpib->commands : ethernet->commands;
    std::function<void()>& during = interfaceType == 1 ? gpib->during : ethernet->during;
    links.setGpib(std::move(gpib));
    links.setEthernet(std::move(ethernet));
    QStringList refused;
    // Collects each command refused because an exchange was already running.
    links.busyRefused = [&](const QString& command) { refused.append(command); };

    // The window's driver, and a second one as the locator's probe would make.
    auto d = CreateInstrumentDriver("K500", links);
    // Both drivers share one LinkContext, so the busy guard covers them together: the probe's Read
    // is refused during d's exchange.
    auto probe = CreateInstrumentDriver("V700", links);
    for (IDVM* x : {d.get(), probe.get()}) {
        x->SetGPIBAddress(4);
        x->SetInterfaceType(interfaceType);
    }
    QStringList nestedReplies;
    during = [&] {
        nestedReplies.append(d->SendString("S0", true, 5, 1));
        nestedReplies.append(probe->Read());
    };
    QCOMPARE(d->SendString("*IDN?", true, 2, 0), reply);
    QCOMPARE(nestedReplies, (QStringList{"BUSY", "BUSY"}));
    QCOMPARE(sent, QStringList{"*IDN?"});
    // The probe's Read goes out as READ?, and both refused commands are reported but not sent.
    QCOMPARE(refused, (QStringList{"S0", "READ?"}));
    // The exchange flag is cleared once the outer exchange returns.
    QVERIFY(!links.exchanging());

    // Free again once the exchange is over.
    during = nullptr;
    QCOMPARE(probe->SendString("S0", true, 5, 1), reply);
    QCOMPARE(sent, (QStringList{"*IDN?", "S0"}));
}

void TestDrivers::absentLinks() {
    LinkContext links;
    auto d = CreateInstrumentDriver("K500", links);
    // LinkAbort is set beforehand to show that a GPIB send with no GPIB link clears it and answers
    // "False".
    links.LinkAbort = true;
    d->SetInterfaceType(1);
    QCOMPARE(d->SendString("*IDN?", true, 2, 0), QString("False"));
    QVERIFY(!links.LinkAbort);
    d->SetInterfaceType(2);
    // No device chosen: nothing is opened and the reply is empty.
    QCOMPARE(d->SendString("*IDN?", true, 2, 0), QString());
    links.usb().current.SerialNumber = "FT0001";
    d->SetUSBDevice();
    // Once a device is chosen, the USB send with no usable link answers TIMEOUT and sets
    // LinkAbort.
    QCOMPARE(d->SendString("*IDN?", true, 2, 0), QString("TIMEOUT"));
    QVERIFY(links.LinkAbort);
    d->SetInterfaceType(3);
    // With no Ethernet link the reply is empty.
    QCOMPARE(d->SendString("*IDN?", true, 2, 0), QString());
}

void TestDrivers::accessCodes_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << "*0\r" << true;
    QTest::newRow("accepted with more") << "*0 OK\r" << true;
    QTest::newRow("refused") << "*9\r" << false;
    QTest::newRow("timeout") << "TIMEOUT" << false;
    QTest::newRow("busy") << "BUSY" << false;
    QTest::newRow("empty") << "" << false;
    // Only a reply beginning with "*0" is accepted; a leading blank, a refusal code, TIMEOUT, BUSY
    // or empty are all refused.
    QTest::newRow("leading blank") << " *0\r" << false;
}

void TestDrivers::accessCodes() {
    QFETCH(QString, reply);
    QFETCH(bool, accepted);
    // One scripted reply for each of the three calls below, each of which sends exactly one
    // command.
    Recorded r("K500", {reply, reply, reply});
    RecordingLink* rec = r.rec;
    IDVM* d = r.dvm.get();
    QCOMPARE(EnterSetupMode(*d), accepted);
    QCOMPARE(EnterCalibrationMode(*d), accepted);
    QCOMPARE(LeaveAccessMode(*d), accepted);
    QCOMPARE(rec->sent.size(), 3);
    QCOMPARE(rec->sent[0].command, QString("SYSTEM:PASSWORD 5820163"));
    // The setup password is sent with timeout 5, and the two calibration commands with timeout 10.
    QCOMPARE(rec->sent[0].timeout, short(5));
    QCOMPARE(rec->sent[1].command, QString("CALIBRATE:PASSWORD 6917"));
    QCOMPARE(rec->sent[1].timeout, short(10));
    QCOMPARE(rec->sent[2].command, QString("CAL:PASSWORD 0"));
    QCOMPARE(rec->sent[2].timeout, short(10));
    for (const Sent& s : rec->sent) {
        QVERIFY(s.waitForAck);
        QCOMPARE(s.end, short(1));
    }
}

QTEST_GUILESS_MAIN(TestDrivers)
#include "tst_drivers.moc"
