#pragma once

#include "IoTrace.h"

#include <QFile>
#include <QString>

// The trace as comma-separated values, one entry a row: Time, Link, Direction, Text,
// Duration (ms), Outcome. Text is exactly what went over the line; a field holding a comma,
// a quote, CR or LF is quoted, its quotes doubled. Rows end CR LF.
QString TraceCsvHeader();
QString TraceCsvRow(const TraceEntry& entry);
QString TraceTimeText(const QDateTime& time);

// `--trace FILE`: every entry appended to the file as it happens, flushed at once, so that
// the file is whole up to the moment a fault struck.
class TraceFile {
public:
    explicit TraceFile(IoTrace& trace) : m_trace(trace) {}
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Creates (or empties) the file, writes the header and starts listening; false with the
    // reason in errorString() when the file cannot be written.
    bool open(const QString& path);
    QString errorString() const { return m_file.errorString(); }

private:
    IoTrace& m_trace;
    QFile m_file;
    int m_key = 0;
};
