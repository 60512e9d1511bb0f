#pragma once

#include "GpibBusHost.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

class AppContext;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class SerialPortObject;

// "Options": how the utility reaches its instrument. The model string, the link (RS232 or
// GPIB), the serial port or the GPIB address; a search of the serial ports or of the bus that
// asks of each instrument "Use this instrument?"; moving a GPIB instrument to another
// address. OK checks the choice, saves it and points the active driver at it; nothing else
// changes the settings or the driver. The work on the GPIB bus (GpibBusWork.h) reaches the
// window only through the callbacks of busHost().
class FormOptions : public QDialog {
    Q_OBJECT
public:
    // DVM1Comm is the main window's serial port, through which the ports are tried.
    FormOptions(AppContext& context, SerialPortObject* DVM1Comm, QWidget* parent = nullptr);

    // Lists the serial ports that open, each with the device it maps to, and highlights the
    // saved one; the port is left closed on the saved number.
    void ListAvailablePorts();
    // The entries of List_RS2321 in order ("COM3", ...).
    QStringList PortList() const;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    using Notice = OptionsNotice;

    void buildControls();
    void showLink(int option);
    void Command_DVM1_Locate_Click();
    void FindOnSerial();
    void Command_SetGPIB_Click();
    void Command_OK_Click();
    int highlightedPort() const;
    QMessageBox::StandardButton askToUse(const QString& text);
    // Closed or the program ending: a search or address change stops at its next step.
    bool stopped() const;
    void tell(const Notice& notice);
    // The window as the work on the GPIB bus sees it.
    GpibBusHost busHost();

    AppContext& m_context;
    QPointer<SerialPortObject> m_DVM1Comm;
    // The main serial port as the window found it: a search moves it from port to port, and
    // Cancel gives it back.
    int m_portAtOpening = 0;
    bool m_openAtOpening = false;

    QGroupBox* Frame_DVMa = nullptr;
    QGroupBox* Frame_RS2321 = nullptr;
    QGroupBox* Frame_GPIB1 = nullptr;
    QButtonGroup* m_interface = nullptr;
    QRadioButton* Option_DVM1_Interface[2] = {};
    QComboBox* Combo_DVM1 = nullptr;
    QComboBox* Combo_GPIB1 = nullptr;
    QComboBox* Combo_GPIB_NewAddress = nullptr;
    QTreeWidget* List_RS2321 = nullptr;
    QPushButton* Command_DVM1_Locate = nullptr;
    QPushButton* Command_SetGPIB = nullptr;
    QPushButton* Command_OK = nullptr;
    QPushButton* Command_Cancel = nullptr;
};
