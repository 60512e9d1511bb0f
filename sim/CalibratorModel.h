#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace k500sim {

class AdjustGroup;
class AdminGroup;
class CalDataGroup;
class CommandGroup;
class SpecGroup;

// The instrument's behaviour with no I/O: one command line in, the reply bytes out.
// Every reply line ends with a single CR, as the real front-panel firmware sends it;
// the transport decides whether to mangle that.
class CalibratorModel {
public:
    enum class Family { K500, K940, V746, Foreign };
    enum class Mode { None, Setup, Calibration };

    static constexpr char kExitDigit = '0';
    static constexpr const char* kSetupCode = "5820163";
    static constexpr const char* kCalibrationCode = "6917";

    explicit CalibratorModel(Family family = Family::K500);
    // The family called "k500", "k940", "v746" or "foreign" (any case); none for another name.
    static std::optional<Family> familyNamed(const QString& name);
    ~CalibratorModel();
    CalibratorModel(const CalibratorModel&) = delete;
    CalibratorModel& operator=(const CalibratorModel&) = delete;

    // The state and commands of each part of the instrument.
    CalDataGroup& calData() { return *m_calData; }
    SpecGroup& spec() { return *m_spec; }
    AdjustGroup& adjust() { return *m_adjust; }
    AdminGroup& admin() { return *m_admin; }

    // `line` has its terminator stripped already. Returns an empty array when the
    // instrument stays quiet (empty line, local mode, reboot).
    QByteArray handle(const QByteArray& line);

    Family family() const { return m_family; }
    Mode mode() const { return m_mode; }

    QString identityText() const { return m_identity; }
    void setIdentityText(const QString& text) { m_identity = text; }

    // The primary address the instrument answers at on a GPIB bus, 1 to 30; moved by the
    // command "SYST:COMM:GPIB:ADDR nn". A serial line ignores it.
    int gpibAddress() const { return m_gpibAddress; }
    void setGpibAddress(int address) { m_gpibAddress = address; }

    // The instrument keeps its own clock as an offset from the host's, so tests can
    // freeze "now" and a command can later move the instrument's time.
    void setClock(std::function<QDateTime()> now);
    QDateTime instrumentTime() const;
    void setInstrumentTime(const QDateTime& time);

    // After a memory wipe the instrument is busy and answers nothing for a while.
    void setUnresponsiveFor(qint64 ms) { m_unresponsiveUntil = m_now().addMSecs(ms); }
    bool unresponsive() const {
        return m_unresponsiveUntil.isValid() && m_now() < m_unresponsiveUntil;
    }

    // Answers exactly this command line with exactly these bytes from now on (an empty reply
    // means silence), for tests that need a reply the instrument would not give by itself.
    void setFixedReply(const QByteArray& command, const QByteArray& reply) {
        m_fixedReplies.insert(command, reply);
    }

    QStringList commandLog() const { return m_log; }
    void clearCommandLog() { m_log.clear(); }

    // Protected commands start with this: nothing when the mode allows them, otherwise
    // the refusal the instrument gives ("*6" needs Setup, "*7" needs Calibration).
    std::optional<QByteArray> requireMode(Mode needed) const;

    static QByteArray replyLine(const QByteArray& text) { return text + '\r'; }
    static QByteArray status(int code) { return replyLine("*" + QByteArray::number(code)); }

private:
    using Handler = QByteArray (CalibratorModel::*)(const QByteArray& args);
    static const QHash<QByteArray, Handler>& commandTable();

    // Handlers, defined in ModelCommands.cpp next to the table.
    QByteArray identify(const QByteArray& args);
    QByteArray information(const QByteArray& args);
    QByteArray setupPassword(const QByteArray& args);
    QByteArray calibrationPassword(const QByteArray& args);
    QByteArray exitPassword(const QByteArray& args);
    QByteArray reboot(const QByteArray& args);
    QByteArray local(const QByteArray& args);
    QByteArray gpibAddressCommand(const QByteArray& args);

    QString identityField(int index, const QString& fallback) const;
    QString buildText() const;

    Family m_family;
    Mode m_mode = Mode::None;
    QString m_identity;
    int m_gpibAddress = 15;
    std::function<QDateTime()> m_now;
    qint64 m_clockOffsetMs = 0;
    QStringList m_log;
    QHash<QByteArray, QByteArray> m_fixedReplies;
    QDateTime m_unresponsiveUntil;
    CalDataGroup* m_calData;
    SpecGroup* m_spec;
    AdjustGroup* m_adjust;
    AdminGroup* m_admin;
    std::vector<std::unique_ptr<CommandGroup>> m_groups;
};

} // namespace k500sim
