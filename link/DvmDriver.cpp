/*
 * Implements the shared instrument driver and its three variants, which differ only in their name
 * line, their accepted model list and how a USB device that fails to open is reported.
 * SetInterfaceType picks one of four transports the driver owns, and every command then goes
 * through SendToLink. SendToLink hands the command to the shared LinkContext, which refuses
 * overlapping exchanges with "BUSY" and resynchronises a link that has fallen out of step.
 * SetUSBDevice and SetEthernetDevice take the link's current device into the transport, so they
 * must be called after that device changes.
 */
#include "DvmDriver.h"

#include "EthernetLink.h"
#include "LinkContext.h"
#include "LinkWait.h"
#include "NumberFormat.h"
#include "UsbLink.h"

#include <iterator>

namespace {
// Text every accepted identity must hold. It is also used to recognise the identity line while the
// link is resynchronised.
const QString kMaker = QStringLiteral("Raroredodi");
}

// Every transport works through the same LinkContext. usbOpenFailTimesOut goes only to the USB
// transport.
DvmDriver::DvmDriver(LinkContext& links, QString nameLine, QStringList models,
                     bool usbOpenFailTimesOut)
    : m_links(links), m_nameLine(std::move(nameLine)), m_models(std::move(models)), m_serial(links),
      m_gpib(links), m_usb(links, usbOpenFailTimesOut), m_ethernet(links) {}

DVM_CAL_K500::DVM_CAL_K500(LinkContext& links)
    : DvmDriver(links, QStringLiteral("Raroredodi K500"),
                {QStringLiteral("K524"), QStringLiteral("K512"), QStringLiteral("K536"),
                 QStringLiteral("K624"), QStringLiteral("K612"), QStringLiteral("K636"),
                 QStringLiteral("K824"), QStringLiteral("K812"), QStringLiteral("K836")},
                true) {}

DVM_CAL_K940::DVM_CAL_K940(LinkContext& links)
    : DvmDriver(links, QStringLiteral("Raroredodi K940"), {QStringLiteral("K940")}, true) {}

DVM_V746::DVM_V746(LinkContext& links)
    : DvmDriver(links, QStringLiteral("Raroredodi V746"),
                {QStringLiteral("V736"), QStringLiteral("V746"), QStringLiteral("V700"),
                 QStringLiteral("V745"), QStringLiteral("V786"), QStringLiteral("V776")},
                false) {}

QString DvmDriver::SendToLink(const QString& command, bool WaitForAck, short timeout,
                              short PacketEndCondition) {
    // An interface type with no transport sends nothing and gives an empty reply, which
    // IsUnanswered counts as no answer.
    if (!m_transport)
        return {};
    return m_links.exchange(*m_transport, command, WaitForAck, timeout, PacketEndCondition,
                            [this](const QString& line) {
                                // Identity test used during resynchronisation: a line naming the
                                // maker, but not an echo of the identity query.
                                return line.contains(kMaker) &&
                                       !line.contains(QLatin1String("*IDN?"));
                            });
}

void DvmDriver::SetInterfaceType(short NewInterfaceType) {
    m_interfaceType = NewInterfaceType;
    Transport* const byType[] = {&m_serial, &m_gpib, &m_usb, &m_ethernet};
    // The index is the interface type itself, in the order of the array above. Any other value
    // leaves no transport, while m_interfaceType still records that value.
    m_transport = NewInterfaceType >= 0 && NewInterfaceType < short(std::size(byType))
                      ? byType[NewInterfaceType]
                      : nullptr;
}

bool DvmDriver::DriverBusy() const {
    return m_links.exchanging();
}

QString DvmDriver::SendString(const QString& Commandstring, bool WaitForAck, short timeout,
                              short PacketEndCondition) {
    QString reply = SendToLink(Commandstring, WaitForAck, timeout, PacketEndCondition);
    // Line feeds are removed wherever they occur, so a reply spread over several lines comes back
    // joined.
    reply.remove(QLatin1Char('\n'));
    return reply;
}

void DvmDriver::Initialise() {
    LinkSleep(250);
}

QString DvmDriver::GetDescription() {
    const QString text = m_nameLine + QStringLiteral("\r\n");
    return m_transport ? text + m_transport->describe() : text;
}

bool DvmDriver::CheckIdentity(const QString& id) {
    // Both the maker text and one of this variant's model names must appear. An identity naming a
    // model from another variant's list is refused.
    if (!id.contains(kMaker))
        return false;
    for (const QString& model : m_models)
        if (id.contains(model))
            return true;
    return false;
}

QString DvmDriver::Identify() {
    // Waits for an acknowledgement with a 2 s time-out.
    const QString reply = SendToLink(QStringLiteral("*IDN?"), true, 2, 0);
    // An echo of the query means a terminal or loop-back, not an instrument.
    if (reply.contains(QLatin1String("*IDN?")))
        return {};
    return reply;
}

void DvmDriver::SetCommControl(SerialPortObject* NewCommControl) {
    m_serial.setPort(NewCommControl);
}

QString DvmDriver::Read() {
    // The GPIB link ignores both values; they are the ones its exchange would wait by.
    const bool gpib = m_interfaceType == InterfaceGpib;
    return SendToLink(QStringLiteral("READ?"), true, gpib ? 35 : 20, gpib ? 1 : 0);
}

void DvmDriver::SetRange(const QString& Fn, double value) {
    LinkSleep(100);
    // The function name is matched without regard to case. An unknown name sends nothing, but both
    // 100 ms pauses are still taken.
    const QString fn = Fn.toUpper();
    QString command;
    if (fn == QLatin1String("DCV"))
        command = QStringLiteral("CONF:VOLTAGE:DC ") + GeneralNumber(value);
    else if (fn == QLatin1String("DCI"))
        command = QStringLiteral("CONF:CURRENT:DC ") +
                  (value <= 0.000001 ? ScientificNumber(value) : GeneralNumber(value));
    else if (fn == QLatin1String("ACV"))
        command = QStringLiteral("CONF:VOLTAGE:AC ") + GeneralNumber(value);
    else if (fn == QLatin1String("ACI"))
        command = QStringLiteral("CONF:CURRENT:AC ") + GeneralNumber(value);
    else if (fn == QLatin1String("RES"))
        command = QStringLiteral("CONF:RES ") + GeneralNumber(value);
    else if (fn == QLatin1String("FRES"))
        command = QStringLiteral("CONF:FRES ") + GeneralNumber(value);
    else if (fn == QLatin1String("FREQ"))
        command = QStringLiteral("CONF:FREQ ") + GeneralNumber(value);
    else if (fn == QLatin1String("PRT"))
        command = value <= 500   ? QStringLiteral("R60")
                  : value < 5000 ? QStringLiteral("R61")
                                 : QStringLiteral("R62");
    else if (fn == QLatin1String("THERMOCOUPLE"))
        command = QStringLiteral("R64");
    if (!command.isEmpty())
        SendToLink(command, false, 10, 1);
    LinkSleep(100);
}

void DvmDriver::SetUSBDevice() {
    // Takes the link's current device as it is at the time of the call.
    m_usb.device = m_links.usb().current;
}

void DvmDriver::SetEthernetDevice() {
    m_ethernet.device = m_links.ethernet().current;
}
