#pragma once

#include "CommandGroup.h"

#include <QByteArray>
#include <QList>

#include <array>

namespace k500sim {

// The specification table: 70 rows, each a label fixed by the firmware and 14 figures in
// ppm (of reading and of range, for seven frequency bands), kept in hundredths of a ppm.
//
//   ps                     lists every row, "R001 <label>,<14 values>", then "*0"
//   Ws<row>,<column>,<v>   writes one figure (row 1-70, column 0-13, 0 <= v <= 99999.99)
//   WS                     clears every figure (setup mode)
//   &05<text>              stores the specification information record,
//                          "Spec " + up to three characters + " " + dd/mm/yy
//
// "Ws" and "&05" need setup or calibration mode and answer "*6" in neither; "WS" needs
// setup mode ("*6" otherwise); a value or record refused is "*9". The two-letter codes are
// matched in their exact case, since "Ws" and "WS" differ only in it.
class SpecGroup : public CommandGroup {
public:
    static constexpr int kRows = 70;
    static constexpr int kColumns = 14;
    static constexpr double kMaxValue = 99999.99;

    SpecGroup();

    std::optional<QByteArray> handle(CalibratorModel& model, const QByteArray& command) override;

    // Labels as the firmware sends them: byte 244 is its ohm sign, byte 228 its micro sign.
    QByteArray label(int row) const;
    // Row 1-70, column 0-13.
    double value(int row, int column) const;
    void setValue(int row, int column, double value);
    // The last information record stored (the text after "&05"), empty after a clear.
    QByteArray information() const { return m_information; }
    int clears() const { return m_clears; }

private:
    QByteArray listing() const;
    QByteArray write(CalibratorModel& model, const QByteArray& args);
    QByteArray clear(CalibratorModel& model);
    QByteArray storeInformation(CalibratorModel& model, const QByteArray& text);

    // Hundredths of a ppm, as the firmware stores them.
    std::array<std::array<qint32, kColumns>, kRows> m_centiPpm{};
    QByteArray m_information;
    int m_clears = 0;
};

} // namespace k500sim
