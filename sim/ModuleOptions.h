/*
 * Defines the command-line options that put the instrument behind a simulated Ethernet-serial
 * module, and turns their parsed values into an EthernetModule::Config. addTo() must register the
 * options on the parser before process() is run and read() is called on the same parser.
 */
#pragma once

#include "EthernetModule.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace k500sim {

// The k500sim options that put the instrument behind a simulated Ethernet-serial module.
struct ModuleOptions {
    // This option has no default, so when it is absent parser.value() is empty and read() stores a
    // null QHostAddress without setting `error`.
    QCommandLineOption module{QStringLiteral("module"),
                              QStringLiteral("Also reach the instrument through a simulated "
                                             "Ethernet-serial module at this loopback address."),
                              QStringLiteral("ADDRESS")};
    QCommandLineOption dataPort{QStringLiteral("module-port"),
                                QStringLiteral("The module's data port (default 10001)."),
                                QStringLiteral("N"), QStringLiteral("10001")};
    QCommandLineOption mac{QStringLiteral("module-mac"),
                           QStringLiteral("The module's MAC address text."), QStringLiteral("MAC"),
                           QStringLiteral("00-20-4A-12-34-56")};

    void addTo(QCommandLineParser& parser) const { parser.addOptions({module, dataPort, mac}); }

    // The module's configuration from the parsed options; false with `error` set when they
    // do not make one.
    bool read(const QCommandLineParser& parser, EthernetModule::Config& config,
              QString& error) const {
        config.address = QHostAddress(parser.value(module));
        bool ok = false;
        // toUInt fails on empty or non-numeric text; "0" and "65536" convert but fail the range
        // test, so both are rejected.
        const uint port = parser.value(dataPort).toUInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            error = QStringLiteral("bad module port %1").arg(parser.value(dataPort));
            return false;
        }
        // The narrowing cast cannot lose bits because the range check above limits the port to
        // 1..65535.
        config.dataPort = quint16(port);
        // The MAC text is passed on as given, with no check of its form.
        config.mac = parser.value(mac);
        return true;
    }
};

} // namespace k500sim
