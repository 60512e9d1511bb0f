#pragma once

#include <QString>

#include <memory>

// The GPIB library's calls as the library itself offers them, one process-wide set per
// loaded library: linux-gpib's libgpib.so.0, the stand-in built with the simulator, or a
// test's own. GpibLibrary puts the utility's conventions on top.
class GpibApi {
public:
    virtual ~GpibApi() = default;

    virtual int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) = 0;
    virtual int ibwrt(int ud, const void* data, long count) = 0;
    virtual int ibrd(int ud, void* buffer, long count) = 0;
    virtual int ibonl(int ud, int online) = 0;
    virtual int ibln(int ud, int pad, int sad, short* listener) = 0;
    virtual int ibclr(int ud) = 0;

    // The status the last call of this thread left.
    virtual int ThreadIbsta() = 0;
    virtual int ThreadIberr() = 0;
    virtual int ThreadIbcnt() = 0;
    virtual long ThreadIbcntl() = 0;

    // Libraries that keep their status in variables of the caller's are told where they
    // are, once per thread: 0 done, 1 the thread was registered already, 2 the system has
    // no threads, 3 registration failed. linux-gpib keeps its status per thread by itself,
    // so for it there is nothing to do.
    virtual int RegisterGpibGlobalsForThread(int* sta, int* err, int* cnt, long* cntl) {
        (void)sta, (void)err, (void)cnt, (void)cntl;
        return 0;
    }
    virtual int UnregisterGpibGlobalsForThread() { return 0; }
};

// The library at `path` (a file name for the library search path, LD_LIBRARY_PATH included,
// or a path with a slash), loaded at first use and kept until the program ends. When it
// cannot be loaded, or lacks one of the calls, the result behaves as a library that finds
// no interface board: every call fails with error 7.
std::unique_ptr<GpibApi> LoadGpibApi(const QString& path);

// The library's status bits and error codes that the utility looks at.
namespace Gpib {
constexpr int ERR = 0x8000;
constexpr short EABO = 6;  // I/O aborted: the time-out ended it
constexpr short ENEB = 7;  // no interface board
constexpr short EBUS = 14; // bus error: no devices on the bus
constexpr short ELCK = 21; // board locked by another program
} // namespace Gpib
