/*
 * Runs the USB device window: it lists the attached devices, asks each one for its identity, and
 * lets the technician pick one by hand or take the first meter whose reply passes the identity
 * test. It also offers a small panel that sends typed commands to the current device. listDevices
 * fills m_devices and the list rows in the same order, and identifyAll then writes each device's
 * reply into its row, so a row's index is its device's index. useDevice is the one place where a
 * device becomes the link's current device, the saved setting and the active driver's interface.
 * Each step that waits checks unloading() afterwards and stops before touching widgets when the
 * window is going.
 */
#include "Form_USBLocator.h"

#include "AppContext.h"
#include "BusyPointer.h"
#include "CentreForm.h"
#include "Controls.h"
#include "ExchangeWork.h"
#include "PortAdvice.h"
#include "Twips.h"
#include "UsbLink.h"
#include "UsbSearch.h"
#include "WindowOperation.h"
#include "WindowReads.h"

#include <QFormLayout>
#include <QGridLayout>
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

#include <cerrno>
#include <optional>

namespace {

constexpr int kBandTwips = 500; // the window's height beyond its frames
constexpr int kWidthTwips = 7200;
constexpr short kTestTimeout = 2;
// The order matches the header labels, so ReplyColumn is the third column, "Reply".
enum Column { NameColumn, SerialColumn, ReplyColumn };

const QString kAutolocationTitle = QStringLiteral("USB Autolocation");

// The identity test of the multimeters this window looks for.
bool isWantedMeter(const QString& reply) {
    // The first marker is matched without regard to case because the reply is upper-cased first;
    // "V746" and "V736" must appear exactly as written. A reply that contains "V736" passes
    // whatever else it says.
    return (reply.toUpper().contains(QLatin1String("RAROREDODI")) &&
            reply.contains(QLatin1String("V746"))) ||
           reply.contains(QLatin1String("V736"));
}

} // namespace

Form_USBLocator::Form_USBLocator(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context) {
    setObjectName(QStringLiteral("Form_USBLocator"));
    setWindowTitle(QStringLiteral("USB Device Detection"));
    buildControls();
    // Only the width is set here; setAdvanced fixes the height.
    resize(TwipsToPixelsX(this, kWidthTwips), height());
    // Must follow buildControls, because it reads Command_Advanced, m_lowerBand and the frames'
    // size hints.
    setAdvanced(false);
    CentreForm(this);
    // The saved device is loaded before the labels are filled, so the "Active Module" frame shows
    // it from the start.
    m_context.links().usb().UsbLoadSettings();
    DisplayActiveUSBModule();
    // Listed once the window is up: the search takes a while when nothing is attached.
    ReadWhenShown(m_context, this, [this] { Command_Locate_Click(); });
}

void Form_USBLocator::buildControls() {
    Frame_USB = MakeFrame(this, QStringLiteral("Frame_USB"), QStringLiteral("USB"));
    ListView_USBDevices = new QTreeWidget(Frame_USB);
    ListView_USBDevices->setObjectName(QStringLiteral("ListView_USBDevices"));
    ListView_USBDevices->setAccessibleName(QStringLiteral("USB devices"));
    ListView_USBDevices->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Serial Number"), QStringLiteral("Reply")});
    ListView_USBDevices->setRootIsDecorated(false);
    ListView_USBDevices->setAllColumnsShowFocus(true);
    ListView_USBDevices->header()->setStretchLastSection(true);
    QPushButton* locate =
        MakeButton(Frame_USB, QStringLiteral("Command_Locate"), QStringLiteral("List USB Devices"));
    QPushButton* select =
        MakeButton(Frame_USB, QStringLiteral("Command_SelectUSB"), QStringLiteral("Select Device"));
    QPushButton* autodetect =
        MakeButton(Frame_USB, QStringLiteral("Command_Autodetect"), QStringLiteral("Autolocate"));
    Command_Advanced =
        MakeButton(Frame_USB, QStringLiteral("Command_Advanced"), QStringLiteral("Advanced >>"));
    QPushButton* exit =
        MakeButton(Frame_USB, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));
    auto* usbLayout = new QGridLayout(Frame_USB);
    // The list spans the five columns taken by the row of five buttons below it.
    usbLayout->addWidget(ListView_USBDevices, 0, 0, 1, 5);
    int column = 0;
    for (QPushButton* b : {locate, select, autodetect, Command_Advanced, exit})
        usbLayout->addWidget(b, 1, column++);

    Frame_Test =
        MakeFrame(this, QStringLiteral("Frame_Test"), QStringLiteral("Test Communication"));
    Text1 = MakeBox(Frame_Test, QStringLiteral("Text1"));
    Text2 = new QPlainTextEdit(Frame_Test);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setReadOnly(true);
    Text2->setFixedHeight(TwipsToPixelsY(this, 1200));
    QPushButton* testId =
        MakeButton(Frame_Test, QStringLiteral("Command_testID"), QStringLiteral("ID?"));
    QPushButton* date = MakeButton(Frame_Test, QStringLiteral("Command1"), QStringLiteral("Date?"));
    QPushButton* clear =
        MakeButton(Frame_Test, QStringLiteral("Command_Clear"), QStringLiteral("Clear"));
    auto* testLayout = new QGridLayout(Frame_Test);
    testLayout->addWidget(MakeLabel(Frame_Test, QStringLiteral("Co&mmand:"), Text1), 0, 0);
    testLayout->addWidget(Text1, 0, 1, 1, 3);
    testLayout->addWidget(MakeLabel(Frame_Test, QStringLiteral("&Replies:"), Text2), 1, 0,
                          Qt::AlignTop);
    testLayout->addWidget(Text2, 1, 1, 1, 3);
    testLayout->addWidget(testId, 2, 1);
    testLayout->addWidget(date, 2, 2);
    testLayout->addWidget(clear, 2, 3);

    QGroupBox* active =
        MakeFrame(this, QStringLiteral("Frame_ActiveModule"), QStringLiteral("Active Module"));
    Label_ActiveName = new QLabel(QStringLiteral("Name"), active);
    Label_ActiveName->setObjectName(QStringLiteral("Label_ActiveName"));
    Label_ActiveSerialNumber = new QLabel(QStringLiteral("Serial Number"), active);
    Label_ActiveSerialNumber->setObjectName(QStringLiteral("Label_ActiveSerialNumber"));
    auto* activeLayout = new QFormLayout(active);
    activeLayout->addRow(QStringLiteral("Name:"), Label_ActiveName);
    activeLayout->addRow(QStringLiteral("Serial Number:"), Label_ActiveSerialNumber);

    m_lowerBand = new QWidget(this);
    auto* band = new QHBoxLayout(m_lowerBand);
    band->setContentsMargins(0, 0, 0, 0);
    band->addWidget(Frame_Test, 2);
    band->addWidget(active, 1, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame_USB);
    layout->addWidget(m_lowerBand);
    layout->addStretch(1);

    connect(locate, &QPushButton::clicked, this, [this] { Command_Locate_Click(); });
    connect(select, &QPushButton::clicked, this, &Form_USBLocator::Command_SelectUSB_Click);
    connect(autodetect, &QPushButton::clicked, this, &Form_USBLocator::Command_Autodetect_Click);
    // "Advanced >>" ends in '>' and means the panel is hidden, so the click opens it; "Advanced
    // <<" closes it.
    connect(Command_Advanced, &QPushButton::clicked, this,
            [this] { setAdvanced(Command_Advanced->text().endsWith(QLatin1Char('>'))); });
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    WindowOperation::setActions(this, {locate, select, autodetect});
    connect(testId, &QPushButton::clicked, this,
            [this] { testExchange(QStringLiteral("*IDN?\r"), 0, false); });
    connect(date, &QPushButton::clicked, this,
            [this] { testExchange(QStringLiteral("a\r"), 1, false); });
    connect(Text1, &QLineEdit::returnPressed, this, [this] {
        // The status-code command waits for its status code; anything else for a line.
        const QString typed = Text1->text();
        // For example, "pa" is sent as "pa\r" and ends on condition 1; "*RST" is sent as "*RST\r"
        // and ends on condition 0. Typed commands report open failures and timeouts.
        testExchange(typed + QLatin1Char('\r'), typed == QLatin1String("pa") ? 1 : 0, true);
    });
    connect(clear, &QPushButton::clicked, Text2, &QPlainTextEdit::clear);
    // Both filters feed eventFilter, which clears the replies on Escape in the command box or on a
    // click in the replies.
    Text1->installEventFilter(this);
    Text2->viewport()->installEventFilter(this);
}

void Form_USBLocator::setAdvanced(bool advanced) {
    Command_Advanced->setText(advanced ? QStringLiteral("Advanced <<")
                                       : QStringLiteral("Advanced >>"));
    m_lowerBand->setVisible(advanced);
    // Only Frame_Test is added when open: the band sets the active frame beside it and aligns it
    // to the top, so the test frame sets the band's height. A fixed height stops the user from
    // resizing the window vertically.
    int height = Frame_USB->sizeHint().height() + TwipsToPixelsY(this, kBandTwips);
    if (advanced)
        height += Frame_Test->sizeHint().height();
    setFixedHeight(height);
}

bool Form_USBLocator::eventFilter(QObject* watched, QEvent* event) {
    const bool escapeInCommand = watched == Text1 && event->type() == QEvent::KeyPress &&
                                 static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    const bool clickInReplies =
        watched == Text2->viewport() && event->type() == QEvent::MouseButtonPress;
    if (escapeInCommand || clickInReplies)
        Text2->clear();
    // Only Escape is consumed; the mouse press goes on, so the click still places the cursor.
    return escapeInCommand;
}

void Form_USBLocator::DisplayActiveUSBModule() {
    const UsbDevice& current = m_context.links().usb().current;
    Label_ActiveName->setText(current.Description);
    Label_ActiveSerialNumber->setText(current.SerialNumber);
}

bool Form_USBLocator::Command_Locate_Click() {
    if (!WindowOperation::mayStart(m_context, this))
        return true;
    WindowOperation operation(m_context, this);
    return listDevices(operation);
}

bool Form_USBLocator::listDevices(const WindowBusy& busy) {
    UsbLink& usb = m_context.links().usb();
    {
        const BusyPointer hourglass;
        // The count can be lower than the link's list, and only that many entries are kept.
        const short count = UsbListDevicesWaiting(usb);
        // The wait may have let the window close; the list must not be touched then.
        if (busy.unloading())
            return false;
        ListView_USBDevices->clear();
        m_devices = usb.devices.mid(0, count);
        if (m_devices.isEmpty())
            new QTreeWidgetItem(ListView_USBDevices, {QStringLiteral("No USB Devices Detected")});
        for (const UsbDevice& device : std::as_const(m_devices))
            new QTreeWidgetItem(
                ListView_USBDevices,
                {device.Description, device.SerialNumber.trimmed(), QStringLiteral("-")});
    }
    return identifyAll();
}

bool Form_USBLocator::identifyAll() {
    WindowBusy busy(m_context, this);
    const BusyPointer hourglass;
    UsbLink& usb = m_context.links().usb();
    // One slot per device. The callback fills a slot only for a device that failed to open, so an
    // empty slot means a reply, or none, was read into that device's spare field.
    QList<std::optional<FtdiLibrary::OpenFailure>> failures(m_devices.size());
    // Nothing else may talk to the devices meanwhile; refused, the pass is left out quietly.
    RunAsExchange(m_context.links(), QStringLiteral("USB"), QStringLiteral("*IDN?"), [&] {
        IdentifyAllDevices(usb, m_devices,
                           [&](qsizetype i) { failures[i] = usb.library().lastOpenFailure(); });
    });
    if (busy.unloading())
        return false;
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        // Row i is device i because listDevices added them in the same order; with no devices the
        // loop does not run, so the placeholder row is never reached.
        QTreeWidgetItem* row = ListView_USBDevices->topLevelItem(int(i));
        if (failures[i]) {
            // The row keeps "-"; why the device did not open is there for the asking.
            if (failures[i]->error == EACCES)
                row->setToolTip(ReplyColumn,
                                UsbPermissionAdvice(m_devices[i].SerialNumber, failures[i]->node));
            continue;
        }
        const QString& reply = m_devices[i].spare;
        row->setText(ReplyColumn, reply.isEmpty() ? QStringLiteral("No Reply") : reply);
    }
    return true;
}

void Form_USBLocator::Command_SelectUSB_Click() {
    Dialogs& dialogs = m_context.dialogs();
    qsizetype index = 0;
    // A lone row is taken without being highlighted. With an empty listing that row is the
    // placeholder, so index 0 fails the check below because m_devices is empty.
    if (ListView_USBDevices->topLevelItemCount() != 1) {
        const QList<QTreeWidgetItem*> highlighted = ListView_USBDevices->selectedItems();
        if (highlighted.isEmpty()) {
            dialogs.message(this, QStringLiteral("No Device Selected"));
            return;
        }
        // This gives -1 for an item that is not a top-level row, which the range check also
        // rejects.
        index = ListView_USBDevices->indexOfTopLevelItem(highlighted.first());
    }
    // The one row of an empty listing names no device.
    if (index < 0 || index >= m_devices.size()) {
        dialogs.message(this, QStringLiteral("Error setting USB Device"));
        return;
    }
    // Inside another window's operation the device is neither announced nor taken.
    if (m_context.refuseWhileBusy())
        return;
    // Held by value, so it no longer depends on m_devices while the message box is open.
    const UsbDevice device = m_devices[index];
    // The window may be closed while the box is up; it is kept until the box is gone.
    const WindowBusy busy(m_context, this);
    dialogs.message(this, device.SerialNumber + QStringLiteral(" selected"));
    // useDevice checks for a running operation again, since one may have begun while the box was
    // up.
    if (!busy.unloading())
        useDevice(device);
}

void Form_USBLocator::Command_Autodetect_Click() {
    if (!WindowOperation::mayStart(m_context, this))
        return;
    WindowOperation operation(m_context, this);
    // Every device is asked twice: once by the listing, once more here.
    if (!listDevices(operation) || !identifyAll())
        return;
    Dialogs& dialogs = m_context.dialogs();
    // The first device in list order whose reply passes isWantedMeter wins; later matches are
    // never announced.
    for (const UsbDevice& device : std::as_const(m_devices)) {
        if (!isWantedMeter(device.spare))
            continue;
        dialogs.message(this,
                        device.spare + QStringLiteral(" selected\r\n(") + device.SerialNumber +
                            QLatin1Char(')'),
                        kAutolocationTitle);
        if (!operation.unloading())
            useDevice(device);
        return;
    }
    dialogs.message(this, QStringLiteral("No device detected"), kAutolocationTitle);
}

void Form_USBLocator::useDevice(const UsbDevice& device) {
    // Inside another window's operation, the driver's link is not switched under it.
    if (m_context.refuseWhileBusy())
        return;
    UsbLink& usb = m_context.links().usb();
    // The labels and saved settings are updated before the driver is switched. With no active
    // driver, only the labels and settings change.
    usb.current = device;
    DisplayActiveUSBModule();
    usb.UsbSaveSettings();
    if (IDVM* active = m_context.activeDriver()) {
        // The interface type is set before the device is handed over.
        active->SetInterfaceType(InterfaceUsb);
        active->SetUSBDevice();
    }
}

void Form_USBLocator::testExchange(const QString& command, short PacketEndCondition,
                                   bool showStatus) {
    if (m_context.refuseWhileBusy())
        return;
    WindowBusy busy(m_context, this);
    const BusyPointer hourglass;
    UsbLink& usb = m_context.links().usb();
    // Stays Complete when the exchange is refused and the transaction never runs; the reply then
    // stays empty and no status line is added.
    qint32 status = UsbLink::Complete;
    QString reply;
    // The link adds its own CR: the command reaches the device ending in two.
    RunAsExchange(m_context.links(), QStringLiteral("USB"), command.chopped(1), [&] {
        reply = usb.UsbTransact(command, status, kTestTimeout, PacketEndCondition);
    });
    if (busy.unloading())
        return;
    appendReply(reply);
    if (!showStatus)
        return;
    // Only these two statuses add a line; any other status shows just the reply.
    if (status == UsbLink::NotOpened)
        appendReply(QStringLiteral("Error Opening Device\r"));
    else if (status == UsbLink::TimedOut)
        appendReply(QStringLiteral("Read Timeout\r"));
}

void Form_USBLocator::appendReply(const QString& text) {
    // As it came; its CR and CR LF line ends shown as line breaks.
    QString shown = text;
    // CR LF is replaced first; otherwise each CR LF would become two line breaks. For example,
    // "A\r\nB\r" becomes "A\nB\n".
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), '\n');
    // New text always goes at the end, wherever the cursor was left.
    Text2->moveCursor(QTextCursor::End);
    Text2->insertPlainText(shown);
}
