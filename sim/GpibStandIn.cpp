// libk500gpibsim.so: linux-gpib's calls over a simulated bus, so that the utility's GPIB
// link, loaded with dlopen as it loads the real library, can be run and tested with no
// board in the machine. See GpibStandIn.h.

#include "GpibStandIn.h"
#include "GpibBus.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

// extern "C" keeps the names unmangled for dlsym, and default visibility exports them even when
// the rest of the library is built hidden.
#define K500_EXPORT extern "C" __attribute__((visibility("default")))

using k500sim::GpibBus;

namespace {

GpibBus& bus() {
    // Lives as long as the process: the calling program may still use the library while
    // its own static objects are torn down.
    static GpibBus* const theBus = [] {
        // Runs only once, on first use, even when several threads reach it together, since a
        // function-local static is initialised once.
        auto* made = new GpibBus;
        const char* description = std::getenv("K500_GPIBSIM");
        QString error;
        // A text that cannot be read is reported and leaves the bus as constructed: a board with
        // nothing on it, so every ibdev then fails with EBUS.
        if (!made->configure(QString::fromLocal8Bit(description ? description : "15=k500"), &error))
            std::fprintf(stderr, "k500gpibsim: K500_GPIBSIM: %s\n", qPrintable(error));
        // An empty K500_GPIBSIM_LOG counts as unset.
        if (const char* log = std::getenv("K500_GPIBSIM_LOG"); log && *log)
            if (!made->setLogFile(QString::fromLocal8Bit(log)))
                std::fprintf(stderr, "k500gpibsim: cannot open log %s\n", log);
        return made;
    }();
    return *theBus;
}

} // namespace

K500_EXPORT int ibdev(int board_index, int pad, int sad, int timo, int send_eoi, int eosmode) {
    return bus().ibdev(board_index, pad, sad, timo, send_eoi, eosmode);
}

K500_EXPORT int ibwrt(int ud, const void* buf, long count) {
    return bus().ibwrt(ud, buf, count);
}

K500_EXPORT int ibrd(int ud, void* buf, long count) {
    return bus().ibrd(ud, buf, count);
}

K500_EXPORT int ibonl(int ud, int onl) {
    return bus().ibonl(ud, onl);
}

K500_EXPORT int ibln(int ud, int pad, int sad, short* found_listener) {
    return bus().ibln(ud, pad, sad, found_listener);
}

K500_EXPORT int ibclr(int ud) {
    return bus().ibclr(ud);
}

K500_EXPORT int ThreadIbsta(void) {
    return GpibBus::threadStatus().sta;
}

K500_EXPORT int ThreadIberr(void) {
    return GpibBus::threadStatus().err;
}

K500_EXPORT int ThreadIbcnt(void) {
    // The long count is narrowed to int here; ThreadIbcntl returns it whole.
    return int(GpibBus::threadStatus().cnt);
}

K500_EXPORT long ThreadIbcntl(void) {
    return GpibBus::threadStatus().cnt;
}

K500_EXPORT int k500gpibsim_configure(const char* description) {
    // A null description is read as empty, which gives a board with nothing on its bus.
    return bus().configure(QString::fromUtf8(description ? description : "")) ? 0 : -1;
}

K500_EXPORT int k500gpibsim_open_handles(void) {
    return bus().openDescriptors();
}

K500_EXPORT const char* k500gpibsim_commands(int address) {
    // Because the buffer is thread_local, the pointer stays good until this thread calls again; an
    // unknown address gives an empty string.
    thread_local QByteArray text;
    const k500sim::CalibratorModel* model = bus().instrument(address);
    text = model ? model->commandLog().join(QLatin1Char('\n')).toLatin1() : QByteArray();
    return text.constData();
}

K500_EXPORT int k500gpibsim_fault(int address, const char* name, const char* value) {
    k500sim::LineShaper* line = bus().line(address);
    // Returns -1 both when no instrument is at the address and when setFault rejects the name or
    // value.
    return line && line->setFault(QString::fromUtf8(name), QString::fromUtf8(value)) ? 0 : -1;
}

K500_EXPORT int k500gpibsim_reply(int address, const char* command, const char* reply) {
    k500sim::CalibratorModel* model = bus().instrument(address);
    if (!model || !command || !reply)
        return -1;
    model->setFixedReply(command, reply);
    return 0;
}

K500_EXPORT int k500gpibsim_refuse_writes(int address, int count) {
    return bus().refuseWrites(address, count) ? 0 : -1;
}

K500_EXPORT int k500gpibsim_identity(int address, const char* text) {
    k500sim::CalibratorModel* model = bus().instrument(address);
    if (!model || !text)
        return -1;
    // The text is taken as Latin-1, unlike the UTF-8 used by the configure and fault calls.
    model->setIdentityText(QString::fromLatin1(text));
    return 0;
}
