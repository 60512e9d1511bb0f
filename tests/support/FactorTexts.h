#pragma once

#include <QList>
#include <QStringList>

// Calibration factors as the calibrator prints them and the grid shows them: whole numbers in
// decimal.
inline QStringList texts(const QList<qint32>& values) {
    QStringList out;
    for (qint32 v : values)
        out << QString::number(v);
    return out;
}
