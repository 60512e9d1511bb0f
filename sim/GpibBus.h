#pragma once

#include "CalibratorModel.h"
#include "LineShaper.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

namespace k500sim {

// A GPIB interface board and its bus, as linux-gpib presents them: device descriptors from
// ibdev, the ib* calls the utility makes, and the status of the calling thread. The listeners
// are simulated instruments, a CalibratorModel each behind a LineShaper (so the command log,
// a log file and the faults that shape a reply's bytes apply as on a serial line). The reply
// to one write is one message, its last byte sent with EOI.
//
// The stand-in does not wait out the device time-out: a read with nothing to read fails at
// once with the time-out status. Faults that only delay or pace a reply (slowMs, split
// delays, baud, flood, hangupMidReply) therefore leave the read empty-handed.
class GpibBus {
public:
    // The library's status bits and error codes.
    enum : int { ERR = 0x8000, TIMO = 0x4000, END = 0x2000, CMPL = 0x100 };
    enum : int { EDVR = 0, ENOL = 2, EARG = 4, EABO = 6, ENEB = 7, EBUS = 14, ETAB = 20 };
    // "Address or board locked": the number NI-488.2 gives it.
    static constexpr int ELCK = 21;
    // End-of-string mode: reads end on the character in the low byte.
    static constexpr int REOS = 0x400;
    // Device descriptors start above the board descriptors, as linux-gpib's do.
    static constexpr int kFirstDevice = 16;
    static constexpr int kMaxDevices = 64;

    // The status the last call of this thread left (ThreadIbsta and friends). As with
    // linux-gpib, the error code keeps its value until the next call that fails.
    struct Status {
        int sta = 0;
        int err = 0;
        long cnt = 0;
    };
    static Status& threadStatus();

    GpibBus();
    ~GpibBus();

    // Replaces board and bus with the described ones: a comma-separated list of
    // ADDRESS=MODEL (address 1..30, model k500, k940, v746 or foreign), and the words
    // "noboard" (no interface board) and "locked" (another program holds the board).
    // An empty text is a board with nothing on its bus. False, and nothing changed, for a
    // text that cannot be read; `error` then says why.
    bool configure(const QString& description, QString* error = nullptr);
    // Every instrument appends the commands it receives to this file.
    bool setLogFile(const QString& path);

    // The instrument now answering at `address`, and its line; null when none.
    CalibratorModel* instrument(int address) const;
    LineShaper* line(int address) const;
    // The next `count` writes to the instrument at `address` time out, as with an
    // instrument too busy to take the bytes; it still listens. False when none is there.
    bool refuseWrites(int address, int count);
    // Device descriptors taken with ibdev and not yet given back with ibonl.
    int openDescriptors() const { return int(m_descriptors.size()); }

    int ibdev(int board, int pad, int sad, int tmo, int eot, int eos);
    int ibwrt(int ud, const void* data, long count);
    int ibrd(int ud, void* buffer, long count);
    int ibonl(int ud, int online);
    int ibln(int ud, int pad, int sad, short* listener);
    int ibclr(int ud);

private:
    struct Instrument;
    struct Descriptor {
        int pad = 0;
        int eos = 0;
        bool eot = true;
    };
    enum class Board { Present, Absent, Locked };

    Instrument* at(int address) const;
    const Descriptor* device(int ud) const;
    // The device `ud` names, or null with the failure set.
    const Descriptor* openDevice(int ud);
    // The instrument listening at the device's address, or null with "no listener" set.
    Instrument* listenerAt(const Descriptor& d);
    bool boardUsable(int ud);
    int done(int extraStatus, long count);
    int fail(int error, int extraStatus = 0);

    Board m_board = Board::Present;
    std::vector<std::unique_ptr<Instrument>> m_instruments;
    QMap<int, Descriptor> m_descriptors;
    QString m_logFile;
};

} // namespace k500sim
