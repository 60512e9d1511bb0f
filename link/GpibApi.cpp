/*
 * Opens the GPIB library with dlopen and looks up each of its ten calls by name into a Calls
 * table. SharedLibraryApi forwards every call through that table. When the library will not open,
 * or any call is missing, a NoBoardApi comes back instead, so callers always get a usable object
 * and only ever see the calls fail. On that failure path, handles are -1, status has ERR set, the
 * error is ENEB and counts are 0.
 */
#include "GpibApi.h"

#include <QDebug>
#include <QFile>

#include <dlfcn.h>

namespace {

// A library that finds no interface board.
class NoBoardApi : public GpibApi {
public:
    // -1 is the handle that callers already treat as "no device".
    int ibdev(int, int, int, int, int, int) override { return -1; }
    int ibwrt(int, const void*, long) override { return Gpib::ERR; }
    int ibrd(int, void*, long) override { return Gpib::ERR; }
    int ibonl(int, int) override { return Gpib::ERR; }
    int ibln(int, int, int, short*) override { return Gpib::ERR; }
    int ibclr(int) override { return Gpib::ERR; }
    int ThreadIbsta() override { return Gpib::ERR; }
    // ENEB is the error code 7 that the header promises for a library without a board.
    int ThreadIberr() override { return Gpib::ENEB; }
    int ThreadIbcnt() override { return 0; }
    long ThreadIbcntl() override { return 0; }
};

// linux-gpib's calls, with the signatures of its <gpib/ib.h>.
struct Calls {
    int (*ibdev)(int, int, int, int, int, int);
    int (*ibwrt)(int, const void*, long);
    int (*ibrd)(int, void*, long);
    int (*ibonl)(int, int);
    int (*ibln)(int, int, int, short*);
    int (*ibclr)(int);
    int (*ThreadIbsta)();
    int (*ThreadIberr)();
    int (*ThreadIbcnt)();
    long (*ThreadIbcntl)();
};

// The table is copied in at construction, so every pointer in it was found before this object
// exists.
class SharedLibraryApi : public GpibApi {
public:
    explicit SharedLibraryApi(const Calls& calls) : m_calls(calls) {}
    int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) override {
        return m_calls.ibdev(board, pad, sad, tmo, eot, eos);
    }
    int ibwrt(int ud, const void* data, long count) override {
        return m_calls.ibwrt(ud, data, count);
    }
    int ibrd(int ud, void* buffer, long count) override { return m_calls.ibrd(ud, buffer, count); }
    int ibonl(int ud, int online) override { return m_calls.ibonl(ud, online); }
    int ibln(int ud, int pad, int sad, short* listener) override {
        return m_calls.ibln(ud, pad, sad, listener);
    }
    int ibclr(int ud) override { return m_calls.ibclr(ud); }
    int ThreadIbsta() override { return m_calls.ThreadIbsta(); }
    int ThreadIberr() override { return m_calls.ThreadIberr(); }
    int ThreadIbcnt() override { return m_calls.ThreadIbcnt(); }
    long ThreadIbcntl() override { return m_calls.ThreadIbcntl(); }

private:
    const Calls m_calls;
};

// The looked-up address is stored even when it is null. The false result makes the chain of &&
// stop at the first missing name, and the later pointers stay null from Calls c{}.
template <typename F> bool resolve(void* handle, const char* name, F& call) {
    call = reinterpret_cast<F>(dlsym(handle, name));
    return call != nullptr;
}

} // namespace

std::unique_ptr<GpibApi> LoadGpibApi(const QString& path) {
    // A complete library is never closed: it keeps its descriptors and status for the whole
    // program.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // With RTLD_NOW every symbol is bound at load time, so a library whose own dependencies are
    // missing fails here rather than at its first call.
    if (!handle) {
        qInfo("GPIB library not loaded: %s", dlerror());
        return std::make_unique<NoBoardApi>();
    }
    Calls c{};
    const bool complete = resolve(handle, "ibdev", c.ibdev) && resolve(handle, "ibwrt", c.ibwrt) &&
                          resolve(handle, "ibrd", c.ibrd) && resolve(handle, "ibonl", c.ibonl) &&
                          resolve(handle, "ibln", c.ibln) && resolve(handle, "ibclr", c.ibclr) &&
                          resolve(handle, "ThreadIbsta", c.ThreadIbsta) &&
                          resolve(handle, "ThreadIberr", c.ThreadIberr) &&
                          resolve(handle, "ThreadIbcnt", c.ThreadIbcnt) &&
                          resolve(handle, "ThreadIbcntl", c.ThreadIbcntl);
    if (!complete) {
        qInfo("GPIB library %s lacks a call the utility needs", qPrintable(path));
        // Closing is only done on this path, because no pointer from the handle outlives this
        // function.
        dlclose(handle); // nothing of it is used
        return std::make_unique<NoBoardApi>();
    }
    return std::make_unique<SharedLibraryApi>(c);
}
