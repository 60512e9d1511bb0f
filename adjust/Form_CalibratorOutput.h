#pragma once

#include "ServiceWindow.h"

class QLabel;
class QLineEdit;

// "Calibrator": sends an output setting as typed, switches the output on or to standby, and
// shows what the calibrator's display says after a setting it accepted.
class Form_CalibratorOutput : public ServiceWindow {
    Q_OBJECT
public:
    explicit Form_CalibratorOutput(AppContext& context, QWidget* parent = nullptr);

private:
    void Command_SetOutput_Click();
    void sendSwitch(const QString& command);

    QLineEdit* Text_SetOutput = nullptr;
    QLabel* Label_CalibratorDisplay = nullptr;
};
