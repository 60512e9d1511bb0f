#pragma once

#include <QString>

// The general number format used in commands: the shortest form with up to 15 significant
// digits, no leading space, a leading "-" for negatives, and an exponent only for very small
// or large values ("1E-07", "1.5E+15"); 0.000001 and 123456789012345 stay plain.
QString GeneralNumber(double value);

// Scientific format with two decimals and a signed two-digit exponent ("1.00E-06").
QString ScientificNumber(double value);

// The leading number of a typed text, 0 when it does not start with one. Leading blanks are
// skipped; a sign, digits, one decimal point and an exponent are taken. A number too large for
// a double reads as an infinity of its sign, never as 0 ("1e999" is no 0 to a range check);
// one too small reads as 0.
double LeadingNumber(const QString& text);
