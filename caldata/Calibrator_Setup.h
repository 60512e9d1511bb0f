#pragma once

#include <QString>

// The names of the calibrator's range numbers and AC frequency points, as every window of
// the calibration data shows them. Both are total: any 16-bit value has a name.

// "Null" for 0, the range's name for the numbers in use, "Unused" for everything else.
QString RangeName(short range);

// "10Hz" to "1MHz" for points 1 to 25, empty for any other value.
QString FrequencyPointName(short point);

// The label of a range's grid row: three digits, ": ", the name ("001: 200mv DC").
QString RangeRowLabel(short range);
