/*
 * Tests the UDP Ethernet link against simulated modules that listen on loopback addresses such as
 * 127.0.0.2. The tests cover request and reply exchanges with their end conditions and silence
 * time-outs, the filtering of replies by sender, send failures, parsing and ordering of discovery
 * answers, module configuration commands, saving the link to settings, and the bounds the link
 * keeps under floods. Each test builds a Net, which owns a temporary settings store and a
 * LinkContext. It points the link's current device at a SimModule, calls EthernetTransact,
 * EthernetDiscover or EthernetModuleCommand, and then checks both the returned text and what the
 * module logged. Listeners on the context's trace collect the Dropped entries the link reports.
 */
#include "DriverFactory.h"
#include "EthernetLink.h"
#include "IDVM.h"
#include "LinkContext.h"
#include "LinkWait.h"
#include "SimModule.h"
#include "TempSettings.h"
#include "TextTrim.h"
#include "UdpEthernetLink.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using D = EthernetDevice;

namespace {

// The calibrator's identity reply, ending in a single CR, so an exchange with end condition 0
// completes exactly here.
const QString kIdentity = QStringLiteral("Raroredodi,K524,100123,V2.04\r");

// A program's link state with a settings store of its own, its discovery on loopback.
struct Net {
    // The store is set up before any exchange so that discovery broadcasts reach SimModules bound
    // on 127.0.0.x instead of a real network.
    Net() { UseLoopbackBroadcast(settings.store()); }
    EthernetLink& ethernet() { return links.ethernet(); }
    // The static_cast is valid only while the context's Ethernet link is a UdpEthernetLink; tests
    // use it to reach the data and command sockets directly.
    UdpEthernetLink& udp() { return static_cast<UdpEthernetLink&>(links.ethernet()); }
    void pointAt(const SimModule& m) {
        // Addresses are kept padded to a fixed width by D::fixed, so the tests compare them with
        // fixed() values and use TrimSpaces when they want the plain address.
        ethernet().current.IP = D::fixed(m.ip(), D::kIPWidth);
        ethernet().current.Port = m.dataPort();
    }
    // A calibrator driver whose link is the module.
    std::unique_ptr<IDVM> driverFor(const SimModule& m) {
        // The driver copies the link's current device when SetEthernetDevice runs, so the module
        // must be chosen first; driverTalksThroughItsOwnCopy shows that later moves are not
        // followed.
        pointAt(m);
        auto dvm = CreateInstrumentDriver("K500", links);
        dvm->SetEthernetDevice();
        dvm->SetInterfaceType(InterfaceEthernet);
        return dvm;
    }
    // Always waits for a reply; the timeout is in seconds of silence, and end selects completion:
    // 0 at the first CR, 1 at a status code such as "*0\r", 2 never.
    QString transact(const QString& command, short timeout, short end) {
        return ethernet().EthernetTransact(command, true, timeout, end);
    }

    TempSettings settings;
    // Declared after settings because members are built in order and the context keeps the store's
    // address; destruction in reverse order keeps the store alive for as long as links needs it.
    LinkContext links{&settings.store()};
};

// Sends a datagram to a socket of the program from an address and port of this machine.
void sendFrom(const QString& address, quint16 port, const QUdpSocket* to, const QByteArray& bytes) {
    // ShareAddress and ReuseAddressHint let this socket take an address and port a module already
    // holds, such as the module's own data port in repliesOnlyFromTheModule.
    QUdpSocket s;
    QVERIFY(s.bind(QHostAddress(address), port,
                   QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    // The destination is always LocalHost at the program's port; only the source address and port
    // differ between callers, and those are what the link's sender filter checks.
    QCOMPARE(s.writeDatagram(bytes, QHostAddress::LocalHost, to->localPort()), bytes.size());
}

// True inside a network namespace of the test's own that has nothing but loopback.
bool privateNetwork() {
    // Opt-in by environment variable, so an ordinary run never assumes its host has no routes.
    if (qEnvironmentVariable("K500_PRIVATE_NET") != QLatin1String("1"))
        return false;
    // One non-loopback interface is enough to refuse, because it could give a route to an outside
    // address.
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        if (!(i.flags() & QNetworkInterface::IsLoopBack))
            return false;
    return true;
}

} // namespace

class TestEthernet : public QObject {
    Q_OBJECT
private slots:
    void exchanges_data();
    void exchanges();
    void repliesOnlyFromTheModule_data();
    void repliesOnlyFromTheModule();
    void nothingSent_data();
    void nothingSent();
    void noWaitForAck();
    void driverTalksThroughItsOwnCopy();
    void sendFailures();
    void unreachableModule();
    void discoveryReplies_data();
    void discoveryReplies();
    void modulesInReadOrder_data();
    void modulesInReadOrder();
    void strayDatagramLeavesAnEmptyEntry();
    void noModuleAnswers();
    void moduleCommands_data();
    void moduleCommands();
    void settingsRoundTrip();
    void localAddress();
    void strangersAcknowledgementIsNoAnswer();
    void lateReplyIsNotTakenForTheNext();
    void exitCodeGoesOutAtShutdown();
    void floodIsBounded();
};

// Each row drives one exchange against a module; firstProgress checks the first partial reply that
// was reported while the exchange was still waiting.
void TestEthernet::exchanges_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("fixedReply"); // null: the calibrator's own
    QTest::addColumn<QString>("faults");
    QTest::addColumn<short>("timeout");
    QTest::addColumn<short>("end");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("firstProgress"); // empty: not checked

    QTest::newRow("identity, complete at the CR")
        << "*IDN?" << QByteArray() << "" << short(2) << short(0) << kIdentity << kIdentity;
    QTest::newRow("status code completes a listing")
        << "Q1" << QByteArray("12\r-34\r*0\r") << "" << short(2) << short(1) << "12\r-34\r*0\r"
        << "";
    // The first datagram ends after "ab*": progress reports it, but a star without its digit and
    // CR does not complete end 1, so the link waits 300 ms for "0\r".
    QTest::newRow("star in one datagram, digit and CR in the next")
        << "Q2" << QByteArray("ab*0\r") << "split=3,splitDelayMs=300" << short(2) << short(1)
        << "ab*0\r"
        << "ab*";
    // With split=2 the first datagram is "ab" and the rest follows in 600 ms steps; each arrival
    // restarts the 1 s silence, so the exchange completes instead of timing out.
    QTest::newRow("every datagram starts the silence again")
        << "Q3" << QByteArray("abcdef\r") << "split=2,splitDelayMs=600" << short(1) << short(0)
        << "abcdef\r"
        << "ab";
    // With end 0 the reply is the whole datagram that holds the CR, both lines included, not cut
    // at the first CR.
    QTest::newRow("the whole datagram, not the first line")
        << "Q4" << QByteArray("one\rtwo\r") << "" << short(2) << short(0) << "one\rtwo\r"
        << "";
    // The first star is followed by 'b', not by a digit and CR, so end 1 never completes even
    // though "*0\r" comes later; progress still saw the whole datagram.
    QTest::newRow("the first star decides")
        << "Q5" << QByteArray("a*b\r*0\r") << "" << short(1) << short(1) << "TIMEOUT"
        << "a*b\r*0\r";
    // End condition 2 has no completing text, so even a valid status code ends in TIMEOUT.
    QTest::newRow("end condition 2 never completes")
        << "Q6" << QByteArray("*0\r") << "" << short(1) << short(2) << "TIMEOUT"
        << "*0\r";
    QTest::newRow("silent calibrator")
        << "*IDN?" << QByteArray() << "silent" << short(1) << short(0) << "TIMEOUT"
        << "";
    // The crlf fault makes the module end its reply with CR LF, and the link returns both
    // unchanged.
    QTest::newRow("line ends kept as they come") << "*IDN?" << QByteArray() << "crlf" << short(2)
                                                 << short(0) << "Raroredodi,K524,100123,V2.04\r\n"
                                                 << "";
}

void TestEthernet::exchanges() {
    QFETCH(QString, command);
    QFETCH(QByteArray, fixedReply);
    QFETCH(QString, faults);
    QFETCH(short, timeout);
    QFETCH(short, end);
    QFETCH(QString, reply);
    QFETCH(QString, firstProgress);
    SimModule m(2);
    // A null array means no fixed reply, and the model answers by itself; isNull is used rather
    // than isEmpty so that an empty reply could still be scripted.
    if (!fixedReply.isNull())
        m.model.setFixedReply(command.toLatin1(), fixedReply);
    // "split=3,splitDelayMs=300" becomes name and value pairs; value(1) gives an empty value for a
    // bare fault such as "silent".
    for (const QString& fault : faults.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList nameValue = fault.split(QLatin1Char('='));
        QVERIFY(m.module.line().setFault(nameValue[0], nameValue.value(1)));
    }
    Net n;
    n.pointAt(m);
    QStringList progress;
    // The callback receives the reply gathered so far; only its first call is compared.
    n.links.receiveProgress = [&](const QString& soFar) { progress.append(soFar); };

    QCOMPARE(n.transact(command, timeout, end), reply);
    // Exactly one command reached the module, so a timed-out exchange is not retried.
    QCOMPARE(m.received(), QStringList{command});
    if (!firstProgress.isEmpty())
        QCOMPARE(progress.value(0), firstProgress);
}

void TestEthernet::repliesOnlyFromTheModule_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port"); // 0: the module's data port
    QTest::newRow("another address") << "127.0.0.9" << 0;
    QTest::newRow("the module's address, another port") << "127.0.0.2" << 4001;
}

void TestEthernet::repliesOnlyFromTheModule() {
    QFETCH(QString, address);
    QFETCH(int, port);
    SimModule m(2);
    // The module answers 400 ms late, so the forged datagram sent at 100 ms is read while the
    // exchange is still waiting.
    m.module.line().setFault("slowMs", "400");
    Net n;
    n.pointAt(m);
    // Port 0 in the table stands for the module's data port, so the first row differs from the
    // module only by address and the second only by port.
    const quint16 from = quint16(port ? port : m.dataPort());
    QList<TraceEntry> dropped;
    n.links.trace().addListener([&](const TraceEntry& e) {
        if (e.direction == TraceEntry::Direction::Dropped)
            dropped.append(e);
    });
    // The forged datagram holds a complete status code; if the link accepted it, the exchange
    // would return it instead of the identity.
    QTimer::singleShot(100, [&] { sendFrom(address, from, n.udp().UDPData(), "*0\rNOT IT\r"); });
    QCOMPARE(n.transact("*IDN?", 2, 0), kIdentity);
    // The I/O trace shows what was dropped, and why.
    QCOMPARE(dropped.size(), 1);
    // The trace names the foreign sender as "Ethernet address:port", and the drop reason names the
    // module the link expected.
    QCOMPARE(dropped[0].link, QStringLiteral("Ethernet %1:%2").arg(address).arg(from));
    QCOMPARE(dropped[0].text, QString("*0\rNOT IT\r"));
    QVERIFY(dropped[0].outcome.startsWith("not from 127.0.0.2:"));
}

void TestEthernet::nothingSent_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("port");
    QTest::newRow("blank address") << "" << 10002;
    QTest::newRow("port 0") << "127.0.0.2" << 0;
    // 75538 truncated to 16 bits is 10002, the module's real port, so the range must be checked
    // before any narrowing or the command would reach the module.
    QTest::newRow("port beyond UDP's") << "127.0.0.2" << 75538; // 10002 + 65536
    QTest::newRow("not an address") << "module-two" << 10002;
}

void TestEthernet::nothingSent() {
    QFETCH(QString, ip);
    QFETCH(int, port);
    SimModule m(2);
    Net n;
    n.ethernet().current.IP = D::fixed(ip, D::kIPWidth);
    n.ethernet().current.Port = port;
    // An empty string, unlike "TIMEOUT", tells the caller that nothing was sent.
    QCOMPARE(n.transact("*IDN?", 1, 0), QString());
    // Gives a datagram that was wrongly sent time to arrive before the module's log is checked.
    QTest::qWait(200);
    QVERIFY(m.received().isEmpty());
}

void TestEthernet::noWaitForAck() {
    SimModule m(2);
    Net n;
    n.pointAt(m);
    // With waiting off the call returns an empty string at once; QTRY_COMPARE then polls until the
    // module has logged the command.
    QCOMPARE(n.ethernet().EthernetTransact("*IDN?", false, 5, 0), QString());
    QTRY_COMPARE(m.received(), QStringList{"*IDN?"});
}

void TestEthernet::driverTalksThroughItsOwnCopy() {
    SimModule m(2);
    // The module sends CR LF, yet the driver's reply is expected to equal the identity ending in
    // CR alone.
    m.module.line().setFault("crlf");
    SimModule other(3);
    Net n;
    const std::unique_ptr<IDVM> driver = CreateInstrumentDriver("K500", n.links);
    driver->SetInterfaceType(InterfaceEthernet);
    n.pointAt(m);
    driver->SetEthernetDevice();
    n.pointAt(other); // the link's current device moves on; the driver keeps its copy

    QCOMPARE(driver->SendString("*IDN?", true, 2, 0), kIdentity);
    QCOMPARE(m.received(), QStringList{"*IDN?"});
    QVERIFY(other.received().isEmpty());
    // The description ends with the driver's own copy of the address, padded to the fixed IP
    // width.
    QCOMPARE(driver->GetDescription(),
             QString("Raroredodi K500\r\nEthernet \r\n127.0.0.2           "));
}

void TestEthernet::sendFailures() {
    SimModule m(2);
    Net n;
    n.pointAt(m);
    QList<QPair<QString, bool>> shown;
    n.ethernet().socketMessage = [&](const QString& text, bool warning) {
        shown.append({text, warning});
    };
    // More than one datagram can carry: the socket's own words, in a plain message.
    QCOMPARE(n.transact(QString(70000, QLatin1Char('x')), 1, 0), QString());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].first, QString("Datagram was too large to send"));
    QVERIFY(!shown[0].second);
    // The short wait lets any datagram that was sent anyway arrive before the module's log is
    // checked.
    QTest::qWait(100);
    QVERIFY(m.received().isEmpty());
}

void TestEthernet::unreachableModule() {
    // Only where nothing can leave the machine: a namespace with loopback alone, in which no
    // address but loopback has a route.
    if (!privateNetwork())
        QSKIP("needs a private network namespace (run through netns-run.sh)");
    Net n;
    QList<QPair<QString, bool>> shown;
    n.ethernet().socketMessage = [&](const QString& text, bool warning) {
        shown.append({text, warning});
    };
    // Inside the private namespace there is no route to this address, so the send itself fails
    // rather than timing out.
    n.ethernet().current.IP = D::fixed("192.0.2.10", D::kIPWidth);
    n.ethernet().current.Port = 10001;
    QCOMPARE(n.transact("*IDN?", 1, 0), QString());
    QCOMPARE(shown.size(), 1);
    // For an unreachable network the link adds a hint about the subnet to the socket's text and
    // shows it as a warning.
    QCOMPARE(shown[0].first,
             QString("Network unreachable\rPC and Meter must be in the same subnet"));
    QVERIFY(shown[0].second);
}

void TestEthernet::discoveryReplies_data() {
    QTest::addColumn<QByteArray>("reply"); // null: the module's own
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("port");
    // The three flag characters follow the two characters after the port; in the module's own
    // answer "01SME00" they are 'S', 'M' and 'E'.
    QTest::addColumn<QString>("flags"); // Flag3, AddressMode, Flag5
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("device");

    // Fields are counted by slashes: MAC before the first, port before the second, owner between
    // the fourth and fifth, and device after the fifth.
    QTest::newRow("the module's own layout")
        << QByteArray() << true << "00-20-4A-00-00-02" << 10002 << "SME"
        << "Vivireza"
        << "V746 DMM";
    // Without any slash after the leading 'A' the answer is not usable, and discovery reports
    // nothing found, though an entry is still listed.
    QTest::newRow("no slash: not usable")
        << QByteArray("A00204A000002") << false << "" << 0 << "   "
        << ""
        << "";
    QTest::newRow("MAC alone") << QByteArray("A0020/") << true << "0020" << 0 << "   "
                               << ""
                               << "";
    QTest::newRow("port, nothing after") << QByteArray("Amac/123/") << true << "mac" << 123 << "   "
                                         << ""
                                         << "";
    QTest::newRow("flags cut short") << QByteArray("Amac/123/01SI") << true << "mac" << 123 << "SI "
                                     << ""
                                     << "";
    // Flags are taken by position, so the third slash itself becomes Flag5, and the owner and
    // device still follow the fourth and fifth slashes.
    QTest::newRow("Flag5 is the slash that follows")
        << QByteArray("Amac/7/01xy/a/OWN/DEV") << true << "mac" << 7 << "xy/"
        << "OWN"
        << "DEV";
    // Only four slashes: without a fifth, neither the owner nor the device is taken.
    QTest::newRow("no slash after the owner")
        << QByteArray("Amac/7/01SME00/6.10/Vivireza") << true << "mac" << 7 << "SME"
        << ""
        << "";
    // Owner and device are cut to eight characters, so "ABCDEFGHIJ" becomes "ABCDEFGH".
    QTest::newRow("names cut to eight")
        << QByteArray("Amac/7/01SIE00/6.10/ABCDEFGHIJ/KLMNOPQRST") << true << "mac" << 7 << "SIE"
        << "ABCDEFGH"
        << "KLMNOPQR";
    // A port that does not parse as a number is stored as 0, while the fields after it are still
    // read.
    QTest::newRow("port not a number")
        << QByteArray("Amac/x1/01SIE00/6.10/o/d") << true << "mac" << 0 << "SIE"
        << "o"
        << "d";
}

void TestEthernet::discoveryReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, found);
    QFETCH(QString, mac);
    QFETCH(int, port);
    QFETCH(QString, flags);
    QFETCH(QString, owner);
    QFETCH(QString, device);
    SimModule m(2);
    if (!reply.isNull())
        m.module.setDiscoveryReply(reply);
    Net n;
    QCOMPARE(n.ethernet().EthernetDiscover(), found);
    // Discovery sends a single "X" datagram and nothing else to the module.
    QCOMPARE(m.module.datagramLog(), QStringList{"X"});
    const QList<D>& list = n.ethernet().modules;
    // Entry 0 is a default, blank device; the modules found start at index 1.
    QCOMPARE(list.size(), 2);
    const D& d = list[1];
    const QString sent = reply.isNull() ? "A00-20-4A-00-00-02/10002/01SME00/6.10/Vivireza/V746 DMM"
                                        : QString::fromLatin1(reply);
    // The raw answer is stored whole, padded or cut to the reply width, whether or not it parsed.
    QCOMPARE(d.DiscoveryReply, D::fixed(sent, D::kReplyWidth));
    QCOMPARE(d.IP, D::fixed("127.0.0.2", D::kIPWidth));
    QCOMPARE(d.MAC, D::fixed(mac, D::kMACWidth));
    QCOMPARE(d.Port, port);
    QCOMPARE(QString() + d.Flag3 + d.AddressMode + d.Flag5, flags);
    QCOMPARE(d.OwnerName, D::fixed(owner, D::kOwnerNameWidth));
    QCOMPARE(d.DeviceName, D::fixed(device, D::kDeviceNameWidth));
    // Discovery does not ask the instrument, so Identity keeps its default.
    QCOMPARE(d.Identity, D().Identity);
}

void TestEthernet::modulesInReadOrder_data() {
    QTest::addColumn<int>("delay2");
    QTest::addColumn<int>("delay3");
    QTest::addColumn<QStringList>("order");
    // Discovery delays of 0 and 20 ms decide which answer is read first; entries follow read
    // order, not address order.
    QTest::newRow("127.0.0.2 first") << 0 << 20 << QStringList{"127.0.0.2", "127.0.0.3"};
    QTest::newRow("127.0.0.3 first") << 20 << 0 << QStringList{"127.0.0.3", "127.0.0.2"};
}

void TestEthernet::modulesInReadOrder() {
    QFETCH(int, delay2);
    QFETCH(int, delay3);
    QFETCH(QStringList, order);
    SimModule two(2), three(3);
    two.module.setDiscoveryDelayMs(delay2);
    three.module.setDiscoveryDelayMs(delay3);
    Net n;
    QVERIFY(n.ethernet().EthernetDiscover());
    const QList<D>& list = n.ethernet().modules;
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].IP, D().IP);
    QCOMPARE(TrimSpaces(list[1].IP), order[0]);
    QCOMPARE(TrimSpaces(list[2].IP), order[1]);
    // Checking the port as well ties each entry's fields to the same answer as its address.
    QCOMPARE(list[1].Port, order[0].endsWith('2') ? 10002 : 10003);
}

void TestEthernet::strayDatagramLeavesAnEmptyEntry() {
    SimModule two(2), stray(3), four(4);
    // The stray answer arrives between module 2 (0 ms) and module 4 (30 ms), so it takes index 2
    // as a blank entry and module 4 moves to index 3.
    stray.module.setDiscoveryReply("?? not a module");
    stray.module.setDiscoveryDelayMs(15);
    four.module.setDiscoveryDelayMs(30);
    Net n;
    QVERIFY(n.ethernet().EthernetDiscover());
    const QList<D>& list = n.ethernet().modules;
    QCOMPARE(list.size(), 4);
    QCOMPARE(TrimSpaces(list[1].IP), QString("127.0.0.2"));
    QCOMPARE(list[2].IP, D().IP);
    QCOMPARE(list[2].DiscoveryReply, D().DiscoveryReply);
    QCOMPARE(TrimSpaces(list[3].IP), QString("127.0.0.4"));
    QCOMPARE(TrimSpaces(list[3].MAC), four.mac());
}

void TestEthernet::noModuleAnswers() {
    Net n;
    D earlier;
    earlier.IP = D::fixed("127.0.0.7", D::kIPWidth);
    // The list is filled in advance to show that a failed discovery leaves an earlier list as it
    // was.
    n.ethernet().modules = {D(), earlier};
    QElapsedTimer t;
    t.start();
    QVERIFY(!n.ethernet().EthernetDiscover());
    QVERIFY(t.elapsed() >= 900); // it gave the modules their second
    QCOMPARE(n.ethernet().modules.size(), 2);
    QCOMPARE(n.ethernet().modules[1].IP, earlier.IP);
}

// Each row selects a module by MAC with "W" and then sends "L"; "A" is the module's acceptance.
void TestEthernet::moduleCommands_data() {
    QTest::addColumn<QString>("chosen"); // "*": the module's MAC
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<bool>("staleAnswerWaiting");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("moduleGot"); // "W*": "W" and the module's MAC

    QTest::newRow("accepted") << "*" << QStringList() << false << "A" << QStringList{"W*", "L"};
    QTest::newRow("refused") << "*" << QStringList{"L"} << false << "" << QStringList{"W*", "L"};
    // No module has this MAC, so "W" goes unanswered and "L" is never sent.
    QTest::newRow("W unanswered: no command")
        << "00-20-4A-00-00-99" << QStringList() << false << "" << QStringList{"W00-20-4A-00-00-99"};
    QTest::newRow("none chosen: nothing sent")
        << "" << QStringList() << false << "" << QStringList();
    // A stray "A" that was already waiting on the command socket must not be taken as the answer
    // to "W".
    QTest::newRow("an old answer is no answer to W")
        << "00-20-4A-00-00-99" << QStringList() << true << "" << QStringList{"W00-20-4A-00-00-99"};
}

void TestEthernet::moduleCommands() {
    QFETCH(QString, chosen);
    QFETCH(QStringList, refused);
    QFETCH(bool, staleAnswerWaiting);
    QFETCH(QString, reply);
    QFETCH(QStringList, moduleGot);
    SimModule m(2);
    m.module.refuse(refused);
    Net n;
    // "*" in the table stands for the module's MAC, which is known only at run time.
    n.ethernet().SelectedModuleMAC = chosen == "*" ? m.mac() : chosen;
    // The module as the window knows it once chosen: its address tells its answers.
    n.pointAt(m);
    n.ethernet().current.MAC = D::fixed(m.mac(), D::kMACWidth);
    if (staleAnswerWaiting) {
        // The stale answer comes from another address and port; QTRY_VERIFY waits until it is
        // queued, so the command starts with it pending.
        sendFrom("127.0.0.9", 4002, n.udp().UDPCommand(), "A");
        QTRY_VERIFY(n.udp().UDPCommand()->hasPendingDatagrams());
    }
    QCOMPARE(n.ethernet().EthernetModuleCommand("L"), reply);
    // Gives a late "L" time to reach the module before its log is compared.
    QTest::qWait(100);
    // The table cannot hold the run-time MAC, so "W*" is expanded here.
    moduleGot.replaceInStrings("W*", "W" + m.mac());
    QCOMPARE(m.module.datagramLog(), moduleGot);
}

void TestEthernet::settingsRoundTrip() {
    Net n;
    D& d = n.ethernet().current;
    d.IP = D::fixed("127.0.0.5", D::kIPWidth);
    d.Port = 10005;
    d.MAC = D::fixed("00-20-4A-00-00-05", D::kMACWidth);
    // Saving writes the interface name and the plain, unpadded address, port and MAC.
    EthernetSaveSettings(n.links);
    SettingsStore& s = n.settings.store();
    QCOMPARE(s.read("DVM1_Interface"), QString("Ethernet"));
    QCOMPARE(s.read("Ethernet_IP"), QString("127.0.0.5"));
    QCOMPARE(s.read("Ethernet_Port"), QString("10005"));
    QCOMPARE(s.read("Ethernet_MAC"), QString("00-20-4A-00-00-05"));

    // A fresh context on the same store stands for the next start of the program; loading restores
    // the padded values that were saved.
    LinkContext later(&s);
    EthernetLoadSettings(later);
    QCOMPARE(later.ethernet().current.IP, d.IP);
    QCOMPARE(later.ethernet().current.Port, d.Port);
    QCOMPARE(later.ethernet().current.MAC, d.MAC);
}

void TestEthernet::localAddress() {
    Net n;
    // With the loopback broadcast set up, the workstation's own address is the loopback address.
    QCOMPARE(n.ethernet().LocalIP(), QString("127.0.0.1"));
    // A broadcast setting that is not an address leaves no local address, and discovery then
    // fails.
    n.settings.store().write("Ethernet_BroadcastAddress", "modules");
    QCOMPARE(n.ethernet().LocalIP(), QString());
    QVERIFY(!n.ethernet().EthernetDiscover());
}

// The selected module is gone; another host answers "A" to everything on the modules' port.
void TestEthernet::strangersAcknowledgementIsNoAnswer() {
    Net n;
    D gone;
    gone.IP = D::fixed("127.0.0.7", D::kIPWidth);
    gone.MAC = D::fixed("00-20-4A-00-00-07", D::kMACWidth);
    n.ethernet().modules = {D(), gone};
    n.ethernet().SelectedModuleMAC = "00-20-4A-00-00-07";
    // Bound to the loopback broadcast address on the modules' port, this socket receives what the
    // link broadcasts to modules.
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress("127.255.255.255"), EthernetLink::kModulePort,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress("127.0.0.9"), 0));
    int answered = 0;
    connect(&listener, &QUdpSocket::readyRead, [&] {
        while (listener.hasPendingDatagrams()) {
            const QNetworkDatagram d = listener.receiveDatagram();
            stranger.writeDatagram("A", d.senderAddress(), quint16(d.senderPort()));
            ++answered;
        }
    });
    QStringList dropped;
    n.links.trace().addListener([&](const TraceEntry& e) {
        if (e.direction == TraceEntry::Direction::Dropped)
            dropped << e.outcome;
    });
    QCOMPARE(n.ethernet().EthernetModuleCommand("L"), QString());
    QCOMPARE(answered, 1); // "W" only: with no log-in, the command never went
    QCOMPARE(dropped, QStringList{"not from the selected module 127.0.0.7"});
}

// Range 1's reply 2.5 s late on a 1 s time-out is dropped, not taken for range 2's.
void TestEthernet::lateReplyIsNotTakenForTheNext() {
    SimModule m(2);
    Net n;
    const auto dvm = n.driverFor(m);
    // A first exchange for range 2 records the reply that the last exchange must repeat.
    const QString range2 = dvm->SendString("CAL:PRINT 2", true, 5, 1);
    QVERIFY(range2.endsWith("*0\r") && range2.size() > 4);
    // The next reply arrives 2.5 s late, after the 1 s silence has ended the range 1 exchange.
    m.module.line().setFault("lateOnceMs", "2500");
    QCOMPARE(dvm->SendString("CAL:PRINT 1", true, 1, 1), QString("TIMEOUT"));
    QCOMPARE(dvm->SendString("CAL:PRINT 2", true, 5, 1), range2);
    // The expected log shows that the driver sends "*IDN?" after the timed-out command and before
    // the next one.
    QCOMPARE(m.received(), (QStringList{"CAL:PRINT 2", "CAL:PRINT 1", "*IDN?", "CAL:PRINT 2"}));
}

// A program shut down while an operation had the calibrator in setup mode sends the exit code
// on this link too.
void TestEthernet::exitCodeGoesOutAtShutdown() {
    SimModule m(2);
    Net n;
    const auto dvm = n.driverFor(m);
    // A 300 ms delay keeps the password exchange waiting when shutdown begins at 100 ms.
    m.module.line().setFault("slowMs", "300");
    QTimer::singleShot(100, [&] { n.links.beginShutdown(); });
    dvm->SendString("SYSTEM:PASSWORD 5820163", true, 5, 1);
    // Shutdown is finished with the driver, so the exit command goes out through that driver's
    // link.
    n.links.finishShutdown(dvm.get());
    EndLinkShutdown();
    // QTRY_COMPARE because the exit datagram reaches the module asynchronously.
    QTRY_COMPARE(m.received(), (QStringList{"SYSTEM:PASSWORD 5820163", "CAL:PASSWORD 0"}));
}

// One host flooding the program's sockets: discovery lists a bounded number of modules, the
// reply buffer holds a bounded number of bytes, and the trace says what was dropped.
void TestEthernet::floodIsBounded() {
    SimModule m(2);
    Net n;
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress("127.255.255.255"), EthernetLink::kModulePort,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    QUdpSocket flooder;
    QVERIFY(flooder.bind(QHostAddress("127.0.0.9"), 0));
    // The flooder sends copies of the module's real answer, so every copy parses as a module.
    const QByteArray answer = m.module.discoveryReply();
    connect(&listener, &QUdpSocket::readyRead, [&] {
        while (listener.hasPendingDatagrams()) {
            const QNetworkDatagram d = listener.receiveDatagram();
            if (d.data() == "X")
                for (int i = 0; i < 300; ++i)
                    flooder.writeDatagram(answer, d.senderAddress(), quint16(d.senderPort()));
        }
    });
    QStringList dropped;
    n.links.trace().addListener([&](const TraceEntry& e) {
        if (e.direction == TraceEntry::Direction::Dropped)
            dropped << e.outcome;
    });
    QVERIFY(n.ethernet().EthernetDiscover());
    // The entry count stays at 33 or fewer however many answers arrive, and a single trace entry
    // reports the dropped ones.
    QVERIFY2(n.ethernet().modules.size() <= 33,
             qPrintable(QString::number(n.ethernet().modules.size())));
    QCOMPARE(dropped.size(), 1);
    QVERIFY2(dropped[0].contains("discovery answers dropped"), qPrintable(dropped[0]));

    // Between exchanges, the module streams bytes with no line end at the data socket: the
    // buffer stops growing at its bound, and the next exchange still gets its own reply.
    n.pointAt(m);
    m.module.line().setFault("flood");
    // With waiting off this only sends "X"; the flood then streams into the data socket with no
    // exchange running.
    n.ethernet().EthernetTransact("X", false, 1, 0);
    QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 2, 5000);
    // 262144 is 256 * 1024 bytes, the bound on unread data.
    QVERIFY2(dropped[1].startsWith("more than 262144 bytes waiting"), qPrintable(dropped[1]));
    m.module.line().setFault("flood", "0");
    // After the flood stops, the next exchange gets its own identity, not the flood's bytes.
    QCOMPARE(n.transact("*IDN?", 2, 0), kIdentity);

    // During an exchange whose reply never completes (no status code after the identity), the
    // reply stops growing at the bound and the exchange times out.
    m.module.line().setFault("flood");
    // End 1 needs a status code that the flood never sends, so the exchange times out.
    QCOMPARE(n.transact("*IDN?", 1, 1), QString("TIMEOUT"));
    QCOMPARE(dropped.size(), 3);
    QVERIFY2(dropped[2].startsWith("more than 262144 bytes"), qPrintable(dropped[2]));
    // The partial reply kept for the caller begins with the real identity and stops growing at the
    // 256 KiB bound.
    QVERIFY2(n.links.partialReply.startsWith(kIdentity) &&
                 n.links.partialReply.size() <= 256 * 1024,
             qPrintable(QString::number(n.links.partialReply.size())));
}

QTEST_GUILESS_MAIN(TestEthernet)
#include "tst_ethernet.moc"
