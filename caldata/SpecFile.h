#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// The ".spec" file: a version line, then one line per specification row, each the label,
// " , " and every non-empty value followed by a comma, lines ended by CR LF, single-byte
// characters. Reading also takes comment lines ("#" first) and a version line anywhere.

// Columns a file row fills: the label and 14 values.
constexpr int kSpecFileColumns = 15;
// More rows than any calibrator holds by far; a file with more is not a specification file,
// and a grid of millions of rows would leave the window unusable.
constexpr int kSpecFileMaxRows = 10000;
// A full table is a few kilobytes.
constexpr qint64 kSpecFileMaxBytes = 4 * 1024 * 1024;
// A row is some 150 characters; a line this long, or one holding a NUL byte, is binary data,
// and the whole file is refused.
constexpr qsizetype kSpecFileMaxLineLength = 64 * 1024;

struct SpecFileContent {
    QString version;
    // Row 1 first. A row holds the cells its line filled from column 0 on (label, then
    // values, empty texts included); a row whose line held no comma is empty. Empty rows
    // after the last filled one are left out.
    QList<QStringList> rows;
    // Why reading stopped before the end, or empty when all of it was read.
    QString error;
};

// Reads a file's bytes. Lines end at CR, LF or CR LF. A line starting with "VERSION" (any
// case) sets the version to the rest of it from its eighth character, blanks trimmed; a
// line starting with "#" is skipped; every other line uses the next row and puts the text
// before each comma, trimmed, into the next column while there are columns left. Text
// after the last comma is ignored.
SpecFileContent ReadSpecFile(QByteArrayView bytes);

// The file for a version text and grid rows (each row its cells from column 0).
QByteArray WriteSpecFile(const QString& version, const QList<QStringList>& rows);

// A file is opened, and checked whole before it is read, by LoadCheckedSpecFile (FileCheck.h).

// Writes all of bytes to out in pieces, checking each piece's count: false at the first
// piece not written in full.

// Replaces the file at path with bytes, all or nothing: the previous file stays as it was
// when anything fails (the folder cannot take the file, the disk fills up part way).
