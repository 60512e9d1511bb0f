/*
 * Builds, names, writes and prunes the automatic ".cal" backups. MakeAutomaticBackup asks for the
 * identity and reads every range through ReadCalFactorRows. It then hands the rows, as file bytes,
 * to WriteAutomaticBackup, which picks an unused name and writes atomically. PruneBackups then
 * trims each calibrator's set back to the newest ones. The name pattern shared by BackupFileName
 * and kBackupName lets pruning tell backups apart by calibrator.
 */
#include "CalBackup.h"

#include "AtomicFile.h"
#include "Calibrator_Setup.h"
#include "IDVM.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// model-serial-yyyyMMdd-HHmmss[-n].cal (or .spec): model, serial and suffix tell whose backup
// it is, the stamp and the count order them.
const QRegularExpression
    kBackupName(QStringLiteral("^([^-]+-[^-]+)-(\\d{8}-\\d{6})(?:-(\\d+))?\\.(cal|spec)$"));

// Trims, then replaces every character outside letters, digits, dot and underscore with "_", so
// "K-524 " becomes "K_524". A field can therefore never add a hyphen that would shift
// kBackupName's model-serial split.
QString fileNamePart(const QString& text) {
    QString out = text.trimmed();
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._]"));
    out.replace(unsafe, QStringLiteral("_"));
    return out;
}

} // namespace

CalFactorsRead ReadCalFactorRows(IDVM& dvm, const std::function<void(int range)>& progress,
                                 const std::function<bool()>& cancelled) {
    CalFactorsRead out;
    CalReadCallbacks callbacks;
    callbacks.reading = progress;
    callbacks.cancelled = cancelled;
    // Every range gets a row with its label first; an ill-formed reply leaves only the label and
    // records the range as unanswered.
    callbacks.read = [&out](const CalRangeReading& reading) {
        const bool read = reading.wellFormed();
        out.rows.append(CalFileRow{RangeRowLabel(short(reading.range))} +
                        (read ? reading.factors() : QStringList()));
        if (!read)
            out.unanswered.append(reading.range);
    };
    // A calibrator that does not answer one range is not asked for 148 more time-outs.
    callbacks.stop = [&out] { return !out.unanswered.isEmpty(); };
    // A false return means stop() or cancelled() ended the read, so it is counted as cancelled
    // only when no range went unanswered.
    out.cancelled = !ReadCalFactors(dvm, callbacks) && out.unanswered.isEmpty();
    return out;
}

QString DefaultBackupFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/K500SETUP/backups");
}

QString BackupFileName(const QString& identity, const QDateTime& when, const QString& suffix) {
    const QStringList fields = identity.split(QLatin1Char(','));
    // Example: "Raroredodi,K524,100123,V2.04" splits into four fields, and fields 1 and 2 give
    // "K524-100123-" ahead of the stamp.
    if (fields.size() < 3 || fields[1].trimmed().isEmpty() || fields[2].trimmed().isEmpty())
        return {};
    return fileNamePart(fields[1]) + QLatin1Char('-') + fileNamePart(fields[2]) + QLatin1Char('-') +
           when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + suffix;
}

void PruneBackups(const QString& folder, int keep) {
    struct Backup {
        QString name;
        QString stamp;
        int count;
    };
    // The key also holds the extension, so ".cal" and ".spec" backups of one calibrator are kept
    // apart.
    QMap<QString, QList<Backup>> byCalibrator; // "model-serial.suffix"
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("*.cal"), QStringLiteral("*.spec")}, QDir::Files)) {
        const QRegularExpressionMatch m = kBackupName.match(name);
        if (m.hasMatch())
            byCalibrator[m.captured(1) + QLatin1Char('.') + m.captured(4)].append(
                {name, m.captured(2), m.captured(3).toInt()});
    }
    for (QList<Backup>& backups : byCalibrator) {
        std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
            // Newest first: the "yyyyMMdd-HHmmss" stamp sorts as text in time order, and within
            // one second the higher "-n" count wins. A name without a count gets 0, so "-2"
            // outranks the first backup of that second.
            return a.stamp != b.stamp ? a.stamp > b.stamp : a.count > b.count;
        });
        // Everything from position keep onward is removed: with keep 100 and 103 backups, the
        // three oldest go.
        for (qsizetype i = keep; i < backups.size(); ++i)
            QFile::remove(dir.filePath(backups[i].name));
    }
}

BackupResult MakeAutomaticBackup(IDVM& dvm, const QString& folder, const QDateTime& now,
                                 const std::function<void(int range)>& progress) {
    BackupResult result;
    const QString identity = dvm.Identify().trimmed();
    result.identity = identity;
    const QString name = BackupFileName(identity, now);
    // An empty name means the identity held no model and serial, and then no factors are read at
    // all.
    if (name.isEmpty()) {
        result.noAnswer = true;
        result.error =
            QStringLiteral("the calibrator did not answer with its model and serial number");
        return result;
    }
    result.read = ReadCalFactorRows(dvm, progress);
    // No cancel callback is passed here, so an incomplete read always has an unanswered range to
    // name.
    if (!result.read.complete()) {
        result.noAnswer = true;
        result.error = QStringLiteral("the calibrator did not answer for range %1")
                           .arg(result.read.unanswered.constFirst());
        return result;
    }
    result.path = WriteAutomaticBackup(folder, identity, now, QStringLiteral(".cal"),
                                       WriteCalFile(result.read.rows), &result.error);
    return result;
}

QString WriteAutomaticBackup(const QString& folder, const QString& identity, const QDateTime& now,
                             const QString& suffix, const QByteArray& bytes, QString* error) {
    const QString name = BackupFileName(identity, now, suffix);
    if (name.isEmpty()) {
        *error = QStringLiteral("the calibrator did not answer with its model and serial number");
        return {};
    }
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make the folder %1").arg(folder);
        return {};
    }
    const QDir dir(folder);
    QString path = dir.filePath(name);
    // An existing "K524-100123-20261207-101500.cal" leads to "...-2.cal", then "...-3.cal".
    // chopped() drops the suffix so that the count goes before it.
    for (int n = 2; QFile::exists(path); ++n)
        path = dir.filePath(name.chopped(suffix.size()) + QStringLiteral("-%1").arg(n) + suffix);
    QString why;
    if (!WriteFileAtomically(path, bytes, &why)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return {};
    }
    // Pruning runs only after a successful write, with the default kKeptBackups.
    PruneBackups(folder);
    return path;
}
