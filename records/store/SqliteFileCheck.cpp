#include "SqliteFileCheck.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {
quint32 bigEndian(const QByteArray& bytes, int at, int size) {
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}
} // namespace

QString SqliteFileProblem(const QString& path) {
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("it is not an SQLite database");
    quint32 pageSize = bigEndian(header, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("its header is damaged");
    // Pages still in the write-ahead log are not in the file yet; only without one does the
    // file's length have to match its header.
    if (QFileInfo(path + QStringLiteral("-wal")).size() > 0)
        return {};
    const qint64 size = file.size();
    const bool countValid = bigEndian(header, 92, 4) == bigEndian(header, 24, 4);
    const qint64 pages = bigEndian(header, 28, 4);
    if (size % pageSize != 0 || (countValid && pages * pageSize > size))
        return QStringLiteral("it is cut short");
    return {};
}

QString SetSqliteFileAside(const QString& path) {
    const QString aside = path + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(path, aside))
        return {};
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(path + QLatin1String(suffix)))
            QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
    return aside;
}

QString SettledSqliteFileProblem(const QString& path) {
    // Another program may be making the file this moment, its first pages half written: a
    // file that looks damaged is looked at again for a second, and only one that stays so is.
    QDeadlineTimer settle(1000);
    QString problem = SqliteFileProblem(path);
    while (!problem.isEmpty() && !settle.hasExpired()) {
        QThread::msleep(50);
        problem = SqliteFileProblem(path);
    }
    return problem;
}
