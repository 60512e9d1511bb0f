#pragma once

#include "CalHistory.h"

#include <QList>
#include <QWidget>

class AppContext;
class QLabel;
class QListWidget;
class QPushButton;

// "Calibration History": the calibrator's calibration events, latest first, and the ranges
// calibrated in the one selected. The window only reads; it asks the calibrator again each
// time it becomes active and on "Update".
class Form_CalHistory : public QWidget {
    Q_OBJECT
public:
    explicit Form_CalHistory(AppContext& context, QWidget* parent = nullptr);

    void UpdateCalibrationEvents();
    void Update_CalRanges_View();

    // The events of the last update, as the calibrator listed them (index 0 never shown).
    const QList<CalEvent>& events() const { return m_events; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutControls();

    AppContext& m_context;
    QLabel* Label1;
    QLabel* Label2;
    QListWidget* List_CalEvents;
    QListWidget* ListView1;
    QPushButton* Command_Update;
    QPushButton* Command_Exit;
    QList<CalEvent> m_events;
};
