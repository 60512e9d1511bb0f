#include "AppContext.h"
#include "FormMain.h"
#include "SignalClose.h"
#include "StartOptions.h"
#include "TraceCsv.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    StartOptions options;
    if (const std::optional<int> code = ParseStartOptions(arguments, options))
        return *code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(SettingsStore::kAppName));
    // The installed desktop entry's name (packaging/), so that a Wayland desktop finds its icon.
    QApplication::setDesktopFileName(QStringLiteral("org.k500setup.K500Setup"));
    // The main window ends the program itself, after its shutdown sequence.
    QApplication::setQuitOnLastWindowClosed(false);

    AppContext context;
    TraceFile traceFile(context.links().trace());
    if (!options.traceFile.isEmpty() && !traceFile.open(options.traceFile)) {
        std::fprintf(stderr, "k500setup: cannot write the trace to %s: %s\n",
                     qPrintable(options.traceFile), qPrintable(traceFile.errorString()));
        return 2;
    }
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
