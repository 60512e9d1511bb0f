#include "EthernetLink.h"
#include "LinkContext.h"
#include "UsbLink.h"

QString AbsentUsbLink::UsbTransact(const QString&, qint32& status, short, short) {
    if (current.SerialNumber.isEmpty())
        return {};
    // The chosen device cannot be opened: give up any serial line wait as well.
    status = NotOpened;
    m_links.LinkAbort = true;
    return {};
}

QString AbsentEthernetLink::EthernetTransact(const QString&, bool, short, short) {
    Q_UNUSED(m_links);
    return {};
}
