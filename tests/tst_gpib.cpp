// The GPIB link over the stand-in library, loaded with dlopen through "GPIB_Library" as the
// utility loads linux-gpib.

#include "AppFixture.h"
#include "DriverFactory.h"
#include "GpibApi.h"
#include "GpibLibrary.h"
#include "LinkWait.h"
#include "SimGpibBus.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {

// Tests drive a K500 driver's GPIB exchanges through a simulated bus library, which the link loads
// by the path kept in the settings. Each test builds a GpibBench. The test then sets replies,
// faults or refused writes on the simulated bus and checks several things: what SendString
// returns, the commands the instrument logged, open device handles, link flags, the cursor and the
// trace. RegisteringApi wraps the simulated library so a test can choose what thread-global
// registration answers. kIdentity is the reply the simulated K500 gives to "*IDN?", ending in CR.
const QString kIdentity = QStringLiteral("Raroredodi,K524,100123,V2.04\r");

// A K500 driver on GPIB address 15, with the stand-in as the GPIB library.
struct GpibBench {
    // useIn stores the simulated library's path before LoadActiveInstrument runs, and the
    // interface and address are set afterwards on the driver that call made active; the bus
    // description goes to sim in the initialiser list.
    explicit GpibBench(const char* bus = "15=k500") : sim(bus) {
        SimGpibBus::useIn(f.settings.store());
        LoadActiveInstrument(*f.context);
        dvm()->SetInterfaceType(InterfaceGpib);
        dvm()->SetGPIBAddress(15);
    }
    // Both accessors go through the fixture's context on every call, so they follow whichever
    // driver is active at that moment.
    IDVM* dvm() const { return f.context->activeDriver(); }
    LinkContext& links() const { return f.context->links(); }

    AppFixture f;
    SimGpibBus sim;
};

// The stand-in, but with a registration of the status variables that answers `result` the
// first time, as a library that wants them could.
class RegisteringApi : public GpibApi {
public:
    // All bus calls except registration pass through to m_inner, the simulated library loaded from
    // its own path.
    explicit RegisteringApi(int result)
        : m_inner(LoadGpibApi(SimGpibBus::libraryPath())), m_result(result) {}
    int RegisterGpibGlobalsForThread(int*, int*, int*, long*) override {
        // Only the first registration answers m_result and every later one answers 0; with result
        // 1 the first call reports already registered and a second attempt succeeds.
        return ++registers == 1 ? m_result : 0;
    }
    // The comma operator counts the call and then returns 0.
    int UnregisterGpibGlobalsForThread() override { return ++unregisters, 0; }

    int ibdev(int b, int p, int s, int t, int e, int eos) override {
        return m_inner->ibdev(b, p, s, t, e, eos);
    }
    int ibwrt(int ud, const void* d, long n) override { return m_inner->ibwrt(ud, d, n); }
    int ibrd(int ud, void* b, long n) override { return m_inner->ibrd(ud, b, n); }
    int ibonl(int ud, int v) override { return m_inner->ibonl(ud, v); }
    int ibln(int ud, int p, int s, short* l) override { return m_inner->ibln(ud, p, s, l); }
    int ibclr(int ud) override { return m_inner->ibclr(ud); }
    int ThreadIbsta() override { return m_inner->ThreadIbsta(); }
    int ThreadIberr() override { return m_inner->ThreadIberr(); }
    int ThreadIbcnt() override { return m_inner->ThreadIbcnt(); }
    long ThreadIbcntl() override { return m_inner->ThreadIbcntl(); }

    // Public so the test can read them after ownership of the object has moved into the link's
    // library.
    int registers = 0;
    int unregisters = 0;

private:
    std::unique_ptr<GpibApi> m_inner;
    int m_result;
};

} // namespace

class TestGpib : public QObject {
    Q_OBJECT
private slots:
    void exchange_data();
    void exchange();
    void noUsableLibrary_data();
    void noUsableLibrary();
    void anErrorDoesNotCarryOver();
    void busyPointerWhileBlocked();
    void registration_data();
    void registration();
    void timedOutReadClearsTheDevice();
};

// Rows expecting "False" are ones where the link itself fails, while an empty reply means the
// exchange failed at the device; received lists what the instrument at 15 logged.
void TestGpib::exchange_data() {
    QTest::addColumn<QByteArray>("bus");
    QTest::addColumn<short>("address");
    QTest::addColumn<QByteArray>("fixedReply"); // to "*IDN?"
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("refusedWrites");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("received"); // by the instrument at 15

    const QStringList idn{"*IDN?"};
    // b128 is exactly 128 bytes, 127 'A' plus CR; b200 is 200 bytes, so its row expects only the
    // first 128, all 'B', with the CR cut off.
    const QByteArray b128 = QByteArray(127, 'A') + '\r';
    const QByteArray b200 = QByteArray(199, 'B') + '\r';
    QTest::newRow("identity") << QByteArray("15=k500") << short(15) << QByteArray() << QByteArray()
                              << 0 << kIdentity << idn;
    // Instruments exist at 15 and 22 but the driver asks 9, so the reply is empty and the one at
    // 15 logs nothing.
    QTest::newRow("no instrument at the address")
        << QByteArray("15=k500,22=v746") << short(9) << QByteArray() << QByteArray() << 0
        << QString() << QStringList();
    QTest::newRow("reply of 128 bytes, whole")
        << QByteArray("15=k500") << short(15) << b128 << QByteArray() << 0 << QString(b128) << idn;
    QTest::newRow("longer reply, cut at 128 bytes")
        << QByteArray("15=k500") << short(15) << b200 << QByteArray() << 0
        << QString(QByteArray(128, 'B')) << idn;
    QTest::newRow("CR LF reply ends in CR") << QByteArray("15=k500") << short(15) << QByteArray()
                                            << QByteArray("crlf") << 0 << kIdentity << idn;
    QTest::newRow("spaces around go, the CR stays")
        << QByteArray("15=k500") << short(15) << QByteArray("   *0\r") << QByteArray() << 0
        << "*0\r" << idn;
    QTest::newRow("silent instrument") << QByteArray("15=k500") << short(15) << QByteArray()
                                       << QByteArray("silent") << 0 << QString() << idn;
    // One refused write is sent again and the command is logged once; after two refusals the reply
    // is empty and nothing is logged.
    QTest::newRow("write refused once: sent again")
        << QByteArray("15=k500") << short(15) << QByteArray() << QByteArray() << 1 << kIdentity
        << idn;
    QTest::newRow("write refused twice") << QByteArray("15=k500") << short(15) << QByteArray()
                                         << QByteArray() << 2 << QString() << QStringList();
    // An empty bus, a missing board and a locked board each fail before any device is reached.
    QTest::newRow("nothing on the bus") << QByteArray("") << short(15) << QByteArray()
                                        << QByteArray() << 0 << "False" << QStringList();
    QTest::newRow("no board") << QByteArray("noboard,15=k500") << short(15) << QByteArray()
                              << QByteArray() << 0 << "False" << QStringList();
    QTest::newRow("board locked") << QByteArray("locked,15=k500") << short(15) << QByteArray()
                                  << QByteArray() << 0 << "False" << QStringList();
}

void TestGpib::exchange() {
    QFETCH(QByteArray, bus);
    QFETCH(short, address);
    QFETCH(QByteArray, fixedReply);
    QFETCH(QByteArray, fault);
    QFETCH(int, refusedWrites);
    QFETCH(QString, reply);
    QFETCH(QStringList, received);
    GpibBench b(bus.constData());
    // The empty-bus row has no instrument at 15 whose log could be checked.
    const bool present = bus.contains("15=");
    if (!fixedReply.isEmpty())
        b.sim.fixedReply(15, "*IDN?", fixedReply);
    if (!fault.isEmpty())
        b.sim.fault(15, fault.constData());
    if (refusedWrites > 0)
        b.sim.refuseWrites(15, refusedWrites);
    b.dvm()->SetGPIBAddress(address);
    // Set beforehand so the test shows that SendString clears it on every path.
    b.links().LinkAbort = true;

    QCOMPARE(b.dvm()->SendString("*IDN?", true, 2, 0), reply);
    if (present)
        QCOMPARE(b.sim.commands(15), received);
    // Every path gives its device handle back.
    QCOMPARE(b.sim.openHandles(), 0);
    QVERIFY(!b.links().LinkAbort);
    // The busy cursor must be popped again on failing paths as well.
    QVERIFY(!QApplication::overrideCursor());
}

void TestGpib::noUsableLibrary_data() {
    QTest::addColumn<QString>("library");
    QTest::newRow("no such file") << "/nonexistent/libgpib.so.0";
    QTest::newRow("a library without the GPIB calls") << "libc.so.6";
}

void TestGpib::noUsableLibrary() {
    QFETCH(QString, library);
    GpibBench b;
    // This overwrites the path useIn stored, and every later call must fail with ENEB left in
    // iberr.
    b.f.settings.store().write(QLatin1String(GpibLibrary::kLibraryKey), library);
    // Each command fails alike, so the failure is not confined to the first call.
    for (const char* command : {"*IDN?", "T", "READ?"})
        QCOMPARE(b.dvm()->SendString(command, true, 2, 0), QString("False"));
    QCOMPARE(b.dvm()->Identify(), QString("False"));
    QCOMPARE(b.links().gpibLibrary().iberr, Gpib::ENEB);
    // The instrument at 15 never hears from the driver, since a different library was configured.
    QVERIFY(b.sim.commands(15).isEmpty());
}

void TestGpib::anErrorDoesNotCarryOver() {
    // linux-gpib keeps its error code until the next failure: a failed write must not make
    // the next, sound exchange look failed.
    GpibBench b;
    b.dvm()->SetGPIBAddress(9);
    // No instrument answers at 9, so this exchange fails and leaves an error in the library.
    QCOMPARE(b.dvm()->SendString("*IDN?", true, 2, 0), QString());
    b.dvm()->SetGPIBAddress(15);
    QCOMPARE(b.dvm()->SendString("*IDN?", true, 2, 0), kIdentity);
    // Zero here shows the earlier error was not kept through the sound exchange.
    QCOMPARE(b.links().gpibLibrary().iberr, short(0));
    QCOMPARE(b.dvm()->GetDescription(), QString("Raroredodi K500\r\nGPIB Address 15"));
}

void TestGpib::busyPointerWhileBlocked() {
    GpibBench b;
    // The pause between write and read lets the timer in.
    std::optional<Qt::CursorShape> during;
    // A zero-delay timer runs only while events are processed, which the driver's pause between
    // write and read allows; it records the override cursor at that moment.
    QTimer::singleShot(0, [&] {
        if (const QCursor* c = QApplication::overrideCursor())
            during = c->shape();
    });
    QCOMPARE(b.dvm()->SendString("*IDN?", true, 2, 0), kIdentity);
    // If the timer never ran, during stays empty and this fails.
    QVERIFY(during && *during == Qt::WaitCursor);
    QVERIFY(!QApplication::overrideCursor());
}

void TestGpib::registration_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message"); // empty: registered, and the program goes on
    QTest::addColumn<int>("unregisters");
    // Results 1 and 2 and 3 each lead to one unregister, while an unknown code quits without
    // unregistering; only result 1 leaves the library registered and the program running.
    QTest::newRow("registered already: again") << 1 << QString() << 1;
    QTest::newRow("no threads") << 2
                                << "Operating System is not multi-threaded. Quitting the Program!"
                                << 1;
    QTest::newRow("refused") << 3 << "Unable to register GPIB thread globals. Quitting the Program!"
                             << 1;
    QTest::newRow("unknown")
        << 9 << "Unknown Error for Registering GPIB Globals!!! Quitting the Program!" << 0;
}

void TestGpib::registration() {
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(int, unregisters);
    GpibBench b;
    // The raw pointer is taken before the move so the counters stay readable.
    auto api = std::make_unique<RegisteringApi>(result);
    RegisteringApi* registering = api.get();
    b.links().gpibLibrary().setApi(std::move(api));

    QStringList replies;
    // The exchanges run inside the event loop because a failed registration ends the program by
    // leaving that loop with EXIT_FAILURE; on success the lambda leaves it with 0 itself.
    QTimer::singleShot(0, [&] {
        replies << b.dvm()->SendString("*IDN?", true, 2, 0) << b.dvm()->SendString("T", true, 2, 1);
        if (!b.links().shuttingDown())
            QCoreApplication::exit(0);
    });
    const int code = QCoreApplication::exec();
    const bool ended = b.links().shuttingDown();
    // ended is read before EndLinkShutdown, so the flag reflects what the run did.
    EndLinkShutdown();

    QCOMPARE(registering->unregisters, unregisters);
    QCOMPARE(b.links().gpibLibrary().registered(), message.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(code, 0);
        QVERIFY(!ended);
        QCOMPARE(replies.first(), kIdentity);
        QVERIFY(b.f.dialogs->shown.isEmpty());
        return;
    }
    // One message, then the program ends; nothing reaches the instrument.
    QCOMPARE(code, EXIT_FAILURE);
    QVERIFY(ended);
    QCOMPARE(b.f.dialogs->texts(), QStringList{message});
    QCOMPARE(b.f.dialogs->shown[0].title, QString("K500SETUP"));
    QCOMPARE(b.f.dialogs->shown[0].icon, QMessageBox::Critical);
    QCOMPARE(b.f.dialogs->shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Registration fails on the first exchange, so it already answers "False".
    QCOMPARE(replies.first(), QString("False"));
    QVERIFY(b.sim.commands(15).isEmpty());
}

// A read that ended at the device time-out: the device is cleared before the next command, so
// whatever it still held of the late reply cannot be read as the next one's.
void TestGpib::timedOutReadClearsTheDevice() {
    GpibBench b;
    QStringList trace;
    // Each trace entry becomes "direction text outcome", so an empty text leaves two spaces.
    b.links().trace().addListener([&](const TraceEntry& e) {
        trace << TraceDirectionName(e.direction) + " " + e.text + " " + e.outcome;
    });
    // The instrument answers 300 ms late, and this exchange ends at the time-out with an empty
    // reply.
    b.sim.fault(15, "slowMs", "300");
    QCOMPARE(b.dvm()->SendString("CAL:PRINT 1", true, 10, 1), QString());
    b.sim.fault(15, "slowMs", "0");
    // The late reply reaches the device during this wait, so without a clear the next read would
    // return it.
    QTest::qWait(400);
    QCOMPARE(b.dvm()->SendString("*IDN?", true, 2, 0), QString("Raroredodi,K524,100123,V2.04\r"));
    // Entries two and three, after the first command's send and its timed-out read, are the clear
    // and a drop with empty text, both marked resynchronising.
    QCOMPARE(trace.mid(2, 2),
             (QStringList{"Sent device clear resynchronising", "Dropped  resynchronised"}));
    // Back in step: no second clear.
    b.dvm()->SendString("*IDN?", true, 2, 0);
    // One clear across all three exchanges means the last exchange found the device in step.
    QCOMPARE(trace.filter("device clear").size(), 1);
}

QTEST_MAIN(TestGpib)
#include "tst_gpib.moc"
