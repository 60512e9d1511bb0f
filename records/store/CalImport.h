#pragma once

#include "RecordStore.h"
#include "Recorder.h"

#include <QDateTime>
#include <QString>

// ".cal" files taken into the records as snapshots of kind "import": the automatic backups
// (their names carry model, serial number and time) and any file with those given.

// A file to import and the calibrator and time it is of.
struct ImportSource {
    QString path;
    QString model;
    QString serial;
    QDateTime time; // UTC
};

// The source an automatic backup's name "<model>-<serial>-<yyyyMMdd-HHmmss>[-n].cal" gives
// (its time being local); false for a name not made so.
bool ImportSourceOfBackupName(const QString& path, ImportSource* source);

// A date (and time) given for a file: ISO 8601, "2026-03-01" or "2026-03-01T14:05:00", local
// time unless it says otherwise. Invalid when it is not one.
QDateTime ParseImportDate(const QString& text);

struct ImportResult {
    enum class Status {
        Added,        // a new snapshot
        AlreadyThere, // this file was imported before: nothing added
        NotACalFile,  // the file failed the check: nothing of it imported
        NotKept,      // the store did not keep it
    };
    Status status = Status::NotKept;
    QString message; // for the technician: which line failed, why nothing was kept
};

// Checks the file (every line a range of factors that are numbers, nothing past range 149)
// and adds its snapshot. The record's id comes from serial, time and content, so a file
// imported twice adds nothing the second time.
ImportResult ImportCalFile(RecordStore& store, const ImportSource& source,
                           const RecordStamp& stamp);

// Every automatic backup in the folder, oldest first; `skipped` gets the names of the other
// ".cal" files.
QList<ImportSource> BackupsInFolder(const QString& folder, QStringList* skipped = nullptr);
