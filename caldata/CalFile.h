#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The ".cal" file: the technician's off-instrument copy of the calibration-factor grid. Plain
// single-byte text, one line per grid row from row 1, each line ended by CR LF:
//
//     <label> , <value>,<value>,...,
//
// Empty cells are not written, so values after a gap move left when the file is read back.
// No widgets here: the functions work on texts and bytes (the fuzz target builds this file on
// its own).

// A row of the grid as the file sees it: [0] the label, [1..] the texts of value columns
// 1 onward (empty texts allowed; the writer skips them).
using CalFileRow = QStringList;

// The bytes of a file holding `rows` (grid rows 1 onward). Characters outside the
// single-byte code page become '?'.
QByteArray WriteCalFile(const QList<CalFileRow>& rows);

// What a file read gives. rows[k] holds the cells of grid row k + 1 from column 0 in the
// order the line gave them; every value in column 1 onward is to be marked for sending.
struct CalFileContent {
    enum class Stop {
        None,        // read to the end
        PastLastRow, // a line holding a comma came after the last grid row
        Unreadable,  // a line too long or holding a NUL byte: not a text file of ours
        NotOpened,   // missing, unreadable, or too large to be one of ours
    };
    QList<CalFileRow> rows;
    Stop stop = Stop::None;
    int stopLine = 0; // 1-based line where the read stopped (0 when it did not)
    bool complete() const { return stop == Stop::None; }
};

// Limits beyond which a file cannot be one the writer made; they keep a wrong pick (an
// image, a log) from tying up the window or the command line.
constexpr qsizetype kMaxCalFileBytes = 4 * 1024 * 1024;
constexpr qsizetype kMaxCalLineLength = 64 * 1024;

// Reads file bytes into grid rows 1..lastRow, columns 0..columns-1: line k fills row k
// whatever its label says; in each line, every text before a comma (trimmed of blanks) fills
// the next column while columns remain; text after the last comma is ignored. A line
// without a comma fills nothing but still takes its row. CR LF, CR and LF all end a line.
CalFileContent ReadCalFile(const QByteArray& bytes, int lastRow = 149, int columns = 67);

// A file is opened, and checked whole before it is read, by LoadCheckedCalFile (FileCheck.h).

// Replaces the file at `path` with `data` as one step: the data goes to a temporary file
// beside it, which takes the target's place only once every byte was written. On any
// failure the previous file is left as it was and `error` (when given) says why.

// "CalibratorBackup-" and the date as DDMMMYY in the current locale ("07Dec26"), ".cal".
QString DefaultCalFileName(const QDate& date);
