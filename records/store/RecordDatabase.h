#pragma once

#include "RecordTypes.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <optional>

// Where a lab's server is, from "postgresql://user@host[:port]/dbname". A host holding "/"
// (written %2F, or given as "?host=/path") is the folder of the server's Unix socket.
struct ServerAddress {
    QString user;
    QString host;
    int port = 0; // 0: libpq's default
    QString database;
    QString error; // why the text is not such an address
    static ServerAddress parse(const QString& text);
};

// One connection to one records database (the bench's SQLite file or a PostgreSQL server)
// with its schema: the SQL of the store. Records are only ever inserted.
class RecordDatabase {
public:
    // The schema this program writes; a database of a higher version is only read.
    static constexpr int kSchemaVersion = 1;

    ~RecordDatabase();
    RecordDatabase(const RecordDatabase&) = delete;
    RecordDatabase& operator=(const RecordDatabase&) = delete;

    // Opens (making it and its folder when missing) the SQLite file; a file that is not a
    // database is moved aside as "<file>.unreadable-<yyyyMMdd-HHmmss>" first and `message`
    // says so. Null when the file cannot be used at all (`message` says why).
    static std::unique_ptr<RecordDatabase> openFile(const QString& file, QString* message);
    // A server connection; it may not be open yet (reconnect() tries again).
    static std::unique_ptr<RecordDatabase> server(const ServerAddress& address);

    bool isServer() const { return m_server; }
    bool isOpen() const { return m_open; }
    bool readOnly() const { return m_readOnly; }
    // What the last failed step said, in words.
    QString lastError() const { return m_error; }
    // (Re)connects and makes or checks the schema; false with lastError() when it cannot.
    bool reconnect();

    enum class Insert { Added, AlreadyThere, Failed };
    // Inserts the record in one transaction; `spool` also marks it for forwarding.
    Insert insert(const ServiceRecord& record, bool spool = false);
    bool contains(const QUuid& id);
    // The spooled records, oldest first, and their removal from the spool once forwarded.
    QList<QUuid> spooled();
    bool unspool(const QUuid& id);

    QList<CalibratorSummary> calibrators();
    // One calibrator's records ("" the calibrator without a serial number), or every
    // calibrator's (no serial).
    QList<ServiceRecord> records(const std::optional<QString>& serial);
    // One record whole: a null id when there is none of that id, nothing (lastError() says
    // why) when it, its values or its snapshot could not be read.
    std::optional<ServiceRecord> record(const QUuid& id);
    QList<FactorPoint> factorHistory(const QString& serial, int range, int factor);

private:
    RecordDatabase(QString connection, bool server);
    QSqlDatabase db() const;
    bool prepareSchema();
    bool fail(const QString& what, const QString& why);
    bool exec(const QString& sql);

    QString m_connection;
    bool m_server = false;
    bool m_open = false;
    bool m_readOnly = false;
    QString m_error;
};

// Record times as the database holds them: ISO 8601 in UTC with milliseconds, which sort as
// text ("2026-12-13T09:26:25.123Z").
QString RecordTimeText(const QDateTime& time);
QDateTime RecordTimeFromText(const QString& text);
