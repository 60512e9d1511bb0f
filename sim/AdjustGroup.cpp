/*
 * Simulates the calibrator's output, range and adjustment commands. handle() offers the
 * upper-cased header to longCommand, then the whole command, case kept, to shortCommand. Either
 * answers nullopt when the command belongs to another group. Output commands set the range, power
 * mode, unit and values that displayText() reports. Factor commands collect changes by range and
 * slot in m_pending, which factors() lays over the stored values until storeAdjustment writes them
 * to the table or to the kV map.
 */
#include "AdjustGroup.h"

#include "CalDataGroup.h"
#include "CalibratorModel.h"

#include <QRegularExpression>

#include <cmath>

namespace k500sim {

namespace {

// Factor positions within a range's "CAL:PRINT" reply.
constexpr int kFullScaleSlot = 0;
constexpr int kPowerZeroSlot = 1;
constexpr int kPhase50Slot = 2;
constexpr int kPhase400Slot = 3;
// Shares index 2 with kPhase50Slot; which of the two applies depends on whether the selected range
// is a kV range.
constexpr int kKvZeroSlot = 2;

// Highest current of each power range; the 30A range is calibrated at 20 A but drives 30 A.
constexpr std::array<double, AdjustGroup::kPowerRangeCount> kPowerRangeLimits{1e-4, 1e-3, 1e-2,
                                                                              0.1,  2,    30};

struct Limits {
    double low, high;
    bool holds(double v) const { return v >= low && v <= high; }
};

// What the firmware accepts for each factor.
Limits powerLimits(int slot) {
    // Slots 2 and 3 both fall to the default and share the phase-correction bounds.
    switch (slot) {
    case kFullScaleSlot:
        return {500000, 2000000};
    case kPowerZeroSlot:
        return {-500000, 500000};
    default:
        return {-100000, 100000}; // the two phase corrections
    }
}
Limits kvLimits(int slot) {
    if (slot == kFullScaleSlot)
        return {100000000, 900000000};
    return {-10000000, 10000000};
}

// The lowest range of a ladder whose top reaches the value, or 0 when none does.
template <size_t N> int rangeFor(double value, const std::array<double, N>& tops, int firstRange) {
    // Compares magnitudes, so a negative value picks the same range as its positive. On the
    // voltage ladder, 0.5 passes 0.2 and stops at 2 (index 1), giving range 2; 1500 passes every
    // top and gives 0.
    for (size_t i = 0; i < N; ++i)
        if (std::abs(value) <= tops[i])
            return firstRange + int(i);
    return 0;
}
constexpr std::array<double, 5> kVoltageTops{0.2, 2, 20, 200, 1000};
constexpr int kFirstVoltageRange = 1;
constexpr std::array<double, 6> kCurrentTops{200e-6, 2e-3, 20e-3, 0.2, 2, 30};
constexpr int kFirstCurrentRange = 11;

constexpr double kKvDcMax = 11000;
constexpr double kKvAcMax = 7000;
constexpr double kPowerVoltageMax = 1000;
constexpr double kMaxFrequency = 2e6;
constexpr int kHighestRange = 149;

std::optional<double> number(const QByteArray& text) {
    if (text.isEmpty() || text.at(0) == ' ')
        return std::nullopt;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> whole(const QByteArray& text) {
    // Only one to six ASCII digits are accepted, with no sign and no blanks, so toInt cannot
    // overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(QString::fromLatin1(text)).hasMatch())
        return std::nullopt;
    return text.toInt();
}

QByteArray fmt(double v) {
    // Fifteen significant digits, so a factor such as 500000000 prints whole rather than in
    // exponent form.
    return QByteArray::number(v, 'g', 15);
}

QByteArray ok() {
    return CalibratorModel::status(0);
}

// The amplifier's factors as it leaves the factory.
QList<double> kvFactoryFactors(int range) {
    if (range == AdjustGroup::kKvDcRange)
        return {500000000, 1000000, 20000, 0};
    return {480000000, 1000000, -15000, 0};
}

const QList<QByteArray>& diagnosticNames() {
    // The names are lower case because longCommand lowers the header before looking it up here.
    static const QList<QByteArray> names{"d_lowbits",   "d_midbits", "d_highbits",
                                         "d_setdds",    "d_powerda", "d_arda",
                                         "d_phasestep", "d_vco1",    "d_vco2"};
    return names;
}

} // namespace

AdjustGroup::AdjustGroup(CalDataGroup& table) : m_table(table) {
    for (int r : {kKvDcRange, kKvAcRange})
        m_kvStored.insert(r, kvFactoryFactors(r));
}

bool AdjustGroup::isAdjustable(int range) {
    // The power ranges run from 120 to 131: the DC block's first range plus its count is the first
    // range past the end.
    return isKvRange(range) ||
           (range >= kPowerAcFirstRange && range < kPowerDcFirstRange + kPowerRangeCount);
}

QList<double> AdjustGroup::storedFactors(int range) const {
    if (isKvRange(range))
        return m_kvStored.value(range);
    // The table's whole counts are widened to doubles. A range that is neither kV nor power yields
    // an empty list.
    QList<double> out;
    if (isAdjustable(range))
        for (qint32 f : m_table.factors(range))
            out.append(f);
    return out;
}

QList<double> AdjustGroup::factors(int range) const {
    QList<double> out = storedFactors(range);
    const QMap<int, double> changed = m_pending.value(range);
    // Each pending value replaces the stored one at its slot. With stored {1000000, 0, 5, -3} and
    // pending {1: 200}, the result is {1000000, 200, 5, -3}. A slot past the list's end is
    // ignored.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        if (it.key() < out.size())
            out[it.key()] = it.value();
    return out;
}

int AdjustGroup::latch(Latch type, int number) const {
    if (type == Latch::Main)
        return number >= 0 && number < kMainLatches ? m_mainLatches[number] : -1;
    return number >= 0 && number < kScopeLatches ? m_scopeLatches[number] : -1;
}

QByteArray AdjustGroup::displayText() const {
    QByteArray text = m_outputOn ? "OPER " : "STBY ";
    const QByteArray hz = " " + fmt(m_frequency) + " Hz";
    // A kV range comes before the power mode, and the power mode before the plain unit; only AC
    // readings gain the frequency.
    if (onKvRange()) {
        const bool ac = m_range == kKvAcRange;
        text += QByteArray("KV ") + (ac ? "AC " : "DC ") + fmt(m_kvVoltage) + " V";
        return ac ? text + hz : text;
    }
    if (m_powerMode != PowerMode::Off) {
        const bool ac = m_powerMode == PowerMode::Ac;
        text += QByteArray("PWR ") + (ac ? "AC " : "DC ") + fmt(m_voltage) + " V " +
                fmt(m_current) + " A";
        return ac ? text + hz : text;
    }
    if (m_unit == Unit::Ampere)
        return text + fmt(m_current) + " A DC";
    return text + fmt(m_voltage) + " V DC";
}

std::optional<QByteArray> AdjustGroup::handle(CalibratorModel& model, const QByteArray& command) {
    const qsizetype blank = command.indexOf(' ');
    const QByteArray header = blank < 0 ? command : command.left(blank);
    const QByteArray args = blank < 0 ? QByteArray() : command.mid(blank + 1).trimmed();
    // "a1" reaches shortCommand only because "A1" matches no long header and "a1" is no diagnostic
    // name; it is then matched with its case intact.
    if (auto reply = longCommand(model, header.toUpper(), args))
        return reply;
    return shortCommand(model, command);
}

// The terse commands: a letter (its case matters: "a1" and "A1" are different commands) and
// an argument glued on. A letter followed by something that is not its argument is left to
// the other groups ("CB", "OBxtjtp", "ps").
std::optional<QByteArray> AdjustGroup::shortCommand(CalibratorModel&, const QByteArray& command) {
    if (command == "a0")
        return abandonAdjustment();
    if (command == "a1")
        return beginAdjustment();
    if (command == "a2")
        return storeAdjustment();
    if (command == "S0" || command == "S1") {
        m_outputOn = command == "S0";
        return ok();
    }
    if (command == "D0")
        return CalibratorModel::status(m_kvOption ? 0 : 2);
    if (command == "X")
        return CalibratorModel::replyLine(displayText()) + ok();
    if (command.isEmpty())
        return std::nullopt;

    const char letter = command.at(0);
    const QByteArray rest = command.mid(1);
    if (letter == 'o')
        return setOutput(rest);
    // B and r claim the command only when all that follows is digits. Otherwise they fall through
    // to the number parsing below, whose switch has no case for them.
    if (letter == 'B' && whole(rest))
        return selectPowerMode(rest);
    if (letter == 'r' && whole(rest))
        return selectRange(rest);
    const std::optional<double> value = number(rest);
    if (!value)
        return std::nullopt;
    switch (letter) {
    case 'C':
        return setCurrent(*value);
    case 'F':
        // The frequency must lie in (0, 2e6]: zero, negatives and anything above 2e6 answer *5.
        if (*value <= 0 || *value > kMaxFrequency)
            return CalibratorModel::status(5);
        m_frequency = *value;
        return ok();
    case 'O':
        return setKvVoltage(*value);
    case 'P':
    case 'Z':
    case 'N':
        // The raw text is passed on so setFactor parses it only after its own adjustment check,
        // which answers *7 first.
        return setFactor(letter, rest);
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> AdjustGroup::longCommand(CalibratorModel& model, const QByteArray& header,
                                                   const QByteArray& args) {
    // "CAL:PRINT" with a range number is the calibration-data query; bare, it prints the
    // factors of the range the output is on.
    if (header == "CAL:PRINT")
        return args.isEmpty() ? std::optional(printFactors()) : std::nullopt;
    if (header == "MISCCAL")
        return number(args) ? std::optional(setFactor('M', args)) : std::nullopt;
    if (header == "AC_HF_FACTOR" || header == "AC_HF_FACTOR?")
        return correction(model, Correction::HighFrequency, header.endsWith('?') ? "?" : args);
    if (header == "AC_LF_FACTOR" || header == "AC_LF_FACTOR?")
        return correction(model, Correction::LowFrequency, header.endsWith('?') ? "?" : args);
    if (header == "AC_LIN_FACTOR" || header == "AC_LIN_FACTOR?")
        return correction(model, Correction::Linearity, header.endsWith('?') ? "?" : args);
    if (header == "D_SETLATCH")
        return writeLatch(Latch::Main, args);
    if (header == "D_SCOPELATCH")
        return writeLatch(Latch::Scope, args);
    return diagnostic(header.toLower(), args);
}

QByteArray AdjustGroup::beginAdjustment() {
    // Each refusal uses up one of the counts set by refuseAdjustmentStarts, so only that many
    // starts fail.
    if (m_refuseStarts > 0) {
        --m_refuseStarts;
        return CalibratorModel::status(9);
    }
    // A second "a1" carries on with the adjustment already begun: its changes stay.
    m_adjusting = true;
    return ok();
}

QByteArray AdjustGroup::storeAdjustment() {
    if (!m_adjusting)
        return CalibratorModel::status(7);
    for (auto range = m_pending.cbegin(); range != m_pending.cend(); ++range) {
        // A kV range keeps its whole merged list, stored values and changes together, as doubles.
        if (isKvRange(range.key())) {
            m_kvStored.insert(range.key(), factors(range.key()));
            continue;
        }
        // The table holds whole counts.
        const QMap<int, double>& changed = range.value();
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            m_table.setFactor(range.key(), it.key(), qint32(std::llround(it.value())));
    }
    // The pending changes of every range are dropped only after all of them have been written.
    m_pending.clear();
    m_adjusting = false;
    return ok();
}

QByteArray AdjustGroup::abandonAdjustment() {
    m_pending.clear();
    m_adjusting = false;
    return ok();
}

int AdjustGroup::factorSlot(char letter) const {
    const bool kv = onKvRange();
    switch (letter) {
    case 'P':
        return kFullScaleSlot;
    case 'Z':
        return kv ? kKvZeroSlot : kPowerZeroSlot;
    case 'N':
        // The kV amplifier has no phase corrections, so N and MISCCAL give -1 there and setFactor
        // answers *9.
        return kv ? -1 : kPhase50Slot;
    case 'M':
        return kv ? -1 : kPhase400Slot;
    default:
        return -1;
    }
}

QByteArray AdjustGroup::setFactor(char letter, const QByteArray& value) {
    // The checks run in order: outside an adjustment the answer is *7 before the value is parsed.
    // Next, a bad number, an unadjustable range or no slot gives *9, and only then do the limits
    // give *5. During an adjustment on range 123, "Z600000" maps to slot 1 and fails its ±500000
    // limit with *5.
    if (!m_adjusting)
        return CalibratorModel::status(7);
    const std::optional<double> v = number(value);
    const int slot = factorSlot(letter);
    if (!v || !isAdjustable(m_range) || slot < 0)
        return CalibratorModel::status(9);
    const Limits limits = onKvRange() ? kvLimits(slot) : powerLimits(slot);
    if (!limits.holds(*v))
        return CalibratorModel::status(5);
    // The change is filed under the range selected now; selecting another range later leaves it
    // where it is.
    m_pending[m_range].insert(slot, *v);
    return ok();
}

QByteArray AdjustGroup::printFactors() const {
    if (!isAdjustable(m_range))
        return CalibratorModel::status(9);
    QByteArray reply;
    for (double f : factors(m_range))
        reply += CalibratorModel::replyLine(fmt(f));
    return reply + ok();
}

QByteArray AdjustGroup::selectPowerMode(const QByteArray& digits) {
    // B0 also clears the range, so no range is selected until one is chosen again.
    if (digits == "0") {
        m_powerMode = PowerMode::Off;
        m_range = 0;
        return ok();
    }
    if (digits != "1" && digits != "5")
        return CalibratorModel::status(9);
    // B1 is AC and B5 is DC, and the range follows the current already set. For example, 0.05 A in
    // DC stops at the 0.1 top (index 3), giving 126 + 3 = 129.
    m_powerMode = digits == "1" ? PowerMode::Ac : PowerMode::Dc;
    selectPowerRange();
    return ok();
}

void AdjustGroup::selectPowerRange() {
    const int first = m_powerMode == PowerMode::Ac ? kPowerAcFirstRange : kPowerDcFirstRange;
    m_range = rangeFor(m_current, kPowerRangeLimits, first);
}

QByteArray AdjustGroup::setCurrent(double amperes) {
    // Anything above the highest power range's 30 A is refused before any state changes.
    if (amperes < 0 || amperes > kPowerRangeLimits.back())
        return CalibratorModel::status(5);
    m_current = amperes;
    if (m_powerMode != PowerMode::Off) {
        selectPowerRange();
    } else {
        // Outside the power function, a current also switches the plain output to amperes on the
        // DC current ladder. For example, 0.015 A stops at the 20 mA top (index 2), giving range
        // 13.
        m_unit = Unit::Ampere;
        m_range = rangeFor(amperes, kCurrentTops, kFirstCurrentRange);
    }
    return ok();
}

// "o" takes a value with its unit, as typed on the front panel: "10V", "100mV", "1.5mA".
QByteArray AdjustGroup::setOutput(const QByteArray& setting) {
    static const QRegularExpression form(QStringLiteral(
        "^([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)([umk]?)([VA])$"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(setting));
    if (!m.hasMatch())
        return CalibratorModel::status(9);
    const QString prefix = m.captured(2);
    // The prefix scales the number: "100mV" gives 100 × 1e-3 = 0.1 V.
    const double scale = prefix == u"u" ? 1e-6 : prefix == u"m" ? 1e-3 : prefix == u"k" ? 1e3 : 1;
    const double value = m.captured(1).toDouble() * scale;
    const bool volts = m.captured(3) == u"V";

    if (m_powerMode != PowerMode::Off) {
        // In the power function "o" sets the voltage that goes with the current.
        if (!volts)
            return CalibratorModel::status(9);
        // Negative values are refused here, although the plain output below accepts them.
        if (value < 0 || value > kPowerVoltageMax)
            return CalibratorModel::status(5);
        m_voltage = value;
        return ok();
    }
    // "1.5mA" is 0.0015 A, which is within the 2 mA top, giving range 12. A value past a ladder's
    // top gives 0, so the answer is *5 and nothing changes.
    const int range = volts ? rangeFor(value, kVoltageTops, kFirstVoltageRange)
                            : rangeFor(value, kCurrentTops, kFirstCurrentRange);
    if (range == 0)
        return CalibratorModel::status(5);
    m_range = range;
    m_unit = volts ? Unit::Volt : Unit::Ampere;
    (volts ? m_voltage : m_current) = value;
    return ok();
}

QByteArray AdjustGroup::setKvVoltage(double volts) {
    // A missing option answers *2 before the range check's *9 and the limit check's *5.
    if (!m_kvOption)
        return CalibratorModel::status(2);
    if (!onKvRange())
        return CalibratorModel::status(9);
    const double top = m_range == kKvDcRange ? kKvDcMax : kKvAcMax;
    if (volts < 0 || volts > top)
        return CalibratorModel::status(5);
    m_kvVoltage = volts;
    return ok();
}

QByteArray AdjustGroup::selectRange(const QByteArray& digits) {
    const int range = digits.toInt();
    // Any number from 1 to 149 is taken, but the kV ranges also need the option, else *2.
    if (range < 1 || range > kHighestRange)
        return CalibratorModel::status(5);
    if ((range == kKvDcRange || range == kKvAcRange) && !m_kvOption)
        return CalibratorModel::status(2);
    m_range = range;
    // Choosing a range leaves the power function and zeroes the kV voltage; pending factor changes
    // are kept.
    m_powerMode = PowerMode::Off;
    m_kvVoltage = 0;
    return ok();
}

QByteArray AdjustGroup::correction(CalibratorModel& model, Correction which,
                                   const QByteArray& args) {
    if (args == "?")
        return CalibratorModel::replyLine(fmt(m_corrections[int(which)])) + ok();
    // Writing a correction changes every AC output: setup mode only.
    if (auto refused = model.requireMode(CalibratorModel::Mode::Setup))
        return *refused;
    const std::optional<double> v = number(args);
    if (!v)
        return CalibratorModel::status(9);
    if (*v < 0.5 || *v > 1.5)
        return CalibratorModel::status(5);
    m_corrections[int(which)] = *v;
    return ok();
}

// Diagnostics and latch writes go straight to the output hardware; the firmware answers
// only when it cannot use the command.
std::optional<QByteArray> AdjustGroup::diagnostic(const QByteArray& name, const QByteArray& args) {
    if (!diagnosticNames().contains(name))
        return std::nullopt;
    const std::optional<double> v = number(args);
    if (!v)
        return CalibratorModel::status(9);
    m_diagnostics.insert(name, *v);
    return QByteArray();
}

QByteArray AdjustGroup::writeLatch(Latch type, const QByteArray& args) {
    const QList<QByteArray> parts = args.split(',');
    // Both parts must be bare digits, so a negative number never gets past this. "3,200" writes
    // 200 to main latch 3, while "8,1" to the scope latches answers *5 because they number 0 to 7.
    const std::optional<int> number = parts.size() == 2 ? whole(parts[0]) : std::nullopt;
    const std::optional<int> data = parts.size() == 2 ? whole(parts[1]) : std::nullopt;
    if (!number || !data)
        return CalibratorModel::status(9);
    const int count = type == Latch::Main ? kMainLatches : kScopeLatches;
    if (*number >= count || *data > 255)
        return CalibratorModel::status(5);
    (type == Latch::Main ? m_mainLatches[*number] : m_scopeLatches[*number]) = *data;
    return QByteArray();
}

} // namespace k500sim
