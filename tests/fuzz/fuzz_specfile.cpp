// Feeds arbitrary bytes to the ".spec" reader and checks what the window relies on: bounded
// rows and columns, trimmed cells without line ends, and that what it read survives being
// written and read again (gaps between values closing up, as the format has it).
#include "SpecFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool trimmed(const QString& cell) {
    return cell.isEmpty() ||
           (cell.front() != QLatin1Char(' ') && cell.front() != QLatin1Char('\t') &&
            cell.back() != QLatin1Char(' ') && cell.back() != QLatin1Char('\t'));
}

// A row as it comes back from a file: empty values dropped, a row without cells an empty
// label.
QStringList written(const QStringList& row) {
    QStringList out{row.value(0)};
    for (qsizetype c = 1; c < row.size(); ++c)
        if (!row[c].isEmpty())
            out.append(row[c]);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const SpecFileContent content = ReadSpecFile(bytes);
    if (content.rows.size() > kSpecFileMaxRows)
        abort();
    if (!content.rows.isEmpty() && content.rows.last().isEmpty())
        abort();
    if (!trimmed(content.version) || content.version.contains(QLatin1Char('\r')) ||
        content.version.contains(QLatin1Char('\n')))
        abort();
    for (const QStringList& row : content.rows) {
        if (row.size() > kSpecFileColumns)
            abort();
        for (const QString& cell : row)
            if (!trimmed(cell) || cell.contains(QLatin1Char('\r')) ||
                cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char(',')))
                abort();
    }

    const SpecFileContent again = ReadSpecFile(WriteSpecFile(content.version, content.rows));
    if (!again.error.isEmpty() || again.version != content.version ||
        again.rows.size() != content.rows.size())
        abort();
    for (qsizetype r = 0; r < content.rows.size(); ++r)
        if (again.rows[r] != written(content.rows[r]))
            abort();
    return 0;
}
