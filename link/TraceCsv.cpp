#include "TraceCsv.h"

namespace {
QString field(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

QString TraceTimeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString TraceCsvHeader() {
    return QStringLiteral("Time,Link,Direction,Text,Duration (ms),Outcome\r\n");
}

QString TraceCsvRow(const TraceEntry& e) {
    const QStringList fields = {
        TraceTimeText(e.time),
        field(e.link),
        TraceDirectionName(e.direction),
        field(e.text),
        e.durationMs < 0 ? QString() : QString::number(e.durationMs),
        field(e.outcome),
    };
    return fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

TraceFile::~TraceFile() {
    if (m_key)
        m_trace.removeListener(m_key);
}

bool TraceFile::open(const QString& path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_file.write(TraceCsvHeader().toUtf8());
    m_file.flush();
    m_key = m_trace.addListener([this](const TraceEntry& entry) {
        m_file.write(TraceCsvRow(entry).toUtf8());
        m_file.flush();
    });
    return true;
}
