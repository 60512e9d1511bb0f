#pragma once

#include <functional>

#include "AppContext.h"

#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

class AppContext;
class FormAutoLocate;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class SerialPortObject;

// The hub of the utility: shows the instrument, its link and its identity information, opens
// every other window, and hosts the instrument's serial port DVM1Comm.
class FormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit FormMain(AppContext& context, QWidget* parent = nullptr);
    ~FormMain() override;

    // The start sequence, run before the window is first shown: centre, search the serial
    // ports for the calibrator and point the active driver at it. False when nothing
    // answered; the technician has then been told, and the program is to end at once.
    bool Load();

    void UpdateStatusBar();

    // The end of the shutdown that closing the window began, once the event loop has ended:
    // the exit code if an interrupted operation had left the calibrator in a protected mode,
    // then the port is let go.
    void finishShutdown();

    SerialPortObject* DVM1Comm() const { return m_DVM1Comm; }
    AppContext& context() const { return m_context; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void updateClockPanels();

    void IdentityQuery();
    // Runs one of the main window's own commands as an operation: not at all (and the status
    // box says so) while another exchange or operation holds the link.
    void operate(const std::function<void(IDVM&)>& commands);
    // Whether the link may be moved or reopened now: not while an operation holds it.
    bool linkFree();
    void Command_Autolocate_Click();
    void Command_SetupPassword_Click();
    void Command_SendPassword_Click();
    void Command_SendExitPassword_Click();
    void Command_Reboot_Click();
    void Command_CloseComm_Click();
    void Command_SetupUSB_Click();
    void AboutMenu_Click();
    void Command_SetupEthernet_Click();
    // The communication options: the button and the menu entry that open them.
    void connectOptionsWindow();
    void Command_SetupSerial_Click();
    void MenuFileBackups_Click(); // File > "Open Backups Folder"
    FormAutoLocate* autoLocateWindow();
    // Makes the button (or menu entry) open window W, one instance at a time.
    template <typename W> void connectWindow(const char* buttonName);
    template <typename W, typename Sender, typename Signal>
    void connectWindow(Sender* sender, Signal signal);

    AppContext& m_context;
    SerialPortObject* m_DVM1Comm;
    QPlainTextEdit* Text_Info = nullptr;
    QPlainTextEdit* Text_ConnectionStatus = nullptr;
    QPlainTextEdit* Text_Status = nullptr;
    QLabel* m_panels[5] = {};
    QTimer* m_clockTimer = nullptr;
    bool m_shutDown = false;
};

template <typename W> void FormMain::connectWindow(const char* buttonName) {
    connectWindow<W>(findChild<QPushButton*>(QLatin1String(buttonName)), &QPushButton::clicked);
}

template <typename W, typename Sender, typename Signal>
void FormMain::connectWindow(Sender* sender, Signal signal) {
    connect(sender, signal, this, [this] {
        W* w = m_context.window<W>([this] { return new W(m_context); });
        w->show();
        w->raise();
        w->activateWindow();
    });
}
