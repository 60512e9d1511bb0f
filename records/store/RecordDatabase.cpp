/*
 * Holds one named Qt SQL connection to a records database, either a local SQLite file or a
 * PostgreSQL server, and writes records to it. openFile moves aside a file that is not a usable
 * database and begins a new one; server only sets up a connection. In both cases reconnect opens
 * it, switches SQLite to its write-ahead log and has prepareSchema make or check the tables.
 * insert writes a record, its values, its snapshot and optionally a spool entry in one
 * transaction; spooled and unspool walk that spool. Each failing step goes through fail, which
 * keeps the reason for lastError, and m_open tells the other calls whether to reconnect first.
 */
#include "RecordDatabase.h"

#include "SqliteFileCheck.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace {

// Each object gets its own connection name from a fresh UUID, so that a file connection and a
// server connection in one process do not share an entry in Qt's connection list. The destructor
// removes the entry again.
QString newConnectionName() {
    return QStringLiteral("k500records-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Every table and index of schema version 1. Plain SQL that SQLite and PostgreSQL both take.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS records ("
    " id CHAR(36) PRIMARY KEY, utc VARCHAR(24) NOT NULL, serial TEXT NOT NULL,"
    " model TEXT NOT NULL, firmware TEXT NOT NULL, technician TEXT NOT NULL,"
    " bench TEXT NOT NULL, link TEXT NOT NULL, version TEXT NOT NULL, kind TEXT NOT NULL,"
    " outcome TEXT NOT NULL, detail TEXT NOT NULL, value_count INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS records_by_serial ON records (serial, utc)",
    "CREATE INDEX IF NOT EXISTS records_by_time ON records (utc)",
    "CREATE TABLE IF NOT EXISTS record_values ("
    " record_id CHAR(36) NOT NULL REFERENCES records (id), seq INTEGER NOT NULL,"
    " range_no INTEGER NOT NULL, factor_no INTEGER NOT NULL, item TEXT NOT NULL,"
    " value TEXT NOT NULL, replaced TEXT NOT NULL, outcome TEXT NOT NULL,"
    " PRIMARY KEY (record_id, seq))",
    "CREATE TABLE IF NOT EXISTS snapshot_ranges ("
    " record_id CHAR(36) NOT NULL REFERENCES records (id), range_no INTEGER NOT NULL,"
    " factors TEXT NOT NULL, PRIMARY KEY (record_id, range_no))",
    "CREATE TABLE IF NOT EXISTS spool ("
    " record_id CHAR(36) PRIMARY KEY REFERENCES records (id), queued VARCHAR(24) NOT NULL)",
};

// Qt binds a null string as SQL NULL; the columns hold empty texts instead.
QVariant text(const QString& s) {
    // All text columns are NOT NULL, so a null QString is sent as an empty string; for example, a
    // record without a serial number stores "".
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
}

// Counts the listed values plus each non-empty snapshot factor. For example, two values and
// snapshot ranges "1.0,,2.0" and "3.0" give 2 + 2 + 1 = 5.
int valueCount(const ServiceRecord& record) {
    int count = int(record.values.size());
    for (const RangeFactors& r : record.snapshot)
        for (const QString& f : r.factors)
            count += f.isEmpty() ? 0 : 1;
    return count;
}

} // namespace

QString RecordTimeText(const QDateTime& time) {
    // A fixed pattern with milliseconds and a trailing Z keeps every stored time the same length,
    // so text order in ORDER BY and MIN/MAX equals time order.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QDateTime RecordTimeFromText(const QString& text) {
    // Text that does not parse gives an invalid QDateTime, not an error.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.toUTC();
}

RecordDatabase::RecordDatabase(QString connection, bool server)
    : m_connection(std::move(connection)), m_server(server) {}

RecordDatabase::~RecordDatabase() {
    {
        QSqlDatabase database = db();
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase RecordDatabase::db() const {
    // Passing false looks the connection up without opening it, so only reconnect decides when to
    // connect.
    return QSqlDatabase::database(m_connection, false);
}

// Always returns false, so a caller can write return fail(...). The reason is appended after a
// colon when there is one.
bool RecordDatabase::fail(const QString& what, const QString& why) {
    m_error = why.isEmpty() ? what : what + QStringLiteral(": ") + why;
    return false;
}

// For statements whose result rows are not read; a refusal becomes lastError.
bool RecordDatabase::exec(const QString& sql) {
    QSqlQuery query(db());
    if (query.exec(sql))
        return true;
    return fail(QStringLiteral("the records database refused a command"), query.lastError().text());
}

std::unique_ptr<RecordDatabase> RecordDatabase::openFile(const QString& file, QString* message) {
    // Messages build up one per line, so a set-aside note and a later failure reason both reach
    // the caller.
    const auto say = [&](const QString& text) {
        if (message)
            *message = message->isEmpty() ? text : *message + QLatin1Char('\n') + text;
    };
    // Without the SQLite driver nothing is attempted and no folder or file is made.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        say(QStringLiteral("Qt's SQLite driver is not installed (Debian: libqt6sql6-sqlite)."));
        return nullptr;
    }
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        say(QStringLiteral("The folder of the records file %1 cannot be made.").arg(file));
        return nullptr;
    }
    // A file that is not a database is set aside and a new one begun; the same when SQLite
    // itself finds it damaged on opening.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // There are two attempts. A file found unusable before opening, or damaged on opening, is
        // moved aside and the loop tries again. A second move aside ends the loop with null.
        QString problem = SettledSqliteFileProblem(file);
        std::unique_ptr<RecordDatabase> opened;
        if (problem.isEmpty()) {
            opened.reset(new RecordDatabase(newConnectionName(), false));
            QSqlDatabase database =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), opened->m_connection);
            database.setDatabaseName(file);
            // A connection waits up to 5000 ms on another program's lock before reporting busy.
            database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (opened->reconnect())
                return opened;
            const int code = opened->db().lastError().nativeErrorCode().toInt();
            problem = opened->lastError();
            // Only the texts "not a database" and "malformed", or native codes 11 and 26, count as
            // damage. Any other failure leaves the file in place and returns null with its reason.
            const bool damaged = problem.contains(QLatin1String("not a database")) ||
                                 problem.contains(QLatin1String("malformed")) || code == 11 ||
                                 code == 26;
            if (!damaged) {
                say(QStringLiteral("The records file %1 cannot be used: %2").arg(file, problem));
                return nullptr;
            }
        }
        // The failed connection is dropped before its file is moved.
        opened.reset();
        const QString aside = SetSqliteFileAside(file);
        // An empty name from SetSqliteFileAside means the move failed; the file is then left alone
        // and null is returned.
        if (aside.isEmpty()) {
            say(QStringLiteral("The records file %1 is not a database (%2) and cannot be moved "
                               "aside.")
                    .arg(file, problem));
            return nullptr;
        }
        say(QStringLiteral("The records file %1 was not a database (%2); it was kept as %3 and "
                           "a new one begun.")
                .arg(file, problem, aside));
    }
    return nullptr;
}

std::unique_ptr<RecordDatabase> RecordDatabase::server(const ServerAddress& address) {
    // Never returns null. Without the PostgreSQL driver the object comes back with lastError set;
    // with the driver only the settings are made, and reconnect does the connecting.
    std::unique_ptr<RecordDatabase> made(new RecordDatabase(newConnectionName(), true));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        made->fail(QStringLiteral("Qt's PostgreSQL driver is not installed (Debian: "
                                  "libqt6sql6-psql)"),
                   QString());
        return made;
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), made->m_connection);
    database.setHostName(address.host);
    // A port of 0 leaves the driver's default.
    if (address.port > 0)
        database.setPort(address.port);
    database.setUserName(address.user);
    database.setDatabaseName(address.database);
    // No password here: libpq takes it from ~/.pgpass (or PGPASSFILE) as psql does.
    database.setConnectOptions(QStringLiteral("connect_timeout=3"));
    return made;
}

// Always closes first, so a dropped server connection is replaced by a new one. m_open stays false
// until the schema has been checked, and success clears the last error.
bool RecordDatabase::reconnect() {
    QSqlDatabase database = db();
    database.close();
    m_open = false;
    if (!database.open()) {
        if (!m_server)
            return fail(QStringLiteral("the records file cannot be opened"),
                        database.lastError().text());
        QString why = database.lastError().text();
        // A "no password supplied" refusal gets a hint naming ~/.pgpass, since server sets no
        // password.
        if (why.contains(QLatin1String("no password supplied")))
            why += QStringLiteral(" (no password for this user in ~/.pgpass)");
        return fail(QStringLiteral("the records server refused the connection of %1 to %2")
                        .arg(database.userName(), database.databaseName()),
                    why);
    }
    if (!m_server) {
        QSqlQuery pragma(database);
        // The log keeps readers and one writer apart; a writer waits its turn (busy time-out).
        // Switching a new file to the log takes it whole, and SQLite does not wait for that:
        // another program making the same file at this moment makes it wait here instead.
        QDeadlineTimer busy(5000);
        // Switching to WAL is retried every 20 ms, for up to 5 s, while SQLite answers with native
        // code 5. Any other error, or the deadline passing, fails the open.
        bool logged = pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        while (!logged && pragma.lastError().nativeErrorCode() == QLatin1String("5") &&
               !busy.hasExpired()) {
            QThread::msleep(20);
            logged = pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        // synchronous=NORMAL is set only once WAL is on.
        if (!logged || !pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
            return fail(QStringLiteral("the records file cannot be opened"),
                        pragma.lastError().text());
    }
    if (!prepareSchema())
        return false;
    m_open = true;
    m_error.clear();
    return true;
}

bool RecordDatabase::prepareSchema() {
    QSqlDatabase database = db();
    QSqlQuery query(database);
    // A missing table makes the query fail and gives -1. An empty table gives one row whose NULL
    // reads as 0, which counts as readable.
    const auto version = [&]() -> int {
        if (!query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !query.next())
            return -1;
        return query.value(0).toInt();
    };
    int found = version();
    if (found < 0) {
        // A table that is there but cannot be read: no rights, or not a database at all.
        if (database.tables().contains(QStringLiteral("schema_version")))
            return fail(QStringLiteral("the records database cannot be read"),
                        query.lastError().text());
        // A new database: every table in one transaction. Another program may be making
        // them at the same moment: SQLite's writers wait their turn, the tables are made if
        // not there, and the version goes in once.
        if (m_server ? !database.transaction() : !exec(QStringLiteral("BEGIN IMMEDIATE")))
            return fail(QStringLiteral("the records database cannot be written"),
                        m_server ? database.lastError().text() : m_error);
        // Tables are made in the listed order, so records exists before the tables that refer to
        // it. A failing statement rolls back the whole set.
        for (const char* sql : kSchema)
            if (!exec(QLatin1String(sql))) {
                database.rollback();
                return false;
            }
        // The version row goes in only while the table is still empty, so two programs making the
        // same database end with a single row.
        if (!exec(QStringLiteral("INSERT INTO schema_version (version) SELECT %1 WHERE NOT "
                                 "EXISTS (SELECT 1 FROM schema_version)")
                      .arg(kSchemaVersion)) ||
            !database.commit()) {
            database.rollback();
            return fail(QStringLiteral("the records schema cannot be made"), m_error);
        }
        // The version is read again after commit, so found holds what the database now says.
        found = version();
    }
    // Later versions add their steps here, each from the one before.
    m_readOnly = found > kSchemaVersion;
    // A version above kSchemaVersion, for example 2 against 1, makes the object read-only rather
    // than failing. -1 here means the version still cannot be read.
    return found >= 0 ||
           fail(QStringLiteral("the records schema cannot be read"), query.lastError().text());
}

RecordDatabase::Insert RecordDatabase::insert(const ServiceRecord& record, bool spool) {
    // A read-only database refuses before any connection is tried.
    if (m_readOnly) {
        fail(QStringLiteral("the records database is of a newer version and is only read"),
             QString());
        return Insert::Failed;
    }
    if (!m_open && !reconnect())
        return Insert::Failed;
    QSqlDatabase database = db();
    const QString id = record.id.toString(QUuid::WithoutBraces);
    // Rolls back, then reports the failing query's error when it has one, or else the
    // connection's.
    const auto abandon = [&](const QSqlQuery& q) {
        const QString why =
            q.lastError().isValid() ? q.lastError().text() : database.lastError().text();
        database.rollback();
        fail(QStringLiteral("the record could not be written"), why);
        // A lost server is found here; the next call connects afresh (and a record that did
        // reach it is then found there and not sent twice).
        if (m_server) {
            m_open = false;
            return Insert::Failed;
        }
        // On SQLite, an id found stored after the failure is answered with AlreadyThere rather
        // than Failed.
        return contains(record.id) ? Insert::AlreadyThere : Insert::Failed;
    };
    // SQLite: take the write lock at once, so that a writer waits its turn (busy time-out)
    // rather than failing half way.
    QSqlQuery q(database);
    if (m_server ? !database.transaction() : !q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return abandon(q);
    // The duplicate check runs inside the transaction: an id already stored is answered with
    // AlreadyThere and nothing is written.
    q.prepare(QStringLiteral("SELECT 1 FROM records WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return abandon(q);
    if (q.next()) {
        database.rollback();
        return Insert::AlreadyThere;
    }
    q.prepare(QStringLiteral("INSERT INTO records (id, utc, serial, model, firmware, technician, "
                             "bench, link, version, kind, outcome, detail, value_count) VALUES "
                             "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& v :
         {QVariant(id), QVariant(RecordTimeText(record.time)), text(record.serial),
          text(record.model), text(record.firmware), text(record.technician), text(record.bench),
          text(record.link), text(record.version), text(record.kind), text(record.outcome),
          text(record.detail), QVariant(valueCount(record))})
        q.addBindValue(v);
    if (!q.exec())
        return abandon(q);
    q.prepare(QStringLiteral("INSERT INTO record_values (record_id, seq, range_no, factor_no, "
                             "item, value, replaced, outcome) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    // seq numbers the values from 1 in list order. record() reads them back ordered by seq, so
    // their order survives.
    for (int k = 0; k < record.values.size(); ++k) {
        const RecordValue& v = record.values[k];
        for (const QVariant& b :
             {QVariant(id), QVariant(k + 1), QVariant(v.range), QVariant(v.factor), text(v.item),
              text(v.value), text(v.replaced), text(v.outcome)})
            q.addBindValue(b);
        if (!q.exec())
            return abandon(q);
    }
    q.prepare(QStringLiteral(
        "INSERT INTO snapshot_ranges (record_id, range_no, factors) VALUES (?, ?, ?)"));
    for (const RangeFactors& r : record.snapshot) {
        q.addBindValue(id);
        q.addBindValue(r.range);
        // Factors are joined with commas and empty ones keep their place. For example, ["1.0", "",
        // "2.0"] is stored as "1.0,,2.0", so a factor's position is its number when read back.
        q.addBindValue(text(r.factors.join(QLatin1Char(','))));
        if (!q.exec())
            return abandon(q);
    }
    if (spool) {
        q.prepare(QStringLiteral("INSERT INTO spool (record_id, queued) VALUES (?, ?)"));
        q.addBindValue(id);
        // The spool time is when the record was queued, not the record's own time; spooled()
        // orders by it.
        q.addBindValue(RecordTimeText(QDateTime::currentDateTimeUtc()));
        if (!q.exec())
            return abandon(q);
    }
    // Readers see none of the rows until this commit. A failed commit is abandoned like any other
    // step.
    if (!database.commit())
        return abandon(q);
    return Insert::Added;
}

bool RecordDatabase::contains(const QUuid& id) {
    // Returns false both when the id is absent and when no connection can be made.
    if (!m_open && !reconnect())
        return false;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT 1 FROM records WHERE id = ?"));
    q.addBindValue(id.toString(QUuid::WithoutBraces));
    return q.exec() && q.next();
}

QList<QUuid> RecordDatabase::spooled() {
    QList<QUuid> ids;
    QSqlQuery q(db());
    // This call does not reconnect; when not open it gives an empty list. Entries queued at the
    // same time are ordered by id.
    if (!m_open ||
        !q.exec(QStringLiteral("SELECT record_id FROM spool ORDER BY queued, record_id")))
        return ids;
    while (q.next())
        ids.append(QUuid::fromString(q.value(0).toString()));
    return ids;
}

bool RecordDatabase::unspool(const QUuid& id) {
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM spool WHERE record_id = ?"));
    q.addBindValue(id.toString(QUuid::WithoutBraces));
    // A DELETE that matches no row still succeeds, so unspooling the same id twice is not an
    // error.
    return q.exec() || fail(QStringLiteral("the spool cannot be written"), q.lastError().text());
}
