// The record store on SQLite files: what is kept and read back, two programs writing one file,
// a program killed while writing, damaged files and files of a newer version.
#include "RecordDatabase.h"
#include "RecordSamples.h"
#include "RecordStore.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Exercises RecordStore directly on files in a temporary folder: adding records and reading them
// back whole or as summaries, per-factor history, and how the store copes with concurrent writers,
// a killed writer, damaged files, a newer schema and the OFF mode. The same executable is also the
// second program: when main gets --record-into with exactly three values it runs RecordChild
// instead of the tests, so the concurrency cases start copies of themselves with QProcess. Samples
// come from SampleRead and SampleStore, and results are also checked with raw SQL through
// SqliteValue. kT0 is the fixed UTC time that every sample time is offset from.
const QDateTime kT0(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);

// A second program: adds `count` reads of 149 ranges tagged with `tag`, or, with count 0,
// keeps adding until it is killed (saying "going" once the first is in).
int RecordChild(const QString& file, int count, const QString& tag) {
    RecordStore store(QString(), file);
    QTextStream out(stdout);
    // With count 0 the condition always holds, so the loop only ends when the process is killed or
    // a record is lost.
    for (int n = 0; count == 0 || n < count; ++n) {
        ServiceRecord r = SampleRead(tag, kT0.addSecs(n), n);
        // A lost record ends the child with exit code 1, which the parent's exitCode checks catch.
        if (!store.add(r).keptSomewhere()) {
            QTextStream(stderr) << tag << ": record " << n << " kept nowhere: " << store.lastError()
                                << '\n';
            return 1;
        }
        // "going" is written once, after the first record is complete, so a parent waiting for
        // output knows at least one record is in the file.
        if (n == 0 && count == 0) {
            out << "going\n";
            // QTextStream buffers its output; without the flush the parent might never see the
            // line before the kill.
            out.flush();
        }
    }
    return 0;
}

int CountOf(const QString& file, const QString& sql) {
    // The first value of the query's result, as an int.
    return SqliteValue(file, sql).toInt();
}

} // namespace

class TstRecords : public QObject {
    Q_OBJECT
private slots:
    void recordsKeptAndReadBack();
    void factorHistoryByKind();
    void twoProgramsRecordIntoOneFile();
    void programKilledMidRecord();
    void damagedFileSetAside_data();
    void damagedFileSetAside();
    void newerSchemaOnlyRead();
    void offKeepsNone();

private:
    QTemporaryDir m_dir;
    // All cases share m_dir, so each case uses its own file name.
    QString file(const QString& name) const { return m_dir.filePath(name); }
};

void TstRecords::recordsKeptAndReadBack() {
    QVERIFY(RecordStore::defaultLocalFile().endsWith(
        QLatin1String("no-user-data/K500SETUP/records.sqlite")));
    // The store creates the missing folders on the way to the file.
    const QString path = file(QStringLiteral("sub/folder/records.sqlite"));
    RecordStore store(QString(), path);
    QCOMPARE(store.mode(), RecordStore::Mode::Local);
    QVERIFY2(store.message().isEmpty(), qPrintable(store.message()));

    ServiceRecord read = SampleRead(QStringLiteral("100123"), kT0);
    read.detail = QStringLiteral("Load from Calibrator");
    ServiceRecord stored = SampleStore(QStringLiteral("100123"), kT0.addSecs(60),
                                       {{12,
                                         3,
                                         {},
                                         QStringLiteral("1500"),
                                         QStringLiteral("1400"),
                                         QLatin1String(RecordOutcome::Stored)},
                                        {0, 0, QStringLiteral("information"), QStringLiteral("x"),
                                         QString(), QLatin1String(RecordOutcome::Refused)}});
    const ServiceRecord other = SampleRead(QStringLiteral("200777"), kT0.addSecs(30), 2, 3, 2);
    for (const ServiceRecord& r : {read, stored, other})
        QCOMPARE(store.add(r).kept, RecordStore::Kept::Local);
    // The same record again adds nothing.
    QCOMPARE(store.add(read).kept, RecordStore::Kept::Local);
    QCOMPARE(CountOf(path, QStringLiteral("SELECT COUNT(*) FROM records")), 3);
    // The file runs in SQLite's write-ahead log mode.
    QCOMPARE(SqliteValue(path, QStringLiteral("PRAGMA journal_mode")).toString(),
             QStringLiteral("wal"));

    // A second store on the file (a later start of the program) reads what the first wrote.
    RecordStore again(QString(), path);
    const QList<ServiceRecord> listed = again.records(QStringLiteral("100123"));
    QCOMPARE(listed.size(), 2);
    // The store at +60 s comes before the read at kT0.
    QCOMPARE(listed[0].id, stored.id); // newest first
    QCOMPARE(listed[0].valueCount, 2);
    // The read holds 149 ranges of 66 factors, 9834 values in all.
    QCOMPARE(listed[1].valueCount, 149 * 66);
    QCOMPARE(listed[1].time, kT0);
    QCOMPARE(listed[1].detail, read.detail);
    QCOMPARE(again.allRecords().size(), 3);

    const ServiceRecord whole = again.record(stored.id);
    QCOMPARE(whole.values.size(), 2);
    QCOMPARE(whole.values[0].replaced, QStringLiteral("1400"));
    QCOMPARE(whole.values[1].item, QStringLiteral("information"));
    // An empty replaced value reads back as empty rather than being dropped.
    QCOMPARE(whole.values[1].replaced, QString()); // empty, not lost
    const ServiceRecord wholeRead = again.record(read.id);
    QCOMPARE(wholeRead.snapshot.size(), 149);
    QCOMPARE(wholeRead.snapshot[148].factors, read.snapshot[148].factors);
    QCOMPARE(wholeRead.technician, read.technician);
    QCOMPARE(wholeRead.link, read.link);

    const QList<CalibratorSummary> calibrators = again.calibrators();
    QCOMPARE(calibrators.size(), 2);
    QCOMPARE(calibrators[0].serial, QStringLiteral("100123"));
    QCOMPARE(calibrators[0].records, 2);
    QCOMPARE(calibrators[0].first, kT0);
    // first and last are the times of a calibrator's oldest and newest records.
    QCOMPARE(calibrators[0].last, kT0.addSecs(60));
    QCOMPARE(calibrators[1].serial, QStringLiteral("200777"));
}

void TstRecords::factorHistoryByKind() {
    RecordStore store(QString(), file(QStringLiteral("history.sqlite")));
    const QString sn = QStringLiteral("300001");
    ServiceRecord imported = SampleRead(sn, kT0, 1, 5, 5);
    imported.kind = QLatin1String(RecordKind::Import);
    ServiceRecord later = SampleRead(sn, kT0.addDays(2), 3, 5, 5);
    later.kind = QLatin1String(RecordKind::AutomaticBackup);
    const ServiceRecord stored = SampleStore(
        sn, kT0.addDays(1),
        {{2,
          3,
          {},
          QStringLiteral("77"),
          QStringLiteral("1002003"),
          QLatin1String(RecordOutcome::Stored)},
         {2, 4, {}, QStringLiteral("88"), QString(), QLatin1String(RecordOutcome::Refused)}});
    // The records are added out of time order; the history below comes out ordered by time:
    // import, as-left, read.
    for (const ServiceRecord& r : {later, stored, imported})
        QVERIFY(store.add(r).keptSomewhere());

    const QList<FactorPoint> points = store.factorHistory(sn, 2, 3);
    QCOMPARE(points.size(), 3);
    QCOMPARE(points[0].kind, SnapshotKind::Import);
    QCOMPARE(points[0].value, QStringLiteral("1002003"));
    QCOMPARE(points[1].kind, SnapshotKind::AsLeft);
    QCOMPARE(points[1].value, QStringLiteral("77"));
    QCOMPARE(points[1].record, stored.id);
    QCOMPARE(points[2].kind, SnapshotKind::Read);
    QCOMPARE(points[2].value, QStringLiteral("3002003"));
    // A refused value left nothing behind; a whole range gives each factor of each snapshot.
    QCOMPARE(store.factorHistory(sn, 2, 4).size(), 2);
    // Range 2 has 5 factors from the import, 1 stored value and 5 from the later read: 11 points.
    QCOMPARE(store.factorHistory(sn, 2).size(), 5 + 1 + 5);
    // Two snapshots of 5 by 5 factors plus the one stored value gives 51 points.
    QCOMPARE(store.factorHistory(sn).size(), 2 * 5 * 5 + 1);
    QVERIFY(store.factorHistory(QStringLiteral("nobody")).isEmpty());
}

void TstRecords::twoProgramsRecordIntoOneFile() {
    const QString path = file(QStringLiteral("shared.sqlite"));
    const int each = 60;
    QProcess a, b;
    a.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--record-into"), path, QString::number(each), QStringLiteral("A")});
    b.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--record-into"), path, QString::number(each), QStringLiteral("B")});
    // Both children write the same file at the same time; exit code 0 from each means none of
    // their records was kept nowhere.
    QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    RecordStore store(QString(), path);
    QCOMPARE(store.records(QStringLiteral("A")).size(), each);
    QCOMPARE(store.records(QStringLiteral("B")).size(), each);
    // Every read has 149 ranges: 2 × 60 × 149 = 17880 rows.
    QCOMPARE(CountOf(path, QStringLiteral("SELECT COUNT(*) FROM snapshot_ranges")), 2 * each * 149);
}

void TstRecords::programKilledMidRecord() {
    const QString path = file(QStringLiteral("killed.sqlite"));
    // Four kills at different delays after the first record, so that each one tends to land at
    // another point in a write.
    for (int delayMs : {0, 7, 23, 61}) {
        QProcess child;
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--record-into"), path, QStringLiteral("0"), QStringLiteral("K")});
        // The child prints only after its first record is in, so each run leaves at least one
        // whole record, which gives kept >= 4 below.
        QVERIFY(child.waitForReadyRead(30000));
        QTest::qWait(delayMs);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
    }
    QCOMPARE(SqliteValue(path, QStringLiteral("PRAGMA integrity_check")).toString(),
             QStringLiteral("ok"));
    // Every record there is whole: none has a part of its ranges.
    QCOMPARE(CountOf(path, QStringLiteral("SELECT COUNT(*) FROM (SELECT record_id FROM "
                                          "snapshot_ranges GROUP BY record_id HAVING "
                                          "COUNT(*) <> 149) AS broken")),
             0);
    const int kept = CountOf(path, QStringLiteral("SELECT COUNT(*) FROM records"));
    QVERIFY(kept >= 4);
    // No record is left without any ranges either.
    QCOMPARE(CountOf(path, QStringLiteral("SELECT COUNT(DISTINCT record_id) FROM snapshot_ranges")),
             kept);
    RecordStore store(QString(), path);
    // The store opens the file without any complaint and can add to it.
    QVERIFY2(store.message().isEmpty(), qPrintable(store.message()));
    QCOMPARE(store.add(SampleRead(QStringLiteral("K"), kT0)).kept, RecordStore::Kept::Local);
}

void TstRecords::damagedFileSetAside_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("garbage") << QByteArray("This is a note, not a database.\n").repeated(200);
    QTest::newRow("zeros") << QByteArray(8192, '\0');
    // A real records file cut off part way.
    const QString whole = file(QStringLiteral("whole.sqlite"));
    {
        RecordStore store(QString(), whole);
        for (int n = 0; n < 3; ++n)
            store.add(SampleRead(QStringLiteral("C"), kT0.addSecs(n), n));
    }
    // TRUNCATE checkpoints the write-ahead log into the main file and empties the log, so the main
    // file's bytes alone hold all three records.
    SqliteValue(whole, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    QFile f(whole);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.size() > 20000);
    // Half the size rounded down to a multiple of 4096: 40960 bytes give 20480.
    QTest::newRow("cut at a page") << bytes.left(bytes.size() / 2 / 4096 * 4096);
    // 100 bytes past the middle, so the cut falls inside a page.
    QTest::newRow("cut mid-page") << bytes.left(bytes.size() / 2 + 100);
}

void TstRecords::damagedFileSetAside() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.sqlite"));
    WriteTestFile(path, bytes);
    RecordStore store(QString(), path);
    QCOMPARE(store.mode(), RecordStore::Mode::Local);
    // The store stays in local mode: it sets the damaged file aside and starts a new one.
    QVERIFY2(store.message().contains(QLatin1String("was not a database")),
             qPrintable(store.message()));
    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("records.sqlite.unreadable-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    // The message names the file the damaged bytes were moved to.
    QVERIFY(store.message().contains(aside[0]));
    QFile kept(dir.filePath(aside[0]));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes); // never deleted, never changed
    const ServiceRecord r = SampleRead(QStringLiteral("D"), kT0);
    QCOMPARE(store.add(r).kept, RecordStore::Kept::Local);
    // A new store on the path finds only the record added after the set-aside.
    QCOMPARE(RecordStore(QString(), path).allRecords().size(), 1);
}

void TstRecords::newerSchemaOnlyRead() {
    const QString path = file(QStringLiteral("newer.sqlite"));
    const ServiceRecord first = SampleRead(QStringLiteral("E"), kT0, 1, 2, 2);
    {
        RecordStore store(QString(), path);
        QVERIFY(store.add(first).keptSomewhere());
        QVERIFY(!store.readOnly());
    }
    // RETURNING gives the update a result row for SqliteValue to return.
    SqliteValue(path, QStringLiteral("UPDATE schema_version SET version = %1 RETURNING version")
                          .arg(RecordDatabase::kSchemaVersion + 1));
    QCOMPARE(CountOf(path, QStringLiteral("SELECT version FROM schema_version")),
             RecordDatabase::kSchemaVersion + 1);
    RecordStore store(QString(), path);
    QVERIFY(store.readOnly());
    QVERIFY2(store.message().contains(QLatin1String("newer version")), qPrintable(store.message()));
    QCOMPARE(store.allRecords().size(), 1);
    // Adding to a read-only store keeps nothing, and the message gives the reason.
    const RecordStore::AddResult added = store.add(SampleRead(QStringLiteral("E"), kT0.addSecs(1)));
    QCOMPARE(added.kept, RecordStore::Kept::Nowhere);
    QVERIFY(added.message.contains(QLatin1String("newer version")));
    QCOMPARE(CountOf(path, QStringLiteral("SELECT COUNT(*) FROM records")), 1);
}

void TstRecords::offKeepsNone() {
    const QString path = file(QStringLiteral("off.sqlite"));
    RecordStore store(QStringLiteral("OFF"), path);
    QCOMPARE(store.mode(), RecordStore::Mode::Off);
    // In OFF mode add reports Off and the records file is never created.
    QCOMPARE(store.add(SampleRead(QStringLiteral("F"), kT0)).kept, RecordStore::Kept::Off);
    QVERIFY(!QFile::exists(path));
}

int main(int argc, char* argv[]) {
    // The application object is needed both in the child branch and in the tests.
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--record-into") == 0)
        return RecordChild(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                           QString::fromLocal8Bit(argv[4]));
    TstRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_records.moc"
