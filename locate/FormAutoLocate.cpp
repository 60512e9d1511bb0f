#include "FormAutoLocate.h"

#include "AppContext.h"
#include "BusyPointer.h"
#include "CalibratorPicture.h"
#include "CancelButton.h"
#include "CentreForm.h"
#include "Controls.h"
#include "DriverFactory.h"
#include "LocateEthernet.h"
#include "LocateUsb.h"
#include "PortAdvice.h"
#include "PortMap.h"
#include "SerialDeviceCheck.h"
#include "SerialPortObject.h"
#include "Twips.h"
#include "WindowOperation.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 16;
// Window heights with and without the status log, in twips.
constexpr int kDetailsHeight = 5200;
constexpr int kPlainHeight = 2200;
constexpr int kWidth = 6000;

const QString kCommPortKey = QStringLiteral("DVM1_CommPort");

void setBold(QPushButton* button, bool bold) {
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
}

} // namespace

FormAutoLocate::FormAutoLocate(AppContext& context, SerialPortObject* DVM1Comm, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_DVM1Comm(DVM1Comm) {
    setObjectName(QStringLiteral("FormAutoLocate"));
    setWindowTitle(QStringLiteral("Automatic K500 Series Location"));
    buildControls();
    resize(TwipsToPixelsX(this, kWidth), height());
    UpdateDetailsLayout();
    CentreForm(this);
    ListSerialPorts();
}

void FormAutoLocate::buildControls() {
    Label_Result = new QLabel(QStringLiteral("Searching..."), this);
    Label_Result->setObjectName(QStringLiteral("Label_Result"));
    QFont resultFont(QStringLiteral("Arial"));
    resultFont.setPointSizeF(14.25);
    Label_Result->setFont(resultFont);

    Label_Progress = new QLabel(this);
    Label_Progress->setObjectName(QStringLiteral("Label_Progress"));
    Label_Progress->setWordWrap(true);
    Label_Progress->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(CalibratorPicture());
    Image1->setFixedSize(Image1->pixmap().size());
    Image1->setAccessibleName(QStringLiteral("Calibrator"));

    Text_Status = new QPlainTextEdit(this);
    Text_Status->setObjectName(QStringLiteral("Text_Status"));
    Text_Status->setReadOnly(true);
    Text_Status->setAccessibleName(QStringLiteral("Search details"));

    Command_OK = MakeButton(this, QStringLiteral("Command_OK"), QStringLiteral("OK"));
    setBold(Command_OK, true);
    Command_Retry = MakeButton(this, QStringLiteral("Command_Retry"), QStringLiteral("Retry"));
    Command_Details =
        MakeButton(this, QStringLiteral("Command_Details"), QStringLiteral("Details >>"));
    m_cancel = new CancelButton(this);
    WindowOperation::setActions(this, {Command_OK, Command_Retry});

    // The ports that opened, kept the way the search walks them; never shown.
    List_RS2321 = new QListWidget(this);
    List_RS2321->setObjectName(QStringLiteral("List_RS2321"));
    List_RS2321->setAccessibleName(QStringLiteral("Serial ports"));
    List_RS2321->hide();

    auto* texts = new QVBoxLayout;
    texts->addWidget(Label_Result);
    texts->addWidget(Label_Progress, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command_OK);
    buttons->addWidget(Command_Retry);
    buttons->addWidget(Command_Details);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    layout->addWidget(Text_Status, 3);

    connect(Command_OK, &QPushButton::clicked, this, [this] { m_context.unload(this); });
    connect(Command_Retry, &QPushButton::clicked, this, [this] { Locate_All(); });
    connect(Command_Details, &QPushButton::clicked, this,
            [this] { SetShowDetails(!m_showDetails); });
}

void FormAutoLocate::SetShowDetails(bool show) {
    m_showDetails = show;
    UpdateDetailsLayout();
}

void FormAutoLocate::UpdateDetailsLayout() {
    Command_Details->setText(m_showDetails ? QStringLiteral("Details <<")
                                           : QStringLiteral("Details >>"));
    Text_Status->setVisible(m_showDetails);
    setFixedHeight(TwipsToPixelsY(this, m_showDetails ? kDetailsHeight : kPlainHeight));
}

bool FormAutoLocate::cancelRequested() const {
    return m_cancel->requested();
}

bool FormAutoLocate::closing() const {
    return m_context.isUnloading(this);
}

QStringList FormAutoLocate::PortList() const {
    QStringList ports;
    for (int row = 0; row < List_RS2321->count(); ++row)
        ports.append(List_RS2321->item(row)->text());
    return ports;
}

int FormAutoLocate::savedCommPort() const {
    return m_context.settings().readInt(kCommPortKey, 1);
}

void FormAutoLocate::AppendStatus(const QString& text) {
    m_statusLog += text + QStringLiteral("\r\n");
    Text_Status->appendPlainText(text);
}

void FormAutoLocate::ShowProgress(const QString& text) {
    Label_Progress->setText(text);
    AppendStatus(text);
    // Shown now, not at the next wait: opening a port that hangs can take a while.
    Label_Progress->repaint();
}

void FormAutoLocate::AddFoundLine(const QString& text) {
    m_foundSummary += text + QStringLiteral("\r\n");
}

void FormAutoLocate::passOver(int port, const QString& device, const QString& reason) {
    const QString line = PassedOverLine(port, device, reason);
    AppendStatus(line);
    m_result.passedOver.append(line);
}

void FormAutoLocate::ListSerialPorts() {
    List_RS2321->clear();
    m_context.links().LinkAbort = false;
    SerialPortObject* port = m_DVM1Comm;
    if (!port)
        return; // the main window's port is gone: nothing can be opened
    if (port->PortOpen())
        port->setPortOpen(false);
    const int saved = savedCommPort();
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        port->setCommPort(n);
        const bool usable = port->setPortOpen(true);
        port->setPortOpen(false);
        if (usable) {
            List_RS2321->addItem(QStringLiteral("COM%1").arg(n));
            continue;
        }
        const QString device = port->devicePath();
        // On Linux an adapter that is plugged in does not open when the device's group
        // shuts this user out or another program holds it; say which, and how to fix it,
        // rather than leave the port silently missing.
        if (port->lastErrorCode() == QSerialPort::PermissionError) {
            const QString advice = PortOpenAdvice(n, device);
            AppendStatus(advice);
            m_result.passedOver.append(advice);
            continue;
        }
        // A port switched off is not tried, nor is a device of the default table that is
        // not there (nothing plugged in); any other device is named with its reason.
        const bool absentDefault =
            !SerialDeviceNamed(&m_context.settings(), n) && !QFileInfo::exists(device);
        if (!device.isEmpty() && !absentDefault)
            passOver(n, device, port->lastError());
    }
    port->setCommPort(saved);
}

bool FormAutoLocate::Locate_All() {
    // The search opens and closes the port under any exchange in progress: not now.
    if (!WindowOperation::mayStart(m_context, this))
        return false;
    // The waits below run the event loop: the window may be closed meanwhile, and must
    // outlive this handler.
    WindowBusy busy(m_context, this);
    const QPointer<FormAutoLocate> self(this);
    bool completed = false;
    {
        // OK and Retry come back once the search is over.
        const WindowOperation operation(m_context, this);
        const CancelButton::Running cancellable(m_cancel);
        m_result = {};
        m_foundSummary.clear();
        m_statusLog.clear();
        Text_Status->clear();
        Label_Result->setText(QStringLiteral("Searching..."));
        ShowProgress(QStringLiteral("Checking Serial Ports"));
        ListSerialPorts();
        completed = LocateSerial();
    }
    if (!self)
        return false;
    if (busy.unloading() || m_context.links().shuttingDown())
        return !m_foundSummary.isEmpty();

    const bool found = !m_foundSummary.isEmpty();
    if (found) {
        Label_Result->setText(QStringLiteral("Instrument Found"));
        Label_Progress->setText(m_foundSummary);
    } else {
        // A cancelled search keeps its last line, which says how far it went.
        Label_Result->setText(completed ? QStringLiteral("No Instrument Found")
                                        : QStringLiteral("Search Cancelled"));
        if (completed)
            Label_Progress->setText(QStringLiteral("No instruments found."));
        // Once a search has failed, OK keeps saying so in its type (the outcome itself is
        // result()).
        setBold(Command_OK, false);
    }
    Command_OK->setFocus();
    raise();
    activateWindow();
    return found;
}

bool FormAutoLocate::LocateSerial() {
    // Always the K500 driver: it is the K500-series calibrator being looked for, whatever
    // instrument the settings name.
    const std::unique_ptr<IDVM> probe =
        CreateInstrumentDriver(QStringLiteral("K500"), m_context.links());
    m_context.links().LinkAbort = false;
    const BusyPointer hourglass;
    setWindowTitle(QStringLiteral("Automatic K500 Location"));
    Label_Progress->setText(QStringLiteral("Checking Serial Ports"));

    // A port that fails on the way is only a port that did not answer: the search goes on.
    const QStringList ports = PortList();
    int asked = 0;
    bool cancelled = false;
    for (const QString& entry : ports) {
        if (!m_DVM1Comm)
            break;
        cancelled = m_cancel->requested();
        if (cancelled)
            break;
        ++asked;
        const int n = entry.mid(3).toInt();
        m_DVM1Comm->setCommPort(n);
        const QString device = m_DVM1Comm->devicePath();
        probe->SetCommControl(m_DVM1Comm);
        QString openFailure;
        if (m_DVM1Comm->setPortOpen(true))
            m_DVM1Comm->Output("\r");
        else
            openFailure = m_DVM1Comm->lastError();
        ShowProgress(QStringLiteral("Checking Port %1").arg(n));
        const QString reply = probe->Identify().trimmed();
        if (m_DVM1Comm)
            m_DVM1Comm->setPortOpen(false);
        if (probe->CheckIdentity(reply)) {
            const QString line =
                QStringLiteral("Found ") + reply + QStringLiteral("On port %1").arg(n);
            AddFoundLine(line);
            ShowProgress(line);
            m_result.found = true;
            m_result.link = InterfaceSerial;
            m_result.commPort = n;
            m_result.device = device;
            m_result.identity = reply;
            SettingsStore& settings = m_context.settings();
            settings.write(QStringLiteral("DVM1_Interface"), QStringLiteral("RS232"));
            settings.write(kCommPortKey, QString::number(n));
            if (m_DVM1Comm)
                m_DVM1Comm->setCommPort(n);
            if (IDVM* active = m_context.activeDriver()) {
                active->SetInterfaceType(InterfaceSerial);
                active->SetCommControl(m_DVM1Comm);
            }
            return true;
        }
        ShowProgress(reply.isEmpty() ? QStringLiteral("No Reply")
                                     : QStringLiteral("Reply: ") + reply);
        const bool silent = reply.isEmpty() || reply == QLatin1String("TIMEOUT");
        passOver(n, device,
                 !openFailure.isEmpty() ? openFailure
                 : silent               ? DidNotAnswer()
                                        : QStringLiteral("not a K500-series calibrator"));
    }

    if (m_DVM1Comm)
        m_DVM1Comm->setCommPort(savedCommPort());
    if (cancelled) {
        ShowProgress(CancelledLine(asked, ports.size(), QStringLiteral("ports")));
        return false;
    }
    ShowProgress(QStringLiteral("No Meter Found on serial ports"));
    return true;
}

bool FormAutoLocate::Locate_DVM_USB() {
    return runSearch(&LocateUsbCalibrator);
}

bool FormAutoLocate::Locate_DVM_Ethernet() {
    return runSearch(&LocateEthernetCalibrator);
}

bool FormAutoLocate::runSearch(LocateResult (*search)(AppContext&, LocateReport&)) {
    if (!WindowOperation::mayStart(m_context, this))
        return false;
    // The waits of the search run the event loop: the window may be closed meanwhile, and
    // must outlive it.
    const WindowOperation operation(m_context, this);
    const CancelButton::Running cancellable(m_cancel);
    m_result = search(m_context, *this);
    return m_result.found;
}
