#include "AppContext.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(SettingsStore::kAppName));
    AppContext context;
    LoadActiveInstrument(context);
    return 0;
}
