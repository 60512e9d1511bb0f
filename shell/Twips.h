#pragma once

#include <QWidget>

// Window measures of the utility are kept in twips, 1440 to the inch, so that they mean the
// same on every screen. These turn them into the widget's logical pixels and back.
inline int TwipsToPixelsX(const QWidget* w, double twips) {
    return qRound(twips * w->logicalDpiX() / 1440.0);
}
inline int TwipsToPixelsY(const QWidget* w, double twips) {
    return qRound(twips * w->logicalDpiY() / 1440.0);
}
inline int PixelsToTwipsX(const QWidget* w, int pixels) {
    return qRound(pixels * 1440.0 / w->logicalDpiX());
}
inline int PixelsToTwipsY(const QWidget* w, int pixels) {
    return qRound(pixels * 1440.0 / w->logicalDpiY());
}
