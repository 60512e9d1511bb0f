#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

// Writes all of bytes to out in pieces, checking each piece's count: false at the first piece
// not written in full (a full disk shows as a short count, not as an error).
bool WriteAllInPieces(QIODevice& out, QByteArrayView bytes);

// Replaces the file at path with bytes, all or nothing: when anything fails (the folder
// cannot take the file, the disk fills up part way) the previous file stays as it was, and
// the reason is put in *error.
//
// QSaveFile alone is not enough: a buffered write always "succeeds", and commit() does not
// notice when its own flush comes back short, so it would put a cut file in place of the old
// one. The file is therefore written unbuffered and every piece's count checked.
bool WriteFileAtomically(const QString& path, QByteArrayView bytes, QString* error = nullptr);
