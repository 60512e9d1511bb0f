/*
 * Loads the simulated GPIB library once per process and calls its exported control functions by
 * name. Each call looks up its symbol again through dlsym. A refused setting or a missing function
 * ends the test program through qFatal.
 */
#include "SimGpibBus.h"

#include "GpibLibrary.h"
#include "SettingsStore.h"

#include <QFile>

#include <dlfcn.h>

namespace {
void* library() {
    // The static local is initialised once, on first use, and the handle is never closed.
    static void* const handle = [] {
        // RTLD_NOW resolves every symbol at load time, so a broken library fails here and not on a
        // later call.
        void* h = dlopen(K500_GPIBSIM_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!h)
            qFatal("cannot load the GPIB stand-in: %s", dlerror());
        return h;
    }();
    return handle;
}

// The library's calls return 0 on success; any other value is taken as a refusal.
void check(int result, const char* what) {
    if (result != 0)
        qFatal("GPIB stand-in refused %s", what);
}
} // namespace

template <typename F> F SimGpibBus::resolve(const char* name) {
    auto f = reinterpret_cast<F>(dlsym(library(), name));
    if (!f)
        qFatal("the GPIB stand-in lacks %s", name);
    return f;
}

SimGpibBus::SimGpibBus(const char* description) {
    configure(description);
}

QString SimGpibBus::libraryPath() {
    return QFile::decodeName(K500_GPIBSIM_PATH);
}

void SimGpibBus::useIn(SettingsStore& settings) {
    settings.write(QLatin1String(GpibLibrary::kLibraryKey), libraryPath());
}

void SimGpibBus::configure(const char* description) {
    check(resolve<K500GpibSimConfigure>("k500gpibsim_configure")(description), description);
}

int SimGpibBus::openHandles() const {
    return resolve<K500GpibSimOpenHandles>("k500gpibsim_open_handles")();
}

QStringList SimGpibBus::commands(int address) const {
    const QString log =
        QString::fromLatin1(resolve<K500GpibSimCommands>("k500gpibsim_commands")(address));
    // The log is newline-separated; splitting an empty string would give one empty command, hence
    // the check.
    return log.isEmpty() ? QStringList() : log.split(QLatin1Char('\n'));
}

void SimGpibBus::fault(int address, const char* name, const char* value) {
    check(resolve<K500GpibSimFault>("k500gpibsim_fault")(address, name, value), name);
}

void SimGpibBus::fixedReply(int address, const QByteArray& command, const QByteArray& reply) {
    // QByteArray's data is null-terminated, so it can be passed as a C string.
    check(resolve<K500GpibSimReply>("k500gpibsim_reply")(address, command.constData(),
                                                         reply.constData()),
          "a fixed reply");
}

void SimGpibBus::refuseWrites(int address, int count) {
    check(resolve<K500GpibSimRefuseWrites>("k500gpibsim_refuse_writes")(address, count),
          "refusing writes");
}
