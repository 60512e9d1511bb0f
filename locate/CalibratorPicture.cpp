/*
 * Draws the location window's 64 by 40 calibrator picture on a transparent pixmap: a grey rounded
 * case, a dark display with one green line, a three-by-three keypad and four terminals alternating
 * red and black.
 */
#include "CalibratorPicture.h"

#include <QPainter>

QPixmap CalibratorPicture() {
    QPixmap picture(64, 40);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Case and front panel.
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(200, 204, 208));
    p.drawRoundedRect(QRectF(1.5, 4.5, 61, 33), 3, 3);
    // Display.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 70, 50));
    p.drawRect(QRectF(6, 9, 28, 11));
    p.setPen(QColor(140, 255, 160));
    p.drawLine(QPointF(9, 14.5), QPointF(30, 14.5));
    // Keypad.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 96));
    // Keys are 5 by 4 at steps of 7 across and 6 down from (39, 9), so the last column spans 53 to
    // 58 and the last row 21 to 25, inside the case that ends at 62.5 and 37.5.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(39 + col * 7, 9 + row * 6, 5, 4));
    // Output terminals.
    const QColor terminals[] = {QColor(200, 30, 30), QColor(20, 20, 20), QColor(200, 30, 30),
                                QColor(20, 20, 20)};
    for (int n = 0; n < 4; ++n) {
        p.setBrush(terminals[n]);
        // Terminal centres fall at x 10, 17, 24 and 31 on the line y = 29, each of radius 2.5.
        p.drawEllipse(QPointF(10 + n * 7, 29), 2.5, 2.5);
    }
    return picture;
}
