#pragma once

#include "LineShaper.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>

namespace k500sim {

class CalibratorModel;

// The Ethernet-serial module of an instrument, on loopback: it answers discovery, is chosen
// by its MAC address, takes configuration commands, reboots, and relays its data port to the
// instrument's serial line through a LineShaper, so that the same faults, pacing and split
// replies apply as on the pseudo-terminal (each write of the shaper is one datagram).
//
// Configuration datagrams arrive on port 32767, sent to the broadcast address or to the
// module's own; answers go back from the module's address and port 32767:
//
// | datagram    | answer                      | effect                                    |
// |-------------|-----------------------------|-------------------------------------------|
// | X           | discovery reply (below)     |                                           |
// | W<mac>      | A, from the module named    | chooses that module; any other lets go    |
// | L           | A                           | log-in, needed by the S.. and E commands  |
// | SIP<addr>   | A (N for no IPv4 address)   | address, from the next start              |
// | SDH1, SDH0  | A                           | DHCP on / off, from the next start        |
// | SBR, SPR, SBB, SFC, SSE + code | A        | serial parameters kept by name (serial()) |
// | SON<name>, SDN<name> | A                  | owner / device name (8 characters)        |
// | E           | A                           | restarts: silent for rebootMs, then the   |
// |             |                             | new settings apply, choice and log-in go  |
// | B           | A                           | flashes the status LEDs (ledFlashes())    |
// | anything else, or refused by refuse() | N |                                           |
//
// Only the chosen module answers anything but X and W. The discovery reply is
//   A<mac>/<data port>/01S<mode>E00/6.10/<owner>/<device>
// with mode "M" for a fixed address, "I" for one obtained by DHCP.
class EthernetModule : public QObject {
    Q_OBJECT
public:
    struct Config {
        QHostAddress address{QStringLiteral("127.0.0.2")};
        QHostAddress broadcast{QStringLiteral("127.255.255.255")};
        quint16 dataPort = 10001;
        QString mac = QStringLiteral("00-20-4A-12-34-56");
        // The names "Initialise Module" gives a module set up for any instrument of the
        // maker, a K500-series calibrator too; the utility's searches look for them.
        QString owner = QStringLiteral("Vivireza");
        QString device = QStringLiteral("V746 DMM");
        QChar addressMode = QLatin1Char('M');
        int rebootMs = 1000;
    };
    static constexpr quint16 kConfigPort = 32767;

    explicit EthernetModule(CalibratorModel* model, QObject* parent = nullptr);

    // Binds the module's sockets. Loopback addresses only: a simulated module never takes
    // part in a real network.
    bool start(const Config& config);
    QString errorString() const { return m_error; }

    // The instrument's serial line behind the data port: faults, baud rate, command log.
    LineShaper& line() { return m_line; }
    const LineShaper& line() const { return m_line; }

    Config config() const { return m_config; }
    QMap<QString, QString> serial() const { return m_serial; }
    int ledFlashes() const { return m_ledFlashes; }
    int reboots() const { return m_reboots; }
    bool rebooting() const { return m_rebootTimer.isActive(); }
    // Every configuration datagram received, in order, whoever it was meant for.
    QStringList datagramLog() const { return m_log; }
    // An address set with SIP that this machine cannot give the module (not loopback): the
    // module reports it but stays where it is.
    QString unreachableAddress() const { return m_unreachableAddress; }

    // For tests: the discovery reply replaced by these bytes (any layout, or noise), sent
    // after delayMs.
    void setDiscoveryReply(const QByteArray& reply) { m_discoveryReply = reply; }
    // What the module answers to discovery.
    QByteArray discoveryReply() const;
    void setDiscoveryDelayMs(int ms) { m_discoveryDelayMs = ms; }
    // Commands beginning with any of these are refused ("N") from now on.
    void refuse(const QStringList& prefixes) { m_refused = prefixes; }

signals:
    // Every configuration datagram, before it is answered.
    void configurationReceived(const QString& datagram);

private:
    bool bindSockets();
    void onConfigDatagrams(QUdpSocket* socket);
    void onConfig(const QString& text, const QHostAddress& from, quint16 port);
    QByteArray configure(const QString& command);
    void answer(const QByteArray& bytes, const QHostAddress& to, quint16 port);
    void discoveryAnswer(const QHostAddress& to, quint16 port);
    void onData();
    void attachLine();
    void reboot();

    CalibratorModel* m_model;
    LineShaper m_line;
    Config m_config;
    Config m_pending;
    QString m_error;
    QUdpSocket m_broadcastSocket;
    QUdpSocket m_unicastSocket;
    QUdpSocket m_dataSocket;
    QHostAddress m_dataPeer;
    quint16 m_dataPeerPort = 0;
    bool m_lineDown = false;
    bool m_chosen = false;
    bool m_loggedIn = false;
    QTimer m_rebootTimer;
    QMap<QString, QString> m_serial;
    int m_ledFlashes = 0;
    int m_reboots = 0;
    QStringList m_log;
    QStringList m_refused;
    QByteArray m_discoveryReply;
    int m_discoveryDelayMs = 0;
    QString m_unreachableAddress;
};

} // namespace k500sim
