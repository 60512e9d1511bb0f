#pragma once

#include "RecordTypes.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class RecordDatabase;

// The service records: Qt SQL behind one class.
//
//   Records_Database    empty          the bench's own SQLite file (localFile)
//                       postgresql://user@host[:port]/dbname
//                                      a lab's PostgreSQL server; the password comes from
//                                      ~/.pgpass through libpq. A host holding "/" (written
//                                      %2F in the address) is a Unix-socket folder.
//                       off            no records are kept
//
// With a server, the local file is the spool: a record that cannot reach the server is kept
// there and forwarded when the server answers again (at the next open, the next add(), or
// sync()), exactly once: every record has its own id and the server refuses a second copy.
//
// Every call is quick to return and never throws; problems come back as words. One store per
// thread (each has its own connections).
class RecordStore {
public:
    // $XDG_DATA_HOME/K500SETUP/records.sqlite (~/.local/share/K500SETUP/records.sqlite).
    static QString defaultLocalFile();

    RecordStore(const QString& databaseSetting, const QString& localFile = defaultLocalFile());
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    enum class Mode { Off, Local, Server };
    Mode mode() const { return m_mode; }
    // A database made by a newer version of this program: read, never written.
    bool readOnly() const;
    // What opening had to say (a file set aside, a newer schema, a server that refused the
    // log-in); empty when all went well.
    QString message() const;

    // --- Writing -----------------------------------------------------------------------------
    enum class Kept { Server, Local, Spooled, Nowhere, Off };
    struct AddResult {
        Kept kept = Kept::Nowhere;
        QString message; // why, when not kept where it was meant to go
        bool keptSomewhere() const { return kept != Kept::Nowhere; }
    };
    // Appends one record (its id, time and every field as given). A record whose id is
    // already there adds nothing and counts as kept.
    AddResult add(const ServiceRecord& record);

    struct SyncResult {
        int forwarded = 0; // sent to the server now
        int pending = 0;   // still waiting in the spool
        QString message;   // why some are still waiting
    };
    // Forwards the spooled records to the server (nothing to do without one).
    SyncResult sync();
    // What opening forwarded (opening a store with a server forwards the spool).
    const SyncResult& openingSync() const { return m_openingSync; }
    int pendingCount() const;

    // --- Reading (from the server with one, else the local file) -------------------------------
    // Whether there is a database to read (false when off, or when neither the server nor the
    // local file can be opened).
    bool available() const { return reader() != nullptr; }
    // Every calibrator with records, by serial number.
    QList<CalibratorSummary> calibrators() const;
    // The records of one calibrator (an empty serial: the calibrator without one), newest
    // first, without values or snapshot but with valueCount ...
    QList<ServiceRecord> records(const QString& serial) const;
    // ... and every calibrator's.
    QList<ServiceRecord> allRecords() const;
    // One record whole, with its values and snapshot; an empty record (null id) when unknown
    // or when it cannot be read whole (lastError() says why then).
    ServiceRecord record(const QUuid& id) const;
    // A calibrator's factor values over time, oldest first: every full read, import and stored
    // value. range 0 gives every range, factor -1 every factor index of the range(s).
    QList<FactorPoint> factorHistory(const QString& serial, int range = 0, int factor = -1) const;
    // Whether a record of that id is kept (for an import already taken in).
    bool contains(const QUuid& id) const;
    // The last read's error, for a listing that came back empty.
    QString lastError() const;

private:
    RecordDatabase* reader() const;
    // Connects to the server unless the last try ran into the connection time-out a short
    // while ago: a server that does not answer at all must not hold up every record.
    bool serverReachable(bool force) const;
    Mode m_mode = Mode::Off;
    std::unique_ptr<RecordDatabase> m_local;
    std::unique_ptr<RecordDatabase> m_server;
    QString m_message;
    SyncResult m_openingSync;
    mutable QElapsedTimer m_sinceSlowFailure; // invalid: no connection timed out
};
