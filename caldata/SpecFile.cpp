#include "SpecFile.h"

#include "TextTrim.h"

namespace {

bool isVersionLine(QByteArrayView line) {
    return line.size() >= 7 && qstrnicmp(line.data(), 7, "VERSION", 7) == 0;
}

// The cells a row line fills, from column 0.
QStringList RowCells(QByteArrayView line) {
    QStringList cells;
    qsizetype start = 0;
    while (cells.size() < kSpecFileColumns) {
        const qsizetype comma = line.indexOf(',', start);
        if (comma < 0)
            break;
        cells.append(TrimBlanks(QString::fromLatin1(line.sliced(start, comma - start))));
        start = comma + 1;
    }
    return cells;
}

// A cell's text on one line of the file: line ends inside it would split the row.
QString OneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// A label the reader would take for a comment or a version line gets a leading blank,
// which reading trims away again, so that the row comes back as a row.
QString RowLabel(const QString& label) {
    const QString text = OneLine(label);
    const QByteArray start = text.left(7).toLatin1();
    if (text.startsWith(QLatin1Char('#')) || isVersionLine(start))
        return QLatin1Char(' ') + text;
    return text;
}

} // namespace

SpecFileContent ReadSpecFile(QByteArrayView bytes) {
    SpecFileContent content;
    int row = 0;
    int lineNumber = 0;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArrayView line = bytes.sliced(pos, end - pos);
        ++lineNumber;
        pos = end;
        if (pos < bytes.size())
            pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;

        // Binary junk is no specification file: nothing of it goes into the grid.
        const QString junk = line.contains('\0') ? QStringLiteral("holds a NUL byte")
                             : line.size() > kSpecFileMaxLineLength ? QStringLiteral("is too long")
                                                                    : QString();
        if (!junk.isEmpty()) {
            content = {};
            content.error =
                QStringLiteral("not a specification file (line %1 %2)").arg(lineNumber).arg(junk);
            break;
        }
        if (isVersionLine(line)) {
            content.version = TrimBlanks(QString::fromLatin1(line.sliced(7)));
            continue;
        }
        if (!line.isEmpty() && line[0] == '#')
            continue;
        ++row;
        if (!line.contains(','))
            continue;
        if (row > kSpecFileMaxRows) {
            content.error =
                QStringLiteral("the file holds more than %1 rows").arg(kSpecFileMaxRows);
            break;
        }
        if (content.rows.size() < row)
            content.rows.resize(row);
        content.rows[row - 1] = RowCells(line);
    }
    return content;
}

QByteArray WriteSpecFile(const QString& version, const QList<QStringList>& rows) {
    QString text =
        QStringLiteral("Version ") + TrimBlanks(OneLine(version)) + QStringLiteral("\r\n");
    for (const QStringList& cells : rows) {
        text += RowLabel(cells.value(0)) + QStringLiteral(" , ");
        for (qsizetype c = 1; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                text += OneLine(cells[c]) + QLatin1Char(',');
        text += QStringLiteral("\r\n");
    }
    return text.toLatin1();
}
