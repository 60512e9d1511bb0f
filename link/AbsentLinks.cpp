#include "GpibLink.h"
#include "LinkContext.h"

QString AbsentGpibLink::GpibTransact(short, const QString&) {
    m_links.LinkAbort = false;
    return QStringLiteral("False");
}
