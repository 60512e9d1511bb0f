#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A throwaway PostgreSQL cluster for one test: made with Debian's initdb in a temporary folder,
// listening only on a Unix socket in that folder, stopped and removed at the end. PostgreSQL
// refuses to run as root, so under root (CI) the server runs as "nobody". The superuser logs
// in with a password, which the test's clients take from a ~/.pgpass-style file (PGPASSFILE).
class PgCluster {
public:
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // initdb and start; false with error() when PostgreSQL is missing or will not start.
    bool create();
    bool start();
    bool stop();
    QString error() const { return m_error; }

    static constexpr const char* kSuperuser = "k500lab";
    static constexpr const char* kPassword = "bench-secret";
    QString socketDir() const { return m_dir.filePath(QStringLiteral("socket")); }
    int port() const { return 54321; }
    // The password file the clients use; PGPASSFILE is pointed at it by create().
    QString passFile() const { return m_dir.filePath(QStringLiteral("pgpass")); }
    // "postgresql://user@<socket dir, %2F-encoded>:port/dbname"
    QString address(const QString& database, const QString& user = QLatin1String(kSuperuser)) const;
    // Runs SQL as the superuser in `database`; false with error() when it fails.
    bool sql(const QString& database, const QString& statement);
    // The first value of a query's first row, as text.
    QString value(const QString& database, const QString& statement);

private:
    bool query(const QString& database, const QString& statement, QString* first);
    bool run(const QString& program, const QStringList& arguments);
    QString tool(const QString& name) const;

    QTemporaryDir m_dir;
    QString m_bin;
    bool m_running = false;
    QString m_error;
};
