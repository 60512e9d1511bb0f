/*
 * Exercises the automatic search for a calibrator over numbered serial ports, where each COMn is
 * mapped in settings to a simulator or to some other device path. It also covers the advice text
 * given for ports that cannot be used. An AppFixture provides the context, settings and
 * simulators; a SerialPortObject stands for the main window's port, and FormAutoLocate searches
 * through it with Locate_All. Tests check the status lines, labels, buttons, cursor and
 * LocateResult, what the search writes to settings and the active driver, and which simulators
 * received commands. The last tests call PermissionAdvice, PortLockHolder and PortOpenAdvice
 * directly on temporary files, directories and symbolic links.
 */
#include "AppFixture.h"
#include "FormAutoLocate.h"
#include "PortAdvice.h"
#include "SerialPortObject.h"
#include "Twips.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using Family = k500sim::CalibratorModel::Family;

namespace {

// Default for settings reads, so a key the search never wrote compares as this marker rather than
// as an empty string.
const QString kUnset = QStringLiteral("<unset>");
// Found line for a simulator on port 9 with its default identity: "Found ", the identity and "On
// port 9", with no space before "On".
const QString kFoundOn9 = QStringLiteral("Found Raroredodi,K524,100123,V2.04On port 9");

// Finds a child of type T by object name; qFatal ends the run at once when none exists, so a
// renamed control fails loudly instead of crashing on a null pointer.
template <typename T> T* control(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QString text(QWidget& window, const char* label) {
    return control<QLabel>(window, label)->text();
}

// The status box separates lines with '\n', while statusLog ends each line with "\r\n", so tests
// check the two forms separately.
QStringList statusLines(QWidget& window) {
    return control<QPlainTextEdit>(window, "Text_Status")->toPlainText().split(QLatin1Char('\n'));
}

QString setting(AppFixture& f, const QString& key) {
    return f.context->settings().read(key, kUnset);
}

} // namespace

class TestLocate : public QObject {
    Q_OBJECT
private slots:
    void windowAsCreated();
    void noPortOpens();
    void foundOnThirdPort();
    void foundIdentities_data();
    void foundIdentities();
    void repliesThatDoNotPass_data();
    void repliesThatDoNotPass();
    void portsAboveSixteenAreNeverProbed();
    void controlsDuringSearch();
    void failedSearchKeepsSettingsAndLink();
    void retryAfterFailedSearch();
    void detailsToggle();
    void okUnloadsTheWindow();
    void closedDuringSearch();
    void permissionAdviceNamesTheGroup_data();
    void permissionAdviceNamesTheGroup();
    void permissionAdviceWithoutDevice();
    void heldPortNamesItsHolder();
    void lockHolder_data();
    void lockHolder();
    void openAdviceWithoutLock_data();
    void openAdviceWithoutLock();
};

void TestLocate::windowAsCreated() {
    AppFixture f;
    // Inputs for the port list: simulators on 3 and 14 (the foreign one is still listed), a plain
    // file on 6 that does not open as a serial port, and a path on 8 that does not exist.
    f.addSim(3);
    f.addSim(14, Family::Foreign);
    QTemporaryFile plain;
    QVERIFY(plain.open());
    f.mapPort(6, plain.fileName()); // a file, not a terminal: does not open
    f.mapPort(8, QStringLiteral("/dev/does-not-exist"));
    f.context->settings().write(QStringLiteral("DVM1_CommPort"), QStringLiteral("7"));
    SerialPortObject port(&f.context->settings());
    port.setCommPort(3);
    QVERIFY(port.setPortOpen(true));

    FormAutoLocate w(*f.context, &port);
    w.show();
    QCOMPARE(w.windowTitle(), QString("Automatic K500 Series Location"));
    QVERIFY(w.isWindow());
    QCOMPARE(w.PortList(), (QStringList{"COM3", "COM14"}));
    QVERIFY(!control<QListWidget>(w, "List_RS2321")->isVisible());
    // Listing the ports leaves the main window's port closed and on the saved number.
    QVERIFY(!port.PortOpen());
    QCOMPARE(port.CommPort(), 7);
    // Listing sends no command, so the simulator on 3 has an empty log even though the main port
    // was open on it.
    QVERIFY(f.sims[3]->server.commandLog().isEmpty());

    QCOMPARE(text(w, "Label_Result"), QString("Searching..."));
    QCOMPARE(control<QLabel>(w, "Label_Result")->font().pointSizeF(), 14.25);
    QCOMPARE(control<QLabel>(w, "Label_Result")->font().family(), QString("Arial"));
    QVERIFY(!control<QLabel>(w, "Image1")->pixmap().isNull());
    QVERIFY(!w.result().found); // no search yet
    QVERIFY(control<QPushButton>(w, "Command_OK")->font().bold());
    QCOMPARE(control<QPushButton>(w, "Command_Details")->text(), QString("Details >>"));
    QVERIFY(!control<QPlainTextEdit>(w, "Text_Status")->isVisible());
    QVERIFY(control<QPlainTextEdit>(w, "Text_Status")->isReadOnly());
}

void TestLocate::noPortOpens() {
    AppFixture f;
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();
    // LinkAbort is set before the search and found cleared afterwards, so Locate_All resets it
    // whatever its earlier state.
    f.context->links().LinkAbort = true;

    QVERIFY(!w.Locate_All());
    QVERIFY(w.PortList().isEmpty());
    QCOMPARE(statusLines(w),
             (QStringList{"Checking Serial Ports", "No Meter Found on serial ports"}));
    QCOMPARE(w.statusLog(), QString("Checking Serial Ports\r\nNo Meter Found on serial ports\r\n"));
    QCOMPARE(text(w, "Label_Result"), QString("No Instrument Found"));
    QCOMPARE(text(w, "Label_Progress"), QString("No instruments found."));
    QVERIFY(w.FoundSummary().isEmpty());
    QVERIFY(!control<QPushButton>(w, "Command_OK")->font().bold());
    QVERIFY(!w.result().found);
    QVERIFY(w.result().passedOver.isEmpty()); // every port switched off: none tried
    QVERIFY(control<QPushButton>(w, "Command_OK")->isEnabled());
    QVERIFY(control<QPushButton>(w, "Command_Retry")->isEnabled());
    // After any search the title loses the "Series" it had at creation.
    QCOMPARE(w.windowTitle(), QString("Automatic K500 Location"));
    // A failed search writes neither the interface nor the port number.
    QCOMPARE(setting(f, "DVM1_Interface"), kUnset);
    QCOMPARE(setting(f, "DVM1_CommPort"), kUnset);
    QVERIFY(!f.context->links().LinkAbort);
    QVERIFY(!QApplication::overrideCursor());
}

void TestLocate::foundOnThirdPort() {
    AppFixture f;
    SimPort& foreign = f.addSim(2, Family::Foreign);
    SimPort& k940 = f.addSim(5, Family::K940);
    SimPort& k500 = f.addSim(9);
    SimPort& spare = f.addSim(12);
    QStringList seenOn9;
    connect(&k500.server, &k500sim::PtyServer::commandReceived,
            [&](const QString& command) { seenOn9.append(command); });
    // Loading the active instrument first lets the test check that a successful search rewrites
    // the driver's description for the found port.
    LoadActiveInstrument(*f.context);
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();

    QVERIFY(w.Locate_All());
    QCOMPARE(w.PortList(), (QStringList{"COM2", "COM5", "COM9", "COM12"}));
    // Each passed-over entry names the COM number and the device path that settings map it to,
    // followed by the reason.
    const QStringList passedOver{"COM2 (" + setting(f, "COM2") + "): not a K500-series calibrator",
                                 "COM5 (" + setting(f, "COM5") + "): not a K500-series calibrator"};
    // Each port's lines: the probe, the reply, and why the port was passed over.
    const QStringList on2{"Checking Port 2", "Reply: " + foreign.model.identityText(),
                          passedOver[0]};
    const QStringList on5{"Checking Port 5", "Reply: " + k940.model.identityText(), passedOver[1]};
    const QStringList expected = QStringList{"Checking Serial Ports"} + on2 + on5 +
                                 QStringList{"Checking Port 9", kFoundOn9};
    QCOMPARE(statusLines(w), expected);
    QCOMPARE(w.statusLog(), expected.join("\r\n") + "\r\n");
    // FoundSummary is the found line followed by "\r\n", and the progress label shows the same
    // text.
    QCOMPARE(w.FoundSummary(), kFoundOn9 + "\r\n");
    QCOMPARE(text(w, "Label_Result"), QString("Instrument Found"));
    QCOMPARE(text(w, "Label_Progress"), w.FoundSummary());
    const LocateResult& result = w.result();
    QVERIFY(result.found);
    QCOMPARE(result.link, short(InterfaceSerial));
    QCOMPARE(result.commPort, 9);
    QCOMPARE(result.device, setting(f, "COM9"));
    QCOMPARE(result.identity, k500.model.identityText());
    QCOMPARE(result.passedOver, passedOver);
    QCOMPARE(w.windowTitle(), QString("Automatic K500 Location"));

    // Success stores the interface as "RS232" and the port number as text, and moves the main port
    // to 9 while leaving it closed.
    QCOMPARE(setting(f, "DVM1_Interface"), QString("RS232"));
    QCOMPARE(setting(f, "DVM1_CommPort"), QString("9"));
    QCOMPARE(port.CommPort(), 9);
    QVERIFY(!port.PortOpen());
    QCOMPARE(f.context->activeDriver()->GetDescription(),
             QString("Raroredodi K500\r\nRS232 Port 9"));

    // Each port got a lone CR when opened, then the identity query; the search stopped at
    // the first calibrator.
    QCOMPARE(foreign.server.commandLog(), QStringList{"*IDN?"});
    QCOMPARE(k940.server.commandLog(), QStringList{"*IDN?"});
    // The signal also reports the empty line sent on opening, which the server's command log
    // leaves out; the simulator on 12, after the found port, receives nothing.
    QCOMPARE(seenOn9, (QStringList{"", "*IDN?"}));
    QVERIFY(spare.server.commandLog().isEmpty());
}

void TestLocate::foundIdentities_data() {
    QTest::addColumn<int>("portNumber");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("line");
    QTest::newRow("first port") << 1 << ""
                                << "Found Raroredodi,K524,100123,V2.04On port 1";
    // Blanks after the identity are dropped from the found line, and 16 is a port that is still
    // searched; an empty identity keeps the simulator's default.
    QTest::newRow("last port, blanks around the identity")
        << 16 << "Raroredodi,K812,4471,V3.10   "
        << "Found Raroredodi,K812,4471,V3.10On port 16";
}

void TestLocate::foundIdentities() {
    QFETCH(int, portNumber);
    QFETCH(QString, identity);
    QFETCH(QString, line);
    AppFixture f;
    SimPort& sim = f.addSim(portNumber);
    if (!identity.isEmpty())
        sim.model.setIdentityText(identity);
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();

    QVERIFY(w.Locate_All());
    QCOMPARE(w.FoundSummary(), line + "\r\n");
    QCOMPARE(statusLines(w).last(), line);
    QCOMPARE(setting(f, "DVM1_CommPort"), QString::number(portNumber));
}

void TestLocate::repliesThatDoNotPass_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("logged");
    // A line that echoes the query is a terminal, not an instrument.
    QTest::newRow("echoing line") << "echo"
                                  << "No Reply";
    // A silent device is logged as a TIMEOUT reply; both faults end with the port passed over as
    // "did not answer".
    QTest::newRow("silent instrument") << "silent"
                                       << "Reply: TIMEOUT";
}

void TestLocate::repliesThatDoNotPass() {
    QFETCH(QString, fault);
    QFETCH(QString, logged);
    AppFixture f;
    // setFault reports whether the simulator accepted the fault name, so a misspelt row fails
    // here.
    QVERIFY(f.addSim(4).server.setFault(fault));
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();

    QVERIFY(!w.Locate_All());
    // A port that gave no usable answer goes into result().passedOver, and nothing is saved.
    const QString passedOver = "COM4 (" + setting(f, "COM4") + "): did not answer";
    QCOMPARE(statusLines(w), (QStringList{"Checking Serial Ports", "Checking Port 4", logged,
                                          passedOver, "No Meter Found on serial ports"}));
    QCOMPARE(w.result().passedOver, QStringList{passedOver});
    QCOMPARE(setting(f, "DVM1_CommPort"), kUnset);
}

void TestLocate::portsAboveSixteenAreNeverProbed() {
    AppFixture f;
    // A simulator on port 17 is left out of the list entirely and never receives a command.
    SimPort& sim = f.addSim(17);
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();

    QVERIFY(!w.Locate_All());
    QVERIFY(w.PortList().isEmpty());
    QVERIFY(sim.server.commandLog().isEmpty());
}

void TestLocate::controlsDuringSearch() {
    AppFixture f;
    SimPort& sim = f.addSim(3);
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();
    QVERIFY(w.Locate_All()); // a first search leaves "Instrument Found" behind

    bool okEnabled = true, retryEnabled = true;
    QString result, progress;
    Qt::CursorShape pointer = Qt::ArrowCursor;
    // The handler samples the window at the moment the identity query reaches the simulator, that
    // is, in the middle of the search.
    connect(&sim.server, &k500sim::PtyServer::commandReceived, [&](const QString& command) {
        if (command != "*IDN?")
            return;
        okEnabled = control<QPushButton>(w, "Command_OK")->isEnabled();
        retryEnabled = control<QPushButton>(w, "Command_Retry")->isEnabled();
        result = text(w, "Label_Result");
        progress = text(w, "Label_Progress");
        if (const QCursor* cursor = QApplication::overrideCursor())
            pointer = cursor->shape();
    });
    QTest::mouseClick(control<QPushButton>(w, "Command_Retry"), Qt::LeftButton);

    QVERIFY(!okEnabled);
    QVERIFY(!retryEnabled);
    QCOMPARE(result, QString("Searching..."));
    QCOMPARE(progress, QString("Checking Port 3"));
    QCOMPARE(pointer, Qt::WaitCursor);
    // After the search the override cursor is gone, the result label shows the new find, and focus
    // sits on OK.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(text(w, "Label_Result"), QString("Instrument Found"));
    QVERIFY(control<QPushButton>(w, "Command_OK")->hasFocus());
}

void TestLocate::failedSearchKeepsSettingsAndLink() {
    AppFixture f;
    SimPort& foreign = f.addSim(2, Family::Foreign);
    f.context->settings().write(QStringLiteral("DVM1_CommPort"), QStringLiteral("4"));
    LoadActiveInstrument(*f.context);
    SerialPortObject other(&f.context->settings());
    other.setCommPort(11);
    // The active driver is pointed at another port (11) and switched to GPIB and back, giving a
    // known description that a failed search must leave alone.
    IDVM* active = f.context->activeDriver();
    active->SetCommControl(&other);
    active->SetInterfaceType(InterfaceGpib);
    active->SetGPIBAddress(22);
    active->SetInterfaceType(InterfaceSerial);
    const QString before = active->GetDescription();
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();

    QVERIFY(!w.Locate_All());
    QCOMPARE(foreign.server.commandLog(), QStringList{"*IDN?"}); // port 2 was really tried
    // The form's port returns to the saved 4 and stays closed; the saved port number and the unset
    // interface are untouched.
    QCOMPARE(port.CommPort(), 4);
    QVERIFY(!port.PortOpen());
    QCOMPARE(setting(f, "DVM1_CommPort"), QString("4"));
    QCOMPARE(setting(f, "DVM1_Interface"), kUnset);
    QCOMPARE(active->GetDescription(), before);
    QCOMPARE(before, QString("Raroredodi K500\r\nRS232 Port 11"));
}

void TestLocate::retryAfterFailedSearch() {
    AppFixture f;
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();
    QVERIFY(!w.Locate_All());

    // A simulator added after the first search is found by Retry, which lists the ports afresh
    // rather than reusing the empty first list.
    f.addSim(6);
    QTest::mouseClick(control<QPushButton>(w, "Command_Retry"), Qt::LeftButton);
    QCOMPARE(w.PortList(), QStringList{"COM6"});
    QCOMPARE(text(w, "Label_Result"), QString("Instrument Found"));
    QCOMPARE(text(w, "Label_Progress"), w.FoundSummary());
    QVERIFY(w.FoundSummary().endsWith("On port 6\r\n"));
    QCOMPARE(setting(f, "DVM1_CommPort"), QString("6"));
    // The failure of the first search is not forgotten by the look of OK; the result is the
    // second search's.
    QVERIFY(!control<QPushButton>(w, "Command_OK")->font().bold());
    QVERIFY(w.result().found);
    QCOMPARE(w.result().commPort, 6);
    // The log is that of the second search alone.
    QCOMPARE(statusLines(w).first(), QString("Checking Serial Ports"));
    QCOMPARE(statusLines(w).count("Checking Serial Ports"), 1);
}

void TestLocate::detailsToggle() {
    AppFixture f;
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();
    auto* details = control<QPushButton>(w, "Command_Details");
    auto* status = control<QPlainTextEdit>(w, "Text_Status");
    // Heights are set in twips: 2200 without details, 5200 with them, converted to pixels for this
    // window.
    const int plainHeight = w.height();
    QCOMPARE(plainHeight, TwipsToPixelsY(&w, 2200));

    // The toggle behaves the same through click() and through a simulated mouse click.
    details->click();
    QVERIFY(w.showDetails());
    QCOMPARE(details->text(), QString("Details <<"));
    QVERIFY(status->isVisible());
    QCOMPARE(w.height(), TwipsToPixelsY(&w, 5200));
    QVERIFY(w.height() > plainHeight);

    QTest::mouseClick(details, Qt::LeftButton);
    QVERIFY(!w.showDetails());
    QCOMPARE(details->text(), QString("Details >>"));
    QVERIFY(!status->isVisible());
    QCOMPARE(w.height(), plainHeight);

    // SetShowDetails sets the state directly and updates the button text just as a click would.
    w.SetShowDetails(true);
    QVERIFY(status->isVisible());
    QCOMPARE(details->text(), QString("Details <<"));
}

void TestLocate::okUnloadsTheWindow() {
    AppFixture f;
    SerialPortObject port(&f.context->settings());
    QPointer<FormAutoLocate> w = new FormAutoLocate(*f.context, &port);
    // Registering the window with the context lets OK unload it through the context.
    f.context->loaded(w);
    w->show();

    QTest::mouseClick(control<QPushButton>(*w, "Command_OK"), Qt::LeftButton);
    // OK hides the window and marks it as unloading; deletion is deferred, so the pointer stays
    // alive until the posted DeferredDelete events run.
    QVERIFY(f.context->isUnloading(w));
    QVERIFY(!w->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
}

void TestLocate::closedDuringSearch() {
    AppFixture f;
    SimPort& sim = f.addSim(3);
    SerialPortObject port(&f.context->settings());
    QPointer<FormAutoLocate> w = new FormAutoLocate(*f.context, &port);
    f.context->loaded(w);
    w->show();
    connect(&sim.server, &k500sim::PtyServer::commandReceived, [&](const QString& command) {
        // Closing when the query arrives happens while Locate_All waits for the reply; the test on
        // w avoids touching a window already deleted.
        if (command == "*IDN?" && w)
            w->close();
    });

    QVERIFY(w->Locate_All());
    // Closed while it waited for the reply: the search finished on a live window.
    QVERIFY(!w.isNull());
    // The close only marked the window as unloading; the search still saved port 3, and deletion
    // waits for the deferred-delete event.
    QVERIFY(f.context->isUnloading(w));
    QCOMPARE(setting(f, "DVM1_CommPort"), QString("3"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
}

void TestLocate::permissionAdviceNamesTheGroup_data() {
    QTest::addColumn<bool>("changeGroup");
    QTest::newRow("the file's own group") << false;
    QTest::newRow("group changed to dialout") << true;
}

void TestLocate::permissionAdviceNamesTheGroup() {
    QFETCH(bool, changeGroup);
    QTemporaryFile device;
    QVERIFY(device.open());
    const QByteArray path = device.fileName().toLocal8Bit();
    gid_t gid = getegid();
    // With changeGroup the temporary file is given the "dialout" group by chown, where uid_t(-1)
    // leaves the owner unchanged; a system without that group, or without the right to change it,
    // skips the row.
    if (changeGroup) {
        const group* dialout = getgrnam("dialout");
        if (!dialout || chown(path.constData(), uid_t(-1), dialout->gr_gid) != 0)
            QSKIP("the file's group cannot be changed to 'dialout' here");
        gid = dialout->gr_gid;
    }
    // The advice names the group that owns the file, looked up from its id, and repeats it in the
    // adduser hint.
    const group* owner = getgrgid(gid);
    QVERIFY(owner);
    const QString name = QString::fromLocal8Bit(owner->gr_name);

    QCOMPARE(PermissionAdvice(3, device.fileName()),
             "COM3 (" + device.fileName() + "): permission denied - add your user to the group '" +
                 name + "' that owns the device (sudo adduser $USER " + name +
                 "), then log in again");
}

void TestLocate::permissionAdviceWithoutDevice() {
    // For a path that does not exist the advice asks for read and write access without naming a
    // group.
    QCOMPARE(PermissionAdvice(12, "/dev/does-not-exist"),
             QString("COM12 (/dev/does-not-exist): permission denied - give your user read and "
                     "write access to the device"));
}

// Another program has COM9 open: the log names it instead of sending the technician to the
// device's group.
void TestLocate::heldPortNamesItsHolder() {
    AppFixture f;
    SimPort& held = f.addSim(9);
    const QString device = f.context->settings().read("COM9");
    // This test process opens the simulator's device itself, so the search finds it held; the
    // expected line names this program and its own PID as the holder.
    QSerialPort other(device);
    QVERIFY(other.open(QIODevice::ReadWrite));
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();
    QVERIFY(!w.Locate_All());
    const QString line = QStringLiteral("COM9 (%1): in use by tst_locate (PID %2) - close it, "
                                        "then search again")
                             .arg(device)
                             .arg(QCoreApplication::applicationPid());
    // Of all the status lines, exactly one mentions COM9, and it is this advice; the simulator
    // received nothing.
    QCOMPARE(statusLines(w).filter("COM9"), QStringList{line});
    QVERIFY(held.server.commandLog().isEmpty());
}

void TestLocate::lockHolder_data() {
    QTest::addColumn<QByteArray>("lock");  // the lock file's text, "PID" standing for ours
    QTest::addColumn<bool>("underTarget"); // named after the device the link leads to
    QTest::addColumn<bool>("held");
    QTest::newRow("lock file of this program")
        << QByteArray("PID\ntst_locate\nhost\n") << false << true;
    // Blanks before the number are accepted.
    QTest::newRow("padded process number") << QByteArray("     PID\n") << false << true;
    // The lock file may be named after the link's canonical target instead of the link itself.
    QTest::newRow("named after the link's target") << QByteArray("PID\n") << true << true;
    // A number that names no running process gives no holder.
    QTest::newRow("holder gone") << QByteArray("2147483646\n") << false << false;
    // Text that is not a number gives no holder.
    QTest::newRow("not a number") << QByteArray("locked\n") << false << false;
    // With no lock file at all there is no holder.
    QTest::newRow("no lock file") << QByteArray() << false << false;
}

void TestLocate::lockHolder() {
    QFETCH(QByteArray, lock);
    QFETCH(bool, underTarget);
    QFETCH(bool, held);
    QTemporaryDir devices;
    QTemporaryDir locks;
    // A device file plus a symbolic link to it; PortLockHolder is given the link and a single lock
    // directory.
    const QString target = devices.filePath("ttyTEST0");
    QFile(target).open(QIODevice::WriteOnly);
    const QString link = devices.filePath("by-id");
    QVERIFY(QFile::link(target, link));
    if (!lock.isEmpty()) {
        // Lock file names are "LCK.." followed by the full path with every '/' replaced by '_'.
        const QString named = QFileInfo(underTarget ? target : link).canonicalFilePath();
        QString name = underTarget ? named : link;
        QFile file(locks.filePath("LCK.." + name.replace('/', '_')));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // "PID" in the row's text is replaced by this process's number before the file is written.
        file.write(lock.replace("PID", QByteArray::number(QCoreApplication::applicationPid())));
    }
    const std::optional<PortHolder> holder = PortLockHolder(link, {locks.path()});
    QCOMPARE(holder.has_value(), held);
    // A holder must carry both this process's number and its command name, the test program's own.
    if (held) {
        QCOMPARE(holder->pid, QCoreApplication::applicationPid());
        QCOMPARE(holder->command, QString("tst_locate"));
    }
}

void TestLocate::openAdviceWithoutLock_data() {
    QTest::addColumn<bool>("exists");
    QTest::newRow("device opens: held exclusively") << true;
    QTest::newRow("no device: permission advice") << false;
}

// No lock file names a holder: a device that opens for this user is in use; one that does
// not gets the permission advice.
void TestLocate::openAdviceWithoutLock() {
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyTEST1");
    // Opening for writing creates an empty file, so only the "exists" row has a device at that
    // path.
    if (exists)
        QVERIFY(QFile(device).open(QIODevice::WriteOnly));
    QCOMPARE(PortOpenAdvice(4, device),
             exists ? "COM4 (" + device +
                          "): in use by another program - close it, then search "
                          "again"
                    : PermissionAdvice(4, device));
}

QTEST_MAIN(TestLocate)
#include "tst_locate.moc"
