/*
 * Base of the service windows: a top-level Qt::Window that keeps the context, object name and
 * caption.
 */
#include "ServiceWindow.h"

#include "AppContext.h"

ServiceWindow::ServiceWindow(AppContext& context, const QString& name, const QString& caption,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context) {
    setObjectName(name);
    setWindowTitle(caption);
}
