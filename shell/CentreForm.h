#pragma once

#include <QPointF>
#include <QSizeF>

class QWidget;

// Where a window of the given size sits in the middle of a screen, in the same units:
// ((screen - window) / 2) on each axis, in floating point. A window larger than the
// screen gets a negative position.
QPointF CentredPosition(const QSizeF& screen, const QSizeF& window);

// Places a window in the middle of its screen before it is first shown.
void CentreForm(QWidget* window);
