#include "TempSettings.h"

// The store opens K500SETUP.ini inside the temporary folder, which is removed along with it.
TempSettings::TempSettings() : m_store(m_dir.filePath(QStringLiteral("K500SETUP.ini"))) {}
