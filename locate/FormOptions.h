#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

class AppContext;
class GpibLibrary;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class SerialPortObject;
class WindowBusy;

// "Options": how the utility reaches its instrument. The model string, the link (RS232 or
// GPIB), the serial port or the GPIB address; a search of the serial ports or of the bus that
// asks of each instrument "Use this instrument?"; moving a GPIB instrument to another
// address. OK checks the choice, saves it and points the active driver at it; nothing else
// changes the settings or the driver.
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
    // A message for the technician, shown once the work that led to it is over.
    struct Notice {
        Notice(QString text = {}, QString title = {}, QMessageBox::Icon icon = QMessageBox::NoIcon)
            : text(std::move(text)), title(std::move(title)), icon(icon) {}
        QString text;
        QString title; // empty: the program's title
        QMessageBox::Icon icon;
    };

    void buildControls();
    void showLink(int option);
    void Command_DVM1_Locate_Click();
    void FindOnSerial(const WindowBusy& busy);
    void FindOnGpib(const WindowBusy& busy);
    void Command_SetGPIB_Click();
    Notice ChangeAddress(const WindowBusy& busy, short from, short to);
    void Command_OK_Click();
    int highlightedPort() const;
    void tell(const Notice& notice);
    QMessageBox::StandardButton askToUse(const QString& text);
    // The buttons are off while a search or an address change runs; true when one runs.
    void setWorking(bool working);
    bool stopped(const WindowBusy& busy) const;

    AppContext& m_context;
    QPointer<SerialPortObject> m_DVM1Comm;
    bool m_working = false;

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
