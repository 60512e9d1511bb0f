#pragma once

#include <QString>

// The name of the installed desktop entry and of the program's icon (packaging/).
inline const QString kDesktopId = QStringLiteral("org.k500setup.K500Setup");

// Gives the application its desktop entry's name, so that a Wayland desktop finds the entry,
// and its icon: the installed theme's, or else the project's own SVG built into the program.
// Every window without an icon of its own carries it, the About box too.
void SetDesktopIdentity();
