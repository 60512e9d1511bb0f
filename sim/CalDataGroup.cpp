#include "CalDataGroup.h"

#include "CalibratorModel.h"

#include <algorithm>
#include <limits>

namespace k500sim {

namespace {

// How many factors each range holds: gain for each polarity, zero and a spare ("misc") for
// most ranges, one flatness correction per AC frequency point where the range is specified
// at that frequency, a single factor for the PRT points and the fixed scope outputs. Ranges
// the firmware does not use hold none and print only the status line.
int factoryCount(int range) {
    if (range >= 1 && range <= 5)
        return 4;
    if (range >= 11 && range <= 15)
        return 4;
    if (range == 16)
        return 3; // 30A DC: no negative gain of its own
    if (range >= 21 && range <= 24)
        return 4 + 25; // to 1MHz
    if (range == 25)
        return 4 + 12; // 1kV AC: to 10kHz
    if (range >= 31 && range <= 34)
        return 4 + 14; // to 20kHz
    if (range == 35 || range == 36)
        return 4 + 7; // 2A and 30A AC: to 1kHz
    if (range == 41)
        return 3; // 0R: zero, lead compensation, spare
    if (range >= 42 && range <= 50)
        return 4;
    if (range == 51 || range == 52)
        return 2;
    if (range >= 61 && range <= 71)
        return 2;
    if (range >= 76 && range <= 83)
        return 2;
    if (range >= 86 && range <= 93)
        return 1;
    if (range == 100)
        return 1; // timebase trim
    if (range == 101)
        return CalDataGroup::kMaxFactors; // bandwidth: the full levelled-sine flatness table
    if (range == 102)
        return 4;
    if (range == 103)
        return 2;
    if (range >= 104 && range <= 117)
        return 4;
    if (range >= 120 && range <= 125)
        return 4 + 10; // power AC: to 7.5kHz
    if (range >= 126 && range <= 131)
        return 4;
    if (range >= 135 && range <= 139)
        return 4; // adapters fitted at the factory; 140..144 hold nothing until fitted
    return 0;
}

// A repeatable spread around a nominal value, different for every range and index.
qint32 spread(int range, int index, int width) {
    quint32 h = quint32(range) * 2654435761u ^ quint32(index + 1) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return qint32(h % quint32(2 * width + 1)) - width;
}

bool isPowerRange(int range) {
    return range >= 120 && range <= 131;
}

qint32 factoryValue(int range, int index) {
    // The power ranges: full scale, zero and the two phase corrections, as the power
    // adjustment sets them.
    if (isPowerRange(range) && index < 4) {
        if (index == 0)
            return 1000000 + spread(range, index, 6000);
        return spread(range, index, index == 1 ? 300 : 2500);
    }
    switch (index) {
    case 0:
        return 500000 + spread(range, index, 6000); // positive gain
    case 1:
        return -500000 + spread(range, index, 6000); // negative gain
    case 2:
        return spread(range, index, 300); // zero offset
    case 3:
        return qAbs(spread(range, index, 99)); // misc
    default:
        return spread(range, index, 2500); // flatness at a frequency point
    }
}

bool validRange(int range) {
    return range >= 1 && range <= CalDataGroup::kRanges;
}

// Splits "HEADER args" at the first blank.
void splitCommand(const QByteArray& command, QByteArray& header, QByteArray& args) {
    qsizetype split = 0;
    while (split < command.size() && command.at(split) != ' ' && command.at(split) != '\t')
        ++split;
    header = command.left(split).toUpper();
    args = command.mid(split).trimmed();
}

// "CALIBRATION:" and its short form "CAL:" both lead the long commands.
bool isCalCommand(const QByteArray& header, const char* leaf) {
    return header == QByteArray("CALIBRATION:") + leaf || header == QByteArray("CAL:") + leaf;
}

std::optional<qint64> integer(const QByteArray& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

CalDataGroup::CalDataGroup() {
    for (int r = 1; r <= kRanges; ++r) {
        const int count = factoryCount(r);
        m_active[r].reserve(count);
        for (int i = 0; i < count; ++i)
            m_active[r].append(factoryValue(r, i));
    }
    m_backup = m_active;

    // Factory calibration of everything that holds factors, then two service visits.
    HistoryEvent factory{QDate(2023, 3, 14), {}};
    for (int r = 1; r <= kRanges; ++r)
        if (!m_active[r].isEmpty())
            factory.ranges.append(r);
    m_history = {factory,
                 {QDate(2024, 4, 9), {1, 2, 3, 4, 5, 21, 22, 23}},
                 {QDate(2025, 6, 5), {41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52}}};
}

QList<qint32> CalDataGroup::factors(int range) const {
    return validRange(range) ? m_active[range] : QList<qint32>();
}

QList<qint32> CalDataGroup::backupFactors(int range) const {
    return validRange(range) ? m_backup[range] : QList<qint32>();
}

bool CalDataGroup::setFactor(int range, int index, qint32 value) {
    if (!validRange(range) || index < 0 || index >= m_active[range].size() ||
        value > kFactorLimit || value < -kFactorLimit)
        return false;
    m_active[range][index] = value;
    return true;
}

void CalDataGroup::setFactors(int range, const QList<qint32>& values) {
    if (validRange(range))
        m_active[range] = values.mid(0, kMaxFactors);
}

void CalDataGroup::clearFactors() {
    for (QList<qint32>& range : m_active)
        range.fill(0);
}

void CalDataGroup::backup() {
    m_backup = m_active;
}

void CalDataGroup::restore() {
    m_active = m_backup;
}

void CalDataGroup::recordCalibration(const QDate& date, int range) {
    if (m_history.isEmpty() || m_history.constLast().date != date)
        m_history.append({date, {}});
    QList<int>& ranges = m_history.last().ranges;
    const auto at = std::lower_bound(ranges.begin(), ranges.end(), range);
    if (at == ranges.end() || *at != range)
        ranges.insert(at, range);
}

QByteArray CalDataGroup::printReply(int range) const {
    if (!validRange(range))
        return CalibratorModel::status(9);
    QByteArray reply;
    for (qint32 value : m_active[range])
        reply += CalibratorModel::replyLine(QByteArray::number(value));
    return reply + CalibratorModel::status(0);
}

QByteArray CalDataGroup::historyReply() const {
    QByteArray reply;
    for (const HistoryEvent& event : m_history) {
        reply += CalibratorModel::replyLine(
            "DATE " + event.date.toString(QStringLiteral("dd/MM/yyyy")).toLatin1());
        for (qsizetype i = 0; i < event.ranges.size(); i += kRangesPerHistoryLine) {
            QByteArray line = "RANGE ";
            const qsizetype end = qMin(event.ranges.size(), i + kRangesPerHistoryLine);
            for (qsizetype k = i; k < end; ++k)
                line += (k > i ? "," : "") + QByteArray::number(event.ranges[k]);
            reply += CalibratorModel::replyLine(line);
        }
    }
    return reply + CalibratorModel::status(0);
}

QByteArray CalDataGroup::setCal(CalibratorModel& model, const QByteArray& args) {
    // Factors may be written in setup mode as well as in calibration mode; outside both the
    // instrument asks for its calibration code.
    if (model.mode() == CalibratorModel::Mode::None)
        return CalibratorModel::status(7);
    const QList<QByteArray> fields = args.split(',');
    if (fields.size() != 3)
        return CalibratorModel::status(9);
    const auto index = integer(fields[0]);
    const auto range = integer(fields[1]);
    const auto value = integer(fields[2]);
    if (!index || !range || !value || *range < 1 || *range > kRanges ||
        *value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        return CalibratorModel::status(9);
    if (!setFactor(int(*range), int(std::clamp<qint64>(*index, -1, kMaxFactors)), qint32(*value)))
        return CalibratorModel::status(9);
    recordCalibration(model.instrumentTime().date(), int(*range));
    return CalibratorModel::status(0);
}

QByteArray CalDataGroup::copyStore(CalibratorModel& model, bool toBackup) {
    if (auto refused = model.requireMode(CalibratorModel::Mode::Calibration))
        return *refused;
    if (toBackup)
        backup();
    else
        restore();
    return CalibratorModel::status(0);
}

std::optional<QByteArray> CalDataGroup::handle(CalibratorModel& model, const QByteArray& command) {
    QByteArray header;
    QByteArray args;
    splitCommand(command, header, args);

    if (isCalCommand(header, "PRINT")) {
        if (args.isEmpty())
            return std::nullopt; // the adjusted output's factors: not this group's
        const auto range = integer(args);
        return printReply(range ? int(std::clamp<qint64>(*range, 0, kRanges + 1)) : 0);
    }
    if (isCalCommand(header, "SETCAL"))
        return setCal(model, args);
    if (isCalCommand(header, "HISTORY"))
        return args.isEmpty() ? historyReply() : CalibratorModel::status(9);
    if ((header == "CB" || header == "CR") && args.isEmpty())
        return copyStore(model, header == "CB");
    return std::nullopt;
}

} // namespace k500sim
