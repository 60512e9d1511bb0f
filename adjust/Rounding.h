#pragma once

#include <QString>

// To the nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);

// A whole number as plain decimal digits: no exponent, no fraction, no "-0".
QString PlainInteger(double whole);
