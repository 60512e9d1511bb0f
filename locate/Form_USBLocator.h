#pragma once

#include "UsbDevice.h"

#include <QList>
#include <QWidget>

class AppContext;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class WindowBusy;

// "USB Device Detection": lists the FTDI devices attached with their identity replies, makes
// the chosen one (by hand or the first multimeter that answers) the active instrument's link,
// and offers a small panel that sends a command to it. Shown modally; each opening loads the
// saved device and lists the devices again.
class Form_USBLocator : public QWidget {
    Q_OBJECT
public:
    explicit Form_USBLocator(AppContext& context, QWidget* parent = nullptr);

    // The current USB device in the "Active Module" frame.
    void DisplayActiveUSBModule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setAdvanced(bool advanced);

    // Each handler that waits returns false when the window went away meanwhile.
    bool Command_Locate_Click();
    // Lists the devices and asks each for its identity; false when the window was closed.
    bool listDevices(const WindowBusy& busy);
    bool identifyAll();
    void Command_SelectUSB_Click();
    void Command_Autodetect_Click();
    void testExchange(const QString& command, short PacketEndCondition, bool showStatus);
    // The device becomes the link of the active driver, and the settings say so.
    void useDevice(const UsbDevice& device);
    void appendReply(const QString& text);

    AppContext& m_context;
    // The devices of the last listing, in their rows' order, with their identity replies.
    QList<UsbDevice> m_devices;

    QGroupBox* Frame_USB = nullptr;
    QTreeWidget* ListView_USBDevices = nullptr;
    QPushButton* Command_Advanced = nullptr;
    QWidget* m_lowerBand = nullptr;
    QGroupBox* Frame_Test = nullptr;
    QLineEdit* Text1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QLabel* Label_ActiveName = nullptr;
    QLabel* Label_ActiveSerialNumber = nullptr;
};
