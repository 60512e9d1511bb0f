#pragma once

#include "AdjustmentFactors.h"
#include "ServiceWindow.h"

#include <array>

class Conversation;
class QGridLayout;
class QLabel;
class QLineEdit;

// "kV Amplifier": adjusts the high-voltage amplifier option, DC and AC. The technician sets the
// amplifier to its zero point or full scale, types the external meter's reading in, and the
// window computes the new zero or full-scale factor and sends it.
class Form_kVAmp : public ServiceWindow {
    Q_OBJECT
public:
    explicit Form_kVAmp(AppContext& context, QWidget* parent = nullptr);

    // Reads the full-scale and zero factors of the amplifier's range into their boxes.
    void read_cal_factors();

private:
    void buildOutputFrame(QGridLayout* grid);
    void buildFactorFrame(QGridLayout* grid);

    // AC mode is exactly the frequency box being shown.
    bool acMode() const;
    void readFactors(Conversation& talk);
    bool sendSetting(Conversation& talk);
    bool selectMode(Conversation& talk, bool ac);
    void setFactor(Conversation& talk, int index);
    void refuse(const QString& text, bool inputCheck);

    void Form_Activate();
    void Command_DC_Click();
    void Command2_Click();
    void Command_set_Click();
    void Command_Z_Click();
    void Command_FS_Click();
    void Command_On_Click();
    void Command_Off_Click();
    void Command_CalcZero_Click();
    void Command1_Click();
    void Command_SetCal_Click(int index);
    void Command_CalStore_Click();
    void Command_CalAbort_Click();

    QLineEdit* Text_V = nullptr;
    QLineEdit* Text_Hz = nullptr;
    QLabel* Label_Hz = nullptr;
    QLineEdit* Text_MeasuredV = nullptr;
    std::array<QLineEdit*, 2> Text_Calfactor{};

    // The amplifier's range the window put the calibrator on (6 DC, 26 AC), 0 before; and the
    // factors of the adjustment under way.
    int m_range = 0;
    AdjustmentFactors m_adjustment;
};
