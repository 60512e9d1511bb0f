#include "EthernetLink.h"
#include "GpibLink.h"
#include "LinkContext.h"

QString AbsentGpibLink::GpibTransact(short, const QString&) {
    m_links.LinkAbort = false;
    return QStringLiteral("False");
}

QString AbsentEthernetLink::EthernetTransact(const QString&, bool, short, short) {
    Q_UNUSED(m_links);
    return {};
}
