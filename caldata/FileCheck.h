#pragma once

#include "CalFile.h"
#include "SpecFile.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

// The ".cal" and ".spec" files checked whole before anything of them goes near a calibrator.
// The command line (restore, compare, spec-restore) and both windows' "Load from File" take a
// file only through these, so they take and refuse the same files: a file that fails is not
// loaded at all, rather than partly stored.

// Why a file was refused.
struct FileFault {
    int line = 0; // the file's line, from 1; 0 when the fault is the file's as a whole
    QString why;
    bool ok() const { return why.isEmpty(); }
    // "line 90: value 5 ("12x") is not ..." or the reason alone.
    QString text() const;
};

// A ".cal" file as "Save to File" and "k500setup backup" write it: exactly 149 lines, line k
// beginning with k as three digits and ":" (range k's label), a comma after the label, then at
// most 66 values, each followed by a comma and each empty (no value) or a number the factors
// window would send (CalFactorValue), and nothing but blanks after the last comma. Blank lines may follow line
// 149. `rows` are then what ReadCalFile gives; nothing when the file is refused.
struct CheckedCalFile {
    QList<CalFileRow> rows;
    FileFault fault;
};
CheckedCalFile CheckCalFile(QByteArrayView bytes);

// A ".spec" file as the specifications window's "Save to File" and "k500setup spec-backup"
// write it: version lines and comment lines anywhere, and exactly 70 row lines, one per row of
// the calibrator's table in order, row k's label beginning with "R" and k (as the "ps" listing
// numbers it, "R001" or "R1"), a comma after the label, then at most 14 values, each followed
// by a comma and each empty or a number the calibrator takes (SpecCellNumber), nothing but blanks after
// the last comma. A row saved unread (no label, no values) is taken and stores nothing. Blank
// lines may follow the last row. `content` is then what ReadSpecFile gives.
struct CheckedSpecFile {
    SpecFileContent content;
    FileFault fault;
};
CheckedSpecFile CheckSpecFile(QByteArrayView bytes);

// The same, read from a file. A path that is not a regular file (a folder, a pipe, a device),
// cannot be read, or is far larger than any file of ours is refused as a whole.
CheckedCalFile LoadCheckedCalFile(const QString& path);
CheckedSpecFile LoadCheckedSpecFile(const QString& path);
