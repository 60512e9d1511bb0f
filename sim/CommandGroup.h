#pragma once

#include <QByteArray>

#include <optional>

namespace k500sim {

class CalibratorModel;

// A family of commands with the state they work on (calibration data, adjustments,
// administration). The model offers each command line to its groups in turn; the first
// group that knows the command answers it.
class CommandGroup {
public:
    virtual ~CommandGroup() = default;
    // `command` is the whole line, blanks at the ends removed, in the case it was sent.
    // Returns the reply (every line ended by CR; empty for silence), or nothing when the
    // command is not one of this group's.
    virtual std::optional<QByteArray> handle(CalibratorModel& model, const QByteArray& command) = 0;
};

} // namespace k500sim
