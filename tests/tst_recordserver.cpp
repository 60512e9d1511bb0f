// The record store on a lab's PostgreSQL server: a throwaway cluster of the test's own, on a
// Unix socket in a temporary folder. Records go to the server, wait in the bench's spool while
// it is away, and reach it once each when it is back.
#include "PgCluster.h"
#include "RecordCommands.h"
#include "RecordSamples.h"
#include "RecordStore.h"
#include "SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Fixed UTC base time for this file's samples; records are stamped at offsets from it, so their
// order on the server is known in advance.
const QDateTime kT0(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);
// Gives the record id as a bare UUID with no braces, so it can be put between quotes in the SQL
// text of copiesOnServer and the duplicate-insert check.
QString idText(const ServiceRecord& r) {
    return r.id.toString(QUuid::WithoutBraces);
}
} // namespace

// QtTest runs the private slots in their declared order, initTestCase first. All slots share one
// cluster and one folder. Each slot uses its own calibrator serial and its own spool file, so
// records left on the server by one slot do not change another slot's counts.
class TstRecordServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void recordsOnTheServer();
    void serverStoppedMidSession();
    void serverRefusesASecondCopy();
    void unreadableSpoolStaysSpooled();
    void syncCommandCountsWhatItForwarded();
    void refusedLoginAndMissingRights();

private:
    // Counts the server's rows with r's id. After forwarding, 1 means the record arrived exactly
    // once and 0 means it has not arrived.
    int copiesOnServer(const ServiceRecord& r) {
        return m_cluster
            .value(QStringLiteral("records"),
                   QStringLiteral("SELECT COUNT(*) FROM records WHERE id = '%1'").arg(idText(r)))
            .toInt();
    }
    // Spool files live in m_dir, so they go away with the temporary folder at the end of the run.
    QString spool(const QString& name) const { return m_dir.filePath(name); }

    // The cluster is shared by every slot. A slot that stops it starts it again before it ends,
    // because the slots after it expect it to be running.
    PgCluster m_cluster;
    QTemporaryDir m_dir;
};

// Sets up what the later slots need: the "records" database, which most slots use; an empty
// "fresh" database, where a store would have to create its own tables; and a "viewer" role that
// may log in.
void TstRecordServer::initTestCase() {
    QVERIFY2(m_cluster.create(), qPrintable(m_cluster.error()));
    QVERIFY2(m_cluster.sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE records")),
             qPrintable(m_cluster.error()));
    QVERIFY(m_cluster.sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE fresh")));
    QVERIFY(m_cluster.sql(QStringLiteral("postgres"),
                          QStringLiteral("CREATE ROLE viewer LOGIN PASSWORD 'view-only'")));
    // The wildcard line lets "viewer" log in to any database with its password. Opening in append
    // mode keeps the entries already in the file. No line names "stranger", which
    // refusedLoginAndMissingRights relies on.
    QFile pass(m_cluster.passFile());
    QVERIFY(pass.open(QIODevice::Append));
    pass.write("*:*:*:viewer:view-only\n");
}

void TstRecordServer::recordsOnTheServer() {
    const QString address = m_cluster.address(QStringLiteral("records"));
    // The password must not appear in the address; the log-in gets it from the password file.
    QVERIFY(!address.contains(QLatin1String(PgCluster::kPassword)));
    RecordStore bench1(address, spool(QStringLiteral("bench1.sqlite")));
    // Server mode with an empty message means the connection and the schema were set up when the
    // store was opened.
    QCOMPARE(bench1.mode(), RecordStore::Mode::Server);
    QVERIFY2(bench1.message().isEmpty(), qPrintable(bench1.message()));
    const ServiceRecord read = SampleRead(QStringLiteral("510001"), kT0);
    // One value for range 7, factor 2, in a store made 5 s after the read. factorHistory for that
    // range and factor then has two points: the read's and this store's.
    ServiceRecord stored = SampleStore(QStringLiteral("510001"), kT0.addSecs(5),
                                       {{7,
                                         2,
                                         {},
                                         QStringLiteral("12"),
                                         QStringLiteral("7002"),
                                         QLatin1String(RecordOutcome::Stored)}});
    QCOMPARE(bench1.add(read).kept, RecordStore::Kept::Server);
    QCOMPARE(bench1.add(stored).kept, RecordStore::Kept::Server);
    // A schema version of 1 shows that the store created its tables on the server on first use.
    QCOMPARE(m_cluster.value(QStringLiteral("records"),
                             QStringLiteral("SELECT version FROM schema_version")),
             QStringLiteral("1"));

    // Another bench of the lab sees them.
    RecordStore bench2(address, spool(QStringLiteral("bench2.sqlite")));
    // Newest first: the store, 5 s after the read, is listed before the read.
    const QList<ServiceRecord> listed = bench2.records(QStringLiteral("510001"));
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].id, stored.id);
    // Read through the second bench, the read's snapshot keeps all 149 ranges with the same
    // factors.
    QCOMPARE(bench2.record(read.id).snapshot.size(), 149);
    QCOMPARE(bench2.record(read.id).snapshot[10].factors, read.snapshot[10].factors);
    const QList<FactorPoint> history = bench2.factorHistory(QStringLiteral("510001"), 7, 2);
    QCOMPARE(history.size(), 2);
    // The store, being later, is the second point and is marked as-left.
    QCOMPARE(history[1].kind, SnapshotKind::AsLeft);
    // Only 510001 is on the server at this point, because this slot runs before any other slot
    // adds records.
    QCOMPARE(bench2.calibrators().size(), 1);
    QCOMPARE(bench2.pendingCount(), 0);
}

void TstRecordServer::serverStoppedMidSession() {
    const QString address = m_cluster.address(QStringLiteral("records"));
    const QString spoolFile = spool(QStringLiteral("stopped.sqlite"));
    QList<ServiceRecord> made;
    // Six reads one second apart, so made[5] is the newest.
    for (int n = 0; n < 6; ++n)
        made.append(SampleRead(QStringLiteral("520002"), kT0.addSecs(n), n, 20, 10));
    {
        RecordStore store(address, spoolFile);
        QCOMPARE(store.add(made[0]).kept, RecordStore::Kept::Server);
        // The server is stopped while the store is open. The next adds fail over to the spool and
        // say why in their message.
        QVERIFY2(m_cluster.stop(), qPrintable(m_cluster.error()));
        for (int n : {1, 2}) {
            const RecordStore::AddResult added = store.add(made[n]);
            QCOMPARE(added.kept, RecordStore::Kept::Spooled);
            QVERIFY(!added.message.isEmpty());
        }
        QCOMPARE(store.pendingCount(), 2);
        // While the server is down, sync forwards nothing and both records stay pending.
        QCOMPARE(store.sync().forwarded, 0);
        // Still readable on the bench meanwhile.
        QVERIFY(store.contains(made[2].id));
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        // The next record takes the waiting ones along, in order.
        QCOMPARE(store.add(made[3]).kept, RecordStore::Kept::Server);
        QCOMPARE(store.pendingCount(), 0);
        QVERIFY(m_cluster.stop());
        QCOMPARE(store.add(made[4]).kept, RecordStore::Kept::Spooled);
        QVERIFY(m_cluster.start());
        // Only made[4] was waiting, so forwarded is 1.
        const RecordStore::SyncResult synced = store.sync();
        QCOMPARE(synced.forwarded, 1);
        QCOMPARE(synced.pending, 0);
        QVERIFY(m_cluster.stop());
        // made[5] stays in the spool while the server starts again. No add or sync follows before
        // the store is destroyed, so only the next opening can forward it.
        QCOMPARE(store.add(made[5]).kept, RecordStore::Kept::Spooled);
        QVERIFY(m_cluster.start());
    }
    // At start-up.
    RecordStore restarted(address, spoolFile);
    QCOMPARE(restarted.pendingCount(), 0);
    // Each of the six reached the server once; none was lost or sent twice.
    for (const ServiceRecord& r : made)
        QCOMPARE(copiesOnServer(r), 1);
    QCOMPARE(restarted.records(QStringLiteral("520002")).size(), made.size());
    // The newest record, made[5], was sent last but is listed first.
    QCOMPARE(restarted.records(QStringLiteral("520002")).first().id, made.last().id);
}

void TstRecordServer::serverRefusesASecondCopy() {
    const QString address = m_cluster.address(QStringLiteral("records"));
    const ServiceRecord r = SampleRead(QStringLiteral("530003"), kT0, 1, 3, 3);
    RecordStore store(address, spool(QStringLiteral("twice.sqlite")));
    QVERIFY(m_cluster.stop());
    // r now waits in this bench's spool.
    QCOMPARE(store.add(r).kept, RecordStore::Kept::Spooled);
    QVERIFY(m_cluster.start());
    // The record reached the server by another way (a forwarding whose end the spool never
    // learnt of): forwarding it again adds no second copy.
    RecordStore other(address, spool(QStringLiteral("other.sqlite")));
    // A second bench sends the same record, with the same id, straight to the server.
    QCOMPARE(other.add(r).kept, RecordStore::Kept::Server);
    // The server already holds the record, so sync counts it as delivered and nothing is left
    // pending.
    QCOMPARE(store.sync().pending, 0);
    QCOMPARE(copiesOnServer(r), 1);
    // Copying the row inside the server fails: the records table itself refuses a second row with
    // an id it already holds.
    QVERIFY(
        !m_cluster.sql(QStringLiteral("records"),
                       QStringLiteral("INSERT INTO records SELECT * FROM records WHERE id = '%1'")
                           .arg(idText(r))));
    QVERIFY(m_cluster.error().contains(QLatin1String("duplicate key")));
    QCOMPARE(copiesOnServer(r), 1);
}

void TstRecordServer::unreadableSpoolStaysSpooled() {
    const QString address = m_cluster.address(QStringLiteral("records"));
    const QString spoolFile = spool(QStringLiteral("damaged.sqlite"));
    const ServiceRecord stored = SampleStore(QStringLiteral("550005"), kT0,
                                             {{3,
                                               1,
                                               {},
                                               QStringLiteral("9"),
                                               QStringLiteral("3001"),
                                               QLatin1String(RecordOutcome::Stored)}});
    RecordStore store(address, spoolFile);
    QVERIFY(m_cluster.stop());
    QCOMPARE(store.add(stored).kept, RecordStore::Kept::Spooled);
    QVERIFY(m_cluster.start());
    // Its values cannot be read from the bench's file: the record is neither sent without
    // them nor taken off the spool, and goes whole once they can be read again.
    const QString rename = QStringLiteral("ALTER TABLE %1 RENAME TO %2");
    // SqliteValue runs the statement on the spool file. Renaming record_values hides the record's
    // values from the store while the record itself stays in the spool.
    SqliteValue(spoolFile, rename.arg(QStringLiteral("record_values"), QStringLiteral("lost")));
    const RecordStore::SyncResult stopped = store.sync();
    QCOMPARE(stopped.forwarded, 0);
    QCOMPARE(stopped.pending, 1);
    // The message names the table that could not be read.
    QVERIFY2(stopped.message.contains(QLatin1String("record_values")), qPrintable(stopped.message));
    QCOMPARE(copiesOnServer(stored), 0);
    QCOMPARE(store.pendingCount(), 1);
    // Renaming the table back makes the values readable again.
    SqliteValue(spoolFile, rename.arg(QStringLiteral("lost"), QStringLiteral("record_values")));
    QCOMPARE(store.sync().forwarded, 1);
    // The record forwarded after the repair carries its one value.
    QCOMPARE(store.record(stored.id).values.size(), 1);
}

// "k500setup records --sync": what reached the server is counted, though opening the records
// already forwarded it; a command line it refuses opens nothing and so forwards nothing.
void TstRecordServer::syncCommandCountsWhatItForwarded() {
    const QString address = m_cluster.address(QStringLiteral("records"));
    const QString spoolFile = spool(QStringLiteral("command.sqlite"));
    const ServiceRecord r = SampleRead(QStringLiteral("560006"), kT0, 1, 3, 3);
    {
        RecordStore store(address, spoolFile);
        QVERIFY(m_cluster.stop());
        QCOMPARE(store.add(r).kept, RecordStore::Kept::Spooled);
        QVERIFY(m_cluster.start());
    }
    // The command reads the server address from this settings file.
    SettingsStore settings(m_dir.filePath(QStringLiteral("command.ini")));
    settings.write(QStringLiteral("Records_Database"), address);
    // Standard output is thrown away; the error stream, where the command reports, is collected in
    // the string passed in.
    const auto run = [&](const QStringList& arguments, QString* said) {
        QString out;
        QTextStream outStream(&out);
        QTextStream errStream(said);
        return RunRecordsCommand({QStringLiteral("records"), arguments, false, true}, settings,
                                 outStream, errStream, spoolFile);
    };
    QString said;
    // An extra argument makes the command exit with code 2 before it opens the records, so r is
    // still not on the server.
    QCOMPARE(run({QStringLiteral("extra")}, &said), 2);
    QVERIFY2(said.contains(QLatin1String("takes no argument")), qPrintable(said));
    QCOMPARE(copiesOnServer(r), 0);
    said.clear();
    // Exit code 0. The summary counts r even though opening the records already forwarded it
    // before the sync step.
    QCOMPARE(run({}, &said), 0);
    QVERIFY2(said.contains(QLatin1String("1 records forwarded, 0 waiting")), qPrintable(said));
    QCOMPARE(copiesOnServer(r), 1);
}

void TstRecordServer::refusedLoginAndMissingRights() {
    // No password for this user in the password file: the server refuses the log-in.
    RecordStore stranger(m_cluster.address(QStringLiteral("records"), QStringLiteral("stranger")),
                         spool(QStringLiteral("stranger.sqlite")));
    QVERIFY2(stranger.message().contains(QLatin1String("refused")) &&
                 stranger.message().contains(QLatin1String("stranger")),
             qPrintable(stranger.message()));
    // A store whose log-in was refused still keeps the record, in the spool.
    const RecordStore::AddResult kept = stranger.add(SampleRead(QStringLiteral("540004"), kT0));
    QCOMPARE(kept.kept, RecordStore::Kept::Spooled);

    // A user who may log in but not make the tables.
    RecordStore viewer(m_cluster.address(QStringLiteral("fresh"), QStringLiteral("viewer")),
                       spool(QStringLiteral("viewer.sqlite")));
    QVERIFY2(viewer.message().contains(QLatin1String("permission denied")),
             qPrintable(viewer.message()));

    // A malformed address fails with a message showing the expected form, and records still go to
    // the spool.
    RecordStore garbled(QStringLiteral("postgresql://nowhere"), spool(QStringLiteral("g.sqlite")));
    QVERIFY2(garbled.message().contains(QLatin1String("postgresql://user@host[:port]/dbname")),
             qPrintable(garbled.message()));
    QCOMPARE(garbled.add(SampleRead(QStringLiteral("540004"), kT0)).kept,
             RecordStore::Kept::Spooled);
}

QTEST_GUILESS_MAIN(TstRecordServer)
#include "tst_recordserver.moc"
