#pragma once

#include "CommandGroup.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>

#include <array>

namespace k500sim {

// The output and range commands, the power and kV amplifier adjustments, the AC correction
// factors, the diagnostic values and the output latches.
//
// An adjustment works on the selected range: "a1" begins it, the factor commands ("P", "Z",
// "N", "MISCCAL ") change the factors in use, "a2" keeps them and "a0" gives them up. A factor
// command outside an adjustment is refused with "*7"; one outside the range's limits with "*5".
class CalDataGroup;

class AdjustGroup : public CommandGroup {
public:
    // The kV amplifier's ranges (DC and AC); they exist only with the amplifier option.
    static constexpr int kKvDcRange = 6;
    static constexpr int kKvAcRange = 26;
    // Power current ranges, 100uA to 30A: AC from 120, DC from 126.
    static constexpr int kPowerAcFirstRange = 120;
    static constexpr int kPowerDcFirstRange = 126;
    static constexpr int kPowerRangeCount = 6;

    enum class Correction { HighFrequency, LowFrequency, Linearity };
    enum class Latch { Main, Scope };
    static constexpr int kMainLatches = 16;
    static constexpr int kScopeLatches = 8;

    // The power ranges' factors are those of the calibration table (`table`, the same ones
    // "CAL:PRINT 120" prints); the kV amplifier keeps its own.
    explicit AdjustGroup(CalDataGroup& table);

    std::optional<QByteArray> handle(CalibratorModel& model, const QByteArray& command) override;

    // The high-voltage amplifier is an option, absent unless installed.
    void setKvOptionInstalled(bool installed) { m_kvOption = installed; }
    bool kvOptionInstalled() const { return m_kvOption; }

    // The range the output is on, 0 when none is selected.
    int selectedRange() const { return m_range; }
    // True for the ranges whose factors this group adjusts (power and kV).
    static bool isAdjustable(int range);
    // The factors a range works with: the stored ones with any change of the adjustment in
    // progress. Empty for a range that is not adjustable.
    QList<double> factors(int range) const;
    QList<double> storedFactors(int range) const;
    bool adjusting() const { return m_adjusting; }
    // The next `count` "a1" are refused with "*9", as when the front panel holds the
    // adjustment; tests use it to reach the "*7" answer of a factor command.
    void refuseAdjustmentStarts(int count) { m_refuseStarts = count; }

    bool outputOn() const { return m_outputOn; }
    double frequency() const { return m_frequency; }
    double kvVoltage() const { return m_kvVoltage; }
    // The first line of the reply to "X": what the front panel shows.
    QByteArray displayText() const;

    double correctionFactor(Correction which) const { return m_corrections[int(which)]; }
    void setCorrectionFactor(Correction which, double value) { m_corrections[int(which)] = value; }

    int latch(Latch type, int number) const;
    // The last value each diagnostic command set, by its name ("d_setdds", ...).
    QHash<QByteArray, double> diagnostics() const { return m_diagnostics; }

private:
    enum class PowerMode { Off, Ac, Dc };
    enum class Unit { Volt, Ampere };

    std::optional<QByteArray> shortCommand(CalibratorModel& model, const QByteArray& command);
    std::optional<QByteArray> longCommand(CalibratorModel& model, const QByteArray& header,
                                          const QByteArray& args);

    QByteArray beginAdjustment();
    QByteArray storeAdjustment();
    QByteArray abandonAdjustment();
    QByteArray setFactor(char letter, const QByteArray& value);
    QByteArray printFactors() const;
    QByteArray selectPowerMode(const QByteArray& digits);
    QByteArray setCurrent(double amperes);
    QByteArray setOutput(const QByteArray& setting);
    QByteArray setKvVoltage(double volts);
    QByteArray selectRange(const QByteArray& digits);
    QByteArray correction(CalibratorModel& model, Correction which, const QByteArray& args);
    std::optional<QByteArray> diagnostic(const QByteArray& name, const QByteArray& args);
    QByteArray writeLatch(Latch type, const QByteArray& args);

    int factorSlot(char letter) const;
    void selectPowerRange();
    bool onKvRange() const { return isKvRange(m_range); }
    static bool isKvRange(int range) { return range == kKvDcRange || range == kKvAcRange; }

    bool m_kvOption = false;
    int m_range = 0;
    PowerMode m_powerMode = PowerMode::Off;
    double m_current = 0;
    double m_voltage = 0;
    Unit m_unit = Unit::Volt;
    double m_frequency = 0;
    double m_kvVoltage = 0;
    bool m_outputOn = false;

    CalDataGroup& m_table;
    QMap<int, QList<double>> m_kvStored; // the amplifier's own factors, DC and AC
    QMap<int, QMap<int, double>> m_pending;
    bool m_adjusting = false;
    int m_refuseStarts = 0;

    std::array<double, 3> m_corrections{1.00023, 0.99987, 1.0004};
    std::array<int, kMainLatches> m_mainLatches{};
    std::array<int, kScopeLatches> m_scopeLatches{};
    QHash<QByteArray, double> m_diagnostics;
};

} // namespace k500sim
