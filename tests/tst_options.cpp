// The communication options window, used as a technician uses it: serial ports on simulated
// calibrators, the GPIB bus through the stand-in library loaded as linux-gpib is.

#include "AppFixture.h"
#include "FormMain.h"
#include "FormOptions.h"
#include "GpibLibrary.h"
#include "LinkWait.h"
#include "SerialPortObject.h"
#include "SimBench.h"
#include "SimGpibBus.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using Family = k500sim::CalibratorModel::Family;
using Button = QMessageBox::StandardButton;

namespace {

// Fallback returned by setting() for a key that was never written, so comparing with it proves
// that the window saved nothing under that key.
const QString kUnset = QStringLiteral("<unset>");
// Suffix expected on every search message that asks for Yes or No; the leading CR puts the
// question on a line of its own.
const QString kAsk = QStringLiteral("\rUse this instrument?");
const QString kK500 = QStringLiteral("Raroredodi,K524,100123,V2.04");
const QString kV746 = QStringLiteral("Raroredodi,V746,200746,V3.01");
// Title expected on the identification questions and on most search errors.
const QString kIdentification = QStringLiteral("Instrument Identification");

// Looks a child up by object name and aborts the whole run with qFatal if it is missing, so a
// renamed control fails at once instead of being dereferenced as null.
template <typename T> T* control(QWidget* window, const QString& name) {
    T* found = window->findChild<T*>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

// The window on a settings store, serial ports and a GPIB bus of the test's own; the active
// driver is a K500 driver.
struct Options {
    explicit Options(const char* bus = "15=k500") : sim(bus), port(&f.context->settings()) {
        SimGpibBus::useIn(f.settings.store());
        LoadActiveInstrument(*f.context);
    }
    // Builds a new window on each call, replacing any earlier one, and hands it the fixture's
    // context and the test's own serial port.
    FormOptions* open() {
        w = std::make_unique<FormOptions>(*f.context, &port);
        w->show();
        return w.get();
    }
    QString setting(const char* key) const {
        return f.context->settings().read(QLatin1String(key), kUnset);
    }
    void write(const char* key, const QString& value) {
        f.context->settings().write(QLatin1String(key), value);
    }
    // Clears the combo's line edit and then types key by key, so the window sees the same edit
    // signals a technician's typing produces.
    void type(const char* combo, const QString& text) {
        QLineEdit* edit = control<QComboBox>(w.get(), QLatin1String(combo))->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QString text(const char* combo) const {
        return control<QComboBox>(w.get(), QLatin1String(combo))->currentText();
    }
    // The serial port list: column 0 holds the port name, column 1 the device text shown for it.
    QTreeWidget* ports() const { return control<QTreeWidget>(w.get(), "List_RS2321"); }
    // Returns an empty string when no row is selected, which is what rows with an absent or
    // unsimulated port expect.
    QString highlighted() const {
        const QList<QTreeWidgetItem*> s = ports()->selectedItems();
        return s.isEmpty() ? QString() : s.first()->text(0);
    }
    // Finds the exact row in column 0 and clicks the centre of its rectangle on the viewport, so
    // selection happens through the mouse path. A failing QVERIFY here returns only from this
    // helper, but the failure is still recorded.
    void choose(const QString& entry) {
        QTreeWidgetItem* item = ports()->findItems(entry, Qt::MatchExactly, 0).value(0);
        QVERIFY(item);
        QTest::mouseClick(ports()->viewport(), Qt::LeftButton, {},
                          ports()->visualItemRect(item).center());
    }
    ScriptedDialogs& dialogs() const { return *f.dialogs; }

    // w is declared last so it is destroyed first, before the port and fixture it refers to.
    AppFixture f;
    SimGpibBus sim;
    SerialPortObject port;
    std::unique_ptr<FormOptions> w;
};

} // namespace

// Qt Test runs cleanup after every test function and after every data row, so each row starts with
// the links in the same state.
class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void opening_data();
    void opening();
    void ok_data();
    void ok();
    void plainOkKeepsTheModel_data();
    void plainOkKeepsTheModel();
    void serialSearchNoThenYes();
    void cancelGivesThePortBack();
    void gpibSearch_data();
    void gpibSearch();
    void acceptedAt25RefusedByOk();
    void changeAddress_data();
    void changeAddress();
    void mainWindowOpensOptions();
    void programClosedDuringBusSearch();
    void cleanup() { EndLinkShutdown(); } // a closed main window leaves the links shut
};

// The settings column is a flat list of key, value pairs written before the window opens. The
// highlighted column is the port row expected to be selected.
void TestOptions::opening_data() {
    QTest::addColumn<QStringList>("settings"); // key, value, ...
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("gpib");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("highlighted");
    // With nothing saved, the port number defaults to 1 and no simulated port 1 exists, so no row
    // is selected.
    QTest::newRow("nothing saved") << QStringList() << "K500" << false << "15"
                                   << ""; // COM1, the default, does not open
    // Port 6 is simulated, so the saved COM6 row is selected; the saved model and address fill the
    // combos.
    QTest::newRow("GPIB saved") << QStringList{"DVM1",          "K940", "DVM1_Interface", "GPIB",
                                               "DVM1_GPIBPort", "22",   "DVM1_CommPort",  "6"}
                                << "K940" << true << "22"
                                << "COM6";
    // Port 5 is saved but not simulated, so its row is absent and nothing is selected.
    QTest::newRow("saved port absent")
        << QStringList{"DVM1_CommPort", "5"} << "K500" << false << "15"
        << "";
}

void TestOptions::opening() {
    QFETCH(QStringList, settings);
    QFETCH(QString, model);
    QFETCH(bool, gpib);
    QFETCH(QString, address);
    QFETCH(QString, highlighted);
    Options o;
    o.f.addSim(2);
    o.f.addSim(6);
    // Steps two at a time; the i + 1 bound stops a list of odd length from reading past its end.
    for (qsizetype i = 0; i + 1 < settings.size(); i += 2)
        o.write(qPrintable(settings[i]), settings[i + 1]);
    // The main port is opened on COM2 first. The window is expected to probe the ports and leave
    // this one closed on the saved number, or on 1 when none is saved.
    o.port.setCommPort(2);
    QVERIFY(o.port.setPortOpen(true));
    FormOptions* w = o.open();

    QCOMPARE(w->windowTitle(), QString("Options"));
    QVERIFY(w->isModal());
    QCOMPARE(o.text("Combo_DVM1"), model);
    // K500 is the first model entry whatever model is stored.
    QCOMPARE(control<QComboBox>(w, "Combo_DVM1")->itemText(0), QString("K500"));
    QCOMPARE(control<QRadioButton>(w, "Option_DVM1_Interface_1")->isChecked(), gpib);
    QCOMPARE(control<QGroupBox>(w, "Frame_GPIB1")->isVisible(), gpib);
    QCOMPARE(control<QGroupBox>(w, "Frame_RS2321")->isVisible(), !gpib);
    QCOMPARE(o.text("Combo_GPIB1"), address);
    // Both address combos must offer exactly 1 to 24. Each must be the buddy of a label named
    // "Label_" plus the combo's name.
    for (const char* box : {"Combo_GPIB1", "Combo_GPIB_NewAddress"}) {
        auto* combo = control<QComboBox>(w, box);
        QCOMPARE(combo->count(), 24);
        QCOMPARE(combo->itemText(0), QString("1"));
        QCOMPARE(combo->itemText(23), QString("24"));
        QCOMPARE(control<QLabel>(w, QStringLiteral("Label_") + box)->buddy(), combo);
    }

    // The ports that open, each with its device; the port is closed on the saved number.
    QCOMPARE(w->PortList(), (QStringList{"COM2", "COM6"}));
    // The device text of the COM6 row is compared with what the settings hold under the key
    // "COM6", not with a fixed string.
    QCOMPARE(o.ports()->topLevelItem(1)->text(1),
             o.f.context->settings().read(QStringLiteral("COM6")));
    QCOMPARE(o.highlighted(), highlighted);
    QVERIFY(!o.port.PortOpen());
    QCOMPARE(o.port.CommPort(),
             o.f.context->settings().readInt(QStringLiteral("DVM1_CommPort"), 1));

    // The link options show their frame; nothing is saved by looking.
    ClickControl(w, gpib ? "Option_DVM1_Interface_0" : "Option_DVM1_Interface_1");
    // Switching the link type only swaps the visible frame.
    QCOMPARE(control<QGroupBox>(w, "Frame_GPIB1")->isVisible(), !gpib);
    QCOMPARE(control<QGroupBox>(w, "Frame_RS2321")->isVisible(), gpib);
    // Escape rejects the dialog. DVM1_Interface still reads "GPIB" only in the row that wrote it
    // during setup, and stays unset otherwise.
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    QCOMPARE(w->result(), int(QDialog::Rejected));
    QCOMPARE(o.setting("DVM1_Interface"), gpib ? QString("GPIB") : kUnset);
    QVERIFY(o.dialogs().shown.isEmpty());
}

void TestOptions::ok_data() {
    QTest::addColumn<bool>("gpib");
    QTest::addColumn<QString>("typed"); // the address typed, or the port clicked
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("description"); // the active driver's after OK; empty: unchanged
    // The expected error text ends in a CR, as the window builds it.
    const QString badAddress = QStringLiteral("DVM1: Invalid GPIB Address\r");
    QTest::newRow("GPIB 1") << true << "1" << QString() << "Raroredodi K500\r\nGPIB Address 1";
    // Surrounding blanks are accepted and trimmed before saving.
    QTest::newRow("GPIB 24, blanks around")
        << true << " 24 " << QString() << "Raroredodi K500\r\nGPIB Address 24";
    // Addresses outside 1 to 24, non-numbers, fractions and trailing junk all get the same
    // message.
    QTest::newRow("GPIB 0") << true << "0" << badAddress << QString();
    QTest::newRow("GPIB 25") << true << "25" << badAddress << QString();
    QTest::newRow("GPIB x") << true << "x" << badAddress << QString();
    QTest::newRow("GPIB 24.6") << true << "24.6" << badAddress << QString();
    QTest::newRow("GPIB 7x") << true << "7x" << badAddress << QString();
    QTest::newRow("RS232 COM6") << false << "COM6" << QString()
                                << "Raroredodi K500\r\nRS232 Port 6";
    // An empty entry means no port is clicked; saved port 5 is not simulated, so OK finds no valid
    // selection.
    QTest::newRow("RS232, saved port absent")
        << false << "" << QString("DVM1: Invalid Serial Port\r") << QString();
}

void TestOptions::ok() {
    QFETCH(bool, gpib);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QString, description);
    Options o;
    o.f.addSim(6);
    o.write("DVM1_CommPort", "5");                      // absent: nothing highlighted
    o.write("DVM1_Interface", gpib ? "RS232" : "GPIB"); // the choice is changed in the window
    // The pointer is taken before the window opens. The later checks expect OK to update this same
    // driver object in place.
    IDVM* active = o.f.context->activeDriver();
    const QString before = active->GetDescription();
    FormOptions* w = o.open();
    ClickControl(w, gpib ? "Option_DVM1_Interface_1" : "Option_DVM1_Interface_0");
    // The model is typed as free text, not picked from the list, and is saved exactly as typed.
    o.type("Combo_DVM1", "K500 Series");
    if (gpib)
        o.type("Combo_GPIB1", typed);
    else if (!typed.isEmpty())
        o.choose(typed);
    ClickControl(w, "Command_OK");

    // Model and link are stored whatever the check says.
    QCOMPARE(o.setting("DVM1"), QString("K500 Series"));
    QCOMPARE(o.setting("DVM1_Interface"), gpib ? QString("GPIB") : QString("RS232"));
    if (error.isEmpty()) {
        QVERIFY(o.dialogs().shown.isEmpty());
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(active->GetDescription(), description);
        if (gpib)
            QCOMPARE(o.setting("DVM1_GPIBPort"), typed.trimmed());
        else
            QCOMPARE(o.setting("DVM1_CommPort"), QString("6"));
        // On GPIB the serial port keeps the saved 5; on RS232 it moves to the clicked 6.
        QCOMPARE(o.port.CommPort(), gpib ? 5 : 6);
        return;
    }
    // On a refused entry, exactly one critical box appears and the window stays open. The driver
    // keeps its old description and neither address nor port setting changes, even though model
    // and link type were already saved.
    QCOMPARE(o.dialogs().texts(), QStringList{error});
    QCOMPARE(o.dialogs().shown[0].title, QString("Error Saving Settings"));
    QCOMPARE(o.dialogs().shown[0].icon, QMessageBox::Critical);
    QVERIFY(w->isVisible());
    QCOMPARE(active->GetDescription(), before);
    QCOMPARE(o.setting("DVM1_GPIBPort"), kUnset);
    QCOMPARE(o.setting("DVM1_CommPort"), QString("5"));
}

// The nextDriver column is the first line of the description after the settings are loaded again,
// as at the next start.
void TestOptions::plainOkKeepsTheModel_data() {
    QTest::addColumn<QString>("stored"); // empty: no model stored
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("nextDriver"); // the next start's active driver
    QTest::newRow("fresh settings") << ""
                                    << "K500"
                                    << "Raroredodi K500";
    QTest::newRow("K940 stored") << "K940"
                                 << "K940"
                                 << "Raroredodi K940";
    QTest::newRow("V746 stored") << "V746"
                                 << "V746"
                                 << "Raroredodi V746";
    // An unknown model name is shown and saved as it stands, while the next load picks the V746
    // driver.
    QTest::newRow("no known model") << "Bench 7"
                                    << "Bench 7"
                                    << "Raroredodi V746";
}

// OK given only to confirm the port stores the model the start-up drives, unchanged.
void TestOptions::plainOkKeepsTheModel() {
    QFETCH(QString, stored);
    QFETCH(QString, model);
    QFETCH(QString, nextDriver);
    Options o;
    o.f.addSim(6);
    // Port 6 is both saved and simulated, so OK passes the serial check without any click.
    o.write("DVM1_CommPort", "6");
    if (!stored.isEmpty())
        o.write("DVM1", stored);
    FormOptions* w = o.open();
    QCOMPARE(o.text("Combo_DVM1"), model);
    ClickControl(w, "Command_OK");
    QVERIFY(o.dialogs().shown.isEmpty());
    QCOMPARE(w->result(), int(QDialog::Accepted));
    QCOMPARE(o.setting("DVM1"), model);
    // Reloading the instrument from the settings plays the part of the next start. section keeps
    // only the text before the first CR LF.
    LoadActiveInstrument(*o.f.context);
    QCOMPARE(o.f.context->activeDriver()->GetDescription().section("\r\n", 0, 0), nextDriver);
}

// Port 2 answers nothing and port 4 holds a K940. Port 9 is only reached if the search gets past
// port 4.
void TestOptions::serialSearchNoThenYes() {
    Options o;
    SimPort& first = o.f.addSim(1);
    SimPort& silent = o.f.addSim(2);
    silent.server.setFault(QStringLiteral("silent"));
    SimPort& fourth = o.f.addSim(4, Family::K940);
    SimPort& last = o.f.addSim(9);
    o.write("DVM1", "K940"); // the probe's model: its identity check plays no part
    FormOptions* w = o.open();
    // No port is saved, so the default port 1 is selected.
    QCOMPARE(o.highlighted(), QString("COM1"));
    // Answers are used in order: No for COM1, Ok for COM2's no-response notice, Yes for COM4.
    o.dialogs().answers = {Button::No, Button::Ok, Button::Yes};
    QList<bool> busyDuringMessage;
    // Records whether a busy cursor is set while each box is up. All false means the search
    // restores the cursor before every message.
    o.dialogs().onMessage = [&](const ScriptedDialogs::Shown&) {
        busyDuringMessage.append(QApplication::overrideCursor() != nullptr);
    };

    ClickControl(w, "Command_DVM1_Locate");
    QCOMPARE(o.dialogs().texts(), (QStringList{"COM1: " + kK500 + kAsk, "COM2: No response",
                                               "COM4: Raroredodi,K940,100940,V1.10" + kAsk}));
    QCOMPARE(o.dialogs().shown[0].title, kIdentification);
    QCOMPARE(o.dialogs().shown[0].icon, QMessageBox::Question);
    QCOMPARE(o.dialogs().shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(o.dialogs().shown[1].icon, QMessageBox::NoIcon);
    QCOMPARE(o.dialogs().shown[1].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(busyDuringMessage, (QList<bool>{false, false, false}));
    QCOMPARE(o.highlighted(), QString("COM4"));
    QVERIFY(!QApplication::overrideCursor());
    // Each port got a lone CR and the identity query; the search stopped at the Yes.
    QCOMPARE(first.server.commandLog(), QStringList{"*IDN?"});
    QCOMPARE(fourth.server.commandLog(), QStringList{"*IDN?"});
    // The search stopped at COM4's Yes, so COM9 was never probed.
    QVERIFY(last.server.commandLog().isEmpty());
    // Nothing is saved until OK; the port is left closed on the last one tried.
    QCOMPARE(o.setting("DVM1_CommPort"), kUnset);
    QVERIFY(!o.port.PortOpen());
    QCOMPARE(o.port.CommPort(), 4);
    // All three buttons are enabled again once the search is over.
    for (const char* button : {"Command_OK", "Command_Cancel", "Command_DVM1_Locate"})
        QVERIFY(control<QPushButton>(w, button)->isEnabled());

    // The driver was built in the constructor before DVM1 was set to K940, and OK keeps it a K500
    // driver. That is why the description names K500 on port 4.
    ClickControl(w, "Command_OK");
    QCOMPARE(o.setting("DVM1_CommPort"), QString("4"));
    QCOMPARE(o.f.context->activeDriver()->GetDescription(),
             QString("Raroredodi K500\r\nRS232 Port 4"));
}

// "Find DMM on RS232" answered No throughout moves the main port from port to port; Cancel
// gives back the one the window found, open as it was, and the next command goes there.
void TestOptions::cancelGivesThePortBack() {
    Options o;
    SimPort& home = o.f.addSim(3);
    SimPort& other = o.f.addSim(5);
    o.port.setCommPort(3);
    QVERIFY(o.port.setPortOpen(true));
    IDVM* dvm = o.f.context->activeDriver();
    // The driver is bound to the test's port, so the SendString below travels over whichever port
    // that object ends up on.
    dvm->SetCommControl(&o.port);
    FormOptions* w = o.open();
    // Two Nos, for COM3 and COM5, leave the port on COM5, the last one tried.
    o.dialogs().answers = {Button::No, Button::No};
    ClickControl(w, "Command_DVM1_Locate");
    QCOMPARE(o.port.CommPort(), 5);
    // Cancel moves the port back to 3 and reopens it as it was before the window.
    ClickControl(w, "Command_Cancel");
    QCOMPARE(o.port.CommPort(), 3);
    QVERIFY(o.port.PortOpen());
    // The logs are cleared so only traffic after Cancel is compared.
    home.model.clearCommandLog();
    other.model.clearCommandLog();
    // The reply must come from the K500 on port 3.
    QVERIFY(dvm->SendString("*IDN?", true, 2, 0).startsWith(kK500));
    QCOMPARE(home.model.commandLog(), QStringList{"*IDN?"});
    QVERIFY(other.model.commandLog().isEmpty());
}

// An empty library keeps the simulated bus; otherwise the path is written under
// GpibLibrary::kLibraryKey.
void TestOptions::gpibSearch_data() {
    QTest::addColumn<QByteArray>("bus");
    QTest::addColumn<QString>("library"); // empty: the stand-in
    QTest::addColumn<QList<Button>>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QMessageBox::Icon>("lastIcon");
    QTest::addColumn<QString>("lastTitle");
    QTest::addColumn<QString>("address"); // Combo_GPIB1 afterwards

    // Each instrument found adds its own line. A later question repeats all earlier lines: the
    // second question is at4 + at22 + kAsk.
    const QString at4 = "Instrument found at address 4\r  " + kK500 + "\r";
    const QString at22 = "Instrument found at address 22\r  " + kV746 + "\r";
    QTest::newRow("No, then Yes") << QByteArray("4=k500,22=v746") << QString()
                                  << QList<Button>{Button::No, Button::Yes}
                                  << QStringList{at4 + kAsk, at4 + at22 + kAsk}
                                  << QMessageBox::Question << kIdentification << "22";
    // After the last No, an Information box lists every instrument found, without the question.
    // The combo keeps its default of 15.
    QTest::newRow("all refused") << QByteArray("4=k500,22=v746") << QString()
                                 << QList<Button>{Button::No, Button::No}
                                 << QStringList{at4 + kAsk, at4 + at22 + kAsk, at4 + at22}
                                 << QMessageBox::Information << "K500SETUP"
                                 << "15";
    // A silent instrument at 9 is reported as "(No Identification)" and can still be chosen.
    QTest::newRow("an instrument that does not identify itself")
        << QByteArray("9=foreign") << QString() << QList<Button>{Button::Yes}
        << QStringList{"Instrument found at address 9\r  (No Identification)\r" + kAsk}
        << QMessageBox::Question << kIdentification << "9";
    // Each failing case shows one critical box and leaves the address at 15.
    QTest::newRow("nothing on the bus")
        << QByteArray("") << QString() << QList<Button>{} << QStringList{"No GPIB Devices on Bus"}
        << QMessageBox::Critical << kIdentification << "15";
    QTest::newRow("no board") << QByteArray("noboard") << QString() << QList<Button>{}
                              << QStringList{"GPIB Interface Not Installed"}
                              << QMessageBox::Critical << kIdentification << "15";
    QTest::newRow("board locked") << QByteArray("locked,4=k500") << QString() << QList<Button>{}
                                  << QStringList{"GPIB Already Locked"} << QMessageBox::Critical
                                  << kIdentification << "15";
    // A library path that cannot be loaded is reported the same way as a missing board.
    QTest::newRow("no GPIB library")
        << QByteArray("4=k500") << "/nonexistent/libgpib.so.0" << QList<Button>{}
        << QStringList{"GPIB Interface Not Installed"} << QMessageBox::Critical << kIdentification
        << "15";
}

void TestOptions::gpibSearch() {
    QFETCH(QByteArray, bus);
    QFETCH(QString, library);
    QFETCH(QList<Button>, answers);
    QFETCH(QStringList, messages);
    QFETCH(QMessageBox::Icon, lastIcon);
    QFETCH(QString, lastTitle);
    QFETCH(QString, address);
    Options o(bus.constData());
    // The foreign instrument is also made silent, so it gives no identity reply.
    if (bus.contains("9=foreign"))
        o.sim.fault(9, "silent");
    if (!library.isEmpty())
        o.write(GpibLibrary::kLibraryKey, library);
    // The saved link type is GPIB, so Locate searches the bus rather than the serial ports.
    o.write("DVM1_Interface", "GPIB");
    FormOptions* w = o.open();
    o.dialogs().answers = answers;

    ClickControl(w, "Command_DVM1_Locate");
    QCOMPARE(o.dialogs().texts(), messages);
    QCOMPARE(o.dialogs().shown.last().icon, lastIcon);
    QCOMPARE(o.dialogs().shown.last().title, lastTitle);
    QCOMPARE(o.text("Combo_GPIB1"), address);
    // Every bus handle the search opened is closed again, on success and on every error row.
    QCOMPARE(o.sim.openHandles(), 0);
    QVERIFY(!QApplication::overrideCursor());
    // The K500 at 4 gets exactly one identity query, but only when the simulated library is in use
    // and the board is not locked.
    if (bus.contains("4=k500") && library.isEmpty() && !bus.contains("locked"))
        QCOMPARE(o.sim.commands(4), QStringList{"*IDN?"});
    // A search saves nothing.
    QCOMPARE(o.setting("DVM1_GPIBPort"), kUnset);
}

// The simulated instrument sits at 25, outside the 1 to 24 list. Accepting it puts 25 into the
// combo's text, and OK then refuses it like a typed 25.
void TestOptions::acceptedAt25RefusedByOk() {
    Options o("25=k500");
    o.write("DVM1_Interface", "GPIB");
    FormOptions* w = o.open();
    o.dialogs().answers = {Button::Yes};
    ClickControl(w, "Command_DVM1_Locate");
    QCOMPARE(o.text("Combo_GPIB1"), QString("25"));

    ClickControl(w, "Command_OK");
    QCOMPARE(o.dialogs().texts().last(), QString("DVM1: Invalid GPIB Address\r"));
    QVERIFY(w->isVisible());
    QCOMPARE(o.setting("DVM1_GPIBPort"), kUnset);
    // Nothing from the refused entry reaches the driver, which stays on the serial link.
    QCOMPARE(o.f.context->activeDriver()->GetInterfaceType(), short(InterfaceSerial));
}

void TestOptions::changeAddress_data() {
    QTest::addColumn<QByteArray>("bus");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("address");      // Combo_GPIB1 afterwards
    // The received commands are looked up at 7 when the list is non-empty and at 15 otherwise.
    QTest::addColumn<QStringList>("received"); // by the instrument, wherever it is then

    // The new address is sent with two digits, "07", followed by an identity query at the new
    // address.
    const QStringList moved{"SYST:COMM:GPIB:ADDR 07", "*IDN?"};
    QTest::newRow("15 to 7") << QByteArray("15=k500") << "15"
                             << "7"
                             << "GPIB Address changed to 7"
                             << "K500SETUP" << QMessageBox::NoIcon << "7" << moved;
    // The ",silent" suffix is a marker of this test. It is removed before the spec reaches the
    // bus, and the instrument at 15 then replies empty to "*IDN?".
    QTest::newRow("moved, but silent at the new address")
        << QByteArray("15=k500,silent") << "15"
        << "7"
        << "GPIB Address change failed"
        << "K500SETUP" << QMessageBox::NoIcon << "15" << moved;
    // Only an instrument at 3 exists, so the one expected at 15 receives nothing.
    QTest::newRow("nobody at the old address")
        << QByteArray("3=k500") << "15"
        << "7"
        << "No GPIB Devices Listening"
        << "K500SETUP" << QMessageBox::NoIcon << "15" << QStringList();
    QTest::newRow("nothing on the bus")
        << QByteArray("") << "15"
        << "7"
        << "No GPIB Devices on Bus"
        << "GPIB Address Change" << QMessageBox::Critical << "15" << QStringList();
    QTest::newRow("no board") << QByteArray("noboard,15=k500") << "15"
                              << "7"
                              << "GPIB Interface Not Installed"
                              << "GPIB Address Change" << QMessageBox::Critical << "15"
                              << QStringList();
    // Each pair is out of range (25), invalid (0 or x) or empty. All get the same Information
    // message, and Combo_GPIB1 keeps what was typed, for example "x".
    for (auto [from, to] : {std::pair{"15", "25"}, {"0", "7"}, {"x", "7"}, {"15", ""}})
        QTest::newRow(qPrintable(QStringLiteral("from %1 to %2").arg(from, to)))
            << QByteArray("15=k500") << from << to << "Select a new GPIB address"
            << "K500SETUP" << QMessageBox::Information << from << QStringList();
}

void TestOptions::changeAddress() {
    QFETCH(QByteArray, bus);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, address);
    QFETCH(QStringList, received);
    // chopped(7) removes the seven characters of ",silent": "15=k500,silent" becomes "15=k500".
    const bool silent = bus.endsWith(",silent");
    Options o(silent ? bus.chopped(7).constData() : bus.constData());
    if (silent)
        o.sim.fixedReply(15, "*IDN?", ""); // says nothing to the identity query
    o.write("DVM1_Interface", "GPIB");
    FormOptions* w = o.open();
    o.type("Combo_GPIB1", from);
    o.type("Combo_GPIB_NewAddress", to);

    ClickControl(w, "Command_SetGPIB");
    QCOMPARE(o.dialogs().texts(), QStringList{message});
    QCOMPARE(o.dialogs().shown[0].title, title);
    QCOMPARE(o.dialogs().shown[0].icon, icon);
    QCOMPARE(o.text("Combo_GPIB1"), address);
    // In the silent row the instrument did move, so its commands are logged at 7 even though the
    // combo stays at 15.
    const int now = received.isEmpty() ? 15 : 7;
    QCOMPARE(o.sim.commands(now), received);
    QCOMPARE(o.sim.openHandles(), 0);
    QVERIFY(!QApplication::overrideCursor());
    // Changing an instrument's address saves nothing in the settings.
    QCOMPARE(o.setting("DVM1_GPIBPort"), kUnset);
}

void TestOptions::mainWindowOpensOptions() {
    Options o("22=k500");
    FormMain main(*o.f.context);
    main.show();
    // The status bar is brought up to date before the setup button's enabled state is checked.
    main.UpdateStatusBar();
    auto* button = control<QPushButton>(&main, "Command_SetupSerial");
    QVERIFY(button->isEnabled());

    // Runs inside the window's own loop, once it is up.
    QTimer::singleShot(0, [&] {
        FormOptions* w = o.f.context->findWindow<FormOptions>();
        QVERIFY(w && w->isVisible());
        ClickControl(w, "Option_DVM1_Interface_1");
        QLineEdit* address = control<QComboBox>(w, "Combo_GPIB1")->lineEdit();
        address->clear();
        QTest::keyClicks(address, "22");
        QTest::keyClick(address, Qt::Key_Return); // OK is the default button
    });
    // The window is modal, so this click returns only once the queued lambda has pressed Return
    // and the window has closed.
    ClickControl(&main, "Command_SetupSerial");
    // The text box holds plain text with LF line ends, so the expected CR LF pairs are replaced.
    QCOMPARE(control<QPlainTextEdit>(&main, "Text_ConnectionStatus")->toPlainText(),
             QString("Raroredodi K500\r\nGPIB Address 22").replace("\r\n", "\n"));
    QCOMPARE(o.setting("DVM1_GPIBPort"), QString("22"));
    // One event loop pass lets the closed window's deferred deletion run before the lookup.
    QTest::qWait(0);
    QVERIFY(!o.f.context->findWindow<FormOptions>());

    // The identity query of the main window now goes over the bus.
    ClickControl(&main, "Command_GetInfo");
    // The info request reaches the bus instrument at 22 as the single command "T".
    QCOMPARE(o.sim.commands(22), QStringList{"T"});
    // Only the start of the reply is compared; the date that follows is not checked.
    QVERIFY(control<QPlainTextEdit>(&main, "Text_Info")
                ->toPlainText()
                .startsWith("Version :V2.04\nBuild 1187\nModel :K524\nDate :"));

    // The menu entry opens the window afresh, from the settings; Cancel changes nothing.
    QString shownAddress;
    QTimer::singleShot(0, [&] {
        FormOptions* w = o.f.context->findWindow<FormOptions>();
        QVERIFY(w);
        shownAddress = control<QComboBox>(w, "Combo_GPIB1")->currentText();
        ClickControl(w, "Command_Cancel");
    });
    QAction* menu = main.findChild<QAction*>("MenuOptions");
    QVERIFY(menu && main.menuBar()->actions().contains(menu));
    QCOMPARE(menu->text(), QString("&Options"));
    // trigger opens the window modally, and the second queued lambda runs inside it, reading the
    // address back from the settings.
    menu->trigger();
    QCOMPARE(shownAddress, QString("22"));
    QCOMPARE(o.f.context->activeDriver()->GetDescription(),
             QString("Raroredodi K500\r\nGPIB Address 22"));
}

// Closing the main window from inside the first question must abort a search still in progress.
void TestOptions::programClosedDuringBusSearch() {
    Options o("4=k500,22=v746");
    o.write("DVM1_Interface", "GPIB");
    FormMain main(*o.f.context);
    main.show();
    // The first question is up when the program is told to end.
    o.dialogs().onMessage = [&](const ScriptedDialogs::Shown&) { main.close(); };
    QTimer::singleShot(0, [&] {
        FormOptions* w = o.f.context->findWindow<FormOptions>();
        QVERIFY(w);
        ClickControl(w, "Command_DVM1_Locate");
    });
    // Opens the options window; the queued lambda then starts the search from inside its loop.
    ClickControl(&main, "Command_SetupSerial");

    // The search stops at once, its handles given back; the window goes with the program.
    QCOMPARE(o.dialogs().shown.size(), 1);
    QCOMPARE(o.sim.commands(4), QStringList{"*IDN?"});
    // The search never reached the second instrument.
    QVERIFY(o.sim.commands(22).isEmpty());
    QCOMPARE(o.sim.openHandles(), 0);
    QTest::qWait(0);
    // The options window is destroyed along with the main window once deferred deletion has run.
    QVERIFY(!main.findChild<FormOptions*>());
    QVERIFY(!QApplication::overrideCursor());
}

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
