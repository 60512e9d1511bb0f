/*
 * Holds a table of specification figures, kRows rows by kColumns columns, kept as integer
 * hundredths of a ppm and filled with defaults on construction. handle() answers four commands: a
 * listing, a clear, a single-figure write and a stored information record. Any other command gets
 * std::nullopt, so the caller can try other handlers. Writing a figure or the record needs any
 * unlocked mode, while clearing needs Setup mode through the model's requireMode().
 */
#include "SpecGroup.h"

#include "CalibratorModel.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace k500sim {

namespace {

// The firmware's ohm sign is byte 244 ("\364"), its micro sign byte 228 ("\344").
struct DefaultRow {
    const char* label;
    double reading; // ppm of reading in the lowest band
    double range;   // ppm of range in the lowest band
    bool ac;        // specified in every band, widening with frequency
};

// Entries are in row order: the first is row 1, so label() and value() index this array with row -
// 1.
const DefaultRow kDefaultRows[SpecGroup::kRows] = {
    {"200mV DC", 35, 10, false},
    {"2V DC", 25, 5, false},
    {"20V DC", 25, 5, false},
    {"200V DC", 30, 6, false},
    {"1kV DC", 40, 8, false},
    {"200\344A DC", 150, 40, false},
    {"2mA DC", 100, 20, false},
    {"20mA DC", 100, 20, false},
    {"200mA DC", 120, 25, false},
    {"2A DC", 250, 50, false},
    {"20A DC", 600, 100, false},
    {"200mV AC", 200, 60, true},
    {"2V AC", 150, 40, true},
    {"20V AC", 150, 40, true},
    {"200V AC", 200, 50, true},
    {"1kV AC", 300, 80, true},
    {"200\344A AC", 800, 200, true},
    {"2mA AC", 600, 150, true},
    {"20mA AC", 600, 150, true},
    {"200mA AC", 700, 150, true},
    {"2A AC", 900, 200, true},
    {"20A AC", 1500, 300, true},
    {"0\364", 0, 50, false},
    {"10\364", 120, 30, false},
    {"100\364", 60, 15, false},
    {"1k\364", 40, 10, false},
    {"10k\364", 40, 10, false},
    {"100k\364", 50, 10, false},
    {"1M\364", 100, 20, false},
    {"10M\364", 300, 50, false},
    {"100M\364", 1500, 200, false},
    {"1G\364", 5000, 500, false},
    {"1nF", 5000, 1000, false},
    {"10nF", 2500, 500, false},
    {"100nF", 2000, 400, false},
    {"1\344F", 2000, 400, false},
    {"10\344F", 2500, 500, false},
    {"100\344F", 3000, 600, false},
    {"1mF", 4000, 800, false},
    {"10mF", 5000, 1000, false},
    {"100mF", 8000, 1500, false},
    {"1mH", 5000, 1000, false},
    {"10mH", 3000, 600, false},
    {"100mH", 3000, 600, false},
    {"1H", 4000, 800, false},
    {"10H", 5000, 1000, false},
    {"Frequency", 2.5, 0, false},
    {"PRT", 100, 20, false},
    {"TC Type K", 200, 50, false},
    {"TC Type J", 200, 50, false},
    {"TC Type T", 250, 50, false},
    {"Power 100\344A", 1000, 200, true},
    {"Power 1mA", 800, 150, true},
    {"Power 10mA", 800, 150, true},
    {"Power 100mA", 900, 150, true},
    {"Power 2A", 1000, 200, true},
    {"Power 20A", 2000, 400, true},
    {"Scope DC", 2500, 500, false},
    {"Scope Timebase", 2.5, 0, false},
    {"Scope Bandwidth", 20000, 0, true},
    {"Conductance", 500, 100, false},
    {"Insulation 50V", 10000, 2000, false},
    {"Insulation 100V", 10000, 2000, false},
    {"Insulation 250V", 10000, 2000, false},
    {"Insulation 500V", 10000, 2000, false},
    {"Insulation 1kV", 15000, 3000, false},
    {"Continuity", 5000, 1000, false},
    {"Earth Bond", 5000, 1000, false},
    {"Loop", 8000, 2000, false},
    {"RCD", 10000, 2000, false},
};

// Rounds to the nearest hundredth of a ppm, halves away from zero: 35 × 1.5 = 52.5 gives 5250.
qint32 toCenti(double ppm) {
    return qint32(std::llround(ppm * 100.0));
}

// Only one to six ASCII digits pass, with no sign and no spaces, so "-1" and "+3" are refused. The
// largest, 999999, always fits an int.
std::optional<int> plainNumber(const QByteArray& text) {
    static const QRegularExpression digits(QStringLiteral("^\\d{1,6}$"));
    if (!digits.match(QString::fromLatin1(text)).hasMatch())
        return std::nullopt;
    return text.toInt();
}

bool unlocked(const CalibratorModel& model) {
    return model.mode() != CalibratorModel::Mode::None;
}

} // namespace

// AC rows fill kColumns / 2 reading/range pairs. Each band widens by half the lowest figure: for
// "200mV AC" band 2 gives 400 and 120 ppm. DC rows only set the first pair, and their other
// columns are not written here.
SpecGroup::SpecGroup() {
    for (int r = 0; r < kRows; ++r) {
        const DefaultRow& d = kDefaultRows[r];
        const int bands = d.ac ? kColumns / 2 : 1;
        for (int band = 0; band < bands; ++band) {
            // AC figures widen with frequency.
            const double widen = 1.0 + band * 0.5;
            m_centiPpm[size_t(r)][size_t(2 * band)] = toCenti(d.reading * widen);
            m_centiPpm[size_t(r)][size_t(2 * band + 1)] = toCenti(d.range * widen);
        }
    }
}

QByteArray SpecGroup::label(int row) const {
    if (row < 1 || row > kRows)
        return {};
    return QByteArray(kDefaultRows[row - 1].label);
}

// Out-of-range cells read as 0, which looks the same as a stored zero.
double SpecGroup::value(int row, int column) const {
    if (row < 1 || row > kRows || column < 0 || column >= kColumns)
        return 0;
    return m_centiPpm[size_t(row - 1)][size_t(column)] / 100.0;
}

// Out-of-range cells are ignored without notice. Rounding applies, so 1.234 is stored as 1.23.
void SpecGroup::setValue(int row, int column, double value) {
    if (row < 1 || row > kRows || column < 0 || column >= kColumns)
        return;
    m_centiPpm[size_t(row - 1)][size_t(column)] = toCenti(value);
}

// Matching is exact and case-sensitive. Arguments start right after the prefix, with no separator:
// "Ws3,2,12.5" passes "3,2,12.5" on.
std::optional<QByteArray> SpecGroup::handle(CalibratorModel& model, const QByteArray& command) {
    if (command == "ps")
        return listing();
    if (command == "WS")
        return clear(model);
    if (command.startsWith("Ws"))
        return write(model, command.mid(2));
    if (command.startsWith("&05"))
        return storeInformation(model, command.mid(3));
    return std::nullopt;
}

QByteArray SpecGroup::listing() const {
    QByteArray reply;
    for (int r = 1; r <= kRows; ++r) {
        char number[8];
        // Row numbers are padded to three digits, so row 7 becomes "R007 ".
        std::snprintf(number, sizeof number, "R%03d ", r);
        QByteArray line = QByteArray(number) + label(r);
        for (int c = 0; c < kColumns; ++c) {
            // The firmware pads its figures: 10.5 goes out as 0010.50.
            char figure[32];
            // The width of 7 counts the decimal point, so figures of 10000 ppm or more come out
            // wider than the padded form.
            std::snprintf(figure, sizeof figure, ",%07.2f", value(r, c));
            line += figure;
        }
        reply += CalibratorModel::replyLine(line);
    }
    return reply + CalibratorModel::status(0);
}

QByteArray SpecGroup::write(CalibratorModel& model, const QByteArray& args) {
    // The lock is checked before parsing, so a locked instrument refuses even malformed arguments
    // with this status.
    if (!unlocked(model))
        return CalibratorModel::status(6);
    const QList<QByteArray> parts = args.split(',');
    if (parts.size() != 3)
        return CalibratorModel::status(9);
    const std::optional<int> row = plainNumber(parts[0].trimmed());
    const std::optional<int> column = plainNumber(parts[1].trimmed());
    bool ok = false;
    const double ppm = parts[2].trimmed().toDouble(&ok);
    // No lower bound is needed for the column, because plainNumber never yields a negative value.
    if (!row || !column || !ok || *row < 1 || *row > kRows || *column >= kColumns ||
        !std::isfinite(ppm) || ppm < 0 || ppm > kMaxValue)
        return CalibratorModel::status(9);
    setValue(*row, *column, ppm);
    return CalibratorModel::status(0);
}

QByteArray SpecGroup::clear(CalibratorModel& model) {
    // requireMode() yields a reply only when the mode is wrong, and that reply is returned
    // unchanged. A clear zeroes every cell, defaults included, and also empties the information
    // record.
    if (auto refused = model.requireMode(CalibratorModel::Mode::Setup))
        return *refused;
    for (auto& row : m_centiPpm)
        row.fill(0);
    m_information.clear();
    ++m_clears;
    return CalibratorModel::status(0);
}

QByteArray SpecGroup::storeInformation(CalibratorModel& model, const QByteArray& text) {
    if (!unlocked(model))
        return CalibratorModel::status(6);
    static const QRegularExpression record(
        QStringLiteral("^Spec (.{1,3}) (\\d\\d)/(\\d\\d)/(\\d\\d)$"));
    const QRegularExpressionMatch m = record.match(QString::fromLatin1(text));
    // The two-digit year is read as 20yy, with the day in the second field and the month in the
    // third. "Spec AB 31/02/24" builds 2024-02-31, which is invalid and refused. "Spec ABC
    // 29/02/24" is accepted because 2024 is a leap year.
    if (!m.hasMatch() ||
        !QDate(2000 + m.captured(4).toInt(), m.captured(3).toInt(), m.captured(2).toInt())
             .isValid())
        return CalibratorModel::status(9);
    // The whole record is kept, "Spec" prefix included, without the "&05" command prefix.
    m_information = text;
    return CalibratorModel::status(0);
}

} // namespace k500sim
