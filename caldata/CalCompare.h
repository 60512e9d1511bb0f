#pragma once

#include "CalFile.h"

#include <QList>
#include <QString>

// One factor on which a ".cal" file and the calibrator disagree.
struct CalDifference {
    int range = 0;
    int index = 0;          // factor index, as "CALIBRATION:SETCAL" numbers it
    QString label;          // the range's label
    QString fileText;       // empty when the file has no value there
    QString calibratorText; // empty when the calibrator has none
};

// Compares file rows with rows read from the calibrator (each row its label, then the
// factor texts by index), range by range and index by index. Two texts agree when they are
// equal or give the same value to store (so "120.4" in a file agrees with 120 in the
// calibrator, which is what storing it would leave there).
QList<CalDifference> CompareCalFactors(const QList<CalFileRow>& file,
                                       const QList<CalFileRow>& calibrator, int ranges = 149);
