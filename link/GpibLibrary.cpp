/*
 * Each GPIB wrapper passes a lambda to call(). call() first makes sure this thread's status
 * variables are registered, then runs the lambda on the library, which is loaded at first use, and
 * then refresh() copies the thread's status into the public ibsta, iberr, ibcnt and ibcntl. A
 * refused registration is remembered, so every later call fails at once as if there were no board,
 * without asking the library again. setApi clears both flags, so a replaced library is asked
 * afresh.
 */
#include "GpibLibrary.h"

#include "SettingsStore.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

GpibLibrary::GpibLibrary(const SettingsStore* settings) : m_settings(settings) {}

GpibLibrary::~GpibLibrary() = default;

void GpibLibrary::setApi(std::unique_ptr<GpibApi> api) {
    m_api = std::move(api);
    m_registered = false;
    m_refused = false;
}

GpibApi& GpibLibrary::api() {
    if (!m_api) {
        // With no settings store, or a setting that is blank after trimming (such as "  "), the
        // default library name is used.
        QString path = m_settings ? m_settings->read(QLatin1String(kLibraryKey)) : QString();
        if (path.trimmed().isEmpty())
            path = QLatin1String(kDefaultLibrary);
        m_api = LoadGpibApi(path.trimmed());
    }
    return *m_api;
}

bool GpibLibrary::ensureRegistered() {
    if (m_registered)
        return true;
    if (m_refused)
        return false;
    GpibApi& library = api();
    int result = library.RegisterGpibGlobalsForThread(&m_sta, &m_err, &m_cnt, &m_cntl);
    // A result of 1 means the thread was registered already. After unregistering and registering
    // again it is counted as done, whatever the second attempt returns.
    if (result == 1) {
        // Left over from before: start afresh.
        library.UnregisterGpibGlobalsForThread();
        library.RegisterGpibGlobalsForThread(&m_sta, &m_err, &m_cnt, &m_cntl);
        result = 0;
    }
    if (result == 0) {
        m_registered = true;
        return true;
    }
    QString message;
    // Only codes 2 and 3 unregister before giving up; any other nonzero code, such as 4, gets the
    // unknown-error message.
    if (result == 2 || result == 3) {
        message =
            result == 2
                ? QStringLiteral("Operating System is not multi-threaded. Quitting the Program!")
                : QStringLiteral("Unable to register GPIB thread globals. Quitting the Program!");
        library.UnregisterGpibGlobalsForThread();
    } else {
        message =
            QStringLiteral("Unknown Error for Registering GPIB Globals!!! Quitting the Program!");
    }
    m_refused = true;
    // With no handler set, the message only goes to the log, and the calls go on failing as with
    // no board.
    if (registrationFailed)
        registrationFailed(message);
    else
        qCritical("%s", qPrintable(message));
    return false;
}

void GpibLibrary::refresh() {
    GpibApi& library = api();
    m_sta = library.ThreadIbsta();
    m_err = (m_sta & Gpib::ERR) ? library.ThreadIberr() : 0;
    m_cnt = library.ThreadIbcnt();
    m_cntl = library.ThreadIbcntl();
    // The casts keep the low 16 bits, so a status with the ERR bit 0x8000 makes ibsta negative.
    ibsta = short(m_sta);
    iberr = short(m_err);
    ibcnt = short(m_cnt);
    ibcntl = qint32(m_cntl);
}

void GpibLibrary::failAsNoBoard() {
    ibsta = short(Gpib::ERR);
    iberr = Gpib::ENEB;
    ibcnt = 0;
    ibcntl = 0;
}

template <typename Call> short GpibLibrary::call(Call&& c) {
    // -1 is also what ibdev then hands back as the device handle.
    if (!ensureRegistered()) {
        failAsNoBoard();
        return -1;
    }
    const int result = c(api());
    refresh();
    return short(result);
}

short GpibLibrary::ibdev(short pad) {
    return ibdev(kBoard, pad, 0, kTimeout10s, kEoi, kEosLf);
}

short GpibLibrary::ibdev(short board, short pad, short sad, short tmo, short eot, short eos) {
    return call([&](GpibApi& l) { return l.ibdev(board, pad, sad, tmo, eot, eos); });
}

short GpibLibrary::ibwrt(short ud, const QByteArray& data) {
    return call([&](GpibApi& l) { return l.ibwrt(ud, data.constData(), long(data.size())); });
}

short GpibLibrary::ibrd(short ud, QByteArray& buffer) {
    // The library writes into a zero-filled buffer of the same size, and only the ibcntl bytes it
    // reports are copied back. For example, with 128 bytes offered and 5 received, the first 5
    // bytes are replaced and the other 123 keep their old contents; a negative or oversized count
    // is clamped into 0 to 128.
    QByteArray read(buffer.size(), '\0');
    const short result =
        call([&](GpibApi& l) { return l.ibrd(ud, read.data(), long(read.size())); });
    const qsizetype n = std::clamp<qsizetype>(ibcntl, 0, buffer.size());
    std::memcpy(buffer.data(), read.constData(), size_t(n));
    return result;
}

short GpibLibrary::ibonl(short ud, short online) {
    return call([&](GpibApi& l) { return l.ibonl(ud, online); });
}

short GpibLibrary::ibln(short board, short pad, short sad, short& listener) {
    // The listener is cleared first, so a call that fails without writing it leaves 0.
    listener = 0;
    return call([&](GpibApi& l) { return l.ibln(board, pad, sad, &listener); });
}

short GpibLibrary::ibclr(short ud) {
    return call([&](GpibApi& l) { return l.ibclr(ud); });
}
