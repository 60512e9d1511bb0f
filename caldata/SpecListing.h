#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The calibrator's specification table as text: the "ps" listing it sends, and the rule for
// which cell texts can be written back to it.

// Value columns of a specification row: ppm of reading and ppm of range for seven bands.
constexpr int kSpecValueColumns = 14;

// The rows of a "ps" listing, row 1 first. A line is a row only when it starts with an
// upper-case "R" whose number (the next three characters, blanks ignored) is the next row
// expected, so rows must come in order from 1; every other line is passed over. Each row
// holds its label (the text before the first comma, trimmed, with the calibrator's ohm and
// micro characters spelt "Ohm" and "u") and then up to 14 values, each the leading number of
// its field in general number form ("0010.50" gives 10.5, a field without digits 0). Values
// past the 14th have no column and are dropped; a row line without a comma gives its label
// alone.
QList<QStringList> ParseSpecListing(const QString& reply);

// The value a specification cell sends, or nothing when the calibrator must not be sent it:
// the whole text (blanks at the ends aside) must be one decimal number, optionally with an
// exponent, within the 32-bit signed range. "12x", "1,5", "" and "1e10" are refused.
std::optional<double> SpecCellNumber(const QString& text);
