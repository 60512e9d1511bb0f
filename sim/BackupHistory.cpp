/*
 * Writes a series of calibration backup files, oldest first and ending with one for now. Each file
 * lists every range's factors. In older files, each factor named by KnownDrifts is moved back by
 * its yearly drift times the years elapsed, plus a repeatable scatter. The series therefore reads
 * as if those factors drifted to today's values.
 */
#include "BackupHistory.h"

#include "CalDataGroup.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace k500sim {

namespace {

// A repeatable offset of at most kBackupScatterCounts, different for every factor and file.
int scatter(int range, int factor, int backup) {
    quint32 h = quint32(range) * 2246822519u ^ quint32(factor + 1) * 3266489917u ^
                quint32(backup + 1) * 668265263u;
    h ^= h >> 15;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    // The mixed hash is reduced modulo 2n + 1 and shifted down by n, where n is
    // kBackupScatterCounts, so the offset spans -n to +n.
    return int(h % (2 * kBackupScatterCounts + 1)) - kBackupScatterCounts;
}

QString namePart(const QString& text) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._]"));
    // Trims, then replaces each character other than a letter, digit, dot or underscore: "K 500/B"
    // becomes "K_500_B".
    return text.trimmed().replace(unsafe, QStringLiteral("_"));
}

QByteArray fileBytes(const CalDataGroup& data, double yearsBack, int backup) {
    const QList<KnownDrift> drifts = KnownDrifts();
    QByteArray out;
    // Each line reads like "001: range 1 , f0,f1,...," with a trailing comma and ends in CRLF.
    for (int r = 1; r <= CalDataGroup::kRanges; ++r) {
        // The line's number as the program writes it; the simulator does not name its ranges.
        out += QByteArray::number(r).rightJustified(3, '0') + ": range " + QByteArray::number(r) +
               " , ";
        const QList<qint32> factors = data.factors(r);
        for (int i = 0; i < factors.size(); ++i) {
            qint64 value = factors[i];
            // Backup 0 is written unchanged. For the others, a drift of 12.5 counts a year, two
            // years back, subtracts 25 counts before the scatter is added.
            for (const KnownDrift& d : drifts)
                if (d.range == r && d.factor == i && backup > 0)
                    value +=
                        qint64(std::llround(-d.countsPerYear * yearsBack)) + scatter(r, i, backup);
            out += QByteArray::number(value) + ',';
        }
        out += "\r\n";
    }
    return out;
}

} // namespace

QList<KnownDrift> KnownDrifts() {
    return {
        {1, 0, 12.5},                                  // 200mV DC positive gain: +25 ppm a year
        {2, 0, -20.0},                                 // -40 ppm a year
        {3, 2, 6.0},                                   // a zero offset: counts only
        {11, 0, 30.0}, {21, 0, -15.0}, {21, 10, 40.0}, // an AC flatness point
        {42, 1, 25.0}, {120, 0, 10.0},
    };
}

QStringList WriteBackupHistory(const CalDataGroup& data, const QString& identityText,
                               const QString& folder, const QDateTime& now, int years,
                               QString* error) {
    const QStringList identity = identityText.split(QLatin1Char(','));
    // Fields 1 and 2 of the comma-separated identity name the files; if either is missing or
    // blank, the call fails before anything is created.
    if (identity.size() < 3 || identity[1].trimmed().isEmpty() || identity[2].trimmed().isEmpty()) {
        *error =
            QStringLiteral("the identity %1 holds no model and serial number").arg(identityText);
        return {};
    }
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make %1").arg(folder);
        return {};
    }
    const QString stem = namePart(identity[1]) + QLatin1Char('-') + namePart(identity[2]);
    QStringList written;
    // The count is in intervals, so count + 1 files are written, since k = 0 is now itself.
    const int count = years * kBackupsPerYear;
    // Oldest first; backup k is k half-years before now.
    for (int k = count; k >= 0; --k) {
        const QDateTime when = now.addMonths(-k * 12 / kBackupsPerYear);
        // Elapsed time is whole days divided by 365.25, so the roll-back follows calendar length
        // rather than the month count.
        const double yearsBack = double(when.date().daysTo(now.date())) / 365.25;
        const QString path = QDir(folder).filePath(
            stem + QLatin1Char('-') + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
            QStringLiteral(".cal"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(fileBytes(data, yearsBack, k)) < 0 || !file.flush()) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            // A failed write stops the run and returns an empty list; files already written stay
            // on disk.
            return {};
        }
        written.append(path);
    }
    return written;
}

} // namespace k500sim
