/*
 * Chooses where service records go from the Records_Database setting and sends every write and
 * read there. The constructor opens the local SQLite file for every setting but "off". With a
 * server address it also opens a server connection, gathers each problem into m_message and, when
 * the server is writable, forwards the spool once. add() tries the server first and falls back to
 * the local file, marking the record as spooled when a server was meant; sync() later sends
 * spooled records and takes them off the spool. Reads go through reader(), which prefers a
 * reachable server and otherwise uses the local file.
 */
#include "RecordStore.h"

#include "RecordDatabase.h"

#include <QStandardPaths>

QString RecordStore::defaultLocalFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/K500SETUP/records.sqlite");
}

// A setting of "off", in any case and with surrounding spaces, leaves the mode Off with no
// database at all, so reader() returns null and add() answers Kept::Off.
RecordStore::RecordStore(const QString& databaseSetting, const QString& localFile) {
    const QString setting = databaseSetting.trimmed();
    if (setting.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
        return;
    // Appends each problem on its own line, so whatever openFile has already written into
    // m_message is kept.
    const auto say = [this](const QString& text) {
        m_message = m_message.isEmpty() ? text : m_message + QLatin1Char('\n') + text;
    };
    // The local file is opened before the address is looked at, so in Server mode the spool is
    // there even when the address is bad or the server does not answer.
    m_local = RecordDatabase::openFile(localFile, &m_message);
    if (setting.isEmpty()) {
        m_mode = Mode::Local;
        return;
    }
    // The mode is Server from here even when parsing fails; m_server then stays null and add()
    // spools with m_message as the reason.
    m_mode = Mode::Server;
    const ServerAddress address = ServerAddress::parse(setting);
    if (!address.error.isEmpty()) {
        say(QStringLiteral("Records_Database: %1; records are kept on this bench.")
                .arg(address.error));
        return;
    }
    m_server = RecordDatabase::server(address);
    // Forced, so opening tries the server at least once whatever the quiet period says.
    if (!serverReachable(true)) {
        say(QStringLiteral("The records server is not available (%1); records are kept on "
                           "this bench until it answers.")
                .arg(m_server->lastError()));
        return;
    }
    // A read-only server is still read from; nothing is forwarded to it, so the spool stays as it
    // was.
    if (m_server->readOnly())
        say(QStringLiteral("The records server's database was made by a newer version of "
                           "k500setup; its records are shown, new ones are kept on this bench."));
    else
        m_openingSync = sync();
}

RecordStore::~RecordStore() = default;

bool RecordStore::readOnly() const {
    const RecordDatabase* db = reader();
    return db && db->readOnly();
}

// The note on a newer local file is added only in Local mode, and only when no message so far
// mentions "newer", so the same fact is not told twice.
QString RecordStore::message() const {
    QString text = m_message;
    if (m_mode == Mode::Local && m_local && m_local->readOnly() &&
        !text.contains(QLatin1String("newer")))
        text += QLatin1String(text.isEmpty() ? "" : "\n") +
                QStringLiteral("The records file was made by a newer version of k500setup; its "
                               "records are shown but none are added.");
    return text;
}

// Not forced, so a read within a minute of a slow failure falls back to the local file at once
// instead of waiting for another time-out.
RecordDatabase* RecordStore::reader() const {
    if (serverReachable(false))
        return m_server.get();
    return m_local.get();
}

bool RecordStore::serverReachable(bool force) const {
    if (!m_server)
        return false;
    if (m_server->isOpen())
        return true;
    constexpr qint64 kQuietMs = 60000;
    // Example: a reconnect that took 5 s starts the timer; unforced calls in the next 60000 ms
    // return false at once, and the first one after that tries again.
    if (!force && m_sinceSlowFailure.isValid() && m_sinceSlowFailure.elapsed() < kQuietMs)
        return false;
    QElapsedTimer attempt;
    attempt.start();
    if (m_server->reconnect()) {
        m_sinceSlowFailure.invalidate();
        return true;
    }
    // Refused at once (a server down on a host that answers) is tried again at the next
    // record; a time-out not for a minute.
    if (attempt.elapsed() > 1000)
        m_sinceSlowFailure.start();
    return false;
}

// Precedence: Off answers at once, then the server when meant and usable, then the local file; the
// returned message keeps the server's reason even when the local file took the record.
RecordStore::AddResult RecordStore::add(const ServiceRecord& record) {
    if (m_mode == Mode::Off)
        return {Kept::Off, {}};
    QString serverProblem;
    if (m_mode == Mode::Server) {
        // A null m_server means the address did not parse; m_message holds why.
        if (!m_server)
            serverProblem = m_message;
        else if (!serverReachable(false))
            serverProblem = m_server->lastError().isEmpty()
                                ? QStringLiteral("the records server did not answer")
                                : m_server->lastError();
        else if (m_server->readOnly())
            serverProblem = QStringLiteral("the server's records are of a newer version");
        else {
            // Spooled records are sent before the new one; sync's own result is ignored, so a
            // spool problem does not stop this insert.
            sync();
            // Any result other than Failed counts as kept on the server.
            if (m_server->insert(record) != RecordDatabase::Insert::Failed)
                return {Kept::Server, {}};
            serverProblem = m_server->lastError();
        }
    }
    if (!m_local)
        return {Kept::Nowhere,
                serverProblem.isEmpty() ? QStringLiteral("no records file") : serverProblem};
    // Spooling only when a server was meant: with the server down, the record goes to the file
    // marked for forwarding and the answer is Kept::Spooled with the server's error.
    const bool spool = m_mode == Mode::Server;
    // On failure both causes are joined with "; ", the server's first.
    if (m_local->insert(record, spool) == RecordDatabase::Insert::Failed)
        return {Kept::Nowhere, serverProblem.isEmpty()
                                   ? m_local->lastError()
                                   : serverProblem + QStringLiteral("; ") + m_local->lastError()};
    if (!spool)
        return {Kept::Local, {}};
    return {Kept::Spooled, serverProblem};
}

// pending starts as the spool's size and drops by one per forwarded record, so a stop leaves it
// counting those still waiting: with 5 spooled and the third refused by the server, forwarded is 2
// and pending 3.
RecordStore::SyncResult RecordStore::sync() {
    SyncResult result;
    if (m_mode != Mode::Server || !m_local)
        return result;
    const QList<QUuid> waiting = m_local->spooled();
    result.pending = int(waiting.size());
    if (waiting.isEmpty())
        return result;
    if (!serverReachable(true)) {
        result.message = m_server ? m_server->lastError() : m_message;
        return result;
    }
    if (m_server->readOnly()) {
        result.message = QStringLiteral("the server's records are of a newer version");
        return result;
    }
    // Each record goes once: one already on the server (sent before the spool learnt of it)
    // is only taken off the spool.
    for (const QUuid& id : waiting) {
        // A record that cannot be read whole stays in the spool; one not there has nothing
        // to send.
        const std::optional<ServiceRecord> record = m_local->record(id);
        if (!record) {
            result.message = m_local->lastError();
            break;
        }
        if (!record->id.isNull() && m_server->insert(*record) == RecordDatabase::Insert::Failed) {
            result.message = m_server->lastError();
            break;
        }
        // Taken off the spool only after the server has it; a failure here stops the loop, and the
        // record, already on the server, is sent again at the next sync.
        if (!m_local->unspool(id)) {
            result.message = m_local->lastError();
            break;
        }
        ++result.forwarded;
        --result.pending;
    }
    return result;
}

// Reads the spool afresh at each call; zero outside Server mode or without a local file.
int RecordStore::pendingCount() const {
    return m_mode == Mode::Server && m_local ? int(m_local->spooled().size()) : 0;
}

// Each reader returns an empty result without a database; with the server unreachable it reads the
// local file, so one listing may differ from the next.
QList<CalibratorSummary> RecordStore::calibrators() const {
    RecordDatabase* db = reader();
    return db ? db->calibrators() : QList<CalibratorSummary>();
}

QList<ServiceRecord> RecordStore::records(const QString& serial) const {
    RecordDatabase* db = reader();
    return db ? db->records(serial) : QList<ServiceRecord>();
}

QList<ServiceRecord> RecordStore::allRecords() const {
    RecordDatabase* db = reader();
    return db ? db->records(std::nullopt) : QList<ServiceRecord>();
}

ServiceRecord RecordStore::record(const QUuid& id) const {
    RecordDatabase* db = reader();
    // An unknown id gives a default record, whose id is null.
    return db ? db->record(id).value_or(ServiceRecord()) : ServiceRecord();
}

QList<FactorPoint> RecordStore::factorHistory(const QString& serial, int range, int factor) const {
    RecordDatabase* db = reader();
    return db ? db->factorHistory(serial, range, factor) : QList<FactorPoint>();
}

// Example: the server is reachable but the record is still only in the spool; the first clause
// misses it and the second finds it. When the local file is the reader, the second clause is
// skipped rather than asking it twice.
bool RecordStore::contains(const QUuid& id) const {
    RecordDatabase* db = reader();
    // In a server's absence a record may be waiting in the spool.
    return (db && db->contains(id)) || (m_local && db != m_local.get() && m_local->contains(id));
}

// Without any database the opening message stands in for a read error.
QString RecordStore::lastError() const {
    const RecordDatabase* db = reader();
    return db ? db->lastError() : m_message;
}
