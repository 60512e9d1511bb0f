#pragma once

#include <QWidget>

class AppContext;

// A window of the adjustment and service set: top level, named and captioned, loaded once
// through the context (which unloads it when it closes).
class ServiceWindow : public QWidget {
    Q_OBJECT
public:
    ServiceWindow(AppContext& context, const QString& name, const QString& caption,
                  QWidget* parent);

protected:
    AppContext& m_context;
};
