#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The calibrator's specification table as text: the "ps" listing it sends, and the rule for
// which cell texts can be written back to it.

// Value columns of a specification row: ppm of reading and ppm of range for seven bands.
constexpr int kSpecValueColumns = 14;
// Rows of the calibrator's table.
constexpr int kSpecTableRows = 70;

// What a "ps" listing gave: the rows, row 1 first, and the rows it did not deliver whole.
struct SpecListing {
    // Row r is rows[r - 1]; a row in `unread` is an empty list there.
    QList<QStringList> rows;
    // Row numbers, ascending.
    QList<int> unread;
};

// The rows of a "ps" listing. A line is a row line when it starts with an upper-case "R"
// followed by its row number (the next three characters, blanks ignored); it goes to that
// row, whatever came before it, and a later line with a number already given is passed
// over, as is every line that is not a row line. A row line gives its label (the text
// before the first comma, trimmed, with the calibrator's ohm and micro characters spelt
// "Ohm" and "u") and its values, each field's number in general number form ("0010.50" gives
// 10.5, "0 7" gives 7, an empty last field after a trailing comma 0).
//
// A row line is taken whole or not at all: one that has no comma, more than 14 values, a
// value that is not a number (noise, a lost comma that ran two numbers together) or a
// control or stray 8-bit character in its label leaves its row empty and unread. So does a
// row that no line gave, below the highest row given.
SpecListing ParseSpecListing(const QString& reply);

// The value a specification cell sends, or nothing when the calibrator must not be sent it:
// the whole text (blanks at the ends aside) must be one decimal number, optionally with an
// exponent, within the 32-bit signed range. "12x", "1,5", "" and "1e10" are refused.
std::optional<double> SpecCellNumber(const QString& text);
