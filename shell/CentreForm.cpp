#include "CentreForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPointF CentredPosition(const QSizeF& screen, const QSizeF& window) {
    return {(screen.width() - window.width()) / 2.0, (screen.height() - window.height()) / 2.0};
}

void CentreForm(QWidget* window) {
    if (!window)
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Before its first show a window still has its default size: give it the size its
    // layout asks for first, or it would be centred as a smaller window than it is.
    if (!window->isVisible())
        window->resize(window->size().expandedTo(window->sizeHint()));
    const QSize frame = window->frameGeometry().size();
    const QPointF at = CentredPosition(area.size(), frame);
    window->move(area.topLeft() + at.toPoint());
}
