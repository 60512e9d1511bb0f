#pragma once

#include "CommandGroup.h"

#include <QString>

#include <functional>

namespace k500sim {

// The factory setup commands: the clock ("SYSTEM:SETDATE DDMMYYhhmm" and the short form
// "ADDMMYYhhmm"), the user password ("K" and up to nine digits) and the memory wipe
// ("OBxtjtp", after which the instrument stays silent for a while), and clearing every
// calibration factor ("CC"). Each needs setup mode.
class AdminGroup : public CommandGroup {
public:
    // How long the instrument stays silent after a wipe.
    static constexpr qint64 kWipeSilenceMs = 3000;

    std::optional<QByteArray> handle(CalibratorModel& model, const QByteArray& command) override;

    QString userPassword() const { return m_userPassword; }
    int wipes() const { return m_wipes; }
    int factorClears() const { return m_clears; }
    // What "CC" does to the factor table, which lives with the calibration data.
    void setClearFactors(std::function<void()> clear) { m_clearFactors = std::move(clear); }

private:
    QString m_userPassword = QStringLiteral("1234");
    int m_wipes = 0;
    int m_clears = 0;
    std::function<void()> m_clearFactors;
};

} // namespace k500sim
