// Feeds arbitrary bytes to the ".cal" reader and checks what the window relies on: rows and
// columns stay inside the grid, cells hold no line ends and no outer blanks, and whatever was
// read comes back the same (gaps closed) after writing it out and reading it again.
#include "CalFile.h"

#include <cstdint>
#include <cstdlib>

namespace {
constexpr int kLastRow = 149;
constexpr int kColumns = 67;

void check(bool condition) {
    if (!condition)
        abort();
}

// A row as it returns from the file: the label, then the values that were not empty.
CalFileRow closedUp(const CalFileRow& row) {
    CalFileRow out{row.value(0)};
    for (qsizetype c = 1; c < row.size(); ++c)
        if (!row[c].isEmpty())
            out.append(row[c]);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const CalFileContent content = ReadCalFile(bytes, kLastRow, kColumns);

    check(content.rows.size() <= kLastRow);
    check(content.complete() == (content.stopLine == 0));
    for (const CalFileRow& row : content.rows) {
        check(row.size() <= kColumns);
        for (const QString& cell : row) {
            check(!cell.contains(QLatin1Char('\r')) && !cell.contains(QLatin1Char('\n')));
            check(!cell.contains(QLatin1Char(',')) && !cell.contains(QChar(0)));
            check(!cell.startsWith(QLatin1Char(' ')) && !cell.endsWith(QLatin1Char(' ')));
        }
    }

    QList<CalFileRow> expected;
    qsizetype widest = 0;
    for (const CalFileRow& row : content.rows) {
        expected.append(closedUp(row));
        qsizetype width = 3;
        for (const QString& cell : row)
            width += cell.size() + 1;
        widest = qMax(widest, width);
    }
    if (widest <= kMaxCalLineLength) {
        const CalFileContent again = ReadCalFile(WriteCalFile(content.rows), kLastRow, kColumns);
        check(again.complete());
        check(again.rows == expected);
    }
    return 0;
}
