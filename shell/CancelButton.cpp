#include "CancelButton.h"

#include <QApplication>
#include <QKeyEvent>

CancelButton::CancelButton(QWidget* scope) : QPushButton(QStringLiteral("&Cancel"), scope) {
    setObjectName(QStringLiteral("Command_Cancel"));
    setAutoDefault(false);
    setAccessibleName(QStringLiteral("Cancel"));
    setAccessibleDescription(
        QStringLiteral("Ends the operation in progress once the calibrator has answered the "
                       "command it is working on"));
    setEnabled(false);
    connect(this, &QPushButton::clicked, this, &CancelButton::request);
    // Key presses a child leaves unhandled travel up to the scope, through this filter.
    scope->installEventFilter(this);
}

void CancelButton::request() {
    m_requested = true;
    // Asked once is enough; the button says so until the operation has ended.
    setEnabled(false);
}

bool CancelButton::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isEnabled() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        click();
        return true;
    }
    return QPushButton::eventFilter(watched, event);
}

CancelButton::Running::Running(CancelButton* button)
    : m_button(button), m_outermost(!button->m_running) {
    if (!m_outermost)
        return;
    button->m_running = true;
    button->m_requested = false;
    button->setEnabled(true);
    // The control that started the operation is disabled meanwhile: the keyboard goes on from
    // Cancel rather than from wherever the focus fell.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == button->window())
        button->setFocus();
}

CancelButton::Running::~Running() {
    if (!m_outermost || !m_button)
        return;
    m_button->m_running = false;
    m_button->setEnabled(false);
}
