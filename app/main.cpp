#include "AppContext.h"
#include "FormMain.h"
#include "SignalClose.h"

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
    CloseOnTerminationSignals(&main);
    main.show();
    const int code = app.exec();
    main.finishShutdown();
    return code;
}
