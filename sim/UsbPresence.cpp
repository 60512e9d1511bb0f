/*
 * Builds and removes a simulated FTDI USB device for k500sim, driven by three command-line
 * options. addOptions registers them and requested tells whether --usb-tree was given. plug reads
 * the serial and product, builds an FtdiTree in the given directory and plugs device 0 into it.
 * The tree is kept only when plugging succeeds, so announcement and the destructor act only on a
 * plugged device, and each failure leaves its reason in m_error.
 */
#include "UsbPresence.h"

#include <QCommandLineParser>
#include <QDir>

namespace k500sim {

UsbPresence::UsbPresence()
    : m_treeOption(QStringLiteral("usb-tree"),
                   QStringLiteral("Appear as an FTDI USB device in a sysfs tree built in DIR."),
                   QStringLiteral("DIR")),
      m_serialOption(QStringLiteral("usb-serial"),
                     QStringLiteral("The USB device's serial number."), QStringLiteral("SERIAL"),
                     QLatin1String(kDefaultSerial)),
      m_productOption(QStringLiteral("usb-product"),
                      QStringLiteral("The USB device's description."), QStringLiteral("TEXT"),
                      QLatin1String(FtdiTree::kDefaultProduct)) {}

UsbPresence::~UsbPresence() {
    // Unplugs device 0 only when plug succeeded; a failed plug never stores its tree, so there is
    // nothing to undo.
    if (m_tree)
        m_tree->unplug(0);
}

void UsbPresence::addOptions(QCommandLineParser& parser) const {
    parser.addOptions({m_treeOption, m_serialOption, m_productOption});
}

bool UsbPresence::requested(const QCommandLineParser& parser) const {
    return parser.isSet(m_treeOption);
}

QString UsbPresence::plug(const QCommandLineParser& parser) {
    m_serial = parser.value(m_serialOption);
    // An empty --usb-serial is refused before any directory is touched.
    if (m_serial.isEmpty()) {
        m_error = QStringLiteral("the USB serial number may not be empty");
        return {};
    }
    // QDir::absolutePath resolves a relative DIR against the current directory, so the paths the
    // tree later reports are absolute.
    auto tree = std::make_unique<FtdiTree>(QDir(parser.value(m_treeOption)).absolutePath());
    // The serial goes in as Latin-1 bytes and the product description as UTF-8.
    if (!tree->plug(0, m_serial.toLatin1(), parser.value(m_productOption).toUtf8())) {
        m_error = tree->errorString();
        return {};
    }
    m_tree = std::move(tree);
    return m_tree->nodePath(0);
}

QString UsbPresence::announcement() const {
    if (!m_tree)
        return {};
    return QStringLiteral("k500sim: USB device %1 at %2 (K500_SYSFS_ROOT=%3 K500_DEV_ROOT=%4)")
        .arg(m_serial, m_tree->nodePath(0), m_tree->sysfsRoot(), m_tree->devRoot());
}

} // namespace k500sim
