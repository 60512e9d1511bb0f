#pragma once

#include <QWidget>

class AppContext;
class QCloseEvent;

// A window of the adjustment and service set: top level, loaded once through the context and
// unloaded through it when closed, so that a handler still waiting for the calibrator keeps
// the window alive until it has returned.
class ServiceWindow : public QWidget {
    Q_OBJECT
public:
    ServiceWindow(AppContext& context, const QString& name, const QString& caption,
                  QWidget* parent);

protected:
    void closeEvent(QCloseEvent* event) override;

    AppContext& m_context;
};
