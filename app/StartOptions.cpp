#include "StartOptions.h"

#include <QCommandLineParser>

#include <cstdio>

QString ProgramVersion() {
    return QStringLiteral("%1.%2").arg(K500_VERSION_MAJOR).arg(K500_VERSION_MINOR);
}

std::optional<int> ParseStartOptions(const QStringList& arguments, StartOptions& options) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Service and factory setup of K500-series calibrators."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Write every exchange with the instrument to <file> as it happens."),
        QStringLiteral("file"));
    parser.addOption(trace);

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "k500setup: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help)) {
        // Parsed before the application object exists, so the text has no program name yet.
        QString text = parser.helpText();
        text.replace(QLatin1String("<executable_name>"), QLatin1String("k500setup"));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("k500setup %s\n", qPrintable(ProgramVersion()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "k500setup: unexpected argument %s\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 2;
    }
    options.traceFile = parser.value(trace);
    return std::nullopt;
}
