#include "DesktopIdentity.h"

#include <QGuiApplication>
#include <QIcon>

// Sets the desktop file name and the icon, preferring the theme's icon over the built-in SVG.
void SetDesktopIdentity() {
    QGuiApplication::setDesktopFileName(kDesktopId);
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(kDesktopId, QIcon(QStringLiteral(":/icons/") + kDesktopId + ".svg")));
}
