// The USB link over simulated FTDI devices: a fake sysfs tree whose device nodes are the
// simulators' pseudo-terminals, so the link's own sysfs, termios and exchange code runs.

#include "CalDataGroup.h"
#include "DriverFactory.h"
#include "LinkContext.h"
#include "LinkWait.h"
#include "SysfsFtdiLibrary.h"
#include "TempSettings.h"
#include "UsbLink.h"
#include "UsbSims.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using Family = k500sim::CalibratorModel::Family;

namespace {

const QString kK500Identity = QStringLiteral("Raroredodi,K524,100123,V2.04\r");

// A link context whose USB link sees the devices of `sims`.
struct UsbBench {
    UsbBench() : links(&settings.store()), usb(sims.attachTo(links)) {}
    // Makes device `serial` the current one.
    void choose(const QString& serial) {
        usb.current = UsbDevice();
        usb.current.SerialNumber = serial;
    }
    TempSettings settings;
    UsbSims sims;
    LinkContext links;
    UsbLink& usb;
};

} // namespace

class TestUsb : public QObject {
    Q_OBJECT
private slots:
    void listsFtdiDevicesInTtyOrder();
    void noDeviceLeavesTheListAsItWas();
    void rootsFromTheEnvironment();
    void openSetsUpTheLineAndHoldsTheDevice();
    void transact_data();
    void transact();
    void openFailures();
    void heldByAnotherProgram();
    void readLine_data();
    void readLine();
    void unpluggedMidExchange_data();
    void unpluggedMidExchange();
    void driversOverUsb_data();
    void driversOverUsb();
    void nestedCommandIsBusyAndSendsNothing();
    void shutdownEndsTheWait();
    void settingsRoundTrip();
    void lateReplyIsNotTakenForTheNext();
};

void TestUsb::listsFtdiDevicesInTtyOrder() {
    UsbBench b;
    b.sims.plug(10, "FT000010", Family::K500, "Second");
    // The description as a device may give it: padded with NUL bytes.
    b.sims.plug(2, "FT000002", Family::V746, QByteArray("Padded\0\0\0\0", 10));
    // A USB-serial adapter of another maker is not an FTDI device.
    b.sims.plug(3, "PL0003");
    QFile vendor(b.sims.tree.sysfsRoot() + "/devices/pci0000:00/0000:00:14.0/usb1/1-4/idVendor");
    QVERIFY(vendor.open(QIODevice::WriteOnly | QIODevice::Truncate));
    vendor.write("067b\n");
    vendor.close();

    QCOMPARE(b.usb.UsbListDevices(), short(2));
    QCOMPARE(b.usb.devices.size(), 2);
    QCOMPARE(b.usb.devices[0].Description, QString("Padded"));
    QCOMPARE(b.usb.devices[0].SerialNumber, QString("FT000002"));
    QCOMPARE(b.usb.devices[1].Description, QString("Second"));
    QCOMPARE(b.usb.devices[1].SerialNumber, QString("FT000010"));
    QCOMPARE(b.usb.devices[1].Handle, 0);
    // Listing opens nothing.
    QVERIFY(b.sims.sims[2]->model.commandLog().isEmpty());
}

void TestUsb::noDeviceLeavesTheListAsItWas() {
    UsbBench b;
    UsbDevice earlier;
    earlier.SerialNumber = "FT-EARLIER";
    b.usb.devices = {earlier};
    QCOMPARE(b.usb.UsbListDevices(), short(0));
    QCOMPARE(b.usb.devices.size(), 1);
    QCOMPARE(b.usb.devices[0].SerialNumber, QString("FT-EARLIER"));
}

void TestUsb::rootsFromTheEnvironment() {
    UsbSims sims;
    SimPort& sim = sims.plug(0, "FTENV001");
    qputenv("K500_SYSFS_ROOT", sims.tree.sysfsRoot().toLocal8Bit());
    qputenv("K500_DEV_ROOT", sims.tree.devRoot().toLocal8Bit());
    LinkContext links; // its USB link as the program makes it
    qunsetenv("K500_SYSFS_ROOT");
    qunsetenv("K500_DEV_ROOT");
    QCOMPARE(links.usb().UsbListDevices(), short(1));
    links.usb().current = links.usb().devices[0];
    qint32 status = -1;
    QCOMPARE(links.usb().UsbTransact("*IDN?", status, 2, 0), kK500Identity);
    QCOMPARE(status, qint32(UsbLink::Complete));
    QCOMPARE(sim.model.commandLog(), QStringList{"*IDN?"});
}

void TestUsb::openSetsUpTheLineAndHoldsTheDevice() {
    UsbBench b;
    b.sims.plug(0, "FT000001");
    UsbDevice device;
    QVERIFY(b.usb.UsbOpen("FT000001", device));
    QVERIFY(device.Handle > 0);

    // The tty as the open left it: 9600 baud, 8N1, no flow control, and raw, so that the
    // instrument's CR arrives as CR and nothing is echoed back to it.
    const int fd =
        ::open(QFile::encodeName(b.sims.tree.nodePath(0)).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    termios tio{};
    QCOMPARE(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    QCOMPARE(::cfgetospeed(&tio), speed_t(B9600));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (CSTOPB | PARENB | CRTSCTS), tcflag_t(0));
    QCOMPARE(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR), tcflag_t(0));
    QCOMPARE(tio.c_lflag & (ICANON | ECHO), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));

    // Held as the FTDI library holds a device: a second open fails until it is closed.
    UsbDevice second;
    QVERIFY(!b.usb.UsbOpen("FT000001", second));
    QCOMPARE(b.usb.library().lastOpenFailure().error, EBUSY);
    QCOMPARE(b.usb.library().FT_Close(device.Handle), FT_OK);
    QCOMPARE(b.usb.library().FT_Close(device.Handle), FT_INVALID_HANDLE);
    QVERIFY(b.usb.UsbOpen("FT000001", second));
    QVERIFY(second.Handle != device.Handle);
    QVERIFY(b.usb.UsbWrite("*IDN?\r", second.Handle));
    b.usb.library().FT_Close(second.Handle);
    QVERIFY(!b.usb.UsbWrite("*IDN?\r", second.Handle));
}

void TestUsb::transact_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QByteArray>("fixedReply");
    QTest::addColumn<short>("end");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    const QString identity = kK500Identity;
    QTest::newRow("line end") << "*IDN?"
                              << "" << QByteArray() << short(0) << identity << 0;
    QTest::newRow("line end in pieces") << "*IDN?"
                                        << "split=4" << QByteArray() << short(0) << identity << 0;
    // The reply is complete after the CR; an LF that came in the same read stays in it.
    QTest::newRow("status CR LF, one read") << "CAL:PASSWORD 0"
                                            << "crlf" << QByteArray() << short(1) << "*0\r\n"
                                            << 0;
    QTest::newRow("status CR, LF later")
        << "CAL:PASSWORD 0"
        << "crlf,split=3" << QByteArray() << short(1) << "*0\r" << 0;
    QTest::newRow("lines up to the status code")
        << "CAL:PRINT 41"
        << "split=5" << QByteArray() << short(1) << "<as the model prints>" << 0;
    QTest::newRow("status without a digit never completes")
        << "X1"
        << "" << QByteArray("*X\r") << short(1) << "*X\r" << 2;
    QTest::newRow("end condition 2 runs to the time-out")
        << "*IDN?"
        << "" << QByteArray() << short(2) << identity << 2;
    QTest::newRow("silence") << "*IDN?"
                             << "silent" << QByteArray() << short(0) << "" << 2;
}

void TestUsb::transact() {
    QFETCH(QString, command);
    QFETCH(QString, faults);
    QFETCH(QByteArray, fixedReply);
    QFETCH(short, end);
    QFETCH(QString, reply);
    QFETCH(int, status);
    UsbBench b;
    SimPort& sim = b.sims.plug(0, "FT000001");
    for (const QString& fault : faults.split(',', Qt::SkipEmptyParts)) {
        const QStringList nameValue = fault.split('=');
        QVERIFY(sim.server.setFault(nameValue[0], nameValue.value(1)));
    }
    if (!fixedReply.isEmpty())
        sim.model.setFixedReply(command.toLatin1(), fixedReply);
    if (reply == "<as the model prints>")
        reply = QString::fromLatin1(sim.model.calData().printReply(41));
    b.choose("FT000001");
    QStringList progress;
    b.links.receiveProgress = [&](const QString& soFar) { progress.append(soFar); };

    qint32 got = -1;
    QElapsedTimer clock;
    clock.start();
    const QString text = b.usb.UsbTransact(command, got, 1, end);
    const qint64 ms = clock.elapsed();
    QCOMPARE(text, reply);
    QCOMPARE(got, qint32(status));
    QCOMPARE(sim.model.commandLog(), QStringList{command});
    // Progress is reported on every pass of the wait, ending with the whole reply.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), reply);
    // The device is closed after every exchange, and the record says so.
    QCOMPARE(b.usb.current.Handle, 0);
    QVERIFY(!b.usb.current.Busy);
    UsbDevice again;
    QVERIFY(b.usb.UsbOpen("FT000001", again));
    b.usb.library().FT_Close(again.Handle);
    // A complete reply ends the wait at once; an incomplete one runs the second of silence.
    qInfo("%s: %lld ms", QTest::currentDataTag(), ms);
    QVERIFY(status == 0 ? ms < 900 : ms >= 950);
}

void TestUsb::openFailures() {
    UsbBench b;
    b.sims.plug(0, "FT000001");
    qint32 status = 7;
    // No device chosen: nothing is opened and the status is left alone.
    QCOMPARE(b.usb.UsbTransact("*IDN?", status, 1, 0), QString());
    QCOMPARE(status, 7);
    QVERIFY(!b.links.LinkAbort);
    QVERIFY(b.sims.sims[0]->model.commandLog().isEmpty());

    // A device that is not attached.
    b.choose("FT999999");
    QCOMPARE(b.usb.UsbTransact("*IDN?", status, 1, 0), QString());
    QCOMPARE(status, qint32(UsbLink::NotOpened));
    QVERIFY(b.links.LinkAbort);
    QVERIFY(!b.usb.current.Busy);

    // A device whose node is no terminal: the reason is kept for the technician.
    QFile::remove(b.sims.tree.nodePath(0));
    QFile plain(b.sims.tree.nodePath(0));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    b.links.LinkAbort = false;
    b.choose("FT000001");
    status = 0;
    QCOMPARE(b.usb.UsbTransact("*IDN?", status, 1, 0), QString());
    QCOMPARE(status, qint32(UsbLink::NotOpened));
    QVERIFY(b.links.LinkAbort);
    QCOMPARE(b.usb.library().lastOpenFailure().error, ENOTTY);
    QCOMPARE(b.usb.library().lastOpenFailure().node, b.sims.tree.nodePath(0));
}

void TestUsb::heldByAnotherProgram() {
    UsbBench b;
    SimPort& sim = b.sims.plug(0, "FT000001");
    const QByteArray node = QFile::encodeName(b.sims.tree.nodePath(0));
    b.choose("FT000001");
    OrdinaryUser user;
    QVERIFY(user.ok());

    // A terminal program has it, exclusive as serial programs keep their port.
    const int other = ::open(node.constData(), O_RDWR | O_NOCTTY);
    QVERIFY(other >= 0);
    QCOMPARE(::ioctl(other, TIOCEXCL), 0);
    qint32 status = 0;
    QCOMPARE(b.usb.UsbTransact("*IDN?", status, 1, 0), QString());
    QCOMPARE(status, qint32(UsbLink::NotOpened));
    QCOMPARE(b.usb.library().lastOpenFailure().error, EBUSY);
    QVERIFY(b.links.LinkAbort);
    ::ioctl(other, TIOCNXCL);
    ::close(other);

    // While the link has it, nobody else gets in; once closed, it is free again.
    UsbDevice device;
    QVERIFY(b.usb.UsbOpen("FT000001", device));
    QCOMPARE(::open(node.constData(), O_RDWR | O_NOCTTY), -1);
    QCOMPARE(errno, EBUSY);
    b.usb.library().FT_Close(device.Handle);
    const int after = ::open(node.constData(), O_RDWR | O_NOCTTY);
    QVERIFY(after >= 0);
    ::close(after);
    QVERIFY(sim.model.commandLog().isEmpty());
}

void TestUsb::readLine_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("line");
    QTest::newRow("CR") << QByteArray("Raroredodi,V746,1,V3\r") << "Raroredodi,V746,1,V3\r";
    QTest::newRow("CR LF stops at the CR") << QByteArray("ID\r\n") << "ID\r";
    QTest::newRow("LF") << QByteArray("ID\nmore") << "ID\n";
    QTest::newRow("150 bytes without a line end")
        << QByteArray(150, 'x') << QString(QByteArray(101, 'x'));
    // The read time-out ends a line cut short: nothing of it is returned.
    QTest::newRow("no line end") << QByteArray("abc") << "";
}

void TestUsb::readLine() {
    QFETCH(QByteArray, sent);
    QFETCH(QString, line);
    UsbBench b;
    SimPort& sim = b.sims.plug(0, "FT000001");
    sim.model.setFixedReply("*IDN?", sent);
    UsbDevice device;
    QVERIFY(b.usb.UsbOpen("FT000001", device));
    QVERIFY(b.usb.UsbWrite("*IDN?\r", device.Handle));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(b.usb.UsbReadLine(device), line);
    qInfo("%s: %lld ms", QTest::currentDataTag(), clock.elapsed());
    if (line.isEmpty())
        QVERIFY(clock.elapsed() >= 4900); // the 5000 ms read time-out
    b.usb.library().FT_Close(device.Handle);
}

void TestUsb::unpluggedMidExchange_data() {
    QTest::addColumn<bool>("partReply");
    QTest::newRow("before the reply") << false;
    QTest::newRow("half way through the reply") << true;
}

void TestUsb::unpluggedMidExchange() {
    QFETCH(bool, partReply);
    UsbBench b;
    SimPort& sim = b.sims.plug(0, "FT000001");
    // The line drops and the device's entries go with it.
    QObject::connect(&sim.server, &k500sim::PtyServer::hungUp, [&] { b.sims.tree.unplug(0); });
    if (partReply)
        sim.server.setFault("hangupMidReply");
    else // pulled out the moment the command has arrived, before any answer
        QObject::connect(&sim.server, &k500sim::PtyServer::commandReceived, [&](const QString& c) {
            if (c == "T")
                b.sims.unplug(0);
        });
    auto dvm = CreateInstrumentDriver("K500", b.links);
    b.choose("FT000001");
    dvm->SetUSBDevice();
    dvm->SetInterfaceType(2);

    QElapsedTimer clock;
    clock.start();
    qint32 status = -1;
    const QString reply = b.usb.UsbTransact("T", status, 10, 1);
    const qint64 ms = clock.elapsed();
    qInfo("%s: ended after %lld ms", QTest::currentDataTag(), ms);
    // A device gone ends the wait within moments, not at the end of the 10 s time-out, with
    // what it had sent.
    QCOMPARE(status, qint32(UsbLink::TimedOut));
    QVERIFY(ms < 1000);
    QCOMPARE(reply.isEmpty(), !partReply);
    QVERIFY(!reply.contains("*0"));
    QVERIFY(!b.usb.current.Busy);

    // Gone for good: the next command finds no device to open.
    b.links.LinkAbort = false;
    QCOMPARE(dvm->SendString("T", true, 5, 1), QString("TIMEOUT"));
    QVERIFY(b.links.LinkAbort);
    QCOMPARE(b.usb.UsbListDevices(), short(0));

    // Plugged in again, it answers.
    b.sims.plug(0, "FT000001");
    QCOMPARE(dvm->SendString("*IDN?", true, 2, 0), kK500Identity);
}

void TestUsb::driversOverUsb_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("attached");
    QTest::addColumn<QString>("reply");
    QTest::newRow("K500, LF removed") << "K500" << true << "*0\r";
    QTest::newRow("K500, device absent") << "K500" << false << "TIMEOUT";
    QTest::newRow("K940, device absent") << "K940" << false << "TIMEOUT";
    QTest::newRow("V746, device absent") << "V700" << false << "";
}

void TestUsb::driversOverUsb() {
    QFETCH(QString, model);
    QFETCH(bool, attached);
    QFETCH(QString, reply);
    UsbBench b;
    SimPort& sim = b.sims.plug(0, "FT000001");
    sim.server.setFault("crlf");
    if (!attached)
        b.sims.unplug(0);
    auto dvm = CreateInstrumentDriver(model, b.links);
    b.choose("FT000001");
    dvm->SetUSBDevice();
    dvm->SetInterfaceType(2);
    b.choose("FT-OTHER"); // the driver keeps its own copy
    QCOMPARE(dvm->SendString("SYSTEM:PASSWORD 5820163", true, 5, 1), reply);
    QCOMPARE(b.links.LinkAbort, !attached);
    QCOMPARE(sim.model.commandLog().size(), attached ? 1 : 0);
    QCOMPARE(sim.model.mode() == k500sim::CalibratorModel::Mode::Setup, attached);
}

void TestUsb::nestedCommandIsBusyAndSendsNothing() {
    UsbBench b;
    SimPort& sim = b.sims.plug(0, "FT000001");
    sim.server.setFault("slowMs", "300");
    auto dvm = CreateInstrumentDriver("K500", b.links);
    b.choose("FT000001");
    dvm->SetUSBDevice();
    dvm->SetInterfaceType(2);
    QString nested;
    // A click handled while the first reply is awaited.
    QTimer::singleShot(100, [&] { nested = dvm->SendString("S0", true, 5, 1); });
    QCOMPARE(dvm->SendString("*IDN?", true, 2, 0), kK500Identity);
    QCOMPARE(nested, QString("BUSY"));
    QCOMPARE(sim.model.commandLog(), QStringList{"*IDN?"});
}

void TestUsb::shutdownEndsTheWait() {
    UsbBench b;
    SimPort& sim = b.sims.plug(0, "FT000001");
    sim.server.setFault("silent");
    b.choose("FT000001");
    QTimer::singleShot(100, [&] { b.links.beginShutdown(); });
    QElapsedTimer clock;
    clock.start();
    qint32 status = -1;
    b.usb.UsbTransact("*IDN?", status, 20, 0);
    const qint64 ms = clock.elapsed();
    EndLinkShutdown();
    qInfo("ended %lld ms after it began", ms);
    QVERIFY(ms < 1000);
    QCOMPARE(status, qint32(UsbLink::TimedOut));
    // The device was let go.
    UsbDevice again;
    QVERIFY(b.usb.UsbOpen("FT000001", again));
    b.usb.library().FT_Close(again.Handle);
}

void TestUsb::settingsRoundTrip() {
    UsbBench b;
    b.usb.current.Description = "K500 Series Calibrator";
    b.usb.current.SerialNumber = "FT000001";
    b.usb.UsbSaveSettings();
    SettingsStore& s = b.settings.store();
    QCOMPARE(s.read("DVM1_Interface"), QString("USB"));
    QCOMPARE(s.read("USB_Name"), QString("K500 Series Calibrator"));
    QCOMPARE(s.read("USB_SerialNumber"), QString("FT000001"));
    b.usb.current = UsbDevice();
    b.usb.current.Handle = 9;
    b.usb.current.spare = "old reply";
    b.usb.UsbLoadSettings();
    QCOMPARE(b.usb.current.Description, QString("K500 Series Calibrator"));
    QCOMPARE(b.usb.current.SerialNumber, QString("FT000001"));
    QCOMPARE(b.usb.current.Handle, 0);
    QVERIFY(b.usb.current.spare.isEmpty());
}

// Range 1's reply 2.5 s late on a 1 s time-out: the link is put back in step before range 2
// is asked, and range 2 gets its own reply.
void TestUsb::lateReplyIsNotTakenForTheNext() {
    UsbBench b;
    SimPort& sim = b.sims.plug(0, "FT000001");
    auto dvm = CreateInstrumentDriver("K500", b.links);
    b.choose("FT000001");
    dvm->SetUSBDevice();
    dvm->SetInterfaceType(2);
    const QString range2 = dvm->SendString("CAL:PRINT 2", true, 5, 1);
    QVERIFY(range2.endsWith("*0\r") && range2.size() > 4);
    sim.server.setFault("lateOnceMs", "2500");
    QCOMPARE(dvm->SendString("CAL:PRINT 1", true, 1, 1), QString("TIMEOUT"));
    QCOMPARE(dvm->SendString("CAL:PRINT 2", true, 5, 1), range2);
    QCOMPARE(sim.model.commandLog(),
             (QStringList{"CAL:PRINT 2", "CAL:PRINT 1", "*IDN?", "CAL:PRINT 2"}));
}

QTEST_GUILESS_MAIN(TestUsb)
#include "tst_usb.moc"
