/*
 * A window listing the Ethernet-serial modules a broadcast discovery finds, asking the instrument
 * behind each one "*IDN?" and showing the reply in its row, and making a chosen module the current
 * link of the saved settings and the active driver. Discovery runs once the window is shown and
 * again on Find Modules, always inside an EthernetLocatorRun guard; the buttons that talk to
 * modules are registered with WindowOperation so they stay off meanwhile. Each row keeps its
 * module's index into ethernet.modules, and a row picked during a search is remembered and
 * selected once the list is built. The Advanced band holds the setup buttons, the active module's
 * fields and a text box that sends to the current module.
 */
#include "Form_EthernetLocator.h"

#include <utility>

#include "AppContext.h"
#include "CentreForm.h"
#include "Controls.h"
#include "EthernetLink.h"
#include "EthernetLocatorRun.h"
#include "IDVM.h"
#include "TextTrim.h"
#include "Transports.h"
#include "Twips.h"
#include "WindowReads.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Window measures, in twips.
constexpr int kWidth = 10800;
// The window is fixed at the modules frame plus kMargin, plus the setup band's height when
// Advanced is open.
constexpr int kModulesHeight = 3600;
constexpr int kSetupHeight = 3000;
constexpr int kMargin = 500;
constexpr int kActiveWidth = 3600;

// The same order as the header labels; the IP column also carries the module's index under
// Qt::UserRole.
enum Column { ColIP, ColMAC, ColPort, ColDHCP, ColOwner, ColDevice, ColReply };

QString dhcpText(QChar mode) {
    // 'M' gives Off, 'I' gives OK, and any other mode character gives Failed.
    if (mode == QLatin1Char('M'))
        return QStringLiteral("Off");
    if (mode == QLatin1Char('I'))
        return QStringLiteral("OK");
    return QStringLiteral("Failed");
}

// A reply as the text box shows it: every line end a line break.
QString shownReply(QString reply) {
    // CR LF is replaced first so that a pair becomes one break, not two: "a\r\nb\rc" becomes
    // "a\nb\nc".
    return reply.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

Form_EthernetLocator::Form_EthernetLocator(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context) {
    setObjectName(QStringLiteral("Form_EthernetLocator"));
    setWindowTitle(QStringLiteral("Ethernet-Serial Setup"));
    // Application-modal: the other windows take no input while this one is open.
    setWindowModality(Qt::ApplicationModal);
    DummySock.setObjectName(QStringLiteral("DummySock"));
    buildControls();
    connectHandlers();
    // Only the width is set from twips; the height is fixed a few lines down.
    resize(TwipsToPixelsX(this, kWidth), height());
    // Load: the simple view, the module the settings name, then a search once shown.
    Command_Advanced->setText(QStringLiteral("Advanced >>"));
    m_lowerBand->hide();
    // The collapsed height, with the setup band hidden; Command_Advanced_Click sets it again each
    // time.
    setFixedHeight(Frame_Modules->height() + TwipsToPixelsY(this, kMargin));
    CentreForm(this);
    // The search waits until the window is shown, while the settings load and the active module's
    // fields fill now, so the fields show the saved module before any search has run.
    ReadWhenShown(m_context, this, [this] { FindModules(); });
    EthernetLoadSettings(m_context.links());
    DisplayActiveEthernetModule();
}

void Form_EthernetLocator::buildControls() {
    Frame_Modules =
        MakeFrame(this, QStringLiteral("Frame_Modules"), QStringLiteral("Ethernet Modules"));
    Frame_Modules->setFixedHeight(TwipsToPixelsY(this, kModulesHeight));
    ListView_Modules = new QTreeWidget(Frame_Modules);
    ListView_Modules->setObjectName(QStringLiteral("ListView_Modules"));
    ListView_Modules->setAccessibleName(QStringLiteral("Ethernet Modules"));
    ListView_Modules->setRootIsDecorated(false);
    ListView_Modules->setAllColumnsShowFocus(true);
    ListView_Modules->setHeaderLabels({QStringLiteral("IP"), QStringLiteral("MAC"),
                                       QStringLiteral("Port"), QStringLiteral("DHCP"),
                                       QStringLiteral("Owner"), QStringLiteral("Device"),
                                       QStringLiteral("Reply")});
    Command_BroadcastFind = MakeButton(Frame_Modules, QStringLiteral("Command_BroadcastFind"),
                                       QStringLiteral("Find Modules"));
    Command_Select =
        MakeButton(Frame_Modules, QStringLiteral("Command_Select"), QStringLiteral("Select"));
    Command_Advanced = MakeButton(Frame_Modules, QStringLiteral("Command_Advanced"),
                                  QStringLiteral("Advanced >>"));
    Command_Exit =
        MakeButton(Frame_Modules, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {Command_BroadcastFind, Command_Select, Command_Advanced})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(Command_Exit);
    auto* modules = new QHBoxLayout(Frame_Modules);
    modules->addWidget(ListView_Modules, 1);
    modules->addLayout(buttons);

    m_lowerBand = new QWidget(this);
    m_lowerBand->setFixedHeight(TwipsToPixelsY(this, kSetupHeight));
    auto* band = new QHBoxLayout(m_lowerBand);
    band->setContentsMargins(0, 0, 0, 0);
    // buildSetupFrame sets Frame_Setup, whose height Command_Advanced_Click adds when the band
    // opens.
    band->addWidget(buildSetupFrame());
    band->addWidget(buildActiveFrame());
    band->addWidget(buildTestFrame(), 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame_Modules);
    layout->addWidget(m_lowerBand);
    layout->addStretch(1);
}

QGroupBox* Form_EthernetLocator::buildSetupFrame() {
    Frame_Setup = MakeFrame(this, QStringLiteral("Frame_Setup"), QStringLiteral("Setup Commands"));
    Frame_Setup->setFixedHeight(TwipsToPixelsY(this, kSetupHeight));
    Text_IP = MakeBox(Frame_Setup, QStringLiteral("Text_IP"));
    Text_IP->setText(QStringLiteral("192.168.1.123"));
    auto button = [this](const char* name, const char* caption, const char* tip) {
        QPushButton* b = MakeButton(Frame_Setup, QLatin1String(name), QLatin1String(caption));
        b->setToolTip(QLatin1String(tip));
        return b;
    };
    auto* grid = new QGridLayout(Frame_Setup);
    grid->addWidget(MakeLabel(Frame_Setup, QStringLiteral("&IP Address"), Text_IP), 0, 0, 1, 2);
    grid->addWidget(Text_IP, 1, 0, 1, 2);
    // These object names are the keys connectHandlers looks the buttons up by; a renamed button
    // loses its handler and its place among the operation's buttons.
    grid->addWidget(button("Command4", "Set IP", "Set IP address of module"), 2, 0);
    grid->addWidget(button("Command9", "Generate",
                           "Generate a random IP address based on that of this machine"),
                    2, 1);
    grid->addWidget(button("Command7", "DHCP on", "Automatically Set IP Address of Module "), 3, 0);
    grid->addWidget(button("Command8", "DHCP Off", "Manual IP Address - set above"), 3, 1);
    grid->addWidget(button("Command_SetSerial", "Initialise Module",
                           "Set communication parameters and identity to default"),
                    4, 0, 1, 2);
    grid->addWidget(
        button("Command_Reboot", "Reboot", "Reboot Module - Wait 5 seconds before reconnecting"), 5,
        0, 1, 2);
    return Frame_Setup;
}

QGroupBox* Form_EthernetLocator::buildActiveFrame() {
    QGroupBox* frame =
        MakeFrame(this, QStringLiteral("Frame_Active"), QStringLiteral("Active Module"));
    auto label = [frame](const char* name, const char* caption) {
        auto* l = new QLabel(QLatin1String(caption), frame);
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The fixed-width fields carry their padding: it is not to widen the window.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return l;
    };
    Label_ActiveName = label("Label_ActiveName", "Name");
    Label_ActivePort = label("Label_ActivePort", "Port");
    Label_ActiveMAC = label("Label_ActiveMAC", "MAC");
    Label_ActiveIP = label("Label_ActiveIP", "IP");
    frame->setFixedWidth(TwipsToPixelsX(this, kActiveWidth));
    auto* layout = new QVBoxLayout(frame);
    for (QLabel* l : {Label_ActiveName, Label_ActivePort, Label_ActiveMAC, Label_ActiveIP})
        layout->addWidget(l);
    layout->addStretch(1);
    layout->addWidget(
        MakeButton(frame, QStringLiteral("Command1"), QStringLiteral("Flash Status LEDs")));
    return frame;
}

QGroupBox* Form_EthernetLocator::buildTestFrame() {
    QGroupBox* frame =
        MakeFrame(this, QStringLiteral("Frame_Test"), QStringLiteral("Test Communication"));
    Text1 = new QPlainTextEdit(frame);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setAccessibleName(QStringLiteral("Replies"));
    Text1->setAccessibleDescription(QStringLiteral("Click, Escape or Delete empties it"));
    // Mouse presses arrive at the viewport and key presses at the text box itself, so the filter
    // is installed on both.
    Text1->viewport()->installEventFilter(this);
    Text1->installEventFilter(this);
    Text2 = MakeBox(frame, QStringLiteral("Text2"));
    Text2->installEventFilter(this);
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(Text1, 1);
    layout->addWidget(MakeLabel(frame, QStringLiteral("Send &Data"), Text2));
    layout->addWidget(Text2);
    return frame;
}

void Form_EthernetLocator::connectHandlers() {
    auto on = [this](const char* name, void (Form_EthernetLocator::*handler)()) {
        connect(findChild<QPushButton*>(QLatin1String(name)), &QPushButton::clicked, this, handler);
    };
    on("Command_BroadcastFind", &Form_EthernetLocator::FindModules);
    on("Command_Select", &Form_EthernetLocator::Command_Select_Click);
    on("Command_Advanced", &Form_EthernetLocator::Command_Advanced_Click);
    on("Command4", &Form_EthernetLocator::Command4_Click);
    on("Command9", &Form_EthernetLocator::Command9_Click);
    on("Command7", &Form_EthernetLocator::Command7_Click);
    on("Command8", &Form_EthernetLocator::Command8_Click);
    on("Command_SetSerial", &Form_EthernetLocator::Command_SetSerial_Click);
    on("Command_Reboot", &Form_EthernetLocator::Command_Reboot_Click);
    on("Command1", &Form_EthernetLocator::Command1_Click);
    // The buttons that talk to the modules are off while one of them runs.
    QList<QWidget*> actions;
    // Generate, Advanced and Exit are not in this list, so they stay usable during a search.
    for (const char* name : {"Command_BroadcastFind", "Command_Select", "Command4", "Command7",
                             "Command8", "Command_SetSerial", "Command_Reboot", "Command1"})
        actions.append(findChild<QPushButton*>(QLatin1String(name)));
    WindowOperation::setActions(this, actions);
    // Exit goes through the context's unload, which stillHere checks, rather than a plain close.
    connect(Command_Exit, &QPushButton::clicked, this, [this] { m_context.unload(this); });
    // A click on a row, or Enter on it, selects that row's module.
    auto selectRow = [this](QTreeWidgetItem* item) {
        if (!item)
            return;
        // The index into ethernet.modules, not the row number, since modules without an address
        // get no row.
        const int k = item->data(ColIP, Qt::UserRole).toInt();
        // During a search the choice is only recorded; searchAndList selects it after listing.
        if (!WindowOperation::running(m_context, this))
            SelectEthernetModule(k);
        else
            m_chosenDuringSearch = k;
    };
    connect(ListView_Modules, &QTreeWidget::itemClicked, this, selectRow);
    connect(ListView_Modules, &QTreeWidget::itemActivated, this, selectRow);
    connect(Text2, &QLineEdit::returnPressed, this, &Form_EthernetLocator::Text2_Enter);
}

bool Form_EthernetLocator::eventFilter(QObject* watched, QEvent* event) {
    // Non-key events give key 0, so only the mouse test can match them.
    const bool press = event->type() == QEvent::KeyPress;
    const int key = press ? static_cast<QKeyEvent*>(event)->key() : 0;
    // Escape in the send box empties it; a click in the reply box, or Escape or Delete there,
    // empties the replies; all three are consumed.
    if (watched == Text2 && key == Qt::Key_Escape) {
        Text2->clear();
        return true;
    }
    const bool clearsText1 =
        (watched == Text1->viewport() && event->type() == QEvent::MouseButtonPress) ||
        (watched == Text1 && (key == Qt::Key_Escape || key == Qt::Key_Delete));
    if (clearsText1) {
        Text1->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool Form_EthernetLocator::stillHere() const {
    // False once the window is being unloaded or the links are shutting down; a search checks it
    // after each step that lets events through.
    return !m_context.isUnloading(this) && !m_context.links().shuttingDown();
}

void Form_EthernetLocator::FindModules() {
    const EthernetLocatorRun run(m_context, this);
    // When the guard refuses, nothing is searched and modulesListed is not emitted.
    if (run)
        searchAndList();
}

void Form_EthernetLocator::searchAndList() {
    const BusyPointer hourglass;
    // The placeholder socket of the search: opened, bound and closed; nothing hangs on it.
    DummySock.bind(QHostAddress::AnyIPv4, 12345);
    DummySock.close();

    EthernetLink& ethernet = m_context.links().ethernet();
    const bool found = ethernet.EthernetDiscover();
    // Discovery can let events through; if the window went away meanwhile, its controls are left
    // untouched.
    if (!stillHere())
        return;
    ListView_Modules->clear();
    // A row clicked during discovery was the old list's: its number is no module's now.
    m_chosenDuringSearch = 0;
    // With nothing found the list stays empty, and modulesListed is still emitted so a waiter
    // learns the search ended.
    if (!found) {
        message(QStringLiteral("No Devices Found"), QStringLiteral("Locate Ethernet Devices"),
                QMessageBox::Information);
        emit modulesListed();
        return;
    }
    // The list as discovery left it: a search elsewhere meanwhile does not move it under us.
    const QList<EthernetDevice> modules = ethernet.modules;
    int listed = 0;
    int lastListed = 0;
    // Entry 0 is never listed (SelectEthernetModule refuses it too), and listing stops as soon as
    // the window goes away.
    for (int k = 1; k < modules.size() && stillHere(); ++k) {
        if (!modules[k].hasAddress())
            continue;
        ++listed;
        lastListed = k;
        listModule(k);
    }
    if (!stillHere())
        return;
    for (int c = 0; c < ListView_Modules->columnCount(); ++c)
        ListView_Modules->resizeColumnToContents(c);
    // A row clicked during the search wins; otherwise a lone listed module is selected by itself,
    // e.g. modules 1 to 3 with only 2 having an address gives listed 1 and lastListed 2, so module
    // 2.
    if (m_chosenDuringSearch > 0)
        SelectEthernetModule(std::exchange(m_chosenDuringSearch, 0));
    else if (listed == 1)
        SelectEthernetModule(lastListed);
    emit modulesListed();
}

void Form_EthernetLocator::listModule(int k) {
    LinkContext& links = m_context.links();
    EthernetLink& ethernet = links.ethernet();
    // A copy: out of range, QList::value gives a default device, and the exchange below may change
    // the list.
    const EthernetDevice module = ethernet.modules.value(k);
    auto* row = new QTreeWidgetItem(ListView_Modules);
    row->setData(ColIP, Qt::UserRole, k); // the row's module, whatever rows were skipped
    row->setText(ColIP, TrimSpaces(module.IP));
    row->setText(ColMAC, TrimSpaces(module.MAC));
    row->setText(ColPort, QString::number(module.Port));
    row->setText(ColDHCP, dhcpText(module.AddressMode));
    row->setText(ColOwner, TrimSpaces(module.OwnerName));
    row->setText(ColDevice, TrimSpaces(module.DeviceName));

    // The module becomes the current device and is asked who is behind it; whatever comes
    // back (TIMEOUT included) is what the list shows.
    ethernet.current = module;
    EthernetTransport transport(links);
    transport.device = module;
    QString identity = links.exchange(transport, QStringLiteral("*IDN?"), true, 2, 0);
    identity.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // Cut or padded to the reply width before it is stored.
    identity = EthernetDevice::fixed(identity, EthernetDevice::kReplyWidth);
    // Stored back only when slot k still holds the same MAC, since the list may have changed
    // during the exchange.
    if (k < ethernet.modules.size() && ethernet.modules[k].MAC == module.MAC)
        ethernet.modules[k].Identity = identity;
    if (stillHere())
        row->setText(ColReply, TrimSpaces(identity));
}

void Form_EthernetLocator::SelectEthernetModule(int k) {
    // Inside another window's operation (a click during its pause or its message box), the
    // driver's link is not switched under it.
    if (m_context.refuseWhileBusy())
        return;
    LinkContext& links = m_context.links();
    EthernetLink& ethernet = links.ethernet();
    // Entry 0 and numbers past the list do nothing.
    if (k < 1 || k >= ethernet.modules.size())
        return;
    ethernet.current = ethernet.modules[k];
    ethernet.SelectedModuleMAC = TrimSpaces(ethernet.current.MAC);
    DisplayActiveEthernetModule();
    EthernetSaveSettings(links);
    // With no active driver the module is still made current and saved.
    if (IDVM* active = m_context.activeDriver()) {
        active->SetInterfaceType(InterfaceEthernet);
        active->SetEthernetDevice();
    }
}

void Form_EthernetLocator::DisplayActiveEthernetModule() {
    const EthernetDevice& d = m_context.links().ethernet().current;
    Label_ActiveIP->setText(d.IP);
    Label_ActiveMAC->setText(d.MAC);
    Label_ActivePort->setText(QString::number(d.Port));
    // The owner and device names on one line, the stored identity on the next.
    Label_ActiveName->setText(d.OwnerName + QLatin1Char(' ') + d.DeviceName +
                              QStringLiteral("\r\n") + d.Identity);
}

void Form_EthernetLocator::Command_Select_Click() {
    QTreeWidgetItem* row = ListView_Modules->currentItem();
    // Needs a row that is both current and selected, and no search running; a click on a row does
    // the same by itself.
    if (row && row->isSelected() && !WindowOperation::running(m_context, this))
        SelectEthernetModule(row->data(ColIP, Qt::UserRole).toInt());
}

void Form_EthernetLocator::Command_Advanced_Click() {
    // A caption ending in '>' means the band is closed, so this click opens it and flips the
    // caption.
    const bool show = Command_Advanced->text().endsWith(QLatin1Char('>'));
    Command_Advanced->setText(show ? QStringLiteral("Advanced <<") : QStringLiteral("Advanced >>"));
    m_lowerBand->setVisible(show);
    // Open, the height grows by the setup frame's fixed height; closed, it is the collapsed height
    // of the constructor.
    const int extra = show ? Frame_Setup->height() : 0;
    setFixedHeight(Frame_Modules->height() + extra + TwipsToPixelsY(this, kMargin));
}

void Form_EthernetLocator::Text2_Enter() {
    const EthernetLocatorRun run(m_context, this);
    if (!run)
        return;
    // To the current module, whichever that is: the one selected or the one asked last. The
    // link adds its own CR, so the datagram ends in two.
    LinkContext& links = m_context.links();
    EthernetTransport transport(links);
    transport.device = links.ethernet().current;
    const QString command = Text2->text();
    // The end argument is 1 only for the exact command "pa" and 0 for every other.
    const short end = command == QLatin1String("pa") ? 1 : 0;
    const QString reply = links.exchange(transport, command + QLatin1Char('\r'), true, 2, end);
    if (!stillHere())
        return;
    // Replies are appended at the end, whatever the cursor, and stay until cleared.
    Text1->moveCursor(QTextCursor::End);
    Text1->insertPlainText(shownReply(reply));
}

void Form_EthernetLocator::message(const QString& text, const QString& title, int icon) {
    // The technician reads it with the normal pointer, whatever runs behind it.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    m_context.dialogs().message(this, text, title, QMessageBox::Icon(icon));
    QGuiApplication::restoreOverrideCursor();
}
