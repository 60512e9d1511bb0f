/*
 * Puts a simulated network module in front of a command line over loopback UDP. Two shared sockets
 * on the configuration port, one on the broadcast address and one on the module's own, take text
 * commands that are answered "A" or "N". "X" asks for discovery, "W<mac>" selects one module, and
 * "L" logs in. After that, settings collect in m_pending. An accepted "E" reboots the module: its
 * line is detached and its sockets closed, and when the timer fires m_pending becomes the
 * configuration and the sockets are bound again. The data socket carries bytes to and from m_line,
 * with replies sent to whoever sent last.
 */
#include "EthernetModule.h"

#include <QNetworkDatagram>

namespace k500sim {

namespace {

constexpr int kNameWidth = 8;
// Sharing plus the reuse hint lets several sockets bind the same address and port.
const auto kShared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

// Only IPv4 loopback counts; an IPv6 loopback address is refused.
bool isLoopback(const QHostAddress& a) {
    return a.protocol() == QAbstractSocket::IPv4Protocol && a.isLoopback();
}

} // namespace

EthernetModule::EthernetModule(CalibratorModel* model, QObject* parent)
    : QObject(parent), m_model(model), m_line(model) {
    m_rebootTimer.setSingleShot(true);
    // When the reboot delay ends, pending settings take effect; a bind failure here is only warned
    // about.
    connect(&m_rebootTimer, &QTimer::timeout, this, [this] {
        m_config = m_pending;
        if (!bindSockets())
            qWarning("simulated module: %s", qPrintable(m_error));
    });
    connect(&m_broadcastSocket, &QUdpSocket::readyRead, this,
            [this] { onConfigDatagrams(&m_broadcastSocket); });
    connect(&m_unicastSocket, &QUdpSocket::readyRead, this,
            [this] { onConfigDatagrams(&m_unicastSocket); });
    connect(&m_dataSocket, &QUdpSocket::readyRead, this, &EthernetModule::onData);
}

bool EthernetModule::start(const Config& config) {
    if (!isLoopback(config.address) || !isLoopback(config.broadcast)) {
        m_error = QStringLiteral("a simulated module takes loopback addresses only");
        return false;
    }
    m_config = config;
    // Both copies start equal, so settings never changed survive a reboot unchanged.
    m_pending = config;
    return bindSockets();
}

bool EthernetModule::bindSockets() {
    // Closing first lets a rebind after a reboot reuse the same ports.
    for (QUdpSocket* s : {&m_broadcastSocket, &m_unicastSocket, &m_dataSocket})
        s->close();
    // Several modules, in one process or in several, share the broadcast address and the
    // configuration port: each gets its own copy of every broadcast.
    const struct {
        QUdpSocket* socket;
        QHostAddress address;
        quint16 port;
        QAbstractSocket::BindMode mode;
    } binds[] = {
        {&m_broadcastSocket, m_config.broadcast, kConfigPort, kShared},
        {&m_unicastSocket, m_config.address, kConfigPort, kShared},
        {&m_dataSocket, m_config.address, m_config.dataPort, QAbstractSocket::DontShareAddress},
    };
    for (const auto& b : binds) {
        // Stops at the first failure; the line is then not attached.
        if (!b.socket->bind(b.address, b.port, b.mode)) {
            m_error = QStringLiteral("%1 port %2: %3")
                          .arg(b.address.toString())
                          .arg(b.port)
                          .arg(b.socket->errorString());
            return false;
        }
    }
    attachLine();
    return true;
}

void EthernetModule::attachLine() {
    m_lineDown = false;
    m_line.attach({
        .write = [this](QByteArrayView bytes) -> qint64 {
            // Until a datagram arrives there is no peer, so output is reported as written but
            // dropped.
            if (m_dataPeerPort == 0)
                return bytes.size(); // nobody has spoken to the module yet
            const qint64 n =
                m_dataSocket.writeDatagram(bytes.toByteArray(), m_dataPeer, m_dataPeerPort);
            return n < 0 ? -1 : n;
        },
        .unread = {},
        .hangUp = [this] { m_lineDown = true; },
    });
}

void EthernetModule::onData() {
    while (m_dataSocket.hasPendingDatagrams()) {
        const QNetworkDatagram d = m_dataSocket.receiveDatagram();
        if (!d.isValid())
            break;
        // Datagrams read while rebooting or hung up are thrown away rather than left queued.
        if (rebooting() || m_lineDown)
            continue;
        // Each datagram moves the peer, so replies go to the latest sender.
        m_dataPeer = d.senderAddress();
        m_dataPeerPort = quint16(d.senderPort());
        m_line.receive(d.data());
    }
}

void EthernetModule::onConfigDatagrams(QUdpSocket* socket) {
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram();
        if (!d.isValid())
            break;
        onConfig(QString::fromLatin1(d.data()), d.senderAddress(), quint16(d.senderPort()));
    }
}

void EthernetModule::onConfig(const QString& text, const QHostAddress& from, quint16 port) {
    // Every configuration text is logged and signalled, even during a reboot or when this module
    // is not selected.
    m_log.append(text);
    emit configurationReceived(text);
    if (rebooting())
        return;
    if (text == QLatin1String("X")) {
        discoveryAnswer(from, port);
        return;
    }
    if (text.startsWith(QLatin1Char('W'))) {
        // Selecting another MAC deselects this module and logs it out; a module that is not chosen
        // sends no answer.
        m_chosen = text.mid(1).trimmed().compare(m_config.mac, Qt::CaseInsensitive) == 0;
        m_loggedIn = m_loggedIn && m_chosen;
        if (m_chosen)
            answer("A", from, port);
        return;
    }
    // Until chosen, everything but "X" and "W" is ignored without a reply.
    if (!m_chosen)
        return;
    const QByteArray reply = configure(text);
    answer(reply, from, port);
    // The "A" is sent before the reboot closes the sockets; "E" only gets "A" after login.
    if (text == QLatin1String("E") && reply == "A")
        reboot();
}

QByteArray EthernetModule::configure(const QString& command) {
    // Refused prefixes are checked first, so even "L" or "B" can be made to fail.
    for (const QString& prefix : std::as_const(m_refused))
        if (command.startsWith(prefix))
            return "N";
    if (command == QLatin1String("L")) {
        m_loggedIn = true;
        return "A";
    }
    if (command == QLatin1String("B")) {
        ++m_ledFlashes;
        return "A";
    }
    if (!m_loggedIn)
        return "N";
    if (command == QLatin1String("E"))
        return "A";
    if (command.startsWith(QLatin1String("SIP"))) {
        const QHostAddress address(command.mid(3));
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            return "N";
        // A non-loopback IPv4 address is answered "A" but not applied; it is only remembered in
        // m_unreachableAddress.
        if (isLoopback(address)) {
            m_pending.address = address;
            m_unreachableAddress.clear();
        } else {
            m_unreachableAddress = address.toString();
        }
        return "A";
    }
    if (command == QLatin1String("SDH1") || command == QLatin1String("SDH0")) {
        m_pending.addressMode = QLatin1Char(command.endsWith(QLatin1Char('1')) ? 'I' : 'M');
        return "A";
    }
    if (command.startsWith(QLatin1String("SON"))) {
        // Names keep at most eight characters: "SONABCDEFGHIJ" stores "ABCDEFGH".
        m_pending.owner = command.mid(3, kNameWidth);
        return "A";
    }
    if (command.startsWith(QLatin1String("SDN"))) {
        m_pending.device = command.mid(3, kNameWidth);
        return "A";
    }
    for (const char* name : {"SBR", "SPR", "SBB", "SFC", "SSE"}) {
        // These need at least one character after the prefix and store that text as given.
        if (command.startsWith(QLatin1String(name)) && command.size() > 3) {
            m_serial.insert(QLatin1String(name), command.mid(3));
            return "A";
        }
    }
    return "N";
}

void EthernetModule::answer(const QByteArray& bytes, const QHostAddress& to, quint16 port) {
    m_unicastSocket.writeDatagram(bytes, to, port);
}

QByteArray EthernetModule::discoveryReply() const {
    // A set override wins even when empty, provided it is not null.
    if (!m_discoveryReply.isNull())
        return m_discoveryReply;
    return QStringLiteral("A%1/%2/01S%3E00/6.10/%4/%5")
        .arg(m_config.mac)
        .arg(m_config.dataPort)
        .arg(m_config.addressMode)
        .arg(m_config.owner, m_config.device)
        .toLatin1();
}

void EthernetModule::discoveryAnswer(const QHostAddress& to, quint16 port) {
    const QByteArray reply = discoveryReply();
    if (m_discoveryDelayMs <= 0) {
        answer(reply, to, port);
        return;
    }
    // The reply is built now; if a reboot is under way when the delay ends, it is dropped.
    QTimer::singleShot(m_discoveryDelayMs, this, [this, reply, to, port] {
        if (!rebooting())
            answer(reply, to, port);
    });
}

void EthernetModule::reboot() {
    ++m_reboots;
    m_chosen = false;
    m_loggedIn = false;
    m_line.detach();
    for (QUdpSocket* s : {&m_broadcastSocket, &m_unicastSocket, &m_dataSocket})
        s->close();
    // The delay comes from the current configuration, not the pending one.
    m_rebootTimer.start(m_config.rebootMs);
}

} // namespace k500sim
