/*
 * Tests LineShaper, which takes bytes through receive(), cuts them into commands, announces each
 * one with commandReceived, has the CalibratorModel answer, and writes the reply to an attached
 * LineSink as the LineFaults bend it. A Rig wires a model with a frozen clock, a shaper and a
 * MemoryLine. The MemoryLine records each accepted write with its time, can refuse bytes when it
 * is full, and reports unread bytes that drain by a set amount on each poll. The tests check the
 * bytes written and their lower and upper time bounds, flow control through resume(), hang-up,
 * detach and reattach, setting faults by name, and the command log file.
 */
#include "CalibratorModel.h"
#include "LineShaper.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using k500sim::CalibratorModel;
using k500sim::LineFaults;
using k500sim::LineShaper;
using k500sim::LineSink;

// QTest::addColumn and QFETCH need LineFaults registered as a metatype.
Q_DECLARE_METATYPE(LineFaults)

namespace {

// The rows expect this reply to *IDN? from a model with its default identity.
const QByteArray kIdentity = "Raroredodi,K524,100123,V2.04\r";
// The information reply at the rig's frozen clock.
const QByteArray kInfo = "V2.04\rBuild 1187\rK524\r01/03/27\r09:05:07\r*0\r";

// The far end of a line, in memory: every write with the time it came, on a clock started
// before anything is sent, and a reader that can fall behind.
struct MemoryLine {
    // One accepted chunk, stamped with the line's clock when the shaper handed it over.
    struct Write {
        QByteArray bytes;
        qint64 atNs = 0;
    };
    QList<Write> writes;
    // Restarted by Rig::send, or by hand for a fresh line, so each stamp counts from the latest
    // command going in.
    QElapsedTimer clock;
    // Bytes it takes before the reader has to make room; negative for no limit.
    qint64 room = -1;
    // What unread() reports, less readPerPoll after each time it is asked.
    qint64 unreadBytes = 0;
    // Amount the reader drains between polls; zero means it never reads.
    qint64 readPerPoll = 0;
    // The value unread() last returned, or -1 if it was never asked.
    qint64 lastUnread = -1;
    // Writes turned away because the line was full.
    int refused = 0;
    // hangUp() calls are counted, and the unread figure last reported at that moment is kept, so a
    // test can see whether the shaper waited for the reader to drain.
    int hangUps = 0;
    qint64 unreadAtHangUp = -1;

    // The lambdas hold this, so the MemoryLine must stay in place while a shaper has its sink.
    LineSink sink() {
        return {
            .write = [this](QByteArrayView data) { return write(data); },
            .unread =
                [this] {
                    lastUnread = unreadBytes;
                    // With 30 unread and 10 read per poll, successive polls report 30, 20, 10, 0,
                    // 0.
                    unreadBytes = qMax<qint64>(0, unreadBytes - readPerPoll);
                    return lastUnread;
                },
            .hangUp =
                [this] {
                    ++hangUps;
                    unreadAtHangUp = lastUnread;
                },
        };
    }

    qint64 write(QByteArrayView data) {
        // With room 5, an 8-byte write takes 5 and leaves room 0; the next write takes 0, is
        // counted as refused, and returns 0.
        const qint64 taken = room < 0 ? data.size() : qMin(room, data.size());
        if (room >= 0)
            room -= taken;
        if (taken > 0)
            writes.append({data.first(taken).toByteArray(), clock.nsecsElapsed()});
        else
            ++refused;
        return taken;
    }

    QByteArray all() const {
        QByteArray out;
        for (const Write& w : writes)
            out += w.bytes;
        return out;
    }

    // Keeps the write boundaries that all() joins, so split tests can check each piece.
    QList<QByteArray> pieces() const {
        QList<QByteArray> out;
        for (const Write& w : writes)
            out.append(w.bytes);
        return out;
    }
};

// A model with a frozen clock behind a shaper writing to a MemoryLine.
struct Rig {
    CalibratorModel model;
    LineShaper shaper{&model};
    MemoryLine line;
    // Records the argument of each commandReceived in emission order.
    QSignalSpy received{&shaper, &LineShaper::commandReceived};

    explicit Rig(const LineFaults& faults = {}) {
        // A fixed time, so the date and time lines in kInfo match on every run.
        model.setClock([] { return QDateTime(QDate(2027, 3, 1), QTime(9, 5, 7)); });
        shaper.setFaults(faults);
        shaper.attach(line.sink());
    }

    void send(QByteArrayView bytes) {
        // The clock restarts at each send, so timing tests send only once.
        line.clock.start();
        shaper.receive(bytes);
    }

    QStringList commands() const {
        QStringList out;
        for (const QList<QVariant>& args : received)
            out.append(args.at(0).toString());
        return out;
    }
};

} // namespace

class TestShaper : public QObject {
    Q_OBJECT
private slots:
    void shapesTheReply_data();
    void shapesTheReply();
    void commandReceivedComesBeforeTheAnswer();
    void splitPiecesWaitTheirTurn_data();
    void splitPiecesWaitTheirTurn();
    void pacingKeepsToTheBaudRate_data();
    void pacingKeepsToTheBaudRate();
    void slowReaderGetsEveryByte();
    void hangUpMidReply_data();
    void hangUpMidReply();
    void garbageHasNoLineEndOrStatus();
    void floodRunsUntilStopped();
    void detachDropsWhatIsInFlight();
    void faultsByName_data();
    void faultsByName();
    void commandsAppendToTheLogFile();
};

// What comes back for the bytes sent, whether they arrive at once or a byte at a time.
void TestShaper::shapesTheReply_data() {
    QTest::addColumn<LineFaults>("faults");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("commands");

    // Shorthands for the rows that need a single fault.
    const LineFaults echo{.echo = true};
    const LineFaults crlf{.crlf = true};
    const LineFaults silent{.silent = true};

    QTest::newRow("CR ends a command")
        << LineFaults{} << QByteArray("*IDN?\r") << kIdentity << QStringList{"*IDN?"};
    QTest::newRow("LF ends a command")
        << LineFaults{} << QByteArray("*IDN?\n") << kIdentity << QStringList{"*IDN?"};
    // CR then LF ends one line, so "T" is not preceded by an empty command.
    QTest::newRow("CR LF is one line end") << LineFaults{} << QByteArray("*IDN?\r\nT\r\n")
                                           << kIdentity + kInfo << QStringList{"*IDN?", "T"};
    // LF then CR counts as two line ends; the second gives an empty command that is reported but
    // gets no reply.
    QTest::newRow("LF CR is two") << LineFaults{} << QByteArray("*IDN?\n\r") << kIdentity
                                  << QStringList{"*IDN?", ""};
    QTest::newRow("lone CRs are empty commands")
        << LineFaults{} << QByteArray("\r\r") << QByteArray() << QStringList{"", ""};
    QTest::newRow("blanks trimmed")
        << LineFaults{} << QByteArray(" \t*IDN? \r") << kIdentity << QStringList{"*IDN?"};
    QTest::newRow("unfinished line waits")
        << LineFaults{} << QByteArray("*IDN?") << QByteArray() << QStringList{};
    QTest::newRow("command without reply") << LineFaults{} << QByteArray("SYSTEM:REBOOT\r")
                                           << QByteArray() << QStringList{"SYSTEM:REBOOT"};
    // Every CR that ends a reply line becomes CR LF.
    QTest::newRow("crlf on every line")
        << crlf << QByteArray("T\r") << QByteArray(kInfo).replace("\r", "\r\n") << QStringList{"T"};
    // The echo repeats the line as typed, leading blank included, while the reported command is
    // trimmed and its case left as sent.
    QTest::newRow("echo as typed, then the reply")
        << echo << QByteArray(" *idn?\r") << " *idn?\r" + kIdentity << QStringList{"*idn?"};
    // The password reply is the status "*0", and with crlf both the echo and the reply end in CR
    // LF.
    QTest::newRow("echo with crlf")
        << LineFaults{.crlf = true, .echo = true} << QByteArray("SYSTEM:PASSWORD 5820163\r")
        << QByteArray("SYSTEM:PASSWORD 5820163\r\n*0\r\n")
        << QStringList{"SYSTEM:PASSWORD 5820163"};
    // Lines that are empty after trimming are still reported, but nothing is echoed for them.
    QTest::newRow("echo skips empty lines")
        << echo << QByteArray("\r \r") << QByteArray() << QStringList{"", ""};
    QTest::newRow("echo of a command without reply")
        << echo << QByteArray("L\r") << QByteArray("L\r") << QStringList{"L"};
    QTest::newRow("silent still hears")
        << silent << QByteArray("SYSTEM:PASSWORD 5820163\rT\r") << QByteArray()
        << QStringList{"SYSTEM:PASSWORD 5820163", "T"};
    // Only the first 5 bytes of the 29-byte identity reply get out.
    QTest::newRow("cut-at stops a longer reply") << LineFaults{.cutAt = 5} << QByteArray("*IDN?\r")
                                                 << kIdentity.left(5) << QStringList{"*IDN?"};
    QTest::newRow("cut-at leaves a shorter reply whole")
        << LineFaults{.cutAt = int(kInfo.size())} << QByteArray("T\r") << kInfo << QStringList{"T"};
    // With no pause between pieces, splitting changes only where writes break, not the bytes.
    QTest::newRow("split pieces add up")
        << LineFaults{.split = 4, .splitDelayMs = 0} << QByteArray("*IDN?\rT\r")
        << kIdentity + kInfo << QStringList{"*IDN?", "T"};
}

void TestShaper::shapesTheReply() {
    QFETCH(LineFaults, faults);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(QStringList, commands);

    // Empty commands are reported by the signal but left out of both command logs.
    QStringList logged;
    for (const QString& c : commands)
        if (!c.isEmpty())
            logged.append(c);

    // A fresh Rig for each pass, so feeding the same input all at once or one byte per call must
    // give the same bytes and commands.
    for (const bool byteAtATime : {false, true}) {
        Rig rig(faults);
        if (byteAtATime) {
            for (const char c : std::as_const(input))
                rig.send(QByteArrayView(&c, 1));
        } else {
            rig.send(input);
        }
        // QTRY polls the event loop, since some faults deliver the reply from timers.
        QTRY_COMPARE(rig.line.all(), output);
        QCOMPARE(rig.commands(), commands);
        QCOMPARE(rig.shaper.commandLog(), logged);
        // The model was asked and acted, silent line or not.
        QCOMPARE(rig.model.commandLog(), logged);
    }
}

// A slot on commandReceived runs before the reply is built: changing the identity there changes
// the *IDN? answer, and detaching at "T" stops both its reply and the third command, which is
// never reported.
void TestShaper::commandReceivedComesBeforeTheAnswer() {
    Rig rig;
    connect(&rig.shaper, &LineShaper::commandReceived, [&](const QString& command) {
        if (command == u"*IDN?")
            rig.model.setIdentityText(QStringLiteral("Othermaker,X1,1,1.0"));
        else if (command == u"T")
            rig.shaper.detach();
    });
    rig.send("*IDN?\rT\r*IDN?\r");
    // The line went down at "T": neither its reply nor anything after it was written.
    QCOMPARE(rig.line.all(), QByteArray("Othermaker,X1,1,1.0\r"));
    QCOMPARE(rig.commands(), (QStringList{"*IDN?", "T"}));
    QVERIFY(!rig.shaper.isAttached());
}

// Each piece comes no sooner than its wait allows: a lower bound only, which a busy machine
// cannot break; a timer never fires early.
void TestShaper::splitPiecesWaitTheirTurn_data() {
    QTest::addColumn<LineFaults>("faults");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<int>>("waitsMs");

    using B = QList<QByteArray>;
    using W = QList<int>;
    // The 29-byte reply cut every 4 bytes gives seven full pieces and a 1-byte last one; the first
    // goes at once and each later one waits 25 ms.
    QTest::newRow("4-byte pieces")
        << LineFaults{.split = 4, .splitDelayMs = 25} << QByteArray("*IDN?\r")
        << B{"Raro", "redo", "di,K", "524,", "1001", "23,V", "2.04", "\r"}
        << W{0, 25, 25, 25, 25, 25, 25, 25};
    // The split counts bytes after crlf is applied: the 4-byte "*0\r\n" becomes "*0\r" and then
    // "\n".
    QTest::newRow("split after crlf")
        << LineFaults{.split = 3, .splitDelayMs = 20, .crlf = true}
        << QByteArray("SYSTEM:PASSWORD 5820163\r") << B{"*0\r", "\n"} << W{0, 20};
    QTest::newRow("slow start, whole reply")
        << LineFaults{.slowMs = 60} << QByteArray("*IDN?\r") << B{kIdentity} << W{60};
    // The first piece waits slowMs and each later one waits splitDelayMs; 29 bytes cut every 10
    // give 10, 10 and 9.
    QTest::newRow("slow start, then pieces")
        << LineFaults{.split = 10, .splitDelayMs = 20, .slowMs = 40} << QByteArray("*IDN?\r")
        << B{"Raroredodi", ",K524,1001", "23,V2.04\r"} << W{40, 20, 20};
    // The echo is written at once; only the reply waits out slowMs.
    QTest::newRow("echo goes ahead of a slow reply")
        << LineFaults{.slowMs = 50, .echo = true} << QByteArray("*IDN?\r")
        << B{"*IDN?\r", kIdentity} << W{0, 50};
}

void TestShaper::splitPiecesWaitTheirTurn() {
    QFETCH(LineFaults, faults);
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<int>, waitsMs);
    QCOMPARE(pieces.size(), waitsMs.size());

    Rig rig(faults);
    rig.send(input);
    QTRY_COMPARE(rig.line.pieces(), pieces);
    // Starts at the clock's zero, so the first wait is measured from the command going in.
    qint64 previousNs = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const qint64 atNs = rig.line.writes.at(i).atNs;
        // 1 ms of slack for the clocks' rounding.
        QVERIFY2(atNs - previousNs >= (waitsMs.at(i) - 1) * 1'000'000LL,
                 qPrintable(QStringLiteral("piece %1 came %2 ms after the one before, not %3")
                                .arg(i)
                                .arg((atNs - previousNs) / 1e6)
                                .arg(waitsMs.at(i))));
        previousNs = atNs;
    }
}

// At no write has the line carried more than the baud rate allows since the command went in:
// an upper bound on the rate, which a slow machine cannot break.
void TestShaper::pacingKeepsToTheBaudRate_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<LineFaults>("faults");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("1200 baud") << 1200 << LineFaults{} << kIdentity + kInfo;
    QTest::newRow("9600 baud") << 9600 << LineFaults{} << kIdentity + kInfo;
    QTest::newRow("echo is paced too")
        << 4800 << LineFaults{.echo = true} << "*IDN?\r" + kIdentity + "T\r" + kInfo;
    QTest::newRow("pieces without a pause")
        << 2400 << LineFaults{.split = 7, .splitDelayMs = 0} << kIdentity + kInfo;
}

void TestShaper::pacingKeepsToTheBaudRate() {
    QFETCH(int, baud);
    QFETCH(LineFaults, faults);
    QFETCH(QByteArray, output);

    Rig rig(faults);
    // Set before sending, so every byte of the reply is paced.
    rig.shaper.setBaud(baud);
    rig.send("*IDN?\rT\r");
    QTRY_COMPARE(rig.line.all(), output);
    qint64 sent = 0;
    for (const MemoryLine::Write& w : std::as_const(rig.line.writes)) {
        sent += w.bytes.size();
        // 10 bits a byte: `sent` bytes take sent * 10 / baud seconds.
        QVERIFY2(
            sent * 10'000'000'000LL <= w.atNs * baud,
            qPrintable(QStringLiteral("%1 bytes out after %2 ms").arg(sent).arg(w.atNs / 1e6)));
    }
}

void TestShaper::slowReaderGetsEveryByte() {
    // With echo on and room for 5 bytes, the 2-byte echo "T\r" and the first 3 bytes of the reply
    // fill the line.
    Rig rig({.echo = true});
    rig.line.room = 5;
    rig.send("T\r");
    // The line is full: nothing more goes until the reader makes room.
    QCOMPARE(rig.line.all(), QByteArray("T\r") + kInfo.first(3));
    const QByteArray expected = "T\r" + kInfo;
    // Each round frees 3 bytes, and resume() writes them before returning, which is why no wait
    // comes before the check; after round 0 there are 8 bytes, and the total is capped at the
    // whole expected output. The 100-round bound keeps a stalled shaper from looping for ever.
    for (int round = 0; round < 100 && rig.line.all().size() < expected.size(); ++round) {
        rig.line.room = 3;
        rig.shaper.resume();
        QCOMPARE(rig.line.all().size(), qMin<qsizetype>(expected.size(), 5 + 3 * (round + 1)));
    }
    QCOMPARE(rig.line.all(), expected);
}

void TestShaper::hangUpMidReply_data() {
    QTest::addColumn<int>("split");
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<qint64>("readPerPoll");
    QTest::addColumn<qint64>("unreadAtHangUp");

    // The line goes once the reader has taken what was written, or after a while if it never
    // does.
    QTest::newRow("reader keeps up") << 0 << qint64(0) << qint64(0) << qint64(0);
    // 30 unread bytes drained 10 per poll read 30, 20, 10, then 0, and the line drops once 0 is
    // seen.
    QTest::newRow("reader catches up") << 0 << qint64(30) << qint64(10) << qint64(0);
    // The unread count stays at 30, so the line drops after the shaper stops waiting, with 30
    // still reported.
    QTest::newRow("reader never reads") << 0 << qint64(30) << qint64(0) << qint64(30);
    // Split into 5-byte pieces with 12 unread drained 4 per poll, the reader still reaches 0
    // before the hang-up.
    QTest::newRow("in pieces") << 5 << qint64(12) << qint64(4) << qint64(0);
}

void TestShaper::hangUpMidReply() {
    QFETCH(int, split);
    QFETCH(qint64, unread);
    QFETCH(qint64, readPerPoll);
    QFETCH(qint64, unreadAtHangUp);

    // The fault writes half of the "T" reply and then hangs up the line.
    Rig rig({.split = split, .splitDelayMs = 5, .hangupMidReply = true});
    rig.line.unreadBytes = unread;
    rig.line.readPerPoll = readPerPoll;
    // The command after it is not answered: the line is on its way down.
    rig.send("T\r*IDN?\r");
    QTRY_COMPARE(rig.line.hangUps, 1);
    QCOMPARE(rig.line.unreadAtHangUp, unreadAtHangUp);
    // Only the first half of the information reply reached the line.
    QCOMPARE(rig.line.all(), kInfo.first(kInfo.size() / 2));
    QCOMPARE(rig.commands(), (QStringList{"T", "*IDN?"}));
    QVERIFY(!rig.shaper.isAttached());
    // The fault clears itself once it has fired.
    QVERIFY(!rig.shaper.faults().hangupMidReply);

    // Nothing reaches a line that is down; a line brought back up answers whole again.
    rig.send("*IDN?\r");
    QCOMPARE(rig.line.all(), kInfo.first(kInfo.size() / 2));
    MemoryLine next;
    rig.shaper.attach(next.sink());
    next.clock.start();
    rig.shaper.receive("*IDN?\r");
    // With the fault cleared, the new line gets the whole reply and no hang-up.
    QTRY_COMPARE(next.all(), kIdentity);
    QCOMPARE(next.hangUps, 0);
}

void TestShaper::garbageHasNoLineEndOrStatus() {
    // Each reply is replaced by 200 bytes of noise. *IDN?, T and the unknown FOO each have a
    // reply, so there are 600 bytes in all. The noise holds no line end or '*', so it cannot pass
    // for a status line, but it does hold NULs and bytes above 127.
    Rig rig({.garbage = true});
    // The reboot has no reply, so no noise either.
    rig.send("*IDN?\rSYSTEM:REBOOT\rT\rFOO\r");
    const QByteArray noise = rig.line.all();
    QCOMPARE(noise.size(), 3 * 200);
    QVERIFY(!noise.contains('\r'));
    QVERIFY(!noise.contains('\n'));
    QVERIFY(!noise.contains('*'));
    QVERIFY(noise.contains('\0'));
    QVERIFY(std::any_of(noise.begin(), noise.end(), [](char c) { return quint8(c) > 127; }));
}

void TestShaper::floodRunsUntilStopped() {
    // After the identity reply, flood keeps writing bytes that have no line ends; the wait runs
    // until more than 4096 of them have come.
    Rig rig({.flood = true});
    rig.send("*IDN?\r");
    QTRY_VERIFY(rig.line.all().size() > kIdentity.size() + 4096);
    QByteArray seen = rig.line.all();
    QVERIFY(seen.startsWith(kIdentity));
    QVERIFY(!seen.sliced(kIdentity.size()).contains('\r'));
    QVERIFY(!seen.sliced(kIdentity.size()).contains('\n'));

    // The reader falls behind and flood piles up unseen; the next command's reply is not held
    // up behind it.
    rig.line.room = 0;
    QTRY_VERIFY(rig.line.refused >= 3);
    seen = rig.line.all();
    rig.shaper.receive("SYSTEM:PASSWORD 5820163\r");
    rig.line.room = -1;
    rig.shaper.resume();
    // Once there is room again, only the password status comes out, so no refused flood was held
    // back to go ahead of it.
    QCOMPARE(rig.line.all(), seen + "*0\r");

    // Turned off, it stops for good.
    rig.shaper.setFaults({});
    seen = rig.line.all();
    QTest::qWait(50);
    QCOMPARE(rig.line.all(), seen);
}

void TestShaper::detachDropsWhatIsInFlight() {
    // slowMs 40 keeps the *IDN? reply waiting while "*ID" is still an unfinished line.
    Rig rig({.slowMs = 40});
    // A slow reply on its way and half a command: both go with the line.
    rig.send("*IDN?\r*ID");
    rig.shaper.detach();
    MemoryLine next;
    rig.shaper.attach(next.sink());
    next.clock.start();
    rig.shaper.receive("N?\r");
    // The half line was dropped, so "N?" arrives as a command of its own, and the reply is the
    // status "*9".
    QTRY_COMPARE(next.all(), QByteArray("*9\r"));
    QCOMPARE(rig.commands(), (QStringList{"*IDN?", "N?"}));
    // This is longer than the 40 ms slow start, so the dropped reply would have been written by
    // now.
    QTest::qWait(60);
    QVERIFY(rig.line.writes.isEmpty());
}

void TestShaper::faultsByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<LineFaults>("expected");

    // Every row starts from echo on and the rest as they come.
    const LineFaults base{.echo = true};
    // Names ignore case, dashes and underscores and accept short aliases; flags take an empty
    // value, "yes" or "off", and counts take a non-negative integer with outer blanks trimmed.
    QTest::newRow("flag, no value") << "silent"
                                    << "" << true << LineFaults{.silent = true, .echo = true};
    QTest::newRow("dashes and case")
        << "Hangup-Mid-Reply"
        << "yes" << true << LineFaults{.echo = true, .hangupMidReply = true};
    // "off" clears echo, leaving every fault at its default.
    QTest::newRow("flag off") << "echo"
                              << "off" << true << LineFaults{};
    QTest::newRow("count") << "SPLIT"
                           << " 8 " << true << LineFaults{.split = 8, .echo = true};
    QTest::newRow("underscore alias") << "split_delay"
                                      << "0" << true << LineFaults{.splitDelayMs = 0, .echo = true};
    QTest::newRow("short alias") << "slow"
                                 << "400" << true << LineFaults{.slowMs = 400, .echo = true};
    QTest::newRow("cut-at") << "cut-at"
                            << "700" << true << LineFaults{.echo = true, .cutAt = 700};
    QTest::newRow("negative count") << "split"
                                    << "-1" << false << base;
    QTest::newRow("count without value") << "slowMs"
                                         << "" << false << base;
    QTest::newRow("flag with a count") << "crlf"
                                       << "2" << false << base;
    QTest::newRow("unknown name") << "noise"
                                  << "" << false << base;
}

void TestShaper::faultsByName() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QFETCH(LineFaults, expected);

    CalibratorModel model;
    LineShaper shaper(&model);
    shaper.setFaults({.echo = true});
    QCOMPARE(shaper.setFault(name, value), accepted);
    // Comparing with == covers every field of LineFaults at once.
    QVERIFY(shaper.faults() == expected);
}

// The log file is appended to, not truncated; each non-empty command is written trimmed on its own
// line before send() returns, since it is read back with no wait.
void TestShaper::commandsAppendToTheLogFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("commands.log");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier\n");
    old.close();

    Rig rig;
    QVERIFY(rig.shaper.setLogFile(path));
    rig.send("*IDN?\r\r  T \r");
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("earlier\n*IDN?\nT\n"));
    // A path in a directory that does not exist is refused.
    QVERIFY(!rig.shaper.setLogFile(dir.filePath("missing/commands.log")));
}

QTEST_GUILESS_MAIN(TestShaper)
#include "tst_shaper.moc"
