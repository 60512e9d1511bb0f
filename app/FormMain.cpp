/*
 * Builds the main window's frames, menus and five-panel status bar, and wires each button and menu
 * entry either to a handler here or to a window that the context opens one at a time. Load runs
 * the start sequence once, searching for the calibrator before the window is used. The command
 * handlers then share the context's active driver and send nothing while the context reports that
 * another exchange holds the link. m_shutDown is set either when Load finds nothing or when the
 * first close begins. From then on, later handlers stop early and a second close does nothing.
 */
#include "FormMain.h"

#include "AppContext.h"
#include "BusyPointer.h"
#include "CentreForm.h"
#include "Controls.h"
#include "FormAutoLocate.h"
#include "FormCalFactors.h"
#include "FormDate.h"
#include "FormDrift.h"
#include "FormIoTrace.h"
#include "FormOptions.h"
#include "FormServiceRecords.h"
#include "FormSpecifications.h"
#include "Form_AdapterSetup.h"
#include "Form_CalHistory.h"
#include "Form_CalibratorOutput.h"
#include "Form_EthernetLocator.h"
#include "Form_OutputCorrection.h"
#include "Form_PowerCal.h"
#include "Form_USBLocator.h"
#include "Form_kVAmp.h"
#include "LinkWait.h"
#include "QuickSetupFrame.h"
#include "Reply.h"
#include "SerialPortObject.h"
#include "StartForm.h"
#include "Twips.h"
#include "UsbLink.h"
#include "WindowOperation.h"
#include "WipeEeprom.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Every text box on the window is read-only: the program writes into it and the user only reads
// it.
QPlainTextEdit* textBox(const char* name, const QString& accessibleName, QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setAccessibleName(accessibleName);
    return box;
}
} // namespace

FormMain::FormMain(AppContext& context, QWidget* parent)
    : QMainWindow(parent), m_context(context),
      m_DVM1Comm(new SerialPortObject(&context.settings(), this)) {
    setObjectName(QStringLiteral("FormMain"));
    m_DVM1Comm->setObjectName(QStringLiteral("DVM1Comm"));
    m_DVM1Comm->setCommPort(1);
    setWindowTitle(QStringLiteral("K500 Series Setup Utility"));
    // buildWindow has to run first, because the activity panel and the status box handed to the
    // context below are created there and would still be null before it.
    buildWindow();
    m_context.setActivityPanel(m_panels[1]);
    m_context.setStatusBox(Text_Status);
    m_clockTimer = new QTimer(this);
    connect(m_clockTimer, &QTimer::timeout, this, &FormMain::updateClockPanels);
    // The timer fires once a second, and the direct call fills the time and date panels at once
    // rather than a second after opening.
    m_clockTimer->start(1000);
    updateClockPanels();
}

FormMain::~FormMain() {
    // The panel and the box are destroyed with this window, so the context is left holding no
    // pointers to them.
    m_context.setActivityPanel(nullptr);
    m_context.setStatusBox(nullptr);
}

void FormMain::buildWindow() {
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);

    QGroupBox* info =
        MakeFrame(central, QStringLiteral("Frame_Info"), QStringLiteral("Information"));
    auto* infoLayout = new QVBoxLayout(info);
    QPushButton* getInfo =
        MakeButton(info, QStringLiteral("Command_GetInfo"), QStringLiteral("Update"));
    Text_Info = textBox("Text_Info", QStringLiteral("Information"), info);
    Text_Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    infoLayout->addWidget(Text_Info);
    infoLayout->addWidget(getInfo);

    QGroupBox* connection = MakeFrame(central, QStringLiteral("Frame_ConnectionStatus"),
                                      QStringLiteral("Connection Details"));
    auto* connLayout = new QVBoxLayout(connection);
    Text_ConnectionStatus =
        textBox("Text_ConnectionStatus", QStringLiteral("Connection Details"), connection);
    Text_ConnectionStatus->setMaximumHeight(60);
    connLayout->addWidget(Text_ConnectionStatus);
    QPushButton* setupSerial = MakeButton(connection, QStringLiteral("Command_SetupSerial"),
                                          QStringLiteral("Configure Serial / GPIB"));
    QPushButton* setupEthernet = MakeButton(connection, QStringLiteral("Command_SetupEthernet"),
                                            QStringLiteral("Configure Ethernet"));
    QPushButton* setupUsb =
        MakeButton(connection, QStringLiteral("Command_SetupUSB"), QStringLiteral("Configure USB"));
    QPushButton* autolocate = MakeButton(connection, QStringLiteral("Command_Autolocate"),
                                         QStringLiteral("Autolocate Calibrator"));
    for (QPushButton* b : {setupSerial, setupEthernet, setupUsb, autolocate})
        connLayout->addWidget(b);

    QGroupBox* setup = MakeFrame(central, QStringLiteral("Frame2"), QStringLiteral("Setup"));
    auto* setupLayout = new QVBoxLayout(setup);
    // These buttons are kept in no member; the connections at the end of this method find them
    // again by object name, so a name changed here must be changed there too.
    for (auto [name, caption] : {std::pair{"Command_Adapters", "Adapters"},
                                 {"Command_KVAMP", "kV Amplifier Setup"},
                                 {"Command_PowerCal", "Power Calibration"},
                                 {"Command_SetOutput", "Set Output"},
                                 {"Command_Specifications", "Specifications"}})
        setupLayout->addWidget(MakeButton(setup, QLatin1String(name), QLatin1String(caption)));

    QGroupBox* advanced =
        MakeFrame(central, QStringLiteral("FrameAdvSetup"), QStringLiteral("Advanced Setup"));
    auto* advLayout = new QVBoxLayout(advanced);
    for (auto [name, caption] : {std::pair{"Command_CorrectionFactors", "Correction Factors"},
                                 {"Command_CalFactors", "Calibration Factors"},
                                 {"Command_Date", "Date and Time"}})
        advLayout->addWidget(MakeButton(advanced, QLatin1String(name), QLatin1String(caption)));

    QGroupBox* extra = MakeFrame(central, QStringLiteral("FrameExtra"), QStringLiteral("Extra"));
    auto* extraLayout = new QVBoxLayout(extra);
    for (auto [name, caption] : {std::pair{"Command_ViewCalHistory", "View Calibration History"},
                                 {"Command_SetupPassword", "Send Setup Password"},
                                 {"Command_SendPassword", "Send Cal Password"},
                                 {"Command_SendExitPassword", "Exit Setup Mode"},
                                 {"Command_CloseComm", "Close Comm Port"},
                                 {"Command_Reboot", "Reboot"},
                                 {"Command_WipeEEPROM", "Wipe EEPROM"}})
        extraLayout->addWidget(MakeButton(extra, QLatin1String(name), QLatin1String(caption)));

    Text_Status = textBox("Text_Status", QStringLiteral("Status"), central);
    // Shown while it has something to say: the setup run hides it again at its summary.
    Text_Status->setVisible(false);
    // This only ever shows the box; emptying it again does not hide it.
    connect(Text_Status, &QPlainTextEdit::textChanged, this, [this] {
        if (!Text_Status->toPlainText().isEmpty())
            Text_Status->setVisible(true);
    });
    auto* quick = new QuickSetupFrame(m_context, Text_Status, central);
    QPushButton* exit = MakeButton(central, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));

    // The grid has three columns: information over the connection details on the left, the three
    // command frames in the middle, and the quick setup frame over the status box on the right,
    // with Exit alone beneath.
    grid->addWidget(info, 0, 0, 2, 1);
    grid->addWidget(connection, 2, 0);
    grid->addWidget(setup, 0, 1);
    grid->addWidget(advanced, 1, 1);
    grid->addWidget(extra, 2, 1);
    grid->addWidget(quick, 0, 2, 2, 1);
    grid->addWidget(Text_Status, 2, 2);
    grid->addWidget(exit, 3, 2, Qt::AlignRight);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MenuFile"));
    QAction* backups = file->addAction(QStringLiteral("Open &Backups Folder"));
    backups->setObjectName(QStringLiteral("MenuFileBackups"));
    file->addSeparator();
    QAction* fileExit = file->addAction(QStringLiteral("E&xit"));
    fileExit->setObjectName(QStringLiteral("MenuFileExit"));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("MenuView"));
    QAction* trace = view->addAction(QStringLiteral("I/O &Trace"));
    trace->setObjectName(QStringLiteral("MenuViewIoTrace"));
    QAction* drift = view->addAction(QStringLiteral("&Drift"));
    drift->setObjectName(QStringLiteral("MenuViewDrift"));
    QAction* records = view->addAction(QStringLiteral("Service &Records"));
    records->setObjectName(QStringLiteral("MenuViewRecords"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    QAction* about = help->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("AboutMenu"));

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Panel 0 shows the port state, panel 1 is the context's activity panel, and panels 3 and 4
    // show the time and date; the stretch factor of 1 gives panel 2 whatever width is left over.
    const int widths[5] = {110, 200, 120, 80, 90};
    for (int i = 0; i < 5; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i + 1));
        m_panels[i]->setMinimumWidth(widths[i]);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        bar->addPermanentWidget(m_panels[i], i == 2 ? 1 : 0);
    }

    connect(getInfo, &QPushButton::clicked, this, &FormMain::IdentityQuery);
    connect(autolocate, &QPushButton::clicked, this, &FormMain::Command_Autolocate_Click);
    WindowOperation::setActions(this, {autolocate});
    connect(findChild<QPushButton*>(QStringLiteral("Command_SetupPassword")), &QPushButton::clicked,
            this, &FormMain::Command_SetupPassword_Click);
    connect(findChild<QPushButton*>(QStringLiteral("Command_SendPassword")), &QPushButton::clicked,
            this, &FormMain::Command_SendPassword_Click);
    connect(findChild<QPushButton*>(QStringLiteral("Command_SendExitPassword")),
            &QPushButton::clicked, this, &FormMain::Command_SendExitPassword_Click);
    connect(findChild<QPushButton*>(QStringLiteral("Command_Reboot")), &QPushButton::clicked, this,
            &FormMain::Command_Reboot_Click);
    connect(findChild<QPushButton*>(QStringLiteral("Command_CloseComm")), &QPushButton::clicked,
            this, &FormMain::Command_CloseComm_Click);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(fileExit, &QAction::triggered, this, &QWidget::close);
    connect(about, &QAction::triggered, this, &FormMain::AboutMenu_Click);
    connect(backups, &QAction::triggered, this, &FormMain::MenuFileBackups_Click);
    // Windows opened from the View menu use the sender-and-signal form of connectWindow; the form
    // below looks its button up by name instead.
    connectWindow<FormIoTrace>(trace, &QAction::triggered);
    connectWindow<FormDrift>(drift, &QAction::triggered);
    connectWindow<FormServiceRecords>(records, &QAction::triggered);
    connect(findChild<QPushButton*>(QStringLiteral("Command_WipeEEPROM")), &QPushButton::clicked,
            this, [this] { WipeEEPROM(m_context, this); });
    connectWindow<FormDate>("Command_Date");
    connectWindow<Form_AdapterSetup>("Command_Adapters");
    connectWindow<Form_kVAmp>("Command_KVAMP");
    connectWindow<Form_PowerCal>("Command_PowerCal");
    connectWindow<Form_CalibratorOutput>("Command_SetOutput");
    connectWindow<Form_OutputCorrection>("Command_CorrectionFactors");
    connectWindow<FormSpecifications>("Command_Specifications");
    connectWindow<FormCalFactors>("Command_CalFactors");
    connectWindow<Form_CalHistory>("Command_ViewCalHistory");
    connect(setupUsb, &QPushButton::clicked, this, &FormMain::Command_SetupUSB_Click);
    connect(setupEthernet, &QPushButton::clicked, this, &FormMain::Command_SetupEthernet_Click);
    // This call comes last because it puts the Options entry in front of the Help menu, which must
    // exist by then.
    connectOptionsWindow();
}

void FormMain::updateClockPanels() {
    // The time comes from the context's clock rather than the system's directly, and is shown in
    // the default locale's short formats.
    const QDateTime now = m_context.now();
    const QLocale locale;
    m_panels[3]->setText(locale.toString(now.time(), QLocale::ShortFormat));
    m_panels[4]->setText(locale.toString(now.date(), QLocale::ShortFormat));
}

FormAutoLocate* FormMain::autoLocateWindow() {
    // The factory runs only when the context has no search window loaded; otherwise the one
    // already there is returned.
    return m_context.window<FormAutoLocate>(
        [this] { return new FormAutoLocate(m_context, m_DVM1Comm); });
}

bool FormMain::Load() {
    CentreForm(this);
    SettingsStore& settings = m_context.settings();
    // A nonempty reason means the settings file could not be read. keepAsideIfUnreadable returns
    // where the file was moved, or an empty string when it was left in place, and the message says
    // which of the two happened.
    if (const QString reason = settings.unreadableReason(); !reason.isEmpty()) {
        const QString aside = settings.keepAsideIfUnreadable();
        m_context.dialogs().message(
            this,
            QStringLiteral("The settings file %1 could not be read (%2). ")
                    .arg(QDir::toNativeSeparators(settings.filePath()), reason) +
                (aside.isEmpty() ? QStringLiteral("It is left as it is; the settings cannot be "
                                                  "saved until it is moved away.")
                                 : QStringLiteral("It was kept as %1, and the settings start "
                                                  "from their defaults.")
                                       .arg(QDir::toNativeSeparators(aside))),
            QLatin1String(Dialogs::kAppTitle), QMessageBox::Warning, QMessageBox::Ok,
            QMessageBox::Ok);
    }
    // Once, so that the window has its place before the search window is put beside it.
    QCoreApplication::processEvents();

    // The pointer is guarded because the search lets events through and the window may be gone
    // when it returns; in that case the result counts as not found.
    QPointer<FormAutoLocate> locate = autoLocateWindow();
    locate->show();
    locate->SetShowDetails(false);
    locate->Locate_All();
    const LocateResult result = locate ? locate->result() : LocateResult();
    if (!result.found) {
        // The devices tried and why each was passed over, so that a port mapped to the wrong
        // device can be put right without a search for the details.
        QString text = QStringLiteral("Calibrator Not Found. Please restart program.");
        if (!result.passedOver.isEmpty())
            text += QStringLiteral("\n\n") + result.passedOver.join(QLatin1Char('\n'));
        m_context.dialogs().message(this, text, QLatin1String(Dialogs::kAppTitle),
                                    QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
        m_shutDown = true; // the program ends now: nothing is saved
        return false;
    }
    // The search window is unloaded once the calibrator is found, so a later search builds a new
    // one.
    m_context.unload(locate);
    UpdateStatusBar();
    return true;
}

void FormMain::UpdateStatusBar() {
    IDVM* dvm = m_context.activeDriver();
    // Without an active driver, the connection text and the port panel are left as they were.
    if (!dvm)
        return;
    Text_ConnectionStatus->setPlainText(dvm->GetDescription());
    // For example, an open port 3 reads "Com3 Open"; a closed port clears the panel.
    if (m_DVM1Comm->PortOpen())
        m_panels[0]->setText(QStringLiteral("Com%1 Open").arg(m_DVM1Comm->CommPort()));
    else
        m_panels[0]->clear();
}

void FormMain::IdentityQuery() {
    IDVM* dvm = m_context.activeDriver();
    // Nothing is sent when there is no driver, or when the context refuses because another
    // exchange holds the link.
    if (!dvm || m_context.refuseWhileExchanging())
        return;
    // The exchange can let the window close; the pointer tells whether it still exists afterwards.
    QPointer<FormMain> self(this);
    BusyPointer hourglass;
    // The box is cleared before sending, so the previous identity is not left showing while the
    // query runs.
    Text_Info->clear();
    const QString reply = dvm->SendString(QStringLiteral("T"), true, 5, 1);
    if (!self)
        return;
    const QStringList lines = SplitReplyLines(reply);
    QString text;
    for (int n = 0; n < lines.size(); ++n) {
        static const char* const labels[] = {"Version :", "", "Model :", "Date :", "Time :"};
        text += QLatin1String(n < 5 ? labels[n] : "") + lines[n] + QStringLiteral("\r\n");
    }
    Text_Info->setPlainText(text);
    LinkSleep(50);
}

void FormMain::Command_Autolocate_Click() {
    // The search lets window events through: its button stays off until it has ended, so a
    // second click cannot start a second search inside the first.
    if (!WindowOperation::mayStart(m_context, this))
        return;
    QPointer<FormMain> self(this);
    bool found = false;
    {
        // The operation lives only inside this block, so it has ended before the identity query
        // runs; that query asks the context whether another exchange holds the link.
        const WindowOperation operation(m_context, this);
        QPointer<FormAutoLocate> locate = autoLocateWindow();
        locate->show();
        locate->SetShowDetails(false);
        found = locate->Locate_All();
    }
    // The window may have closed during the search, or a close may have begun shutting the program
    // down; in either case nothing more is sent.
    if (!self || m_shutDown)
        return;
    if (found)
        IdentityQuery();
    // The window is checked again because the identity query can also let it close.
    if (self)
        UpdateStatusBar();
}

// Returns null when there is no driver or the context refuses another exchange, and the command
// handlers below then send nothing.
IDVM* FormMain::freeDriver() {
    IDVM* dvm = m_context.activeDriver();
    return dvm && !m_context.refuseWhileExchanging() ? dvm : nullptr;
}

void FormMain::Command_SetupPassword_Click() {
    if (IDVM* dvm = freeDriver())
        EnterSetupMode(*dvm);
}

void FormMain::Command_SendPassword_Click() {
    if (IDVM* dvm = freeDriver())
        EnterCalibrationMode(*dvm);
}

void FormMain::Command_SendExitPassword_Click() {
    if (IDVM* dvm = freeDriver()) {
        LeaveAccessMode(*dvm);
        dvm->SendString(QStringLiteral("L"), false, 10, 1);
    }
}

void FormMain::Command_Reboot_Click() {
    if (IDVM* dvm = freeDriver())
        dvm->SendString(QStringLiteral("SYSTEM:REBOOT"), false, 10, 1);
}

void FormMain::Command_CloseComm_Click() {
    if (m_DVM1Comm->PortOpen())
        m_DVM1Comm->setPortOpen(false);
}

void FormMain::Command_SetupUSB_Click() {
    // Modal; the connection display follows whatever it chose once it has gone.
    auto* usb =
        m_context.window<Form_USBLocator>([this] { return new Form_USBLocator(m_context); });
    // The window is made modal through its modality rather than exec, so this handler returns at
    // once; the status bar is brought up to date from the destroyed signal instead.
    usb->setWindowModality(Qt::ApplicationModal);
    // UniqueConnection keeps a reused window from being connected twice, which would update the
    // status bar twice.
    connect(usb, &QObject::destroyed, this, &FormMain::UpdateStatusBar, Qt::UniqueConnection);
    usb->show();
    usb->raise();
    usb->activateWindow();
}

void FormMain::finishShutdown() {
    // The links' shutdown is finished before the serial port is let go, using whatever driver is
    // active at that moment.
    m_context.links().finishShutdown(m_context.activeDriver());
    m_DVM1Comm->setPortOpen(false);
}

void FormMain::Command_SetupEthernet_Click() {
    // Modal; the connection shown follows whatever the window chose once it is gone.
    auto* w = m_context.window<Form_EthernetLocator>(
        [this] { return new Form_EthernetLocator(m_context); });
    // As with the USB window, the status bar follows once this window is destroyed, and
    // UniqueConnection keeps a reused window to a single connection.
    connect(w, &QObject::destroyed, this, &FormMain::UpdateStatusBar, Qt::UniqueConnection);
    w->show();
    w->raise();
    w->activateWindow();
}

// The automatic backups' folder in the desktop's file manager; made first, so that it opens
// even before the first backup.
void FormMain::MenuFileBackups_Click() {
    // An empty folder name skips the rest, and a failed mkpath skips the opening; any of the three
    // failures gives the same message with the folder's path.
    const QString folder = m_context.backupFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder) ||
        !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        m_context.dialogs().message(this, QStringLiteral("Cannot open the backups folder ") +
                                              QDir::toNativeSeparators(folder));
}

void FormMain::AboutMenu_Click() {
    // The title screen is shown modally, with its OK button visible so it can be dismissed; it
    // lives on the stack and is destroyed when exec returns.
    StartForm about(this);
    about.showOkButton();
    about.exec();
}

void FormMain::connectOptionsWindow() {
    QAction* options = new QAction(QStringLiteral("&Options"), this);
    options->setObjectName(QStringLiteral("MenuOptions"));
    // Inserting in front of Help's own action puts Options between View and Help on the menu bar;
    // the lookup relies on buildWindow having named that menu HelpMenu.
    menuBar()->insertAction(findChild<QMenu*>(QStringLiteral("HelpMenu"))->menuAction(), options);
    // Both the menu entry and the serial setup button open the same options dialog.
    connect(options, &QAction::triggered, this, &FormMain::Command_SetupSerial_Click);
    connect(findChild<QPushButton*>(QStringLiteral("Command_SetupSerial")), &QPushButton::clicked,
            this, &FormMain::Command_SetupSerial_Click);
}

void FormMain::Command_SetupSerial_Click() {
    // exec runs its own event loop, during which the main window may close; the pointer shows
    // whether it survived.
    const QPointer<FormMain> self(this);
    const QPointer<FormOptions> options = m_context.window<FormOptions>(
        [this] { return new FormOptions(m_context, m_DVM1Comm, this); });
    options->exec();
    if (!self)
        return;
    // Each opening starts afresh from the settings and the ports as they are then.
    m_context.unload(options);
    // There is no status update if shutdown began while the dialog was open.
    if (!m_shutDown)
        UpdateStatusBar();
}

void FormMain::closeEvent(QCloseEvent* event) {
    // The close is always accepted. The shutdown below runs at most once because of m_shutDown,
    // which Load also sets when no calibrator is found, so a close after that saves nothing.
    event->accept();
    if (m_shutDown)
        return;
    m_shutDown = true;
    // First of all: whatever exchange or pause is running ends now and nothing more is sent,
    // so the handlers below this one on the stack unwind at once.
    m_context.links().beginShutdown();
    // After the links are told to stop, the USB device is closed and every loaded window is
    // unloaded.
    m_context.links().usb().closeOpenDevice();
    // Newest first, as they were loaded.
    const QList<QWidget*> windows = m_context.loadedWindows();
    for (qsizetype i = windows.size() - 1; i >= 0; --i)
        m_context.unload(windows[i]);
    // The position is written in twips, and only when the window is not minimized.
    if (!isMinimized()) {
        m_context.settings().write(QStringLiteral("MainLeft"),
                                   QString::number(PixelsToTwipsX(this, x())));
        m_context.settings().write(QStringLiteral("MainTop"),
                                   QString::number(PixelsToTwipsY(this, y())));
    }
    // This ends the event loop; the port itself is let go afterwards, in finishShutdown.
    QCoreApplication::quit();
}
