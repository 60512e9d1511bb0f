/*
 * Tests GpibBus, a simulated GPIB bus driven through ib* calls, on bus-description parsing,
 * descriptor limits, read termination and instrument behaviour. Each test configures a bus from a
 * text, opens device descriptors with ibdev, and checks the status word each call returns. It also
 * checks the per-thread error code and byte count that GpibBus::threadStatus holds. readFrom and
 * write wrap ibrd and ibwrt, and readFrom trims its buffer to the count the read reported.
 */
#include "GpibBus.h"

#include <QTest>

using k500sim::GpibBus;

namespace {

// REOS with LF as the end-of-string byte, given as ibdev's last argument, so a read also stops
// after a '\n'.
constexpr int kEosLf = GpibBus::REOS | '\n';

struct Read {
    QByteArray bytes;
    int sta;
};

Read readFrom(GpibBus& bus, int ud, int count) {
    QByteArray buffer(count, '\0');
    const int sta = bus.ibrd(ud, buffer.data(), count);
    // ibrd fills at most count bytes, and the thread status cnt says how many it wrote, so only
    // those are kept.
    buffer.truncate(GpibBus::threadStatus().cnt);
    return {buffer, sta};
}

int write(GpibBus& bus, int ud, const QByteArray& bytes) {
    return bus.ibwrt(ud, bytes.constData(), long(bytes.size()));
}

} // namespace

class TestGpibBus : public QObject {
    Q_OBJECT
private slots:
    void configure_data();
    void configure();
    void readsEndAtEoiEosOrCount();
    void addressesAndDescriptors();
    void clearAndNewCommandDropUnreadReply();
    void addressCommandMovesTheInstrument();
};

void TestGpibBus::configure_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("ibdevError"); // -1: ibdev at 4 gives a descriptor
    // Descriptions are comma-separated address=model entries plus flags such as noboard and
    // LOCKED. The last column is the error ibdev at address 4 reports afterwards.
    QTest::newRow("two instruments") << "4=k500, 22=V746" << true << -1;
    QTest::newRow("empty bus") << "" << true << int(GpibBus::EBUS);
    QTest::newRow("no board") << "4=k500,noboard" << true << int(GpibBus::ENEB);
    QTest::newRow("locked") << "LOCKED,4=k500" << true << GpibBus::ELCK;
    // Addresses 0 and 31, unknown models, two entries at one address and an entry without a model
    // are all refused.
    QTest::newRow("address 31") << "31=k500" << false << -1;
    QTest::newRow("address 0") << "0=k500" << false << -1;
    QTest::newRow("unknown model") << "4=k600" << false << -1;
    QTest::newRow("two at one address") << "4=k500,4=v746" << false << -1;
    QTest::newRow("no model") << "4" << false << -1;
}

void TestGpibBus::configure() {
    QFETCH(QString, description);
    QFETCH(bool, accepted);
    QFETCH(int, ibdevError);
    GpibBus bus;
    QVERIFY(bus.configure("4=k500"));
    QString error;
    QCOMPARE(bus.configure(description, &error), accepted);
    // An error text is written exactly when configure refuses.
    QCOMPARE(error.isEmpty(), accepted);
    // A text that cannot be read leaves the bus as it was.
    const int ud = bus.ibdev(0, 4, 0, 13, 1, kEosLf);
    // A negative descriptor is expected exactly when the row names an error; for example, the
    // empty bus gives EBUS.
    QCOMPARE(ud < 0, ibdevError >= 0);
    if (ibdevError >= 0) {
        QVERIFY(GpibBus::threadStatus().sta & GpibBus::ERR);
        QCOMPARE(GpibBus::threadStatus().err, ibdevError);
    }
}

void TestGpibBus::readsEndAtEoiEosOrCount() {
    GpibBus bus;
    QVERIFY(bus.configure("4=k500"));
    const int ud = bus.ibdev(0, 4, 0, 13, 1, kEosLf);
    QVERIFY(ud >= GpibBus::kFirstDevice);

    // The command ends with EOI; the reply is one message.
    QCOMPARE(write(bus, ud, "*IDN?"), int(GpibBus::CMPL));
    // After a write, cnt is the number of bytes sent: 5 for "*IDN?".
    QCOMPARE(GpibBus::threadStatus().cnt, 5L);
    // A count of 10 takes the first ten bytes of the identity reply, and END stays clear because
    // the count stopped the read, not EOI.
    Read r = readFrom(bus, ud, 10);
    QCOMPARE(r.bytes, QByteArray("Raroredodi"));
    QVERIFY(!(r.sta & GpibBus::END)); // the count ran out first
    r = readFrom(bus, ud, 128);
    QCOMPARE(r.bytes, QByteArray(",K524,100123,V2.04\r"));
    QVERIFY(r.sta & GpibBus::END);
    // A third read finds nothing left, so the read times out and the error is EABO.
    r = readFrom(bus, ud, 128);
    QCOMPARE(r.sta, GpibBus::ERR | GpibBus::TIMO | GpibBus::CMPL);
    QCOMPARE(GpibBus::threadStatus().err, int(GpibBus::EABO));

    // Lines ending in CR LF: the end-of-string LF ends each read.
    QCOMPARE(bus.line(4)->setFault("crlf"), true);
    write(bus, ud, "T\n");
    r = readFrom(bus, ud, 128);
    QCOMPARE(r.bytes, QByteArray("V2.04\r\n"));
    QVERIFY(r.sta & GpibBus::END);
    QCOMPARE(readFrom(bus, ud, 128).bytes, QByteArray("Build 1187\r\n"));
    // Without end-of-string mode only EOI ends it: the rest of the message at once.
    const int binary = bus.ibdev(0, 4, 0, 13, 1, 0);
    r = readFrom(bus, binary, 128);
    QVERIFY(r.bytes.startsWith("K524\r\n") && r.bytes.endsWith("*0\r\n"));
    QCOMPARE(r.bytes.count("\r\n"), 4);
    QVERIFY(r.sta & GpibBus::END);
    // Commands are logged without their terminators, so "T\n" shows as "T".
    QCOMPARE(bus.line(4)->commandLog(), (QStringList{"*IDN?", "T"}));
}

void TestGpibBus::addressesAndDescriptors() {
    GpibBus bus;
    QVERIFY(bus.configure("4=k500,22=v746"));
    short listener = -1;
    QCOMPARE(bus.ibln(0, 22, 0, &listener), int(GpibBus::CMPL));
    QCOMPARE(listener, short(1));
    QCOMPARE(bus.ibln(0, 5, 0, &listener), int(GpibBus::CMPL));
    QCOMPARE(listener, short(0));
    // Board 0 reports listener 1 at address 22 and 0 at the empty address 5, while board
    // descriptor 3 does not exist.
    QVERIFY(bus.ibln(3, 5, 0, &listener) & GpibBus::ERR); // no such board descriptor

    // Nobody at 5: a descriptor is had, but writing to it finds no listener.
    const int nobody = bus.ibdev(0, 5, 0, 13, 1, kEosLf);
    QVERIFY(nobody >= 0);
    QVERIFY(write(bus, nobody, "*IDN?") & GpibBus::ERR);
    QCOMPARE(GpibBus::threadStatus().err, int(GpibBus::ENOL));
    // The error code stays until another call fails, as linux-gpib keeps it.
    QCOMPARE(bus.ibonl(nobody, 0), int(GpibBus::CMPL));
    QCOMPARE(GpibBus::threadStatus().err, int(GpibBus::ENOL));
    QVERIFY(bus.ibonl(nobody, 0) & GpibBus::ERR); // already given back

    // Address 31 is out of range, so there is no descriptor and the error is EARG.
    QCOMPARE(bus.ibdev(0, 31, 0, 13, 1, kEosLf), -1);
    QCOMPARE(GpibBus::threadStatus().err, int(GpibBus::EARG));

    QList<int> taken;
    // Fills the table with kMaxDevices descriptors; one more gives ETAB, and giving them all back
    // leaves none open.
    for (int i = 0; i < GpibBus::kMaxDevices; ++i)
        taken.append(bus.ibdev(0, 4, 0, 13, 1, kEosLf));
    QVERIFY(!taken.contains(-1));
    QCOMPARE(bus.openDescriptors(), GpibBus::kMaxDevices);
    QCOMPARE(bus.ibdev(0, 4, 0, 13, 1, kEosLf), -1);
    QCOMPARE(GpibBus::threadStatus().err, int(GpibBus::ETAB));
    for (int ud : taken)
        bus.ibonl(ud, 0);
    QCOMPARE(bus.openDescriptors(), 0);
}

void TestGpibBus::clearAndNewCommandDropUnreadReply() {
    GpibBus bus;
    QVERIFY(bus.configure("4=k500"));
    const int ud = bus.ibdev(0, 4, 0, 13, 1, kEosLf);
    write(bus, ud, "*IDN?");
    // ibclr discards the pending reply, so the next read times out.
    QCOMPARE(bus.ibclr(ud), int(GpibBus::CMPL));
    QVERIFY(readFrom(bus, ud, 128).sta & GpibBus::TIMO);

    write(bus, ud, "*IDN?");
    // Only 4 bytes of the identity are read before a new command is sent. The rest is dropped, and
    // the next read holds only the new command's "*0".
    readFrom(bus, ud, 4);
    write(bus, ud, "CAL:PASSWORD 0");
    QCOMPARE(readFrom(bus, ud, 128).bytes, QByteArray("*0\r"));
}

void TestGpibBus::addressCommandMovesTheInstrument() {
    GpibBus bus;
    QVERIFY(bus.configure("15=k500"));
    const int old = bus.ibdev(0, 15, 0, 13, 1, kEosLf);
    // After the address command the instrument is found only at 7, and its command log moves with
    // it.
    write(bus, old, "SYST:COMM:GPIB:ADDR 07\n");
    QVERIFY(!bus.instrument(15));
    QVERIFY(bus.instrument(7));
    const int moved = bus.ibdev(0, 7, 0, 13, 1, kEosLf);
    write(bus, moved, "*IDN?\n");
    QCOMPARE(readFrom(bus, moved, 30).bytes, QByteArray("Raroredodi,K524,100123,V2.04\r"));
    QCOMPARE(bus.instrument(7)->commandLog(), (QStringList{"SYST:COMM:GPIB:ADDR 07", "*IDN?"}));
}

QTEST_GUILESS_MAIN(TestGpibBus)
#include "tst_gpibbus.moc"
