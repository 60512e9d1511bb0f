#pragma once

#include "FtdiTree.h"

#include <QCommandLineOption>
#include <QString>

#include <memory>

class QCommandLineParser;

namespace k500sim {

// k500sim's options for showing itself as an FTDI USB device: --usb-tree DIR builds the
// device's sysfs entries in DIR/sys and puts the pseudo-terminal's link at DIR/dev/ttyUSB0;
// --usb-serial and --usb-product give its strings. The entries go when this does.
class UsbPresence {
public:
    static constexpr const char* kDefaultSerial = "FT500001";

    UsbPresence();
    ~UsbPresence();
    UsbPresence(const UsbPresence&) = delete;
    UsbPresence& operator=(const UsbPresence&) = delete;

    void addOptions(QCommandLineParser& parser) const;
    bool requested(const QCommandLineParser& parser) const;
    // Plugs the device in; the device node to serve the pseudo-terminal at, or an empty text
    // with errorString().
    QString plug(const QCommandLineParser& parser);
    QString errorString() const { return m_error; }
    // One line for the console: where the device is and how to point the utility at it.
    QString announcement() const;

private:
    QCommandLineOption m_treeOption;
    QCommandLineOption m_serialOption;
    QCommandLineOption m_productOption;
    std::unique_ptr<FtdiTree> m_tree;
    QString m_serial;
    QString m_error;
};

} // namespace k500sim
