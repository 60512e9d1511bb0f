#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes a file a test reads back; a test that cannot even write its own file stops there.
inline void WriteTestFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
}
