#pragma once

#include "GpibStandIn.h"

#include <QString>
#include <QStringList>

class SettingsStore;

// The GPIB stand-in library as a test drives it: loaded once per test program (the same
// handle the utility's dlopen gets), its bus set up anew by each test, its instruments
// inspected and misled through the library's own k500gpibsim_* calls.
class SimGpibBus {
public:
    // A bus as GpibBus::configure describes it ("15=k500,22=v746").
    explicit SimGpibBus(const char* description = "15=k500");

    // The stand-in's file, for the setting "GPIB_Library".
    static QString libraryPath();
    // Points the store's "GPIB_Library" at the stand-in.
    static void useIn(SettingsStore& settings);

    void configure(const char* description);
    int openHandles() const;
    QStringList commands(int address) const;
    void fault(int address, const char* name, const char* value = "");
    void fixedReply(int address, const QByteArray& command, const QByteArray& reply);
    void refuseWrites(int address, int count);

private:
    template <typename F> static F resolve(const char* name);
};
