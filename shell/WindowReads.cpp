/*
 * Arranges a window's self-started reads through a ReadTrigger, a child object of the window that
 * filters its events. On the first Show the trigger stops filtering and hands the read to the
 * context's whenLinkFree. On each activation change it defers the decision with a zero-delay
 * timer; activated() then hands the read over the same way when the window is active and the rules
 * below allow it.
 */
#include "WindowReads.h"

#include "AppContext.h"
#include "FocusHistory.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Watches one window for the event that calls for its read.
class ReadTrigger : public QObject {
public:
    enum class When { FirstShow, Activation };

    ReadTrigger(AppContext& context, QWidget* window, When when, std::function<void()> read)
        : QObject(window), m_context(context), m_window(window), m_when(when),
          m_read(std::move(read)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window)
            return false;
        if (m_when == When::FirstShow && event->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            m_context.whenLinkFree(m_window, m_read);
        } else if (m_when == When::Activation && event->type() == QEvent::ActivationChange) {
            // Decided once the activation has been handled in full: only then is it known
            // where the technician came from.
            QTimer::singleShot(0, this, [this] { activated(); });
        }
        // The event is never consumed, so the window still handles Show and activation itself.
        return false;
    }

private:
    void activated() {
        // ActivationChange also arrives when the window loses activation, and this check turns
        // that case away. The first activation always reads; later ones read only when
        // ActivatedFromOwnWindow agrees.
        if (!m_window->isActiveWindow())
            return;
        if (m_activatedBefore && !ActivatedFromOwnWindow(m_window))
            return;
        m_activatedBefore = true;
        m_context.whenLinkFree(m_window, m_read);
    }

    AppContext& m_context;
    QWidget* m_window;
    When m_when;
    std::function<void()> m_read;
    bool m_activatedBefore = false;
};

} // namespace

void ReadWhenShown(AppContext& context, QWidget* window, std::function<void()> read) {
    new ReadTrigger(context, window, ReadTrigger::When::FirstShow, std::move(read));
}

void ReadOnActivation(AppContext& context, QWidget* window, std::function<void()> read) {
    new ReadTrigger(context, window, ReadTrigger::When::Activation, std::move(read));
}
