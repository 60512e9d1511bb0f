#pragma once

#include "ServiceWindow.h"

#include <array>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Output Correction": reads and writes the three AC output-correction factors, sends low-level
// diagnostic values to the output hardware, and, once the technician has accepted the
// warning, writes raw bytes into the output latches.
class Form_OutputCorrection : public ServiceWindow {
    Q_OBJECT
public:
    explicit Form_OutputCorrection(AppContext& context, QWidget* parent = nullptr);

private:
    void buildFactorFrame(QGridLayout* grid);
    void buildDiagnosticsFrame(QGridLayout* grid);
    void buildLatchFrame(QGridLayout* grid);
    bool scopeLatches() const;
    void showError(const QString& description);

    void Command_Read_Click();
    void Command_Set_Click();
    void Command_SetBits_Click(int row);
    void Option_LatchType_Click();
    void CheckDigit_Click();
    void CommandEnable_Click();
    void Command_SetLatch_Click();

    std::array<QLineEdit*, 3> m_factorBoxes{}; // Text1, Text2, Text3
    std::array<QLineEdit*, 9> Text_Bits{};
    std::array<QRadioButton*, 2> Option_LatchType{};
    QComboBox* Combo_LatchNumber = nullptr;
    QLineEdit* Text_LatchData = nullptr;
    std::array<QCheckBox*, 8> CheckDigit{};
    QPushButton* Command_SetLatch = nullptr;
};
