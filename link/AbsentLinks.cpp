#include "GpibLink.h"
#include "LinkContext.h"
#include "UsbLink.h"

QString AbsentGpibLink::GpibTransact(short, const QString&) {
    m_links.LinkAbort = false;
    return QStringLiteral("False");
}

QString AbsentUsbLink::UsbTransact(const QString&, qint32& status, short, short) {
    if (current.SerialNumber.isEmpty())
        return {};
    // The chosen device cannot be opened: give up any serial line wait as well.
    status = NotOpened;
    m_links.LinkAbort = true;
    return {};
}
