#include "TraceCsv.h"

namespace {

// A spreadsheet takes a cell that begins with one of these as a formula, and the text comes
// from the line, or from any host on the network. A number ("-504617", "+12.5") is a value
// and stays as it is.
bool readAsFormula(const QString& text) {
    static const QString kStarts = QStringLiteral("=+-@\t\r");
    if (text.isEmpty() || !kStarts.contains(text.front()))
        return false;
    bool number = false;
    text.toDouble(&number);
    return !number;
}

QString field(QString text) {
    if (readAsFormula(text))
        text.prepend(QLatin1Char('\''));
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
