#pragma once

#include "SettingsStore.h"

#include <QTemporaryDir>

// A settings store in a temporary folder of its own: no test touches the user's settings.
class TempSettings {
public:
    TempSettings();
    QString path() const { return m_dir.filePath(QStringLiteral("K500SETUP.ini")); }
    QString dirPath() const { return m_dir.path(); }
    SettingsStore& store() { return m_store; }

private:
    QTemporaryDir m_dir;
    SettingsStore m_store;
};
