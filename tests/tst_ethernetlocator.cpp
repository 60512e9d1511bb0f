/*
 * Tests the Ethernet module window and Ethernet locating in the auto-locate form, running inside
 * an AppFixture with scripted dialogs and simulated modules. Locator loads the active driver,
 * opens the window through the context, and waits for its modulesListed signal, since opening and
 * most actions end in a new search. The tests check the listed rows, what selecting a module
 * writes to the settings, how the active driver moves to Ethernet, and the exact configuration
 * commands a module receives. For each refused command they also check the dialog text, title and
 * icon. commands() leaves out discovery and "W" datagrams so that the lists compare only
 * configuration steps.
 */
#include "AppFixture.h"
#include "FormAutoLocate.h"
#include "FormMain.h"
#include "Form_EthernetLocator.h"
#include "SerialPortObject.h"
#include "SimBench.h"
#include "SimModule.h"
#include "TextTrim.h"
#include "Twips.h"
#include "UdpEthernetLink.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <set>
#include <utility>

using D = EthernetDevice;
using Family = k500sim::CalibratorModel::Family;

namespace {

// The identity without its CR, as the Reply column shows it; driver replies are compared with it
// plus "\r".
const QString kIdentity = QStringLiteral("Raroredodi,K524,100123,V2.04");
const QString kSetup = QStringLiteral("Ethernet Setup");

// A link whose workstation address is whatever the test says.
class FixedAddressLink : public UdpEthernetLink {
public:
    using UdpEthernetLink::UdpEthernetLink;
    // The workstation address is whatever the test stores, so address generation can be tried from
    // any prefix.
    QString LocalIP() override { return address; }
    QString address;
};

// The configuration commands a module received: its datagrams without discovery and "W".
QStringList commands(const SimModule& m) {
    QStringList out;
    // "X" is discovery and "W…" selects a module; both are left out so that only configuration
    // commands remain.
    for (const QString& d : m.module.datagramLog())
        if (d != QLatin1String("X") && !d.startsWith(QLatin1Char('W')))
            out.append(d);
    return out;
}

// The Ethernet module window as the main window opens it, with the active driver loaded.
struct Locator {
    // The window talks through the active driver, so that driver is loaded before the window
    // opens.
    Locator() { LoadActiveInstrument(*f.context); }

    // Opens the window and waits for the search it starts.
    bool open() {
        // QPointer becomes null if the window is destroyed, so a test can tell when it has closed.
        w = f.context->window<Form_EthernetLocator>(
            [this] { return new Form_EthernetLocator(*f.context); });
        return searched([this] { w->show(); });
    }
    // Runs `action` and waits for the search it leads to.
    bool searched(const std::function<void()>& action, int ms = 20000) {
        QSignalSpy listed(w.data(), &Form_EthernetLocator::modulesListed);
        action();
        // The spy records emissions made during action, so a search that finished before action
        // returned counts without waiting.
        return listed.count() > 0 || listed.wait(ms);
    }
    QTreeWidget* list() const { return w->findChild<QTreeWidget*>("ListView_Modules"); }
    QStringList row(int r) const {
        QStringList texts;
        // Seven columns: address, MAC, port, DHCP, owner, device and the instrument's reply.
        for (int c = 0; c < 7; ++c)
            texts.append(list()->topLevelItem(r)->text(c));
        return texts;
    }
    void clickRow(int r) {
        QTreeWidget* l = list();
        // The click lands at the centre of the row's rectangle on the viewport, as a mouse click
        // would.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                          l->visualItemRect(l->topLevelItem(r)).center());
    }
    QString label(const char* name) const { return w->findChild<QLabel*>(name)->text(); }
    QString setting(const char* key) const {
        // "<unset>" tells a missing key apart from an empty value.
        return f.context->settings().read(QLatin1String(key), QStringLiteral("<unset>"));
    }
    EthernetLink& ethernet() { return f.context->links().ethernet(); }
    void advanced() { ClickControl(w, "Command_Advanced"); }

    AppFixture f;
    QPointer<Form_EthernetLocator> w;
};

// A module whose names are the given ones instead of the ones "Initialise Module" sets.
void rename(SimModule& m, const QString& owner, const QString& device) {
    k500sim::EthernetModule::Config c = m.module.config();
    c.owner = owner;
    c.device = device;
    // The module restarts with the new names; if it cannot, the test cannot go on, so it stops at
    // once.
    if (!m.module.start(c))
        qFatal("cannot restart a simulated module");
}

} // namespace

class TestEthernetLocator : public QObject {
    Q_OBJECT
private slots:
    void windowAsOpened();
    void oneModuleIsSelectedAtOnce();
    void dhcpColumn_data();
    void dhcpColumn();
    void silentInstrumentShowsTimeout();
    void severalModulesWaitForTheTechnician();
    void rowClickedDuringTheSearchIsTakenUp();
    void oldRowClickedDuringDiscoveryIsDropped();
    void noModulesLeftClearsTheList();
    void refusals_data();
    void refusals();
    void setIpMovesTheModule();
    void dhcpOnRestartsAndSearches();
    void initialiseModule();
    void initialiseWithoutRestartIsNoSuccess();
    void flashLeds();
    void generateAddress_data();
    void generateAddress();
    void advancedView();
    void commandLine_data();
    void commandLine();
    void mainWindowButton();
    void locateOverEthernet_data();
    void locateOverEthernet();
};

void TestEthernetLocator::windowAsOpened() {
    Locator l;
    // Written before opening, so the window shows this module as the active one.
    l.f.settings.store().write("Ethernet_IP", "127.0.0.5");
    l.f.settings.store().write("Ethernet_Port", "10005");
    l.f.settings.store().write("Ethernet_MAC", "00-20-4A-00-00-05");
    QVERIFY(l.open());
    Form_EthernetLocator* w = l.w;
    QCOMPARE(w->windowTitle(), QString("Ethernet-Serial Setup"));
    QCOMPARE(w->windowModality(), Qt::ApplicationModal);
    // Nobody answered: the technician is told, the list is empty.
    QCOMPARE(l.f.dialogs->shown.size(), 1);
    QCOMPARE(l.f.dialogs->shown[0].text, QString("No Devices Found"));
    QCOMPARE(l.f.dialogs->shown[0].title, QString("Locate Ethernet Devices"));
    QCOMPARE(l.f.dialogs->shown[0].icon, QMessageBox::Information);
    QCOMPARE(l.list()->topLevelItemCount(), 0);
    // The module the settings name is the one shown as active.
    QCOMPARE(l.label("Label_ActiveIP"), D::fixed("127.0.0.5", D::kIPWidth));
    QCOMPARE(l.label("Label_ActivePort"), QString("10005"));
    QCOMPARE(l.label("Label_ActiveMAC"), D::fixed("00-20-4A-00-00-05", D::kMACWidth));
    // With no names in the settings, owner and device are 8 spaces each, followed by CR LF and a
    // reply-width line of spaces.
    QCOMPARE(l.label("Label_ActiveName"),
             QString(8, ' ') + " " + QString(8, ' ') + "\r\n" + QString(D::kReplyWidth, ' '));
    QCOMPARE(l.list()->headerItem()->text(6), QString("Reply"));
    QCOMPARE(l.list()->columnCount(), 7);
    // The simple view: the modules frame and a margin of 500 twips.
    QCOMPARE(w->findChild<QPushButton*>("Command_Advanced")->text(), QString("Advanced >>"));
    QVERIFY(!w->findChild<QGroupBox*>("Frame_Setup")->isVisible());
    // The simple view is the modules frame plus a 500-twip margin.
    QCOMPARE(w->height(),
             w->findChild<QGroupBox*>("Frame_Modules")->height() + TwipsToPixelsY(w, 500));
    QCOMPARE(w->findChild<QLineEdit*>("Text_IP")->text(), QString("192.168.1.123"));
    QCOMPARE(w->findChild<QLabel*>("Label_Text_IP")->buddy(), w->findChild<QLineEdit*>("Text_IP"));
    QCOMPARE(w->findChild<QLabel*>("Label_Text2")->buddy(), w->findChild<QLineEdit*>("Text2"));
    QCOMPARE(w->findChild<QLabel*>("Label_Text2")->text().remove('&'), QString("Send Data"));
    const QList<QPair<const char*, const char*>> tips = {
        {"Command4", "Set IP address of module"},
        {"Command9", "Generate a random IP address based on that of this machine"},
        {"Command7", "Automatically Set IP Address of Module "},
        {"Command8", "Manual IP Address - set above"},
        {"Command_SetSerial", "Set communication parameters and identity to default"},
        {"Command_Reboot", "Reboot Module - Wait 5 seconds before reconnecting"}};
    for (const auto& [name, tip] : tips)
        QCOMPARE(w->findChild<QPushButton*>(name)->toolTip(), QString(tip));
    // Nothing of this changes the settings or the active driver.
    QCOMPARE(l.setting("Ethernet_IP"), QString("127.0.0.5"));
    // Finding nothing neither writes the settings nor moves the driver off serial.
    QCOMPARE(l.f.context->activeDriver()->GetInterfaceType(), short(InterfaceSerial));
}

void TestEthernetLocator::oneModuleIsSelectedAtOnce() {
    SimModule m(2);
    Locator l;
    QVERIFY(l.open());
    QCOMPARE(l.list()->topLevelItemCount(), 1);
    QCOMPARE(l.row(0), (QStringList{"127.0.0.2", "00-20-4A-00-00-02", "10002", "Off", "Vivireza",
                                    "V746 DMM", kIdentity}));
    // The window asked the instrument behind the single module for its identity once.
    QCOMPARE(m.received(), QStringList{"*IDN?"});
    QVERIFY(l.f.dialogs->shown.isEmpty());
    // Selected: the settings name it, the window shows it, the active driver talks to it.
    QCOMPARE(l.setting("DVM1_Interface"), QString("Ethernet"));
    QCOMPARE(l.setting("Ethernet_IP"), QString("127.0.0.2"));
    QCOMPARE(l.setting("Ethernet_Port"), QString("10002"));
    QCOMPARE(l.setting("Ethernet_MAC"), QString("00-20-4A-00-00-02"));
    QCOMPARE(l.ethernet().SelectedModuleMAC, QString("00-20-4A-00-00-02"));
    QCOMPARE(l.label("Label_ActiveIP"), D::fixed("127.0.0.2", D::kIPWidth));
    QCOMPARE(l.label("Label_ActiveName"),
             QString("Vivireza V746 DMM\r\n") + D::fixed(kIdentity, D::kReplyWidth));
    IDVM* driver = l.f.context->activeDriver();
    QCOMPARE(driver->GetInterfaceType(), short(InterfaceEthernet));
    QCOMPARE(driver->SendString("*IDN?", true, 2, 0), kIdentity + "\r");
    // The driver's own "*IDN?" is the module's second command after the window's.
    QCOMPARE(m.received().size(), 2);
}

void TestEthernetLocator::dhcpColumn_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("shown");
    QTest::newRow("M: fixed address") << "M"
                                      << "Off";
    QTest::newRow("I: from DHCP") << "I"
                                  << "OK";
    QTest::newRow("anything else") << "x"
                                   << "Failed";
}

void TestEthernetLocator::dhcpColumn() {
    QFETCH(QString, mode);
    QFETCH(QString, shown);
    SimModule m(2);
    m.module.setDiscoveryReply(
        ("A00-20-4A-00-00-02/10002/01S" + mode + "E00/6.10/Vivireza/V746 DMM").toLatin1());
    Locator l;
    QVERIFY(l.open());
    QCOMPARE(l.row(0).value(3), shown);
}

void TestEthernetLocator::silentInstrumentShowsTimeout() {
    SimModule m(2);
    m.module.line().setFault("silent");
    Locator l;
    QVERIFY(l.open());
    QCOMPARE(l.row(0).value(6), QString("TIMEOUT"));
    // The entry stores "TIMEOUT" padded to the reply width, just as it would store an identity.
    QCOMPARE(l.ethernet().modules[1].Identity, D::fixed("TIMEOUT", D::kReplyWidth));
}

void TestEthernetLocator::severalModulesWaitForTheTechnician() {
    SimModule two(2), stray(3), four(4);
    // The stray answer fills link entry 2 but gets no row, so the rows hold entries 1 and 3.
    stray.module.setDiscoveryReply("noise");
    stray.module.setDiscoveryDelayMs(15);
    four.module.setDiscoveryDelayMs(30);
    Locator l;
    l.f.settings.store().write("Ethernet_IP", "127.0.0.5");
    QVERIFY(l.open());
    QCOMPARE(l.list()->topLevelItemCount(), 2);
    QCOMPARE(l.row(0).value(0), QString("127.0.0.2"));
    QCOMPARE(l.row(1).value(0), QString("127.0.0.4"));
    QCOMPARE(two.received(), QStringList{"*IDN?"});
    QCOMPARE(four.received(), QStringList{"*IDN?"});
    // Nothing is selected: the settings and the active module are as they were...
    QCOMPARE(l.setting("Ethernet_IP"), QString("127.0.0.5"));
    QCOMPARE(l.label("Label_ActiveIP"), D::fixed("127.0.0.5", D::kIPWidth));
    QVERIFY(l.ethernet().SelectedModuleMAC.isEmpty());
    // Select with no highlighted row leaves the settings unchanged.
    ClickControl(l.w, "Command_Select"); // no row highlighted: nothing happens
    QCOMPARE(l.setting("Ethernet_IP"), QString("127.0.0.5"));
    // ...but the command line talks to the module asked last.
    l.advanced();
    TypeInto(l.w, "Text2", "*IDN?");
    QTest::keyClick(l.w->findChild<QLineEdit*>("Text2"), Qt::Key_Return);
    // Module 4's answer was read last, so its instrument was asked last, and the command line goes
    // to it.
    QCOMPARE(four.received(), (QStringList{"*IDN?", "*IDN?"}));
    QCOMPARE(two.received().size(), 1);

    // The second row is the module after the stray answer, entry 3.
    l.clickRow(1);
    QCOMPARE(l.setting("Ethernet_IP"), QString("127.0.0.4"));
    QCOMPARE(l.ethernet().SelectedModuleMAC, four.mac());
    QCOMPARE(l.f.context->activeDriver()->GetInterfaceType(), short(InterfaceEthernet));
    // By keyboard: up to the first row, then Select.
    l.list()->setFocus();
    // Key Up moves the current row from the clicked second row to the first, and Select then
    // chooses module 2.
    QTest::keyClick(l.list(), Qt::Key_Up);
    ClickControl(l.w, "Command_Select");
    QCOMPARE(l.setting("Ethernet_IP"), QString("127.0.0.2"));
    QCOMPARE(l.label("Label_ActiveIP"), D::fixed("127.0.0.2", D::kIPWidth));
    QCOMPARE(l.f.context->activeDriver()->SendString("*IDN?", true, 2, 0), kIdentity + "\r");
    QCOMPARE(two.received().size(), 2);
}

// The first module's row clicked while the search still asks the second who is behind it:
// the choice is taken up when the search ends, and Exit keeps it.
void TestEthernetLocator::rowClickedDuringTheSearchIsTakenUp() {
    SimModule two(2), four(4);
    four.module.setDiscoveryDelayMs(30);
    // Module 4's answer comes 30 ms late and its instrument 600 ms late, so the identity question
    // to it is still waiting when the click is made.
    four.module.line().setFault("slowMs", "600");
    Locator l;
    l.f.settings.store().write("Ethernet_IP", "127.0.0.5");
    connect(&four.module.line(), &k500sim::LineShaper::commandReceived, &four.module.line(),
            [&](const QString& c) {
                if (c == "*IDN?")
                    QTimer::singleShot(100, [&] { l.clickRow(0); });
            });
    QVERIFY(l.open());
    QCOMPARE(l.list()->topLevelItemCount(), 2);
    // The click is applied once the search ends, and the selection is saved.
    QCOMPARE(l.setting("Ethernet_IP"), QString("127.0.0.2"));
    QCOMPARE(l.ethernet().SelectedModuleMAC, two.mac());
    // Exit keeps the choice, so the driver stays on Ethernet after the window closes.
    ClickControl(l.w, "Command_Exit");
    QCOMPARE(l.f.context->activeDriver()->GetInterfaceType(), short(InterfaceEthernet));
}

// A row of the old list clicked while a new search waits for the modules' answers: that list is
// gone, and the module that now has the row's number is not selected in its place.
void TestEthernetLocator::oldRowClickedDuringDiscoveryIsDropped() {
    auto two = std::make_unique<SimModule>(2);
    SimModule three(3), four(4);
    three.module.setDiscoveryDelayMs(15);
    four.module.setDiscoveryDelayMs(30);
    Locator l;
    QVERIFY(l.open());
    QCOMPARE(l.list()->topLevelItemCount(), 3);
    QCOMPARE(l.row(1).value(0), QString("127.0.0.3"));
    // Module 2 goes: module 3 answers first now, and module 4 takes module 3's number.
    two.reset();
    bool clicked = false;
    connect(&three.module, &k500sim::EthernetModule::configurationReceived, &three.module,
            [&](const QString& d) {
                // std::exchange makes only the first "X" click; the old list's second row is
                // clicked while discovery waits.
                if (d == "X" && !std::exchange(clicked, true))
                    l.clickRow(1);
            });
    QVERIFY(l.searched([&] { ClickControl(l.w, "Command_BroadcastFind"); }));
    QVERIFY(clicked);
    QCOMPARE(l.list()->topLevelItemCount(), 2);
    // The click belonged to the old list, so no module is selected; taking row 1 of the new list
    // would have picked module 4.
    QVERIFY2(l.ethernet().SelectedModuleMAC.isEmpty(), qPrintable(l.ethernet().SelectedModuleMAC));
    QCOMPARE(l.f.context->activeDriver()->GetInterfaceType(), short(InterfaceSerial));
}

void TestEthernetLocator::noModulesLeftClearsTheList() {
    auto m = std::make_unique<SimModule>(2);
    Locator l;
    QVERIFY(l.open());
    QCOMPARE(l.list()->topLevelItemCount(), 1);
    m.reset();
    QVERIFY(l.searched([&] { ClickControl(l.w, "Command_BroadcastFind"); }));
    QCOMPARE(l.list()->topLevelItemCount(), 0);
    // Only one dialog in all: the first search found the module, and the second found nothing.
    QCOMPARE(l.f.dialogs->texts(), QStringList{"No Devices Found"});
}

void TestEthernetLocator::refusals_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("moduleGot");
    // Set IP and DHCP refusals use the critical icon; Reboot and Initialise refusals use the
    // warning icon.
    const int info = QMessageBox::Information, error = QMessageBox::Critical,
              warning = QMessageBox::Warning;
    const QStringList none;
    auto row = [&](const char* name, const char* button, bool chosen, QStringList refused,
                   const char* text, const QString& title, int icon, QStringList got) {
        QTest::newRow(name) << button << chosen << refused << text << title << icon << got;
    };
    // Running a second module makes discovery find two, so none is selected on opening.
    row("Set IP, none chosen", "Command4", false, none, "Select Target Device", kSetup, info, none);
    // A refused log-in stops the action, so "L" is the only command sent.
    row("Set IP, log-in refused", "Command4", true, {"L"}, "Login Failed", kSetup, error, {"L"});
    // The address sent is the field's default, 192.168.1.123.
    row("Set IP refused", "Command4", true, {"SIP"}, "Set IP Failed", kSetup, error,
        {"L", "SIP192.168.1.123"});
    row("DHCP on refused", "Command7", true, {"SDH"}, "Set DHCP Failed", kSetup, error,
        {"L", "SDH1"});
    row("DHCP off, log-in refused", "Command8", true, {"L"}, "Login Failed", kSetup, error, {"L"});
    row("DHCP off, none chosen", "Command8", false, none, "Select Target Device", kSetup, info,
        none);
    row("Reboot, none chosen", "Command_Reboot", false, none, "Select Target Device", kSetup, info,
        none);
    row("Reboot, log-in refused", "Command_Reboot", true, {"L"}, "Login Failed", kSetup, warning,
        {"L"});
    // Initialise with no module chosen reports a failed log-in, not "Select Target Device".
    row("Initialise, none chosen", "Command_SetSerial", false, none, "Login Failed", kSetup,
        warning, none);
    // The order in which Initialise sends its commands, each of which must be accepted before the
    // next one is sent.
    const QStringList sequence = {"L",    "SBR3", "SPR0",        "SBB1",
                                  "SFC0", "SSE1", "SONVivireza", "SDNV746 DMM"};
    const char* failures[] = {
        "Login Failed",          "Set Baud Rate Failed",    "Set Parity Failed",
        "Set Data Width Failed", "Set Flow Control Failed", "Enable Soft Entry Failed",
        "Set Owner Name Failed", "Set Device Name Failed"};
    // Refusing step i gives failures[i] and a log holding steps 0 to i; for example, refusing
    // "SPR0" gives "Set Parity Failed" after "L", "SBR3" and "SPR0".
    for (int i = 0; i < sequence.size(); ++i) {
        const QString name = "Initialise, " + sequence[i] + " refused";
        row(qPrintable(name), "Command_SetSerial", true, {sequence[i]}, failures[i],
            i >= 6 ? QString("Set Name") : kSetup, warning, sequence.mid(0, i + 1));
    }
}

void TestEthernetLocator::refusals() {
    QFETCH(QString, button);
    QFETCH(bool, chosen);
    QFETCH(QStringList, refused);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QStringList, moduleGot);
    SimModule m(2);
    std::unique_ptr<SimModule> second;
    if (!chosen)
        second = std::make_unique<SimModule>(3); // two found: none chosen
    Locator l;
    QVERIFY(l.open());
    QCOMPARE(l.ethernet().SelectedModuleMAC.isEmpty(), !chosen);
    // Refusals start after the opening search so that they affect only the button's commands.
    m.module.refuse(refused);
    l.advanced();
    ClickControl(l.w, button);
    QTRY_COMPARE(l.f.dialogs->shown.size(), 1);
    QCOMPARE(l.f.dialogs->shown[0].text, text);
    QCOMPARE(l.f.dialogs->shown[0].title, title);
    QCOMPARE(int(l.f.dialogs->shown[0].icon), icon);
    QTest::qWait(100);
    QCOMPARE(commands(m), moduleGot);
    QCOMPARE(m.module.reboots(), 0);
    // The single "X" is the opening search, so no search follows a failure.
    QCOMPARE(m.module.datagramLog().count("X"), 1); // no search after a failure
}

void TestEthernetLocator::setIpMovesTheModule() {
    SimModule m(2);
    Locator l;
    QVERIFY(l.open());
    l.advanced();
    TypeInto(l.w, "Text_IP", "  127.0.0.9  ");
    QVERIFY(l.searched([&] { ClickControl(l.w, "Command4"); }));
    // A set that succeeds ends with "E", which restarts the module, and then a search follows.
    QCOMPARE(commands(m), (QStringList{"L", "SIP127.0.0.9", "E"}));
    QVERIFY(l.f.dialogs->shown.isEmpty());
    QCOMPARE(m.module.reboots(), 1);
    // The search after the restart finds the module at its new address.
    QCOMPARE(l.row(0).value(0), QString("127.0.0.9"));
    QCOMPARE(l.setting("Ethernet_IP"), QString("127.0.0.9"));
}

void TestEthernetLocator::dhcpOnRestartsAndSearches() {
    SimModule m(2);
    Locator l;
    QVERIFY(l.open());
    QCOMPARE(l.row(0).value(3), QString("Off"));
    l.advanced();
    QVERIFY(l.searched([&] { ClickControl(l.w, "Command7"); }));
    // Turning DHCP on sends "SDH1", then "E" to restart the module.
    QCOMPARE(commands(m), (QStringList{"L", "SDH1", "E"}));
    QCOMPARE(l.f.dialogs->texts(), QStringList{"DHCP Configuration Set\rDevice Rebooting"});
    QCOMPARE(l.f.dialogs->shown[0].title, kSetup);
    QCOMPARE(l.f.dialogs->shown[0].icon, QMessageBox::Information);
    // The search after the restart reports DHCP as "OK".
    QCOMPARE(l.row(0).value(3), QString("OK"));
}

void TestEthernetLocator::initialiseModule() {
    SimModule m(2);
    // Other names at first make the change visible after initialising.
    rename(m, "Factory", "Module");
    Locator l;
    QVERIFY(l.open());
    QCOMPARE(l.row(0).value(4), QString("Factory"));
    l.advanced();
    int searchesWhenDone = 0;
    l.f.dialogs->onMessage = [&](const ScriptedDialogs::Shown&) {
        // Records the number of discovery datagrams when the dialog appears, to show the order of
        // the search and the message.
        searchesWhenDone = int(m.module.datagramLog().count("X"));
    };
    ClickControl(l.w, "Command_SetSerial");
    QTRY_COMPARE_WITH_TIMEOUT(l.f.dialogs->shown.size(), 1, 15000);
    QCOMPARE(l.f.dialogs->shown[0].text, QString("Meter-Side Serial Port Setup OK"));
    QCOMPARE(l.f.dialogs->shown[0].title, kSetup);
    QCOMPARE(l.f.dialogs->shown[0].icon, QMessageBox::Information);
    // Two searches (the opening one and one after the restart) had run before the success message.
    QCOMPARE(searchesWhenDone, 2); // told after the module was looked for again
    QCOMPARE(commands(m), (QStringList{"L", "SBR3", "SPR0", "SBB1", "SFC0", "SSE1", "SONVivireza",
                                       "SDNV746 DMM", "L", "E"}));
    QCOMPARE(m.module.serial(),
             (QMap<QString, QString>{
                 {"SBB", "1"}, {"SBR", "3"}, {"SFC", "0"}, {"SPR", "0"}, {"SSE", "1"}}));
    QCOMPARE(l.row(0).value(4), QString("Vivireza"));
    QCOMPARE(l.row(0).value(5), QString("V746 DMM"));
}

void TestEthernetLocator::initialiseWithoutRestartIsNoSuccess() {
    SimModule m(2);
    Locator l;
    QVERIFY(l.open());
    // Every setting is taken, but the log-in before "E" is not.
    connect(&m.module, &k500sim::EthernetModule::configurationReceived, this,
            [&](const QString& d) {
                // Every setting is accepted, but once the device name arrives the log-in that
                // precedes the restart is refused.
                if (d.startsWith("SDN"))
                    m.module.refuse({"L"});
            });
    l.advanced();
    ClickControl(l.w, "Command_SetSerial");
    QTRY_COMPARE(l.f.dialogs->shown.size(), 1);
    // The wait shows that nothing else, such as "E", follows the failure.
    QTest::qWait(300);
    QCOMPARE(l.f.dialogs->texts(), QStringList{"Login Failed"});
    QCOMPARE(l.f.dialogs->shown[0].icon, QMessageBox::Warning);
    // mid(7) skips the first seven commands, leaving the device name and the refused log-in.
    QCOMPARE(commands(m).mid(7), (QStringList{"SDNV746 DMM", "L"}));
    QCOMPARE(m.module.reboots(), 0);
}

void TestEthernetLocator::flashLeds() {
    SimModule m(2);
    Locator l;
    QVERIFY(l.open());
    l.advanced();
    ClickControl(l.w, "Command1");
    QTRY_COMPARE(m.module.ledFlashes(), 1);
    // Flashing the LEDs sends "B" alone, with no log-in.
    QCOMPARE(commands(m), QStringList{"B"});
    QVERIFY(l.f.dialogs->shown.isEmpty());
}

void TestEthernetLocator::generateAddress_data() {
    QTest::addColumn<QString>("local"); // null: the machine's own, found by the link
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    // The host part is the local last number plus 1 to 10: 250 gives 251 to 260, with no cap at
    // 255.
    QTest::newRow("no upper limit") << "192.168.1.250"
                                    << "192.168.1." << 251 << 260;
    QTest::newRow("ten above") << "10.0.0.9"
                               << "10.0.0." << 10 << 19;
    QTest::newRow("this machine, on loopback") << QString() << "127.0.0." << 2 << 11;
    QTest::newRow("no address") << ""
                                << "" << 0 << 0;
    // An address with fewer than three dots cannot give a prefix, so an error is shown.
    QTest::newRow("fewer than three dots") << "10.1"
                                           << "" << 0 << 0;
}

void TestEthernetLocator::generateAddress() {
    QFETCH(QString, local);
    QFETCH(QString, prefix);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    Locator l;
    if (!local.isNull()) {
        auto link = std::make_unique<FixedAddressLink>(l.f.context->links());
        link->address = local;
        // The substitute link replaces the context's Ethernet link before the window is opened.
        l.f.context->links().setEthernet(std::move(link));
    }
    QVERIFY(l.open());
    l.f.dialogs->shown.clear();
    l.advanced();
    QLineEdit* ip = l.w->findChild<QLineEdit*>("Text_IP");
    if (prefix.isEmpty()) {
        ClickControl(l.w, "Command9");
        QCOMPARE(l.f.dialogs->texts(), QStringList{"Error Generating IP Address"});
        QCOMPARE(l.f.dialogs->shown[0].icon, QMessageBox::NoIcon);
        QCOMPARE(l.f.dialogs->shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // After an error the address field keeps its default.
        QCOMPARE(ip->text(), QString("192.168.1.123"));
        return;
    }
    std::set<int> hosts;
    // 200 draws, so that each of the ten possible hosts is expected to appear.
    for (int i = 0; i < 200; ++i) {
        ClickControl(l.w, "Command9");
        QVERIFY2(ip->text().startsWith(prefix), qPrintable(ip->text()));
        hosts.insert(ip->text().mid(prefix.size()).toInt());
    }
    QCOMPARE(int(hosts.size()), highest - lowest + 1);
    QCOMPARE(*hosts.begin(), lowest);
    QCOMPARE(*hosts.rbegin(), highest);
    QVERIFY(l.f.dialogs->shown.isEmpty());
}

void TestEthernetLocator::advancedView() {
    Locator l;
    QVERIFY(l.open());
    Form_EthernetLocator* w = l.w;
    auto* button = w->findChild<QPushButton*>("Command_Advanced");
    const int modules = w->findChild<QGroupBox*>("Frame_Modules")->height();
    const int setup = w->findChild<QGroupBox*>("Frame_Setup")->height();
    l.advanced();
    QCOMPARE(button->text(), QString("Advanced <<"));
    QVERIFY(w->findChild<QGroupBox*>("Frame_Setup")->isVisible());
    QVERIFY(w->findChild<QPlainTextEdit*>("Text1")->isVisible());
    // The advanced view adds the setup frame's height to the window's height.
    QCOMPARE(w->height(), modules + setup + TwipsToPixelsY(w, 500));
    // And back, by keyboard.
    button->setFocus();
    // Space on the focused button toggles back, just as a click does.
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(button->text(), QString("Advanced >>"));
    QVERIFY(!w->findChild<QGroupBox*>("Frame_Setup")->isVisible());
    QCOMPARE(w->height(), modules + TwipsToPixelsY(w, 500));
}

void TestEthernetLocator::commandLine_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("shown");
    // The reply "line\r*0\r" arrives as "line\r" and then "*0\r" 200 ms later; "pa" waits for the
    // status code.
    QTest::newRow("pa waits for the status code") << "pa"
                                                  << "line\n*0\n";
    // "PA" ends at the first CR, so the late "*0\r" is not shown.
    QTest::newRow("PA ends at the first line end") << "PA"
                                                   << "line\n";
}

void TestEthernetLocator::commandLine() {
    QFETCH(QString, command);
    QFETCH(QString, shown);
    SimModule m(2);
    Locator l;
    QVERIFY(l.open());
    m.model.setFixedReply(command.toLatin1(), "line\r*0\r");
    m.module.line().setFault("split", "5");
    m.module.line().setFault("splitDelayMs", "200");
    QStringList lines;
    connect(&m.module.line(), &k500sim::LineShaper::commandReceived, this,
            [&](const QString& c) { lines.append(c); });
    l.advanced();
    auto* text1 = l.w->findChild<QPlainTextEdit*>("Text1");
    auto* text2 = l.w->findChild<QLineEdit*>("Text2");
    TypeInto(l.w, "Text2", command);
    QTest::keyClick(text2, Qt::Key_Return);
    // The display shows each CR as a line feed.
    QCOMPARE(text1->toPlainText(), shown);
    QCOMPARE(lines, (QStringList{command, ""})); // the datagram ended in two CRs
    // A second reply is added to the first, without a separator; what came late of the
    // first is no part of it.
    QTest::qWait(400);
    m.model.setFixedReply(command.toLatin1(), "x\r*0\r");
    QTest::keyClick(text2, Qt::Key_Return);
    // The second reply is appended, and for "PA" the first reply's late "*0\r" does not appear.
    QCOMPARE(text1->toPlainText(), shown + "x\n*0\n");

    QTest::keyClick(text2, Qt::Key_Escape);
    // Escape clears the command line and leaves the window open.
    QVERIFY(text2->text().isEmpty());
    QVERIFY(l.w->isVisible());
    // Clicking the output clears it, and Delete does too.
    QTest::mouseClick(text1->viewport(), Qt::LeftButton);
    QVERIFY(text1->toPlainText().isEmpty());
    text1->setPlainText("more");
    text1->setFocus();
    QTest::keyClick(text1, Qt::Key_Delete);
    QVERIFY(text1->toPlainText().isEmpty());
}

void TestEthernetLocator::mainWindowButton() {
    AppFixture f;
    f.addSim(4);
    LoadActiveInstrument(*f.context);
    FormMain main(*f.context);
    QVERIFY(main.Load());
    main.show();
    // The module is created after the main window has loaded, so only the locator's search finds
    // it.
    SimModule m(2);
    auto* button = main.findChild<QPushButton*>("Command_SetupEthernet");
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    auto* w = f.context->findWindow<Form_EthernetLocator>();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    // The locator opens modal over the main window.
    QVERIFY(w->isModal());
    QSignalSpy listed(w, &Form_EthernetLocator::modulesListed);
    QVERIFY(listed.wait(10000));
    ClickControl(w, "Command_Exit");
    // The window is gone once Exit has been handled.
    QTRY_VERIFY(!f.context->findWindow<Form_EthernetLocator>());
    // The status shows the driver's description with LF line ends.
    QTRY_COMPARE(main.findChild<QPlainTextEdit*>("Text_ConnectionStatus")->toPlainText(),
                 QString("Raroredodi K500\nEthernet \n127.0.0.2           "));
    // The main window's commands now reach the calibrator behind the module.
    QTest::mouseClick(main.findChild<QPushButton*>("Command_GetInfo"), Qt::LeftButton);
    // Get Info now sends "T" over Ethernet to the calibrator behind the module.
    QCOMPARE(m.received().last(), QString("T"));
}

void TestEthernetLocator::locateOverEthernet_data() {
    QTest::addColumn<QStringList>("modules"); // family:owner/device, at 127.0.0.2, .3, ...
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QList<int>>("asked"); // how many commands each module's instrument got
    // The two spaces after "Ethernet" are part of the log text.
    const QString using2 = "** Using Ethernet  127.0.0.2 " + kIdentity;
    QTest::newRow("none") << QStringList() << false << QStringList{"No Ethernet Devices"}
                          << QList<int>();
    QTest::newRow("a calibrator") << QStringList{"k500:Vivireza/V746 DMM"} << true
                                  << QStringList{using2} << QList<int>{1};
    QTest::newRow("names in any case")
        << QStringList{"k500:VIVIREZA/v746 dmm"} << true << QStringList{using2} << QList<int>{1};
    // Modules whose owner or device name is not the expected one are not asked at all.
    QTest::newRow("other names: not asked")
        << QStringList{"k500:Someone/V746 DMM", "k500:Vivireza/V700 DMM"} << false << QStringList()
        << QList<int>{0, 0};
    // The first module's instrument is of another family and gives no accepted reply, so the
    // search goes on to 127.0.0.3.
    QTest::newRow("not a calibrator of the family, then one")
        << QStringList{"v746:Vivireza/V746 DMM", "k500:Vivireza/V746"} << true
        << QStringList{"No Reply from Ethernet  127.0.0.2",
                       "** Using Ethernet  127.0.0.3 " + kIdentity}
        << QList<int>{1, 1};
}

void TestEthernetLocator::locateOverEthernet() {
    QFETCH(QStringList, modules);
    QFETCH(bool, found);
    QFETCH(QStringList, log);
    QFETCH(QList<int>, asked);
    std::vector<std::unique_ptr<SimModule>> sims;
    QList<QStringList> lines;
    for (const QString& spec : modules) {
        const Family family = spec.startsWith("v746") ? Family::V746 : Family::K500;
        // mid(5) drops the family prefix, "k500:" or "v746:", leaving "owner/device".
        const QStringList names = spec.mid(5).split('/');
        sims.push_back(std::make_unique<SimModule>(2 + int(sims.size()), family));
        // Delays of 10, 20 and so on ms make the answers arrive in table order.
        sims.back()->module.setDiscoveryDelayMs(10 * int(sims.size()));
        rename(*sims.back(), names[0], names[1]);
    }
    AppFixture f;
    LoadActiveInstrument(*f.context);
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();
    // A MAC that no module has, to show that locating clears the selection.
    f.context->links().ethernet().SelectedModuleMAC = "00-20-4A-00-00-07";

    QCOMPARE(w.Locate_DVM_Ethernet(), found);
    QCOMPARE(w.result().found, found);
    QStringList shown = w.statusLog().split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(shown, log);
    // Compares each module's instrument against the table's count of commands.
    for (size_t i = 0; i < sims.size(); ++i)
        QCOMPARE(int(sims[i]->received().size()), asked[int(i)]);
    if (modules.isEmpty())
        return;
    QVERIFY(f.context->links().ethernet().SelectedModuleMAC.isEmpty());
    IDVM* driver = f.context->activeDriver();
    if (!found) {
        QCOMPARE(f.context->settings().read("DVM1_Interface", "<unset>"), QString("<unset>"));
        QCOMPARE(driver->GetInterfaceType(), short(InterfaceSerial));
        return;
    }
    const QString ip = log.last().section(' ', 4, 4);
    QCOMPARE(w.FoundSummary(), "Using Ethernet  " + kIdentity + "\r\n" + ip);
    QCOMPARE(w.result().link, short(InterfaceEthernet));
    QCOMPARE(w.result().device, ip);
    QCOMPARE(f.context->settings().read("DVM1_Interface"), QString("Ethernet"));
    QCOMPARE(f.context->settings().read("Ethernet_IP"), ip);
    QCOMPARE(driver->GetInterfaceType(), short(InterfaceEthernet));
    // The driver now reaches the found instrument.
    QCOMPARE(driver->SendString("*IDN?", true, 2, 0), kIdentity + "\r");
}

QTEST_MAIN(TestEthernetLocator)
#include "tst_ethernetlocator.moc"
