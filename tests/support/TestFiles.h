#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// Writes a file a test reads back; a test that cannot even write its own file stops there.
inline void WriteTestFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
}

// Rows of a ".spec" file for the whole of the calibrator's 70-row table: `rows` first, then
// rows without values ("R003", ...) up to row 70, as a file the load takes whole.
inline QList<QStringList> WholeSpecTable(QList<QStringList> rows) {
    for (qsizetype r = rows.size() + 1; r <= 70; ++r)
        rows.append(QStringList{QStringLiteral("R%1").arg(r, 3, 10, QLatin1Char('0'))});
    return rows;
}
