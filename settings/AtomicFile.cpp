#include "AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {
constexpr qsizetype kPiece = 64 * 1024;
}

bool WriteAllInPieces(QIODevice& out, QByteArrayView bytes) {
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        const qsizetype piece = qMin(kPiece, bytes.size() - at);
        if (out.write(bytes.data() + at, piece) != piece)
            return false;
    }
    return true;
}

bool WriteFileAtomically(const QString& path, QByteArrayView bytes, QString* error) {
    // Only a regular file (or a new name) is replaced: a device, a FIFO or a folder by the
    // name would be swapped for a file in its place, and whatever it was lost.
    if (const QFileInfo existing(path); existing.exists() && !existing.isFile()) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        file.cancelWriting();
        if (error)
            *error = why;
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    if (!WriteAllInPieces(file, bytes))
        return fail(file.errorString().isEmpty()
                        ? QStringLiteral("only part of the data was written (is the disk full?)")
                        : file.errorString());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
