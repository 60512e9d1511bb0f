// The USB device window, the main window's "Configure USB" and the location window's USB
// search, used as a technician uses them, over simulated FTDI devices.

#include "AppFixture.h"
#include "FormAutoLocate.h"
#include "FormMain.h"
#include "Form_USBLocator.h"
#include "LinkWait.h"
#include "SerialPortObject.h"
#include "SimBench.h"
#include "UsbLink.h"
#include "UsbSims.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <grp.h>
#include <sys/stat.h>

using Family = k500sim::CalibratorModel::Family;

namespace {

const QString kK500Identity = QStringLiteral("Raroredodi,K524,100123,V2.04");
const QString kV746Identity = QStringLiteral("Raroredodi,V746,200746,V3.01");

// Looks a control up by object name anywhere under the window. A missing name ends the whole run
// through qFatal instead of failing one check, so a renamed widget shows up at once rather than as
// a null pointer used later.
template <typename T> T* control(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Simulated USB devices and an application whose USB link finds them, with a K500 driver.
struct UsbWindowBench {
    // Attaches the simulated device tree to the context's link set, then loads the active
    // instrument from the context. Each test therefore starts with a driver in place and no device
    // plugged until the test plugs one.
    UsbWindowBench() {
        sims.attachTo(f.context->links());
        LoadActiveInstrument(*f.context);
    }

    // Opens the window as the main window's button does and waits for its first listing.
    Form_USBLocator* open() {
        // The context is handed a factory rather than a window. configureUsbFromTheMainWindow
        // later reaches the window the main window opens through findWindow, so the context keeps
        // track of the windows it builds.
        auto* w =
            f.context->window<Form_USBLocator>([this] { return new Form_USBLocator(*f.context); });
        w->show();
        // The first listing runs after show, so checks made straight away would see an empty list.
        waitForHourglass(w);
        return w;
    }
    // The handler that shows the hourglass has ended.
    static void waitForHourglass(QWidget* w) {
        // Polls the event loop for up to 10 s and fails the test if the window is still not ready.
        // It needs at least one row and no override cursor. The placeholder row "No USB Devices
        // Detected" also counts as a row. The helper is static and takes the window, so it also
        // serves after "Command_Locate" and after a reopening.
        QTRY_VERIFY_WITH_TIMEOUT(
            control<QTreeWidget>(w, "ListView_USBDevices")->topLevelItemCount() > 0 &&
                !QGuiApplication::overrideCursor(),
            10000);
    }
    // Collects the text of column c from every top-level row, top to bottom. Per the header
    // checks, 0 is the name, 1 the serial number and 2 the reply.
    static QStringList column(QWidget* w, int c) {
        auto* list = control<QTreeWidget>(w, "ListView_USBDevices");
        QStringList out;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            out.append(list->topLevelItem(row)->text(c));
        return out;
    }
    // Clicks the centre of the row's rectangle on the viewport, as a user would, so selection goes
    // through the list's own mouse handling.
    static void clickRow(QWidget* w, int row) {
        auto* list = control<QTreeWidget>(w, "ListView_USBDevices");
        const QRect at = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    }
    // The "<unset>" default lets a test tell a key that was never written from one written empty.
    QString setting(const char* key) const {
        return f.context->settings().read(QLatin1String(key), QStringLiteral("<unset>"));
    }
    QStringList messages() const { return f.dialogs->texts(); }

    // Declared before f, so it is built first and, since members are destroyed in reverse order,
    // destroyed after the fixture's windows and links.
    UsbSims sims; // outlives the application's windows and links
    AppFixture f;
};

// Gives a device's node to a group and takes it away from this process for as long as it
// lives, as a node of a group the user is not in would be.
class DeviceNodeLocked {
public:
    // Records the node's permission bits and group, then gives it to the named group (owner left
    // as is through uid_t(-1)) and clears every permission bit. ok stays false if the group is
    // unknown or if either chown or chmod fails.
    DeviceNodeLocked(const QString& node, const char* groupName) : m_node(node.toLocal8Bit()) {
        struct stat info {};
        ::stat(m_node.constData(), &info);
        // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits, so the value can go straight back to chmod.
        m_mode = info.st_mode & 07777;
        m_gid = info.st_gid;
        const group* g = ::getgrnam(groupName);
        m_ok = g && ::chown(m_node.constData(), uid_t(-1), g->gr_gid) == 0 &&
               ::chmod(m_node.constData(), 0) == 0;
    }
    // Puts the recorded mode back first, then the recorded group.
    ~DeviceNodeLocked() {
        ::chmod(m_node.constData(), m_mode);
        [[maybe_unused]] const int restored = ::chown(m_node.constData(), uid_t(-1), m_gid);
    }
    // Both the node change and the OrdinaryUser member's own ok() must hold.
    bool ok() const { return m_ok && m_permissions.ok(); }

private:
    QByteArray m_node;
    mode_t m_mode = 0600;
    gid_t m_gid = 0;
    bool m_ok = false;
    // As a member, it is destroyed only after the destructor body has put the node's mode and
    // group back.
    OrdinaryUser m_permissions;
};

} // namespace

class TestUsbWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls cleanup after every test function and every data row, so EndLinkShutdown runs
    // between any two tests.
    void cleanup() { EndLinkShutdown(); }
    void openingListsAndAsksEveryDevice();
    void devicesThatDoNotAnswer();
    void noDeviceAttached();
    void selectDevice();
    void autolocate_data();
    void autolocate();
    void testPanel();
    void typedCommandFailures();
    void configureUsbFromTheMainWindow();
    void mainWindowClosedMidExchange();
    void locateUsbFindsTheCalibrator();
    void locateUsbFindsNothing_data();
    void locateUsbFindsNothing();
    void locateUsbAdvisesOnPermissions();
};

// The meter replies 350 ms late. If the devices were asked one after the other, the second
// question would come at least 350 ms after the first. The check allows a gap of less than 250 ms,
// so it passes only when both are asked before either reply is read.
void TestUsbWindow::openingListsAndAsksEveryDevice() {
    UsbWindowBench b;
    b.f.settings.store().write("USB_Name", "Saved meter");
    b.f.settings.store().write("USB_SerialNumber", "FTSAVED");
    SimPort& meter = b.sims.plug(0, "FT000001", Family::V746, "V746 Meter");
    // The serial number carries a trailing blank and no family is given. The test expects it
    // listed as "FT000002", named "K500 Series Calibrator" and answering kK500Identity.
    SimPort& calibrator = b.sims.plug(1, "FT000002 ");
    // The slower device still answers within the one pause: all are asked before any is read.
    meter.server.setFault("slowMs", "350");
    QElapsedTimer clock;
    clock.start();
    // -1 means "never asked". A device that was never asked would leave a gap of roughly the whole
    // elapsed time, and the check would fail.
    qint64 asked[2] = {-1, -1};
    connect(&meter.server, &k500sim::PtyServer::commandReceived,
            [&] { asked[0] = clock.elapsed(); });
    connect(&calibrator.server, &k500sim::PtyServer::commandReceived,
            [&] { asked[1] = clock.elapsed(); });

    Form_USBLocator* w = b.open();
    QCOMPARE(w->windowTitle(), QString("USB Device Detection"));
    QCOMPARE(control<QGroupBox>(w, "Frame_USB")->title(), QString("USB"));
    auto* list = control<QTreeWidget>(w, "ListView_USBDevices");
    QCOMPARE(list->headerItem()->text(0), QString("Name"));
    QCOMPARE(list->headerItem()->text(1), QString("Serial Number"));
    QCOMPARE(list->headerItem()->text(2), QString("Reply"));
    QCOMPARE(b.column(w, 0), (QStringList{"V746 Meter", "K500 Series Calibrator"}));
    QCOMPARE(b.column(w, 1), (QStringList{"FT000001", "FT000002"})); // blanks trimmed
    QCOMPARE(b.column(w, 2), (QStringList{kV746Identity, kK500Identity}));
    // Exactly one "*IDN?" each: opening the window sends nothing else to the devices.
    QCOMPARE(meter.model.commandLog(), QStringList{"*IDN?"});
    QCOMPARE(calibrator.model.commandLog(), QStringList{"*IDN?"});
    qInfo("asked at %lld and %lld ms", asked[0], asked[1]);
    // For example, asked at 20 ms and 30 ms passes. Asking in turn would put the second question
    // at 370 ms or later.
    QVERIFY(qAbs(asked[0] - asked[1]) < 250);

    // The saved device, as loaded on opening; the lower band waits for "Advanced >>".
    QCOMPARE(control<QLabel>(w, "Label_ActiveName")->text(), QString("Saved meter"));
    QCOMPARE(control<QLabel>(w, "Label_ActiveSerialNumber")->text(), QString("FTSAVED"));
    QCOMPARE(control<QPushButton>(w, "Command_Advanced")->text(), QString("Advanced >>"));
    // The test band stays hidden until the "Advanced >>" button is pressed.
    QVERIFY(!control<QGroupBox>(w, "Frame_Test")->isVisible());
    QCOMPARE(control<QLineEdit>(w, "Text1")->accessibleName(), QString("Command:"));
    // The command field is reached by assistive tools through its accessible name and through the
    // label's buddy.
    QCOMPARE(control<QLabel>(w, "Label_Text1")->buddy(), control<QLineEdit>(w, "Text1"));
    // Listing changes nothing that is saved.
    QCOMPARE(b.setting("DVM1_Interface"), QString("<unset>"));
}

// Three kinds of failure are covered. A silent device reads "No Reply". A node that is an ordinary
// file reads "-". A node the user may not open also reads "-", with advice in its tooltip.
void TestUsbWindow::devicesThatDoNotAnswer() {
    UsbWindowBench b;
    b.sims.plug(0, "FT000001").server.setFault("silent");
    b.sims.plug(1, "FT000002");
    // A device whose node is no terminal does not open.
    QFile::remove(b.sims.tree.nodePath(1));
    QFile plain(b.sims.tree.nodePath(1));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    SimPort& locked = b.sims.plug(2, "FT000003");
    // w is declared outside the block so the lock can end, restoring the node, while the listed
    // window stays for the checks below.
    Form_USBLocator* w = nullptr;
    {
        // The node is given to "dialout", and the test expects that group to be named in the
        // tooltip advice.
        DeviceNodeLocked lock(locked.server.slavePath(), "dialout");
        QVERIFY(lock.ok());
        w = b.open();
    }
    QCOMPARE(b.column(w, 2), (QStringList{"No Reply", "-", "-"}));
    // Why the third did not open is there for the asking.
    const QString advice =
        control<QTreeWidget>(w, "ListView_USBDevices")->topLevelItem(2)->toolTip(2);
    // startsWith leaves room for text after the suggested command. QVERIFY2 prints the actual
    // advice when the check fails.
    QVERIFY2(advice.startsWith("USB device FT000003 (" + b.sims.tree.nodePath(2) +
                               "): permission denied - add your user to the group 'dialout' "
                               "that owns the device (sudo adduser $USER dialout)"),
             qPrintable(advice));
    // The locked device could not be opened, so it received nothing.
    QVERIFY(locked.model.commandLog().isEmpty());
}

void TestUsbWindow::noDeviceAttached() {
    UsbWindowBench b;
    QElapsedTimer clock;
    clock.start();
    Form_USBLocator* w = b.open();
    const qint64 listing = clock.elapsed();
    qInfo("listing with no device took %lld ms", listing);
    // Five listings with 250 ms after each make 1250 ms. The check uses 1200, so it only proves
    // the retries happened, with 50 ms to spare.
    QVERIFY(listing >= 1200); // five listings, 250 ms after each
    QCOMPARE(b.column(w, 0), QStringList{"No USB Devices Detected"});

    // The one row names no device.
    ClickControl(w, "Command_SelectUSB");
    ClickControl(w, "Command_Autodetect");
    QCOMPARE(b.messages(), (QStringList{"Error setting USB Device", "No device detected"}));
    QCOMPARE(b.f.dialogs->shown[1].title, QString("USB Autolocation"));
    QCOMPARE(b.f.dialogs->shown[1].icon, QMessageBox::NoIcon);
    QCOMPARE(b.setting("DVM1_Interface"), QString("<unset>"));
}

void TestUsbWindow::selectDevice() {
    UsbWindowBench b;
    b.sims.plug(0, "FT000001", Family::K500, "First");
    SimPort& second = b.sims.plug(1, "FT000002", Family::K500, "Second");
    Form_USBLocator* w = b.open();

    // Nothing has been clicked yet, so Select reports "No Device Selected" and saves nothing.
    ClickControl(w, "Command_SelectUSB");
    QCOMPARE(b.messages(), QStringList{"No Device Selected"});
    QCOMPARE(b.setting("DVM1_Interface"), QString("<unset>"));

    // Row 1 is the second plugged device, since rows follow plugging order as the opening test
    // expects.
    b.clickRow(w, 1);
    ClickControl(w, "Command_SelectUSB");
    QCOMPARE(b.messages().last(), QString("FT000002 selected"));
    const auto& box = b.f.dialogs->shown.last();
    QCOMPARE(box.title, QString(Dialogs::kAppTitle));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(control<QLabel>(w, "Label_ActiveName")->text(), QString("Second"));
    QCOMPARE(control<QLabel>(w, "Label_ActiveSerialNumber")->text(), QString("FT000002"));
    QCOMPARE(b.setting("DVM1_Interface"), QString("USB"));
    QCOMPARE(b.setting("USB_Name"), QString("Second"));
    QCOMPARE(b.setting("USB_SerialNumber"), QString("FT000002"));
    // The active driver now talks to that device.
    IDVM* active = b.f.context->activeDriver();
    // The driver's description uses CR LF line ends; the main window later shows the same text
    // with LF.
    QCOMPARE(active->GetDescription(), QString("Raroredodi K500\r\nUSB \r\n"));
    second.model.clearCommandLog();
    // The "*0\r" reply comes from the second device, whose cleared log now holds only this
    // command.
    QCOMPARE(active->SendString("CAL:PASSWORD 0", true, 5, 1), QString("*0\r"));
    QCOMPARE(second.model.commandLog(), QStringList{"CAL:PASSWORD 0"});

    // With a single row there is nothing to highlight.
    b.sims.unplug(1);
    // Locate lists again after the unplug. Select is then used without clickRow, and the test
    // expects the single remaining row to be taken.
    ClickControl(w, "Command_Locate");
    b.waitForHourglass(w);
    QCOMPARE(b.column(w, 0), QStringList{"First"});
    ClickControl(w, "Command_SelectUSB");
    QCOMPARE(b.messages().last(), QString("FT000001 selected"));
    QCOMPARE(b.setting("USB_SerialNumber"), QString("FT000001"));
}

// The first two columns are the devices' identity replies. chosen is the index expected to be
// selected, or -1 for none. Per the rows: V736 is accepted without the maker's name, the maker's
// name matches in any case, V746 needs it, and two calibrators give no meter.
void TestUsbWindow::autolocate_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("chosen");
    QTest::newRow("the second is the meter") << kK500Identity << kV746Identity << 1;
    QTest::newRow("V736 without the maker's name") << kK500Identity << "Othermaker,V736,5,1.0" << 1;
    // Both devices are meters here and index 0 wins, so the first match in listing order is taken.
    QTest::newRow("maker's name in capitals") << "RAROREDODI,V746,1,1.0" << kV746Identity << 0;
    QTest::newRow("V746 needs the maker's name") << "Othermaker,V746,1,1.0" << kK500Identity << -1;
    QTest::newRow("no meter") << kK500Identity << kK500Identity << -1;
}

void TestUsbWindow::autolocate() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, chosen);
    UsbWindowBench b;
    SimPort* sims[] = {&b.sims.plug(0, "FT000001"), &b.sims.plug(1, "FT000002")};
    // Identities are set before opening, so both the listing and autodetect see them.
    sims[0]->model.setIdentityText(first);
    sims[1]->model.setIdentityText(second);
    Form_USBLocator* w = b.open();
    // The logs are cleared after the opening listing, so the two-query check below counts
    // autodetect alone.
    for (SimPort* s : sims)
        s->model.clearCommandLog();

    ClickControl(w, "Command_Autodetect");
    // The hourglass is gone once autodetect returns, whatever its outcome.
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(b.f.dialogs->shown.size(), 1);
    QCOMPARE(b.f.dialogs->shown[0].title, QString("USB Autolocation"));
    // Every device is asked twice.
    for (SimPort* s : sims)
        QCOMPARE(s->model.commandLog(), (QStringList{"*IDN?", "*IDN?"}));
    // On failure there is a single message and nothing is saved; the success checks are skipped.
    if (chosen < 0) {
        QCOMPARE(b.messages(), QStringList{"No device detected"});
        QCOMPARE(b.setting("DVM1_Interface"), QString("<unset>"));
        return;
    }
    const QString serial = chosen == 0 ? "FT000001" : "FT000002";
    const QString reply = chosen == 0 ? first : second;
    // For example, in the first data row this is kV746Identity + " selected\r\n(FT000002)".
    QCOMPARE(b.messages(), QStringList{reply + " selected\r\n(" + serial + ")"});
    QCOMPARE(b.setting("DVM1_Interface"), QString("USB"));
    QCOMPARE(b.setting("USB_SerialNumber"), serial);
    QCOMPARE(control<QLabel>(w, "Label_ActiveSerialNumber")->text(), serial);
    // The reply comes back with its CR through the active driver, so the driver now talks to the
    // chosen device.
    QCOMPARE(b.f.context->activeDriver()->SendString("*IDN?", true, 2, 0), reply + "\r");
    QCOMPARE(sims[chosen]->model.commandLog().last(), QString("*IDN?"));
}

void TestUsbWindow::testPanel() {
    UsbWindowBench b;
    SimPort& sim = b.sims.plug(0, "FT000001");
    // The window loads the saved serial number on opening, so the panel talks to FT000001.
    b.f.settings.store().write("USB_SerialNumber", "FT000001");
    // The date comes in two pieces: its line first, the status code after.
    sim.model.setFixedReply("pa", "12/03/27\r*0\r");
    sim.model.setFixedReply("Pa", "12/03/27\r*0\r");
    sim.model.setFixedReply("a", "01/03/27\r*0\r");
    // The split fault makes the server send replies in pieces, so the panel has to put several
    // reads together.
    sim.server.setFault("split", "9");
    Form_USBLocator* w = b.open();
    QStringList received;
    connect(&sim.server, &k500sim::PtyServer::commandReceived,
            [&](const QString& c) { received.append(c); });
    auto* text2 = control<QPlainTextEdit>(w, "Text2");
    auto* text1 = control<QLineEdit>(w, "Text1");

    // The height before opening the band is kept to check that the window grows by more than half
    // the frame's height and later returns to exactly this value.
    const int plainHeight = w->height();
    ClickControl(w, "Command_Advanced");
    QCOMPARE(control<QPushButton>(w, "Command_Advanced")->text(), QString("Advanced <<"));
    QVERIFY(control<QGroupBox>(w, "Frame_Test")->isVisible());
    QVERIFY(control<QGroupBox>(w, "Frame_ActiveModule")->isVisible());
    QVERIFY(w->height() > plainHeight + control<QGroupBox>(w, "Frame_Test")->height() / 2);

    ClickControl(w, "Command_testID");
    // The link adds its own CR: the device sees the command and an empty line.
    QCOMPARE(received, (QStringList{"*IDN?", ""}));
    QCOMPARE(text2->toPlainText(), kK500Identity + "\n");
    ClickControl(w, "Command1");
    // mid(2) skips the two lines from the identity button; Command1 sends "a".
    QCOMPARE(received.mid(2), (QStringList{"a", ""}));
    // Each CR in a reply becomes a new line, and output is appended after earlier output.
    QCOMPARE(text2->toPlainText(), kK500Identity + "\n01/03/27\n*0\n");

    ClickControl(w, "Command_Clear");
    QVERIFY(text2->toPlainText().isEmpty());
    // "pa" waits for the status code, "Pa" for the first line end.
    TypeInto(w, "Text1", "pa");
    QTest::keyClick(text1, Qt::Key_Return);
    QCOMPARE(text2->toPlainText(), QString("12/03/27\n*0\n"));
    // The command stays in the field after Return, so it can be sent again.
    QCOMPARE(text1->text(), QString("pa"));
    // Escape empties the output, as the check below shows.
    QTest::keyClick(text1, Qt::Key_Escape);
    QVERIFY(text2->toPlainText().isEmpty());
    TypeInto(w, "Text1", "Pa");
    QTest::keyClick(text1, Qt::Key_Return);
    QCOMPARE(text2->toPlainText(), QString("12/03/27\n"));
    // Clicking the output area empties it as well.
    QTest::mouseClick(text2->viewport(), Qt::LeftButton);
    QVERIFY(text2->toPlainText().isEmpty());

    ClickControl(w, "Command_Advanced");
    QCOMPARE(control<QPushButton>(w, "Command_Advanced")->text(), QString("Advanced >>"));
    QVERIFY(!control<QGroupBox>(w, "Frame_Test")->isVisible());
    QCOMPARE(w->height(), plainHeight);
}

void TestUsbWindow::typedCommandFailures() {
    UsbWindowBench b;
    SimPort& sim = b.sims.plug(0, "FT000001");
    b.f.settings.store().write("USB_SerialNumber", "FT000001");
    sim.server.setFault("silent");
    Form_USBLocator* w = b.open();
    ClickControl(w, "Command_Advanced");
    auto* text2 = control<QPlainTextEdit>(w, "Text2");
    auto* text1 = control<QLineEdit>(w, "Text1");

    // The buttons do not report the status; a typed command does.
    ClickControl(w, "Command_testID");
    QVERIFY(text2->toPlainText().isEmpty());
    TypeInto(w, "Text1", "X");
    QTest::keyClick(text1, Qt::Key_Return);
    // A typed command to the silent device shows "Read Timeout", while the identity button above
    // showed nothing.
    QCOMPARE(text2->toPlainText(), QString("Read Timeout\n"));
    b.sims.unplug(0);
    // The field still holds "X", so Return sends it again; with the device gone it shows "Error
    // Opening Device", appended after the timeout line.
    QTest::keyClick(text1, Qt::Key_Return);
    QCOMPARE(text2->toPlainText(), QString("Read Timeout\nError Opening Device\n"));
    // The cursor is restored even when the command fails.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestUsbWindow::configureUsbFromTheMainWindow() {
    UsbWindowBench b;
    // A serial simulation is added so the test can show that, once USB is chosen, commands no
    // longer go to it.
    SimPort& serial = b.f.addSim(4);
    SimPort& usbCalibrator = b.sims.plug(0, "FT000001");
    FormMain main(*b.f.context);
    QVERIFY(main.Load());
    main.show();
    auto* button = control<QPushButton>(&main, "Command_SetupUSB");
    QCOMPARE(button->text(), QString("Configure USB"));
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<Form_USBLocator> w = b.f.context->findWindow<Form_USBLocator>();
    QVERIFY(w && w->isVisible());
    // The window is application-modal, so the main window takes no input while it is open.
    QCOMPARE(w->windowModality(), Qt::ApplicationModal);
    b.waitForHourglass(w);
    b.clickRow(w, 0);
    ClickControl(w, "Command_SelectUSB");
    ClickControl(w, "Command_Exit");
    // The QPointer turns null when the window is deleted; QTRY_VERIFY waits for the deletion that
    // follows Exit.
    QTRY_VERIFY(!w);
    // The connection display follows, and the main window's commands go over USB.
    QCOMPARE(main.findChild<QPlainTextEdit*>("Text_ConnectionStatus")->toPlainText(),
             QString("Raroredodi K500\nUSB \n"));
    serial.model.clearCommandLog();
    ClickControl(&main, "Command_GetInfo");
    // "T" is what Get Info sends. It reached the USB device, and the serial log stayed empty.
    QCOMPARE(usbCalibrator.model.commandLog().last(), QString("T"));
    QVERIFY(serial.model.commandLog().isEmpty());

    // Opened again, it shows the device chosen before.
    QTest::mouseClick(button, Qt::LeftButton);
    // The window is looked up again because the earlier one was deleted.
    w = b.f.context->findWindow<Form_USBLocator>();
    b.waitForHourglass(w);
    QCOMPARE(control<QLabel>(w, "Label_ActiveSerialNumber")->text(), QString("FT000001"));
    // Closing the main window also takes the USB window with it, which the QPointer shows.
    main.close();
    QTRY_VERIFY(!w);
}

void TestUsbWindow::mainWindowClosedMidExchange() {
    UsbWindowBench b;
    b.f.addSim(4);
    SimPort& usbCalibrator = b.sims.plug(0, "FT000001");
    FormMain main(*b.f.context);
    QVERIFY(main.Load());
    main.show();
    UsbLink& usb = b.f.context->links().usb();
    // Sets up USB as the active link directly, without the window: the current serial number, the
    // driver's device and its interface type.
    usb.current.SerialNumber = "FT000001";
    b.f.context->activeDriver()->SetUSBDevice();
    b.f.context->activeDriver()->SetInterfaceType(InterfaceUsb);
    usbCalibrator.server.setFault("silent");
    // Closed while the "T" reply (5 s time-out) is awaited.
    QTimer::singleShot(200, &main, &QWidget::close);
    QElapsedTimer clock;
    clock.start();
    ClickControl(&main, "Command_GetInfo");
    qInfo("the exchange ended %lld ms after it began", clock.elapsed());
    // Well under the 5 s time-out, so closing the window cut the wait short.
    QVERIFY(clock.elapsed() < 1500);
    QCOMPARE(usbCalibrator.model.commandLog(), QStringList{"T"});
    // The device was let go.
    QVERIFY(!usb.current.Busy);
    UsbDevice again;
    QVERIFY(usb.UsbOpen("FT000001", again));
    usb.library().FT_Close(again.Handle);
}

void TestUsbWindow::locateUsbFindsTheCalibrator() {
    UsbWindowBench b;
    // The foreign meter is listed first, so the search must skip it and go on to the calibrator.
    b.sims.plug(0, "FT000001", Family::Foreign, "Other meter");
    SimPort& calibrator = b.sims.plug(1, "FT000002");
    SerialPortObject port(&b.f.context->settings());
    FormAutoLocate w(*b.f.context, &port);
    w.show();

    QVERIFY(w.Locate_DVM_USB());
    QCOMPARE(w.statusLog(), QString("USB Device \"Other meter\" Found: \r\n"
                                    "USB Device \"K500 Series Calibrator\" Found: \r\n"
                                    "Using USB Device K500 Series Calibrator (FT000002)\r\n"));
    // The summary uses the calibrator's identity reply, not its listed name.
    QCOMPARE(w.FoundSummary(), "Using USB Device " + kK500Identity + "\r\n");
    QVERIFY(w.result().found);
    QCOMPARE(w.result().link, short(InterfaceUsb));
    QCOMPARE(w.result().device, QString("FT000002"));
    QCOMPARE(b.setting("DVM1_Interface"), QString("USB"));
    QCOMPARE(b.setting("USB_Name"), QString("K500 Series Calibrator"));
    QCOMPARE(b.setting("USB_SerialNumber"), QString("FT000002"));
    calibrator.model.clearCommandLog();
    // The driver now sends over USB to the found calibrator.
    b.f.context->activeDriver()->SendString("T", true, 5, 1);
    QCOMPARE(calibrator.model.commandLog(), QStringList{"T"});
}

void TestUsbWindow::locateUsbFindsNothing_data() {
    QTest::addColumn<bool>("attached");
    QTest::newRow("no device") << false;
    QTest::newRow("no calibrator") << true;
}

void TestUsbWindow::locateUsbFindsNothing() {
    QFETCH(bool, attached);
    UsbWindowBench b;
    if (attached)
        b.sims.plug(0, "FT000001", Family::V746, "Meter");
    // A saved current device is set, so the test can show that a failed search leaves it as it
    // was.
    UsbDevice saved;
    saved.Description = "Saved";
    saved.SerialNumber = "FTSAVED";
    b.f.context->links().usb().current = saved;
    SerialPortObject port(&b.f.context->settings());
    FormAutoLocate w(*b.f.context, &port);
    w.show();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!w.Locate_DVM_USB());
    const qint64 ms = clock.elapsed();
    if (attached) {
        QCOMPARE(w.statusLog(), QString("USB Device \"Meter\" Found: \r\n"
                                        "No Raroredodi USB DMM Devices Found\r\n"));
    } else {
        qInfo("five listings took %lld ms", ms);
        // With nothing attached the search lists five times with 250 ms pauses, the same retry
        // count as the window's listing.
        QVERIFY(ms >= 1200);
        QCOMPARE(w.statusLog(), QString("No USB Devices Found\r\n"));
    }
    QCOMPARE(b.f.context->links().usb().current.SerialNumber, QString("FTSAVED"));
    QVERIFY(w.FoundSummary().isEmpty());
    QCOMPARE(b.setting("DVM1_Interface"), QString("<unset>"));
}

void TestUsbWindow::locateUsbAdvisesOnPermissions() {
    UsbWindowBench b;
    // A single device that would be found once it can be opened.
    SimPort& sim = b.sims.plug(0, "FT000001");
    SerialPortObject port(&b.f.context->settings());
    FormAutoLocate w(*b.f.context, &port);
    {
        // A node left to root: only a udev rule can hand it over.
        DeviceNodeLocked lock(sim.server.slavePath(), "root");
        QVERIFY(lock.ok());
        // Fails while the lock holds; the node is given back when the block ends.
        QVERIFY(!w.Locate_DVM_USB());
    }
    QVERIFY2(w.statusLog().contains(
                 "USB device FT000001 (" + b.sims.tree.nodePath(0) +
                 "): permission denied - install a udev rule that gives FTDI devices to the "
                 "group dialout (SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", "
                 "GROUP=\"dialout\", MODE=\"0660\""),
             qPrintable(w.statusLog()));
    // Allowed again, it is found.
    QVERIFY(w.Locate_DVM_USB());
}

// QTEST_MAIN builds the application object and runs each private slot as a test, with the data
// functions feeding their rows.
QTEST_MAIN(TestUsbWindow)
#include "tst_usbwindow.moc"
