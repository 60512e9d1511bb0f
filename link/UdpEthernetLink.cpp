#include "UdpEthernetLink.h"

#include "DiscoveryReply.h"
#include "ExchangeWork.h"
#include "LinkContext.h"
#include "LinkWait.h"
#include "SettingsStore.h"
#include "TakeLine.h"
#include "TextTrim.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkDatagram>

namespace {

Q_LOGGING_CATEGORY(lcEthernet, "k500.ethernet", QtWarningMsg)

// Discovery and each step of a module command wait this long for an answer.
constexpr int kStepMs = 1000;
// The poll interval of the waits. Discovery reads what has come in one poll after the first
// answer: the modules answer within moments of each other, and waking at the first one alone
// would leave the others out.
constexpr int kPollMs = 50;

const QString kSubnetAdvice = QStringLiteral("PC and Meter must be in the same subnet");

// What one host on the network can make the link hold. A reply is a few kilobytes at most;
// a network has a handful of modules, and each one found is asked for its identity.
constexpr qsizetype kMaxReplyBytes = 256 * 1024;
constexpr int kMaxModules = 32;
constexpr qsizetype kMaxDiscoveryBytes = 512;
constexpr int kDiscoveryReadMs = 500;

QString peer(const QHostAddress& address, quint16 port) {
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

std::unique_ptr<QUdpSocket> boundSocket(const char* name) {
    auto socket = std::make_unique<QUdpSocket>();
    socket->setObjectName(QLatin1String(name));
    socket->bind(QHostAddress::AnyIPv4, 0);
    return socket;
}

// Reads and drops whatever is waiting: left over from an earlier exchange, it is no answer to
// the next one.
void discardWaiting(QUdpSocket* socket) {
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram();
        if (!d.isValid())
            break;
        qCDebug(lcEthernet) << socket->objectName() << "discarded from"
                            << peer(d.senderAddress(), quint16(d.senderPort())) << d.data();
    }
}

} // namespace

UdpEthernetLink::UdpEthernetLink(LinkContext& links) : m_links(links) {}

UdpEthernetLink::~UdpEthernetLink() = default;

QUdpSocket* UdpEthernetLink::UDPData() {
    if (!m_data) {
        m_data = boundSocket("UDPData");
        QObject::connect(m_data.get(), &QUdpSocket::readyRead, m_data.get(),
                         [this] { takeArrivals(); });
    }
    return m_data.get();
}

QUdpSocket* UdpEthernetLink::UDPCommand() {
    if (!m_command)
        m_command = boundSocket("UDPCommand");
    return m_command.get();
}

QHostAddress UdpEthernetLink::broadcastAddress() const {
    const QString text = m_links.settings()
                             ? m_links.settings()->read(QLatin1String(kBroadcastKey),
                                                        QLatin1String(kDefaultBroadcast))
                             : QLatin1String(kDefaultBroadcast);
    const QHostAddress address(TrimBlanks(text));
    return address.protocol() == QAbstractSocket::IPv4Protocol ? address : QHostAddress();
}

void UdpEthernetLink::takeArrivals() {
    while (m_data->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_data->receiveDatagram();
        if (!d.isValid())
            break;
        const bool fromModule =
            d.senderAddress().isEqual(m_remoteHost, QHostAddress::ConvertV4MappedToIPv4) &&
            d.senderPort() == m_remotePort;
        if (!fromModule) {
            qCDebug(lcEthernet) << "UDPData dropped from"
                                << peer(d.senderAddress(), quint16(d.senderPort())) << d.data();
            m_links.trace().dropped(QStringLiteral("Ethernet ") +
                                        peer(d.senderAddress(), quint16(d.senderPort())),
                                    QString::fromLatin1(d.data()),
                                    QStringLiteral("not from ") + peer(m_remoteHost, m_remotePort));
            continue;
        }
        qCDebug(lcEthernet) << "UDPData <-" << peer(m_remoteHost, m_remotePort) << d.data();
        if (m_replyTaken + d.data().size() > kMaxReplyBytes) {
            // A reply is never this long: what floods in beyond it is dropped, and said once.
            if (!m_replyOverflow)
                m_links.trace().dropped(QStringLiteral("Ethernet ") +
                                            peer(m_remoteHost, m_remotePort),
                                        QString::fromLatin1(d.data().left(64)),
                                        QStringLiteral("more than %1 bytes waiting or taken "
                                                       "since the command; the rest dropped")
                                            .arg(kMaxReplyBytes));
            m_replyOverflow = true;
            continue;
        }
        m_replyTaken += d.data().size();
        m_replyBuffer += d.data();
    }
}

bool UdpEthernetLink::sendToModule(const QString& command) {
    const QHostAddress host(TrimSpaces(current.IP));
    if (host.protocol() != QAbstractSocket::IPv4Protocol || current.Port < 1 ||
        current.Port > 65535)
        return false;
    QUdpSocket* socket = UDPData();
    m_remoteHost = host;
    m_remotePort = quint16(current.Port);

    LinkSleep(m_links.pacingMs());
    m_links.markSent();
    // Once shutdown has begun, only the exit code of an access mode goes out.
    if (LinkShuttingDown() && !m_links.sendingExitCode())
        return false;
    discardWaiting(socket);
    m_replyBuffer.clear();
    m_replyTaken = 0;
    m_replyOverflow = false;

    const QByteArray datagram = command.toLatin1() + '\r';
    if (socket->writeDatagram(datagram, m_remoteHost, m_remotePort) != datagram.size()) {
        reportSendFailure(m_remoteHost, m_remotePort);
        return false;
    }
    qCDebug(lcEthernet) << "UDPData ->" << peer(m_remoteHost, m_remotePort) << datagram;
    return true;
}

bool UdpEthernetLink::sendLine(const QString& text) {
    return sendToModule(text);
}

QString UdpEthernetLink::readLine(int ms) {
    QDeadlineTimer deadline(qMax(0, ms), Qt::PreciseTimer);
    for (;;) {
        if (const QString line = TakeLine(m_replyBuffer); !line.isNull())
            return line;
        if (deadline.hasExpired() || LinkShuttingDown())
            return {};
        LinkWaitFor(int(deadline.remainingTime()), UDPData(), &QUdpSocket::readyRead);
    }
}

QString UdpEthernetLink::EthernetTransact(const QString& command, bool WaitForAck, short timeout,
                                          short PacketEndCondition) {
    if (!sendToModule(command) || !WaitForAck)
        return {};
    QUdpSocket* socket = UDPData();

    // The time-out counts silence: every datagram of the reply starts it again.
    const int silenceMs = qMax(0, int(timeout)) * 1000;
    QDeadlineTimer silence(silenceMs, Qt::PreciseTimer);
    QString reply;
    for (;;) {
        if (!m_replyBuffer.isEmpty()) {
            reply += QString::fromLatin1(m_replyBuffer); // 8-bit characters, every byte kept
            m_replyBuffer.clear();
            m_links.notifyReceiveProgress(reply);
            silence.setRemainingTime(silenceMs, Qt::PreciseTimer);
        }
        if (EthernetReplyComplete(reply, PacketEndCondition))
            return reply;
        if (silence.hasExpired()) {
            m_links.partialReply = reply;
            return QStringLiteral("TIMEOUT");
        }
        if (LinkShuttingDown())
            return {};
        LinkWaitFor(int(silence.remainingTime()), socket, &QUdpSocket::readyRead);
    }
}

void UdpEthernetLink::reportSendFailure(const QHostAddress& to, quint16 port) {
    // A failed send says only that it failed; connecting a socket to the same place (which
    // sends nothing) names the reason, such as an address with no route to it.
    QUdpSocket probe;
    probe.connectToHost(to, port);
    const bool unreachable = probe.state() != QAbstractSocket::ConnectedState &&
                             probe.error() == QAbstractSocket::NetworkError;
    const QString reason = unreachable ? probe.errorString() : m_data->errorString();
    qCDebug(lcEthernet) << "UDPData cannot send to" << peer(to, port) << reason;
    if (!socketMessage)
        return;
    if (unreachable)
        socketMessage(reason + QLatin1Char('\r') + kSubnetAdvice, true);
    else
        socketMessage(reason, false);
}

bool UdpEthernetLink::sendCommandDatagram(const QByteArray& bytes) {
    const QHostAddress to = broadcastAddress();
    if (to.isNull())
        return false;
    QUdpSocket* socket = UDPCommand();
    discardWaiting(socket);
    if (socket->writeDatagram(bytes, to, kModulePort) != bytes.size())
        return false;
    qCDebug(lcEthernet) << "UDPCommand ->" << peer(to, kModulePort) << bytes;
    return true;
}

bool UdpEthernetLink::awaitCommandDatagram(int ms) {
    QUdpSocket* socket = UDPCommand();
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!socket->hasPendingDatagrams()) {
        if (deadline.hasExpired() || LinkShuttingDown())
            return false;
        LinkWaitFor(int(deadline.remainingTime()), socket, &QUdpSocket::readyRead);
    }
    return true;
}

QByteArray UdpEthernetLink::nextCommandDatagramFrom(const QHostAddress& from, int ms) {
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (awaitCommandDatagram(int(deadline.remainingTime()))) {
        const QNetworkDatagram d = UDPCommand()->receiveDatagram();
        const QHostAddress sender(d.senderAddress().toIPv4Address());
        qCDebug(lcEthernet) << "UDPCommand <-" << peer(sender, quint16(d.senderPort())) << d.data();
        if (sender == from)
            return d.data();
        m_links.trace().dropped(QStringLiteral("Ethernet ") + peer(sender, quint16(d.senderPort())),
                                QString::fromLatin1(d.data().left(kMaxDiscoveryBytes)),
                                QStringLiteral("not from the selected module ") + from.toString());
        if (deadline.hasExpired())
            break;
    }
    return {};
}

// Discovery and the module commands wait for datagrams: behind the program-wide guard, so
// that nothing else (another search, a driver's exchange) takes their answers meanwhile.
bool UdpEthernetLink::EthernetDiscover() {
    bool found = false;
    RunAsExchange(m_links, QStringLiteral("Ethernet"), QStringLiteral("X"),
                  [&] { found = discover(); });
    return found;
}

QString UdpEthernetLink::EthernetModuleCommand(const QString& command) {
    QString answer;
    RunAsExchange(m_links, QStringLiteral("Ethernet"), command,
                  [&] { answer = moduleCommand(command); });
    return answer;
}

bool UdpEthernetLink::discover() {
    if (!sendCommandDatagram("X") || !awaitCommandDatagram(kStepMs))
        return false;
    LinkSleep(kPollMs);
    if (LinkShuttingDown())
        return false;

    // Every datagram read takes a number, so one that is no answer leaves its entry empty.
    // What one host can make the list hold is bounded: a number of entries, a size of
    // datagram, a time to read them in; the rest is dropped, and the trace says so.
    modules = {EthernetDevice(), EthernetDevice()};
    qsizetype entry = 1;
    bool found = false;
    int dropped = 0;
    QUdpSocket* socket = UDPCommand();
    QElapsedTimer reading;
    reading.start();
    bool cutShort = false;
    while (socket->hasPendingDatagrams()) {
        // Datagrams that keep coming past the reading time are left where they are, for the
        // next send to throw away.
        if (reading.elapsed() > kDiscoveryReadMs) {
            cutShort = true;
            break;
        }
        const QNetworkDatagram d = socket->receiveDatagram();
        if (!d.isValid())
            break;
        const QHostAddress from(d.senderAddress().toIPv4Address());
        qCDebug(lcEthernet) << "UDPCommand <-" << peer(from, quint16(d.senderPort())) << d.data();
        if (entry > kMaxModules || d.data().size() > kMaxDiscoveryBytes) {
            ++dropped;
            continue;
        }
        const QString text = QString::fromLatin1(d.data());
        if (text.startsWith(QLatin1Char('A'))) {
            while (modules.size() <= entry)
                modules.append(EthernetDevice());
            bool usable = false;
            modules[entry] = ParseDiscoveryReply(text, from.toString(), &usable);
            found = found || usable;
        }
        ++entry;
    }
    if (dropped == 0 && !cutShort)
        return found;
    QString why = QStringLiteral("%1 discovery answers dropped: more than %2 or longer than %3 "
                                 "bytes")
                      .arg(dropped)
                      .arg(kMaxModules)
                      .arg(kMaxDiscoveryBytes);
    if (cutShort)
        why += QStringLiteral("; those still coming after %1 ms left unread").arg(kDiscoveryReadMs);
    m_links.trace().dropped(QStringLiteral("Ethernet"), QString(), why);
    return found;
}

QString UdpEthernetLink::moduleCommand(const QString& command) {
    if (SelectedModuleMAC.isEmpty())
        return {};
    // Only the selected module's own answers count: it is known by the address it answered
    // discovery from.
    const QString mac = TrimSpaces(SelectedModuleMAC);
    QHostAddress selected;
    QList<EthernetDevice> known = modules;
    known.append(current);
    for (const EthernetDevice& module : std::as_const(known))
        if (selected.isNull() && TrimSpaces(module.MAC) == mac)
            selected = QHostAddress(TrimSpaces(module.IP));
    // The module named in "W" answers "A" and then takes the command that follows. A module
    // never seen has no address to know its answers by: none counts.
    if (!sendCommandDatagram("W" + SelectedModuleMAC.toLatin1()) ||
        !nextCommandDatagramFrom(selected, kStepMs).startsWith('A'))
        return {};
    if (!sendCommandDatagram(command.toLatin1()))
        return {};
    const QByteArray answer = nextCommandDatagramFrom(selected, kStepMs);
    return answer.startsWith('A') ? QString::fromLatin1(answer) : QString();
}

QString UdpEthernetLink::LocalIP() {
    // The address the system would send from toward the modules' network; connecting a UDP
    // socket sends nothing.
    const QHostAddress to = broadcastAddress();
    if (to.isNull())
        return {};
    QUdpSocket probe;
    probe.connectToHost(to, kModulePort);
    if (probe.state() != QAbstractSocket::ConnectedState)
        return {};
    return QHostAddress(probe.localAddress().toIPv4Address()).toString();
}

bool EthernetReplyComplete(const QString& reply, short PacketEndCondition) {
    if (PacketEndCondition == 0)
        return reply.contains(QLatin1Char('\r'));
    if (PacketEndCondition != 1)
        return false;
    const qsizetype star = reply.indexOf(QLatin1Char('*'));
    if (star < 0 || star + 2 >= reply.size())
        return false;
    const QChar digit = reply[star + 1];
    return digit >= QLatin1Char('0') && digit <= QLatin1Char('9') &&
           reply[star + 2] == QLatin1Char('\r');
}
