/*
 * Sets up a private PostgreSQL cluster in a temporary folder. The constructor finds the newest
 * installed server tools. create() writes the password files and runs initdb, then start(). Each
 * query opens its own Qt SQL connection over the folder's Unix socket. Under root every tool runs
 * through runuser as nobody, after the folder has been handed to that user. The destructor stops a
 * server that is still running.
 */
#include "PgCluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

namespace {
bool asRoot() {
    return ::geteuid() == 0;
}

// Gives the folder and everything in it to "nobody", who runs the server under root.
bool giveToNobody(const QString& path) {
    // Without a "nobody" account, the folder cannot be handed over and create() fails.
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return false;
    if (::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
        return false;
    for (const QString& entry : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString child = path + QLatin1Char('/') + entry;
        // Subfolders are walked recursively, and the first chown that fails stops the walk with
        // false.
        if (QFileInfo(child).isDir() ? !giveToNobody(child)
                                     : ::chown(QFile::encodeName(child).constData(), nobody->pw_uid,
                                               nobody->pw_gid) != 0)
            return false;
    }
    return true;
}
} // namespace

PgCluster::PgCluster() {
    // Debian keeps the server's tools out of PATH, by major version.
    const QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Version folders are compared as numbers, so "16" beats "9". A name that is not a number
    // counts as 0, and a folder without initdb is skipped. If nothing is found, m_bin stays empty,
    // which create() reports.
    int newest = 0;
    for (const QString& v : versions)
        if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v)))
            newest = std::max(newest, v.toInt());
    if (newest > 0)
        m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(newest);
}

PgCluster::~PgCluster() {
    if (m_running)
        stop();
}

QString PgCluster::tool(const QString& name) const {
    return m_bin + name;
}

bool PgCluster::run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The server refuses to run as root, so the tool is started as "runuser -u nobody -- program
    // arguments".
    if (asRoot())
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                            program} +
                    arguments);
    else
        p.start(program, arguments);
    // A timeout after 60 s, a crash or a nonzero exit all fail; the merged output and Qt's error
    // text end up in m_error.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error =
            program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()) + p.errorString();
        return false;
    }
    return true;
}

bool PgCluster::create() {
    if (m_bin.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL's initdb is not installed (Debian: postgresql)");
        return false;
    }
    // The socket folder is made before the handover so that nobody owns it as well.
    QDir(m_dir.path()).mkpath(QStringLiteral("socket"));
    QFile pw(m_dir.filePath(QStringLiteral("initpw")));
    if (!pw.open(QIODevice::WriteOnly) || pw.write(kPassword) < 0)
        return false;
    pw.close();
    QFile pass(passFile());
    if (!pass.open(QIODevice::WriteOnly))
        return false;
    pass.write(QStringLiteral("*:*:*:%1:%2\n")
                   .arg(QLatin1String(kSuperuser), QLatin1String(kPassword))
                   .toUtf8());
    pass.close();
    pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The variable is set in this process's environment, so libpq clients started later here read
    // this file.
    qputenv("PGPASSFILE", QFile::encodeName(passFile()));
    if (asRoot() && !giveToNobody(m_dir.path())) {
        m_error = QStringLiteral("cannot hand the cluster's folder to nobody");
        return false;
    }
    // The password file stays the test's own (libpq wants it private).
    if (asRoot())
        ::chown(QFile::encodeName(passFile()).constData(), 0, 0);
    // initdb sets the superuser and its password from initpw and requires scram-sha-256 logins, so
    // every client needs the password file. --no-sync skips waiting for data to reach the disk.
    if (!run(tool(QStringLiteral("initdb")),
             {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-U"),
              QLatin1String(kSuperuser), QStringLiteral("--pwfile"),
              m_dir.filePath(QStringLiteral("initpw")), QStringLiteral("--auth=scram-sha-256"),
              QStringLiteral("--no-sync"), QStringLiteral("-E"), QStringLiteral("UTF8")}))
        return false;
    return start();
}

bool PgCluster::start() {
    // -w waits until the server is up. The empty listen_addresses leaves only the socket in the
    // given folder on the fixed port, and fsync is off.
    m_running = run(tool(QStringLiteral("pg_ctl")),
                    {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                     QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")),
                     QStringLiteral("-w"), QStringLiteral("-o"),
                     QStringLiteral("-k %1 -p %2 -c listen_addresses='' -c fsync=off")
                         .arg(socketDir())
                         .arg(port()),
                     QStringLiteral("start")});
    return m_running;
}

bool PgCluster::stop() {
    const bool stopped =
        run(tool(QStringLiteral("pg_ctl")),
            {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    // If the stop fails, m_running stays true, so the destructor tries again.
    m_running = m_running && !stopped;
    return stopped;
}

QString PgCluster::address(const QString& database, const QString& user) const {
    // Built by joining: the encoded socket folder holds "%2F", which arg() would take for a
    // place marker.
    return QStringLiteral("postgresql://") + user + QLatin1Char('@') +
           QString::fromLatin1(QUrl::toPercentEncoding(socketDir())) + QLatin1Char(':') +
           QString::number(port()) + QLatin1Char('/') + database;
}

bool PgCluster::sql(const QString& database, const QString& statement) {
    return query(database, statement, nullptr);
}

QString PgCluster::value(const QString& database, const QString& statement) {
    QString first;
    query(database, statement, &first);
    return first;
}

bool PgCluster::query(const QString& database, const QString& statement, QString* first) {
    // Each call gets a fresh connection name. The inner block ends the QSqlDatabase handle before
    // removeDatabase, which Qt expects.
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(socketDir());
        db.setPort(port());
        db.setUserName(QLatin1String(kSuperuser));
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(statement);
            // Only the first column of the first row is kept; a query with no rows leaves first
            // empty, as a failure does.
            if (ok && first && q.next())
                *first = q.value(0).toString();
            // m_error is written only on failure, so after a success it still holds the previous
            // failure.
            if (!ok)
                m_error = q.lastError().text();
        } else {
            m_error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
