#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class AppContext;
class IDVM;
class WindowBusy;
class QDateEdit;
class QLabel;
class QTimeEdit;
class QTimer;

// "Date and Time": the calibrator's clock beside the computer's, and setting the calibrator's
// clock to the computer's time or to a picked one.
class FormDate : public QWidget {
    Q_OBJECT
public:
    explicit FormDate(AppContext& context, QWidget* parent = nullptr);

    void Command_ReadMeterTime_Click();
    void Command_SetTime_Click();
    void Command_SetOtherTime_Click();

private:
    void Form_Activate();
    void refreshComputerClock();
    // Sets the calibrator's clock to when(), read once setup mode has answered.
    void setMeterClock(const std::function<QDateTime()>& when);
    void readMeterClock(IDVM& dvm, const WindowBusy& busy);

    AppContext& m_context;
    QLabel* LabelMeterDate;
    QLabel* LabelDate;
    QDateEdit* DTPicker1;
    QTimeEdit* DTPicker2;
    QTimer* TimerClock;
};
