/*
 * Imports .cal files into the record store as snapshot records. A source's calibrator and time
 * come either from an automatic backup's file name or from the caller. ImportCalFile loads and
 * checks the file, derives a record id from the serial, the time and the file's SHA-256 so that a
 * second import is detected, and then adds the record. BackupsInFolder collects backup sources,
 * oldest first.
 */
#include "CalImport.h"

#include "CalFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The namespace of the ids of imported files.
const QUuid kImportNamespace(QStringLiteral("{6f0d3c52-3b1e-4d8a-9a55-0c1f2e6b7a41}"));

bool isNumber(const QString& text) {
    // Accepts an optional sign, digits with an optional point or a leading point, and an optional
    // exponent. So "12", "-1.5", ".5" and "3e-4" pass, while "1.2.3", "e5" and "" fail.
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    return number.match(text).hasMatch();
}

// Why the rows are not calibration factors (the 1-based line first), empty when they are.
QString factorProblem(const QList<CalFileRow>& rows) {
    bool any = false;
    for (int k = 0; k < rows.size(); ++k)
        for (int c = 1; c < rows[k].size(); ++c) {
            if (rows[k][c].isEmpty())
                continue;
            if (!isNumber(rows[k][c]))
                return QStringLiteral("line %1: \"%2\" is not a number").arg(k + 1).arg(rows[k][c]);
            any = true;
        }
    return any ? QString() : QStringLiteral("it holds no calibration factors");
}

} // namespace

bool ImportSourceOfBackupName(const QString& path, ImportSource* source) {
    static const QRegularExpression name(
        QStringLiteral(R"(^(.+)-([^-]+)-(\d{8}-\d{6})(?:-\d+)?\.cal$)"));
    const QRegularExpressionMatch m = name.match(QFileInfo(path).fileName());
    if (!m.hasMatch())
        return false;
    // The name's time is local; an impossible value such as month 13 makes it invalid, and a valid
    // one is stored as UTC.
    const QDateTime local = QDateTime::fromString(m.captured(3), QStringLiteral("yyyyMMdd-HHmmss"));
    if (!local.isValid())
        return false;
    *source = {path, m.captured(1), m.captured(2), local.toUTC()};
    return true;
}

QDateTime ParseImportDate(const QString& text) {
    // An ISO date-time is tried first, then a plain date taken as local midnight. Either one is
    // turned into UTC, and any other text gives an invalid QDateTime.
    QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!time.isValid()) {
        const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (date.isValid())
            time = QDateTime(date, QTime(0, 0));
    }
    return time.isValid() ? time.toUTC() : QDateTime();
}

ImportResult ImportCalFile(RecordStore& store, const ImportSource& source,
                           const RecordStamp& stamp) {
    using Status = ImportResult::Status;
    const QString name = QFileInfo(source.path).fileName();
    const CalFileContent content = LoadCalFile(source.path);
    QString problem;
    // Every stop other than None becomes a problem message, with the line where reading stopped
    // where there is one. Only a fully read file goes through the factor check.
    switch (content.stop) {
    case CalFileContent::Stop::None:
        problem = factorProblem(content.rows);
        break;
    case CalFileContent::Stop::PastLastRow:
        problem = QStringLiteral("line %1: more lines than the 149 ranges").arg(content.stopLine);
        break;
    case CalFileContent::Stop::Unreadable:
        problem = QStringLiteral("line %1 is not text of a .cal file").arg(content.stopLine);
        break;
    case CalFileContent::Stop::NotOpened:
        problem = QStringLiteral("it cannot be read");
        break;
    }
    if (!problem.isEmpty())
        return {Status::NotACalFile, QStringLiteral("%1: %2; nothing imported").arg(name, problem)};

    QFile file(source.path);
    file.open(QIODevice::ReadOnly);
    // The digest is taken over the file's bytes as read here and hex-encoded, so the id below
    // depends on the exact content.
    const QByteArray digest =
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    ServiceRecord r;
    // A version 5 UUID is made from the serial, the ISO time and the digest, joined by newlines.
    // The same file imported again for the same calibrator and time gives the same id, and
    // contains() stops it before any record is added.
    r.id = QUuid::createUuidV5(kImportNamespace, source.serial.toUtf8() + '\n' +
                                                     source.time.toString(Qt::ISODate).toUtf8() +
                                                     '\n' + digest);
    if (store.contains(r.id))
        return {Status::AlreadyThere, QStringLiteral("%1: imported before").arg(name)};
    r.time = source.time;
    r.model = source.model;
    r.serial = source.serial;
    r.technician = stamp.technician;
    r.bench = stamp.bench;
    r.version = stamp.version;
    r.link = QStringLiteral("file");
    r.kind = QLatin1String(RecordKind::Import);
    r.outcome = QLatin1String(RecordOutcome::Done);
    r.detail = name;
    r.snapshot = RangeFactorsOfRows(content.rows);
    const RecordStore::AddResult added = store.add(r);
    // A record kept nowhere, or refused because the store is off, counts as NotKept. Kept::Off
    // gets its own fixed reason instead of the store's message.
    if (!added.keptSomewhere() || added.kept == RecordStore::Kept::Off)
        return {Status::NotKept, QStringLiteral("%1: not kept: %2")
                                     .arg(name, added.kept == RecordStore::Kept::Off
                                                    ? QStringLiteral("Records_Database is off")
                                                    : added.message)};
    return {Status::Added, QStringLiteral("%1: %2 ranges imported for %3")
                               .arg(name)
                               .arg(r.snapshot.size())
                               .arg(source.serial)};
}

QList<ImportSource> BackupsInFolder(const QString& folder, QStringList* skipped) {
    QList<ImportSource> found;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList({QStringLiteral("*.cal")}, QDir::Files, QDir::Name)) {
        ImportSource source;
        if (ImportSourceOfBackupName(info.filePath(), &source))
            found.append(source);
        else if (skipped)
            skipped->append(info.fileName());
    }
    // Entries come in name order, and the stable sort by time keeps backups with equal times in
    // that order.
    std::stable_sort(found.begin(), found.end(),
                     [](const ImportSource& a, const ImportSource& b) { return a.time < b.time; });
    return found;
}
