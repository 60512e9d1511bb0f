#include "CalBackup.h"

#include "AtomicFile.h"
#include "Calibrator_Setup.h"
#include "IDVM.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// model-serial-yyyyMMdd-HHmmss[-n].cal: the stamp and the count order the backups.
const QRegularExpression kBackupName(QStringLiteral("^.+-.+-(\\d{8}-\\d{6})(?:-(\\d+))?\\.cal$"));

QString fileNamePart(const QString& text) {
    QString out = text.trimmed();
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._]"));
    out.replace(unsafe, QStringLiteral("_"));
    return out;
}

} // namespace

CalFactorsRead ReadCalFactorRows(IDVM& dvm, const std::function<void(int range)>& progress) {
    CalFactorsRead out;
    CalReadCallbacks callbacks;
    callbacks.reading = progress;
    callbacks.read = [&out](const CalRangeReading& reading) {
        const bool read = reading.wellFormed();
        out.rows.append(CalFileRow{RangeRowLabel(short(reading.range))} +
                        (read ? reading.factors() : QStringList()));
        if (!read)
            out.unanswered.append(reading.range);
    };
    // A calibrator that does not answer one range is not asked for 148 more time-outs.
    callbacks.stop = [&out] { return !out.unanswered.isEmpty(); };
    ReadCalFactors(dvm, callbacks);
    return out;
}

QString DefaultBackupFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/K500SETUP/backups");
}

QString BackupFileName(const QString& identity, const QDateTime& when) {
    const QStringList fields = identity.split(QLatin1Char(','));
    if (fields.size() < 3 || fields[1].trimmed().isEmpty() || fields[2].trimmed().isEmpty())
        return {};
    return fileNamePart(fields[1]) + QLatin1Char('-') + fileNamePart(fields[2]) + QLatin1Char('-') +
           when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".cal");
}

void PruneBackups(const QString& folder, int keep) {
    struct Backup {
        QString name;
        QString stamp;
        int count;
    };
    QList<Backup> backups;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.cal")}, QDir::Files)) {
        const QRegularExpressionMatch m = kBackupName.match(name);
        if (m.hasMatch())
            backups.append({name, m.captured(1), m.captured(2).toInt()});
    }
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.count > b.count;
    });
    for (qsizetype i = keep; i < backups.size(); ++i)
        QFile::remove(dir.filePath(backups[i].name));
}

BackupResult MakeAutomaticBackup(IDVM& dvm, const QString& folder, const QDateTime& now,
                                 const std::function<void(int range)>& progress) {
    BackupResult result;
    const QString identity = dvm.Identify().trimmed();
    result.identity = identity;
    const QString name = BackupFileName(identity, now);
    if (name.isEmpty()) {
        result.noAnswer = true;
        result.error =
            QStringLiteral("the calibrator did not answer with its model and serial number");
        return result;
    }
    result.read = ReadCalFactorRows(dvm, progress);
    if (!result.read.complete()) {
        result.noAnswer = true;
        result.error = QStringLiteral("the calibrator did not answer for range %1")
                           .arg(result.read.unanswered.constFirst());
        return result;
    }
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("cannot make the folder %1").arg(folder);
        return result;
    }
    const QDir dir(folder);
    QString path = dir.filePath(name);
    for (int n = 2; QFile::exists(path); ++n)
        path = dir.filePath(name.chopped(4) + QStringLiteral("-%1.cal").arg(n));
    QString why;
    if (!WriteFileAtomically(path, WriteCalFile(result.read.rows), &why)) {
        result.error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return result;
    }
    result.path = path;
    PruneBackups(folder);
    return result;
}
