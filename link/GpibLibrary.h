#pragma once

#include "GpibApi.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class SettingsStore;

// The GPIB calls as the utility makes them: one wrapper per call, each followed by a fresh
// copy of the library's status of this thread in ibsta, iberr, ibcnt and ibcntl (16-bit
// values are the low 16 bits, sign-extended). One per program, shared by the GPIB link and
// the options window.
//
// The library is loaded at the first call: the file named by the setting "GPIB_Library", or
// linux-gpib's "libgpib.so.0" through the library search path.
//
// iberr holds the library's error code only after a call that failed (ERR in ibsta) and is 0
// after one that succeeded. linux-gpib leaves its error code as the last failure set it, and
// every caller here judges a call by the error code alone.
class GpibLibrary {
public:
    static constexpr const char* kLibraryKey = "GPIB_Library";
    static constexpr const char* kDefaultLibrary = "libgpib.so.0";

    // The arguments every device handle is taken with: board 0, no secondary address, a
    // time-out of 10 s (code 13), EOI with the last byte written, reads ending at LF.
    static constexpr short kBoard = 0;
    static constexpr short kTimeout10s = 13;
    static constexpr short kEoi = 1;
    static constexpr short kEosLf = 0x40A;

    explicit GpibLibrary(const SettingsStore* settings);
    ~GpibLibrary();
    GpibLibrary(const GpibLibrary&) = delete;
    GpibLibrary& operator=(const GpibLibrary&) = delete;

    // A device handle at primary address `pad` on board 0, or -1.
    short ibdev(short pad);
    short ibdev(short board, short pad, short sad, short tmo, short eot, short eos);
    short ibwrt(short ud, const QByteArray& data);
    // Reads up to buffer.size() bytes into the start of the buffer; the rest of it stays as it
    // was. ibcnt says how many came.
    short ibrd(short ud, QByteArray& buffer);
    short ibonl(short ud, short online);
    // Whether a listener answers at `pad`; the board is given by its index.
    short ibln(short board, short pad, short sad, short& listener);
    short ibclr(short ud);

    short ibsta = 0;
    short iberr = 0;
    short ibcnt = 0;
    qint32 ibcntl = 0;

    bool registered() const { return m_registered; }
    // Told when the library refuses this thread's status variables, with the message for the
    // technician; the program is to end. Until then every call fails as with no board.
    std::function<void(const QString& message)> registrationFailed;
    // Told before (true) and after (false) the calls that may block for the device time-out.
    std::function<void(bool)> blocking;

    // Replaces the library, for tests.
    void setApi(std::unique_ptr<GpibApi> api);

private:
    GpibApi& api();
    bool ensureRegistered();
    void refresh();
    void failAsNoBoard();
    template <typename Call> short call(Call&& c);

    const SettingsStore* m_settings;
    std::unique_ptr<GpibApi> m_api;
    bool m_registered = false;
    bool m_refused = false;
    // The variables a library that wants them is told to keep its status in.
    int m_sta = 0, m_err = 0, m_cnt = 0;
    long m_cntl = 0;
};

// A device handle, given back (taken offline) when it goes, whichever way the work ends.
class GpibHandle {
public:
    GpibHandle(GpibLibrary& library, short ud) : m_library(library), m_ud(ud) {}
    ~GpibHandle() {
        if (m_ud >= 0)
            m_library.ibonl(m_ud, 0);
    }
    GpibHandle(const GpibHandle&) = delete;
    GpibHandle& operator=(const GpibHandle&) = delete;
    short ud() const { return m_ud; }

private:
    GpibLibrary& m_library;
    short m_ud;
};

// Marks the span of calls that may block, for as long as it lives.
class GpibBlocking {
public:
    explicit GpibBlocking(GpibLibrary& library) : m_library(library) {
        if (m_library.blocking)
            m_library.blocking(true);
    }
    ~GpibBlocking() {
        if (m_library.blocking)
            m_library.blocking(false);
    }
    GpibBlocking(const GpibBlocking&) = delete;
    GpibBlocking& operator=(const GpibBlocking&) = delete;

private:
    GpibLibrary& m_library;
};
