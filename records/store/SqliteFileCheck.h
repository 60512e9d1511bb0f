#pragma once

#include <QString>

// Why the file at `path` cannot be an SQLite database: not one at all (another kind of file,
// garbage) or cut short. Empty when it can be, and when it is missing or empty (SQLite makes
// a new database then). Reads the 100-byte header only.
QString SqliteFileProblem(const QString& path);
// The same, for a file another program may be making at this moment: what still looks damaged
// after a second of looking again.
QString SettledSqliteFileProblem(const QString& path);

// Moves the file (and its write-ahead log and index, when there) aside as
// "<path>.unreadable-<yyyyMMdd-HHmmss>"; returns the new name, empty when it could not.
QString SetSqliteFileAside(const QString& path);
