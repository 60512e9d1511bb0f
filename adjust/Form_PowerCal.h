#pragma once

#include "AdjustmentFactors.h"
#include "ServiceWindow.h"

#include <array>

class Conversation;
class QButtonGroup;
class QGridLayout;
class QLineEdit;

// "Power Calibration": drives 10 V with a current on one of the six power current ranges, DC
// or AC, so that the technician can measure the current and have a new full-scale factor
// computed; also sends the zero and the two phase-correction factors, and stores or abandons
// the adjustment in the calibrator.
class Form_PowerCal : public ServiceWindow {
    Q_OBJECT
public:
    explicit Form_PowerCal(AppContext& context, QWidget* parent = nullptr);

    // Sends the frequency chosen in "Frequency Control": 50 Hz, 200 Hz, or otherwise (free, DC
    // or nothing chosen) the free one when it lies within 40 to 400 Hz.
    void set_frequency();

private:
    void connectChoice(QButtonGroup* group);
    void buildRangeFrame(QGridLayout* grid);
    void buildFrequencyFrame(QGridLayout* grid);
    void buildOutputFrame(QGridLayout* grid);
    void buildFactorFrames(QGridLayout* grid);

    // The steps the handlers share; each returns false once the window is closing.
    bool sendFrequency(Conversation& talk);
    bool sendOutput(Conversation& talk, bool fullScale);
    void readFactors(Conversation& talk);

    void Form_Load();
    void Option_Click();
    void Text_Frequency_Enter();
    void Command_SetZero_Click();
    void Command_SetFS_Click();
    void Command_OutputOn_Click();
    void Command_Standby_Click();
    void Command_CalStore_Click();
    void Command_CalAbort_Click();
    void Command_SetCal_Click(int index);
    void Command1_Click();

    QButtonGroup* m_ranges = nullptr;
    QButtonGroup* m_frequencies = nullptr;
    QLineEdit* Text_Frequency = nullptr;
    std::array<QLineEdit*, 4> Text_Calfactor{};
    QLineEdit* Text_MeasuredCurrent = nullptr;

    // The calibrator's range the output was last put on (a power range, 120 to 131), 0 before
    // any range is chosen; and the factors of the adjustment under way.
    int m_outputRange = 0;
    AdjustmentFactors m_adjustment;
};
