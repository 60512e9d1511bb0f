/*
 * Simulates a linux-gpib board. configure() parses a text into a board state and a list of
 * instruments, and ibdev hands out descriptors that name a primary address. ibwrt and ibrd then
 * pass bytes to the Instrument answering at that address. Every ib* call ends in done() or fail(),
 * which write the calling thread's Status and return its sta bits. A write's reply is collected at
 * once into one message, which later reads drain.
 */
#include "GpibBus.h"

#include <QSet>

#include <cstring>

namespace k500sim {

// One listener on the bus. Its replies queue up as messages; a read takes from the first
// and the last byte of each carries EOI.
struct GpibBus::Instrument {
    // line takes &model, so model must stay declared before line. The sink captures this, which
    // holds because instruments live behind unique_ptr and never move.
    explicit Instrument(CalibratorModel::Family family) : model(family), line(&model) {
        line.attach(sink());
    }

    LineSink sink() {
        LineSink sink;
        sink.write = [this](QByteArrayView bytes) {
            replying += bytes;
            return qint64(bytes.size());
        };
        return sink;
    }

    // The device clear: input not yet a command and replies not yet read are dropped.
    void clear() {
        messages.clear();
        replying.clear();
        line.attach(sink());
    }

    // Hands the bytes of one write to the line. EOI on the last byte ends the command as a
    // line end would.
    void receive(QByteArrayView bytes, bool eoi) {
        // A new command drops a reply nobody read, as a message-exchange instrument does.
        messages.clear();
        line.receive(bytes);
        // An EOI write such as "*IDN?" gets a "\n" added so the line sees a finished command; one
        // already ending in CR or LF is left alone.
        if (eoi && !bytes.empty() && !bytes.endsWith('\r') && !bytes.endsWith('\n'))
            line.receive("\n");
        // Whatever the line wrote while taking these bytes becomes one message; an empty reply
        // adds none.
        if (!replying.isEmpty())
            messages.append(std::exchange(replying, {}));
    }

    CalibratorModel model;
    LineShaper line;
    QByteArray replying;
    QList<QByteArray> messages;
    int refusedWrites = 0;
};

GpibBus::Status& GpibBus::threadStatus() {
    // Being thread_local, each thread sees only the status of its own last call.
    thread_local Status status;
    return status;
}

GpibBus::GpibBus() = default;
GpibBus::~GpibBus() = default;

bool GpibBus::configure(const QString& description, QString* error) {
    auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Everything is built in locals and committed only after the whole text parses, so a refused
    // text leaves the bus as it was. For example, "15=k500, 22=k940,noboard" gives an absent board
    // with two instruments.
    Board board = Board::Present;
    std::vector<std::unique_ptr<Instrument>> instruments;
    QSet<int> taken;
    for (const QString& raw : description.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        if (item.compare(QLatin1String("noboard"), Qt::CaseInsensitive) == 0) {
            board = Board::Absent;
            continue;
        }
        if (item.compare(QLatin1String("locked"), Qt::CaseInsensitive) == 0) {
            board = Board::Locked;
            continue;
        }
        const QStringList parts = item.split(QLatin1Char('='));
        bool ok = false;
        const int address = parts.first().trimmed().toInt(&ok);
        // Exactly one '=' is accepted, so "15=k500=x" and "0=k500" are both refused.
        if (parts.size() != 2 || !ok || address < 1 || address > 30)
            return refuse(
                QStringLiteral("\"%1\" is not ADDRESS=MODEL with an address 1..30").arg(item));
        const auto family = CalibratorModel::familyNamed(parts.last().trimmed());
        if (!family)
            return refuse(QStringLiteral("unknown model in \"%1\"").arg(item));
        if (taken.contains(address))
            return refuse(QStringLiteral("two instruments at address %1").arg(address));
        taken.insert(address);
        auto instrument = std::make_unique<Instrument>(*family);
        instrument->model.setGpibAddress(address);
        if (!m_logFile.isEmpty())
            instrument->line.setLogFile(m_logFile);
        instruments.push_back(std::move(instrument));
    }
    m_board = board;
    m_instruments = std::move(instruments);
    // The old descriptors named the old bus, so all of them are dropped.
    m_descriptors.clear();
    return true;
}

bool GpibBus::setLogFile(const QString& path) {
    m_logFile = path;
    for (const auto& instrument : m_instruments)
        if (!instrument->line.setLogFile(path))
            return false;
    return true;
}

// Returns the first instrument whose model holds this address; configure never puts two
// instruments at one address.
GpibBus::Instrument* GpibBus::at(int address) const {
    for (const auto& instrument : m_instruments)
        if (instrument->model.gpibAddress() == address)
            return instrument.get();
    return nullptr;
}

CalibratorModel* GpibBus::instrument(int address) const {
    Instrument* found = at(address);
    return found ? &found->model : nullptr;
}

LineShaper* GpibBus::line(int address) const {
    Instrument* found = at(address);
    return found ? &found->line : nullptr;
}

bool GpibBus::refuseWrites(int address, int count) {
    Instrument* found = at(address);
    if (found)
        found->refusedWrites = count;
    return found;
}

const GpibBus::Descriptor* GpibBus::device(int ud) const {
    const auto it = m_descriptors.constFind(ud);
    return it == m_descriptors.constEnd() ? nullptr : &it.value();
}

const GpibBus::Descriptor* GpibBus::openDevice(int ud) {
    const Descriptor* d = device(ud);
    if (!d)
        fail(m_board == Board::Absent ? ENEB : EDVR);
    return d;
}

GpibBus::Instrument* GpibBus::listenerAt(const Descriptor& d) {
    Instrument* instrument = at(d.pad);
    if (!instrument)
        fail(ENOL);
    return instrument;
}

int GpibBus::done(int extraStatus, long count) {
    Status& s = threadStatus();
    s.sta = CMPL | extraStatus;
    s.cnt = count;
    return s.sta;
}

// Unlike done(), this sets err, and done() leaves err untouched; the count is zeroed.
int GpibBus::fail(int error, int extraStatus) {
    Status& s = threadStatus();
    s.sta = ERR | CMPL | extraStatus;
    s.err = error;
    s.cnt = 0;
    return s.sta;
}

bool GpibBus::boardUsable(int ud) {
    if (m_board == Board::Absent) {
        fail(ENEB);
        return false;
    }
    // Descriptor 0 is the board itself and needs no entry.
    if (ud != 0 && !device(ud)) {
        fail(EDVR);
        return false;
    }
    return true;
}

int GpibBus::ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
    // Failures return -1 with the status left in threadStatus(); the comma operator runs fail()
    // first. An absent board is checked before a locked one, and an empty bus before a full table.
    if (board != 0 || m_board == Board::Absent)
        return fail(ENEB), -1;
    if (m_board == Board::Locked)
        return fail(ELCK), -1;
    if (pad < 0 || pad > 30 || sad != 0 || tmo < 0 || tmo > 17)
        return fail(EARG), -1;
    // Nothing on the bus holds the handshake lines: the board reports a bus error.
    if (m_instruments.empty())
        return fail(EBUS), -1;
    if (m_descriptors.size() >= kMaxDevices)
        return fail(ETAB), -1;
    // Takes the lowest free number from 16: with 16 and 18 open, the next is 17.
    int ud = kFirstDevice;
    while (m_descriptors.contains(ud))
        ++ud;
    m_descriptors.insert(ud, {pad, eos, eot != 0});
    done(0, 0);
    return ud;
}

int GpibBus::ibonl(int ud, int online) {
    if (ud == 0)
        return m_board == Board::Absent ? fail(ENEB) : done(0, 0);
    if (!device(ud))
        return fail(EDVR);
    // Any nonzero online keeps the descriptor; zero frees its number for ibdev.
    if (online == 0)
        m_descriptors.remove(ud);
    return done(0, 0);
}

int GpibBus::ibln(int ud, int pad, int sad, short* listener) {
    if (!boardUsable(ud))
        return threadStatus().sta;
    if (m_board == Board::Locked)
        return fail(ELCK);
    if (pad < 0 || pad > 30 || sad != 0 || !listener)
        return fail(EARG);
    if (m_instruments.empty())
        return fail(EBUS);
    *listener = at(pad) ? 1 : 0;
    return done(0, 0);
}

int GpibBus::ibclr(int ud) {
    const Descriptor* d = openDevice(ud);
    Instrument* instrument = d ? listenerAt(*d) : nullptr;
    // openDevice or listenerAt has already set the failure, and its status is returned as it
    // stands.
    if (!instrument)
        return threadStatus().sta;
    instrument->clear();
    return done(0, 0);
}

int GpibBus::ibwrt(int ud, const void* data, long count) {
    const Descriptor* d = openDevice(ud);
    Instrument* instrument = d ? listenerAt(*d) : nullptr;
    if (!instrument)
        return threadStatus().sta;
    if (count < 0 || (count > 0 && !data))
        return fail(EARG);
    // A refused write times out without handing any bytes to the instrument, and uses up one of
    // the count.
    if (instrument->refusedWrites > 0) {
        --instrument->refusedWrites;
        return fail(EABO, TIMO);
    }
    instrument->receive(QByteArrayView(static_cast<const char*>(data), count), d->eot);
    return done(0, count);
}

int GpibBus::ibrd(int ud, void* buffer, long count) {
    const Descriptor* d = openDevice(ud);
    if (!d)
        return threadStatus().sta;
    if (count < 0 || (count > 0 && !buffer))
        return fail(EARG);
    // The instrument is looked up directly rather than through listenerAt, so a missing instrument
    // reads as a time-out, not as no listener.
    Instrument* instrument = at(d->pad);
    // No talker, or nothing to say: the device time-out, at once.
    if (!instrument || instrument->messages.isEmpty())
        return fail(EABO, TIMO);
    QByteArray& message = instrument->messages.first();
    const bool eosEnds = d->eos & REOS;
    const char eosChar = char(d->eos & 0xFF);
    qsizetype n = 0;
    bool end = false;
    // Copies up to count bytes, stopping just after the EOS character when REOS is set. For
    // "1.000\r\n" with eos REOS|'\r', a read of 100 takes six bytes with END and leaves "\n" as
    // the message's tail. Without REOS, a read of 3 takes "1.0" without END, and a following read
    // of 100 takes the remaining four bytes with END.
    while (n < count && n < message.size()) {
        const char c = message.at(n++);
        if (eosEnds && c == eosChar) {
            end = true;
            break;
        }
    }
    std::memcpy(buffer, message.constData(), size_t(n));
    message.remove(0, n);
    if (message.isEmpty()) {
        end = true; // the byte that came with EOI
        instrument->messages.removeFirst();
    }
    return done(end ? END : 0, long(n));
}

} // namespace k500sim
