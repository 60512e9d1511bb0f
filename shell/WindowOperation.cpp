/*
 * Runs one program-wide operation for as long as a handler object lives. Construction takes the
 * link hold through the context and disables whichever of the window's registered action controls
 * are enabled; destruction enables those again, then releases the hold if it was taken. setActions
 * registers the controls beforehand in a named child object of the window, so they can be found
 * from the window alone.
 */
#include "WindowOperation.h"

namespace {

// The window's action controls, held by the window itself.
class Actions : public QObject {
public:
    explicit Actions(QWidget* window) : QObject(window) { setObjectName(kName); }
    // Looks only at direct children by object name, so it is null until setActions has run for
    // this window.
    static Actions* of(const QWidget* window) {
        return dynamic_cast<Actions*>(
            window->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
    }
    QList<QPointer<QWidget>> controls;

private:
    static constexpr const char* kName = "k500OperationActions";
};

QList<QPointer<QWidget>> actionsOf(const QWidget* window) {
    const Actions* actions = Actions::of(window);
    return actions ? actions->controls : QList<QPointer<QWidget>>();
}

} // namespace

WindowOperation::WindowOperation(AppContext& context, QWidget* window)
    : WindowBusy(context, window), m_context(context), m_holder(window),
      m_held(context.links().holdOperation(window)) {
    // Only controls that are enabled now are switched off and remembered, so a control that was
    // already disabled stays disabled afterwards.
    for (const QPointer<QWidget>& action : actionsOf(window))
        if (action && action->isEnabled()) {
            action->setEnabled(false);
            m_disabled.append(action);
        }
}

WindowOperation::~WindowOperation() {
    for (const QPointer<QWidget>& action : m_disabled)
        if (action)
            action->setEnabled(true);
    // Released last: the reads that waited for it may start as soon as it is free.
    if (m_held)
        m_context.links().releaseOperation(m_holder);
}

void WindowOperation::setActions(QWidget* window, const QList<QWidget*>& actions) {
    Actions* held = Actions::of(window);
    if (!held)
        held = new Actions(window);
    held->controls.clear();
    for (QWidget* action : actions)
        held->controls.append(action);
}

bool WindowOperation::running(AppContext& context, const QWidget* window) {
    return context.links().holdsOperation(window);
}

bool WindowOperation::mayStart(AppContext& context, const QWidget* window) {
    return !running(context, window) && !context.isUnloading(window) && !context.refuseWhileBusy();
}
