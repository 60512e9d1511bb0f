#pragma once

#include "IDVM.h"
#include "LinkContext.h"
#include "SettingsStore.h"

#include <memory>

// The process-wide objects: the settings store, the links' shared state and the one active
// instrument driver. main() makes one; each test makes its own with a store and links of
// its own. Windows receive it when they are created.
class AppContext {
public:
    explicit AppContext(const QString& settingsFile = SettingsStore::defaultFilePath());
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    SettingsStore& settings() { return m_settings; }
    LinkContext& links() { return m_links; }

    // The active instrument driver; null until LoadActiveInstrument has run.
    IDVM* activeDriver() const { return m_activeDriver.get(); }
    void setActiveDriver(std::unique_ptr<IDVM> driver) { m_activeDriver = std::move(driver); }

private:
    SettingsStore m_settings;
    LinkContext m_links;
    std::unique_ptr<IDVM> m_activeDriver;
};

// Reads "DVM1" (default "K500") and makes the matching driver the active one.
void LoadActiveInstrument(AppContext& context);
