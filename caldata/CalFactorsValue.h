#pragma once

#include <QString>

#include <optional>

// The whole number the calibrator is sent for a factor cell: the cell's text read as a plain
// decimal number (blanks around it allowed, an exponent allowed), rounded to the nearest
// whole number with halves going to the even one (12.5 gives 12, 13.5 gives 14). Nothing when
// the text is not such a number or the result lies outside the 32-bit signed range; the
// calibrator only ever takes 32-bit integers, and a guessed value must never reach it.
std::optional<qint32> CalFactorValue(const QString& text);
