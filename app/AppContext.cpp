/*
 * Builds the shared objects around one settings file and loads the driver that file names.
 */
#include "AppContext.h"

#include "DriverFactory.h"

AppContext::AppContext(const QString& settingsFile)
    : m_settings(settingsFile), m_links(&m_settings) {}

void LoadActiveInstrument(AppContext& context) {
    const QString model = context.settings().read(QStringLiteral("DVM1"), QStringLiteral("K500"));
    context.setActiveDriver(CreateInstrumentDriver(model, context.links()));
}
