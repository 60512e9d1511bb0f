// The simulator's years of automatic backups: written by the real program, named as the
// utility names its backups, read back by the utility's ".cal" reader, and fitted by the
// drift statistics to the rates they were written with.
#include "BackupHistory.h"
#include "CalBackup.h"
#include "CalDataGroup.h"
#include "CalFile.h"
#include "DriftFit.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

class TestSimBackups : public QObject {
    Q_OBJECT
private slots:
    void fiveYearsFitTheirRates();
    void badYears();
};

void TestSimBackups::fiveYearsFitTheirRates() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backups"));
    QProcess sim;
    sim.start(QStringLiteral(K500SIM_PATH), {QStringLiteral("--write-backups"), folder});
    QVERIFY(sim.waitForFinished(30000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(sim.readAllStandardOutput().contains("11 backups written"));

    // Named as the utility's own automatic backups, from the simulator's identity.
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.cal")}, QDir::Files, QDir::Name);
    QCOMPARE(names.size(), 5 * k500sim::kBackupsPerYear + 1);
    const QString identity = QStringLiteral("Raroredodi,K524,100123,V2.04");
    QList<QDate> dates;
    QList<CalFileContent> files;
    for (const QString& name : names) {
        const QDateTime when = QDateTime::fromString(name.mid(12, 15), "yyyyMMdd-HHmmss");
        QVERIFY2(when.isValid(), qPrintable(name));
        QCOMPARE(name, BackupFileName(identity, when));
        dates.append(when.date());
        files.append(LoadCalFile(QDir(folder).filePath(name)));
        QVERIFY2(files.last().complete(), qPrintable(name));
        QCOMPARE(files.last().rows.size(), 149);
    }
    QVERIFY(dates.first().daysTo(dates.last()) >= 5 * 365);

    // The newest holds the instrument's factors as they are now.
    const k500sim::CalDataGroup present;
    for (int r = 1; r <= 149; ++r) {
        QStringList expected;
        for (qint32 v : present.factors(r))
            expected.append(QString::number(v));
        QCOMPARE(files.last().rows[r - 1].mid(1), expected);
    }

    auto series = [&](int range, int factor) {
        QList<DriftPoint> points;
        for (qsizetype k = 0; k < files.size(); ++k)
            points.append({dates[k], files[k].rows[range - 1].value(factor + 1).toDouble()});
        return points;
    };
    for (const k500sim::KnownDrift& known : k500sim::KnownDrifts()) {
        const DriftFit fit = FitDrift(series(known.range, known.factor));
        QVERIFY(fit.hasLine());
        const QString what = QStringLiteral("range %1 factor %2: %3 +/- %4 counts a year")
                                 .arg(known.range)
                                 .arg(known.factor)
                                 .arg(fit.slope)
                                 .arg(fit.slopeError);
        // Two counts of scatter over eleven services leave the rate within a count a year.
        QVERIFY2(fit.slopeError < 0.5, qPrintable(what));
        QVERIFY2(std::fabs(fit.slope - known.countsPerYear) <= fit.t975 * fit.slopeError,
                 qPrintable(what));
    }
    // A factor nobody adjusted stays where it was.
    const DriftFit still = FitDrift(series(5, 0));
    QCOMPARE(still.slope, 0.0);
    QCOMPARE(still.scatter, 0.0);
}

void TestSimBackups::badYears() {
    QTemporaryDir dir;
    QProcess sim;
    sim.start(QStringLiteral(K500SIM_PATH),
              {QStringLiteral("--write-backups"), dir.path(), QStringLiteral("--backup-years"),
               QStringLiteral("none")});
    QVERIFY(sim.waitForFinished(30000));
    QCOMPARE(sim.exitCode(), 2);
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.cal")}).isEmpty());
}

QTEST_GUILESS_MAIN(TestSimBackups)
#include "tst_simbackups.moc"
