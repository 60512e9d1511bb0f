/*
 * The Options dialog at work: it builds the controls, fills the port list by opening and closing
 * each of serial ports 1 to 16 on the main window's port object, and searches either the listed
 * ports or the GPIB bus, asking of each reply whether to use that instrument. A search runs under
 * a WindowOperation guard, so the buttons registered in the constructor stay off and OK, Cancel,
 * closing and the address change refuse to act meanwhile. Only Command_OK_Click writes the
 * settings and repoints the active driver. reject gives the serial port back the number and open
 * state taken at construction.
 */
#include "FormOptions.h"

#include "AppContext.h"
#include "BusyPointer.h"
#include "CentreForm.h"
#include "Controls.h"
#include "DriverFactory.h"
#include "GpibAddress.h"
#include "GpibBusWork.h"
#include "SerialPortObject.h"
#include "WindowOperation.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// The serial numbers ListAvailablePorts tries, both ends included; each listed one becomes
// "COM<n>", and highlightedPort and FindOnSerial read the number back from the fourth character
// on.
constexpr int kFirstPort = 1;
constexpr int kLastPort = 16;
// The radio buttons' ids in m_interface and their indices in Option_DVM1_Interface, so checkedId()
// compares straight against these values.
enum Option { OptionRs232 = 0, OptionGpib = 1 };

// An editable address list from kLowestGpibAddress to kHighestGpibAddress; NoInsert keeps typed
// text out of the items, so a typed address lives only in currentText, which GpibAddressIn reads
// later.
QComboBox* addressBox(QWidget* parent, const QString& name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (int a = kLowestGpibAddress; a <= kHighestGpibAddress; ++a)
        box->addItem(QString::number(a));
    return box;
}

} // namespace

// The opening port and open state are taken in the initialiser list, before ListAvailablePorts
// below closes and moves the port, so Cancel can put back what the main window had; with no port
// object they are 0 and closed.
FormOptions::FormOptions(AppContext& context, SerialPortObject* DVM1Comm, QWidget* parent)
    : QDialog(parent), m_context(context), m_DVM1Comm(DVM1Comm),
      m_portAtOpening(DVM1Comm ? DVM1Comm->CommPort() : 0),
      m_openAtOpening(DVM1Comm && DVM1Comm->PortOpen()) {
    setObjectName(QStringLiteral("FormOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setModal(true);
    buildControls();
    adjustSize();
    CentreForm(this);
    // A search uses the window's port and controls: these stay off meanwhile.
    WindowOperation::setActions(this, {Command_DVM1_Locate, Command_SetGPIB, Command_OK,
                                       Command_Cancel, Option_DVM1_Interface[OptionRs232],
                                       Option_DVM1_Interface[OptionGpib]});

    SettingsStore& settings = m_context.settings();
    // The model the start-up drives: a plain OK keeps it.
    Combo_DVM1->setEditText(StoredInstrumentModel(m_context));
    // Any stored text other than "GPIB", or none at all, selects RS232.
    const bool gpib = settings.read(QStringLiteral("DVM1_Interface"), QStringLiteral("RS232")) ==
                      QLatin1String("GPIB");
    Option_DVM1_Interface[gpib ? OptionGpib : OptionRs232]->setChecked(true);
    // Called directly because setChecked from code is no click, so idClicked does not fire to show
    // the right frame.
    showLink(gpib ? OptionGpib : OptionRs232);
    // The port list is filled once, here: it and its highlight stay as they were when the dialog
    // opened, and the main port is closed from now on.
    ListAvailablePorts();
    // A stored address outside the list still shows as typed text; it is checked only at OK or
    // Change Address.
    Combo_GPIB1->setEditText(settings.read(QStringLiteral("DVM1_GPIBPort"), QStringLiteral("15")));
}

void FormOptions::buildControls() {
    Frame_DVMa =
        MakeFrame(this, QStringLiteral("Frame_DVMa"), QStringLiteral("Communication Port Setup"));
    m_interface = new QButtonGroup(this);
    // Indexed by the Option values, so captions[OptionGpib] is "GPIB".
    const char* const captions[2] = {"RS232", "GPIB"};
    for (int i : {OptionRs232, OptionGpib}) {
        Option_DVM1_Interface[i] = new QRadioButton(QLatin1String(captions[i]), Frame_DVMa);
        Option_DVM1_Interface[i]->setObjectName(IndexedName("Option_DVM1_Interface", i));
        m_interface->addButton(Option_DVM1_Interface[i], i);
    }
    Combo_DVM1 = new QComboBox(Frame_DVMa);
    Combo_DVM1->setObjectName(QStringLiteral("Combo_DVM1"));
    Combo_DVM1->setEditable(true);
    Combo_DVM1->setInsertPolicy(QComboBox::NoInsert);
    Combo_DVM1->addItem(QStringLiteral("K500"));
    Command_DVM1_Locate =
        MakeButton(Frame_DVMa, QStringLiteral("Command_DVM1_Locate"), QStringLiteral("Find DMM"));
    auto* setup = new QGridLayout(Frame_DVMa);
    setup->addWidget(Option_DVM1_Interface[OptionRs232], 0, 0);
    setup->addWidget(Option_DVM1_Interface[OptionGpib], 0, 1);
    setup->addWidget(MakeLabel(Frame_DVMa, QStringLiteral("&Model"), Combo_DVM1), 1, 0);
    setup->addWidget(Combo_DVM1, 1, 1);
    setup->addWidget(Command_DVM1_Locate, 1, 2);

    Frame_RS2321 =
        MakeFrame(this, QStringLiteral("Frame_RS2321"), QStringLiteral("Available RS232 Ports"));
    List_RS2321 = new QTreeWidget(Frame_RS2321);
    List_RS2321->setObjectName(QStringLiteral("List_RS2321"));
    List_RS2321->setAccessibleName(QStringLiteral("Available RS232 Ports"));
    List_RS2321->setHeaderLabels({QStringLiteral("Port"), QStringLiteral("Device")});
    List_RS2321->setRootIsDecorated(false);
    List_RS2321->setSelectionMode(QAbstractItemView::SingleSelection);
    List_RS2321->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    (new QVBoxLayout(Frame_RS2321))->addWidget(List_RS2321);

    Frame_GPIB1 = MakeFrame(this, QStringLiteral("Frame_GPIB1"), QStringLiteral("GPIB Address"));
    Combo_GPIB1 = addressBox(Frame_GPIB1, QStringLiteral("Combo_GPIB1"));
    Combo_GPIB_NewAddress = addressBox(Frame_GPIB1, QStringLiteral("Combo_GPIB_NewAddress"));
    Command_SetGPIB = MakeButton(Frame_GPIB1, QStringLiteral("Command_SetGPIB"),
                                 QStringLiteral("Change Address"));
    auto* gpib = new QGridLayout(Frame_GPIB1);
    gpib->addWidget(MakeLabel(Frame_GPIB1, QStringLiteral("&Address"), Combo_GPIB1), 0, 0);
    gpib->addWidget(Combo_GPIB1, 0, 1);
    gpib->addWidget(MakeLabel(Frame_GPIB1, QStringLiteral("&New address"), Combo_GPIB_NewAddress),
                    1, 0);
    gpib->addWidget(Combo_GPIB_NewAddress, 1, 1);
    gpib->addWidget(Command_SetGPIB, 1, 2);

    Command_OK = MakeButton(this, QStringLiteral("Command_OK"), QStringLiteral("OK"));
    Command_OK->setDefault(true);
    Command_Cancel = MakeButton(this, QStringLiteral("Command_Cancel"), QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command_OK);
    buttons->addWidget(Command_Cancel);

    // Only the port list grows with the window; with the GPIB frame shown the room is left
    // below it.
    auto* layout = new QVBoxLayout(this);
    // A Maximum vertical policy keeps these frames at their preferred height, so extra height goes
    // to the port list (stretch 1), or to the trailing stretch when the port frame is hidden.
    for (QGroupBox* fixed : {Frame_DVMa, Frame_GPIB1})
        fixed->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(Frame_DVMa);
    layout->addWidget(Frame_RS2321, 1);
    layout->addWidget(Frame_GPIB1);
    layout->addStretch(0);
    layout->addLayout(buttons);

    // idClicked passes the button's id, which is the Option value showLink expects.
    connect(m_interface, &QButtonGroup::idClicked, this, &FormOptions::showLink);
    connect(Command_DVM1_Locate, &QPushButton::clicked, this,
            &FormOptions::Command_DVM1_Locate_Click);
    connect(Command_SetGPIB, &QPushButton::clicked, this, &FormOptions::Command_SetGPIB_Click);
    connect(Command_OK, &QPushButton::clicked, this, &FormOptions::Command_OK_Click);
    // Cancel goes through the overridden reject, which refuses during a search and restores the
    // serial port.
    connect(Command_Cancel, &QPushButton::clicked, this, &FormOptions::reject);
}

void FormOptions::showLink(int option) {
    // For the two Option values exactly one frame shows; any other id hides both.
    Frame_RS2321->setVisible(option == OptionRs232);
    Frame_GPIB1->setVisible(option == OptionGpib);
}

void FormOptions::ListAvailablePorts() {
    SerialPortObject* port = m_DVM1Comm;
    List_RS2321->clear();
    if (!port)
        return;
    // Closed first, so the loop only ever moves a closed port from number to number.
    if (port->PortOpen())
        port->setPortOpen(false);
    const int saved = m_context.settings().readInt(QStringLiteral("DVM1_CommPort"), 1);
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        port->setCommPort(n);
        const bool opened = port->setPortOpen(true);
        // The close runs even when the open failed; a number is listed only when both succeeded,
        // e.g. COM3 opens and closes and gets a row with its device path.
        if (!port->setPortOpen(false) || !opened)
            continue;
        auto* entry =
            new QTreeWidgetItem(List_RS2321, {QStringLiteral("COM%1").arg(n), port->devicePath()});
        if (n == saved) {
            List_RS2321->setCurrentItem(entry);
            entry->setSelected(true);
        }
    }
    // The port ends closed on the saved number (default 1), whatever the loop tried last, and even
    // when that number did not open.
    port->setCommPort(saved);
}

QStringList FormOptions::PortList() const {
    QStringList ports;
    // The rows in the order they were added, which is rising port number.
    for (int row = 0; row < List_RS2321->topLevelItemCount(); ++row)
        ports.append(List_RS2321->topLevelItem(row)->text(0));
    return ports;
}

int FormOptions::highlightedPort() const {
    const QList<QTreeWidgetItem*> selected = List_RS2321->selectedItems();
    // "COM12".mid(3) gives 12; with no selection the result is 0, which OK takes as no serial
    // port.
    return selected.isEmpty() ? 0 : selected.first()->text(0).mid(3).toInt();
}

bool FormOptions::stopped() const {
    return m_context.isUnloading(this) || m_context.links().shuttingDown();
}

GpibBusHost FormOptions::busHost() {
    // The stop test, the notice, the yes/no question with Yes as true, and the found address
    // written into the address box, all bound to this window.
    return {[this] { return stopped(); }, [this](const Notice& notice) { tell(notice); },
            [this](const QString& found) { return askToUse(found) == QMessageBox::Yes; },
            [this](short address) { Combo_GPIB1->setEditText(QString::number(address)); }};
}

void FormOptions::tell(const Notice& notice) {
    // An empty text shows nothing; an empty title falls back to the application title.
    if (!notice.text.isEmpty())
        m_context.dialogs().message(
            this, notice.text,
            notice.title.isEmpty() ? QLatin1String(Dialogs::kAppTitle) : notice.title, notice.icon);
}

QMessageBox::StandardButton FormOptions::askToUse(const QString& text) {
    // The "\r" puts the question on its own line under the instrument's reply.
    return m_context.dialogs().message(this, text + QStringLiteral("\rUse this instrument?"),
                                       QStringLiteral("Instrument Identification"),
                                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
}

void FormOptions::Command_DVM1_Locate_Click() {
    // A search opens ports and takes GPIB handles under an exchange in progress: not now.
    if (!WindowOperation::mayStart(m_context, this))
        return;
    // The search lets window events through: the window must outlive it, and its buttons
    // stay off meanwhile.
    const WindowOperation busy(m_context, this);
    // The checked radio button, not the frame shown, picks the search.
    if (m_interface->checkedId() == OptionGpib)
        FindOnGpibBus(m_context.links().gpibLibrary(), busHost());
    else
        FindOnSerial();
}

void FormOptions::Command_SetGPIB_Click() {
    if (WindowOperation::running(m_context, this))
        return;
    // A 0 from GpibAddressIn, in either box, is taken as no address and stops before any bus work.
    const short from = GpibAddressIn(Combo_GPIB1->currentText());
    const short to = GpibAddressIn(Combo_GPIB_NewAddress->currentText());
    if (from == 0 || to == 0) {
        tell({QStringLiteral("Select a new GPIB address"), QString(), QMessageBox::Information});
        return;
    }
    if (m_context.refuseWhileBusy())
        return;
    const WindowBusy busy(m_context, this);
    Notice notice;
    {
        // The operation guard covers the address change alone, so it has ended before the result
        // is told.
        const WindowOperation working(m_context, this);
        notice = ChangeGpibAddress(m_context.links().gpibLibrary(), busHost(), from, to);
    }
    tell(notice);
}

void FormOptions::FindOnSerial() {
    // The probe is a driver made from the model text in the box, which need not be the one the
    // settings hold.
    const std::unique_ptr<IDVM> probe =
        CreateInstrumentDriver(Combo_DVM1->currentText(), m_context.links());
    // The busy pointer shows while a port is asked, goes before any message, and comes back before
    // the next port.
    std::optional<BusyPointer> hourglass(std::in_place);
    // A port that fails on the way is only a port that did not answer.
    for (const QString& entry : PortList()) {
        // m_DVM1Comm is a QPointer and turns null if the port object is destroyed while the probe
        // lets events through, so it is tested before each use.
        if (!m_DVM1Comm || stopped())
            return;
        // "COM3".mid(3) gives 3.
        m_DVM1Comm->setCommPort(entry.mid(3).toInt());
        probe->SetCommControl(m_DVM1Comm);
        // The CR is sent only when the port opened; Identify runs either way, and a port that did
        // not open just gives silence.
        if (m_DVM1Comm->setPortOpen(true))
            m_DVM1Comm->Output("\r");
        const QString reply = probe->Identify().trimmed();
        // Every port is closed after its probe, so a finished search leaves the port closed on the
        // last number tried.
        if (m_DVM1Comm)
            m_DVM1Comm->setPortOpen(false);
        if (stopped())
            return;
        hourglass.reset();
        // Silence is no instrument to choose, whether the link says so with an empty text
        // or with a time-out.
        if (reply.isEmpty() || reply == QLatin1String("TIMEOUT")) {
            tell({entry + QStringLiteral(": No response")});
        } else if (askToUse(entry + QStringLiteral(": ") + reply) == QMessageBox::Yes) {
            const QList<QTreeWidgetItem*> found =
                List_RS2321->findItems(entry, Qt::MatchExactly, 0);
            // Column 0 matched exactly against the same "COMn" text PortList produced.
            if (!found.isEmpty()) {
                List_RS2321->setCurrentItem(found.first());
                found.first()->setSelected(true);
            }
            // The first Yes ends the search with that row highlighted, and the ports after it are
            // not tried; No goes on to the next port.
            return;
        }
        hourglass.emplace();
    }
}

void FormOptions::Command_OK_Click() {
    if (WindowOperation::running(m_context, this))
        return;
    // Closed before the serial number changes below and before the driver takes the port.
    if (m_DVM1Comm && m_DVM1Comm->PortOpen())
        m_DVM1Comm->setPortOpen(false);
    SettingsStore& settings = m_context.settings();
    // The model and the link kind are written before the address is checked, so an OK stopped by
    // an error has still stored them.
    settings.write(QStringLiteral("DVM1"), Combo_DVM1->currentText());
    IDVM* active = m_context.activeDriver();
    QString errors;
    if (m_interface->checkedId() == OptionGpib) {
        settings.write(QStringLiteral("DVM1_Interface"), QStringLiteral("GPIB"));
        const short address = GpibAddressIn(Combo_GPIB1->currentText());
        // A 0 from GpibAddressIn counts as an invalid address, and neither the setting nor the
        // driver changes.
        if (address == 0) {
            errors += QStringLiteral("DVM1: Invalid GPIB Address\r");
        } else {
            settings.write(QStringLiteral("DVM1_GPIBPort"), QString::number(address));
            if (active) {
                active->SetInterfaceType(InterfaceGpib);
                active->SetGPIBAddress(address);
            }
        }
    } else {
        settings.write(QStringLiteral("DVM1_Interface"), QStringLiteral("RS232"));
        const int port = highlightedPort();
        // No highlighted row gives 0 here.
        if (port < 1) {
            errors += QStringLiteral("DVM1: Invalid Serial Port\r");
        } else {
            settings.write(QStringLiteral("DVM1_CommPort"), QString::number(port));
            if (m_DVM1Comm)
                m_DVM1Comm->setCommPort(port);
            if (active) {
                active->SetInterfaceType(InterfaceSerial);
                active->SetCommControl(m_DVM1Comm);
            }
        }
    }
    // Each error ends in "\r", one line apiece; the dialog stays open to correct the choice.
    if (!errors.isEmpty()) {
        tell({errors, QStringLiteral("Error Saving Settings"), QMessageBox::Critical});
        return;
    }
    accept();
}

void FormOptions::reject() {
    // Not while a search is using the window's port and controls.
    if (WindowOperation::running(m_context, this))
        return;
    // Restored only when something moved: opened on COM2 and open, a search leaving it closed on
    // COM5 has it closed, set back to 2, and opened again.
    if (m_DVM1Comm &&
        (m_DVM1Comm->CommPort() != m_portAtOpening || m_DVM1Comm->PortOpen() != m_openAtOpening)) {
        m_DVM1Comm->setPortOpen(false);
        m_DVM1Comm->setCommPort(m_portAtOpening);
        if (m_openAtOpening)
            m_DVM1Comm->setPortOpen(true);
    }
    QDialog::reject();
}

void FormOptions::closeEvent(QCloseEvent* event) {
    // The close is ignored while a search runs, so the window outlives the search that is using
    // it.
    if (WindowOperation::running(m_context, this)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
