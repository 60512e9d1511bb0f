#include "AppContext.h"
#include "FormMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(SettingsStore::kAppName));
    // The main window ends the program itself, after its shutdown sequence.
    QApplication::setQuitOnLastWindowClosed(false);

    AppContext context;
    LoadActiveInstrument(context);
    FormMain main(context);
    if (!main.Load())
        return 0;
    main.show();
    return app.exec();
}
