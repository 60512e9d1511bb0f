/*
 * Converts between grid rows and ".cal" file bytes. WriteCalFile joins each row's label and
 * non-empty cells into one CR LF line. ReadCalFile walks the bytes line by line, giving each line
 * up to lastRow its row, and stops at the first line that cannot belong to such a file.
 */
#include "CalFile.h"

#include "TextTrim.h"

#include <QLocale>

namespace {

// The index of the first CR or LF at or after from, or the size when the line runs to the end.
qsizetype lineEnd(const QByteArray& bytes, qsizetype from) {
    for (qsizetype i = from; i < bytes.size(); ++i)
        if (bytes.at(i) == '\r' || bytes.at(i) == '\n')
            return i;
    return bytes.size();
}

// The cells of one line: each text before a comma, while columns remain.
CalFileRow splitLine(const QByteArray& line, int columns) {
    CalFileRow row;
    qsizetype start = 0;
    // Text after the last comma, or past the column limit, is dropped: "K1 , 5,6,7" with columns 3
    // gives "K1", "5", "6".
    while (row.size() < columns) {
        const qsizetype comma = line.indexOf(',', start);
        if (comma < 0)
            break;
        row.append(TrimSpaces(QString::fromLatin1(line.constData() + start, comma - start)));
        start = comma + 1;
    }
    return row;
}

} // namespace

QByteArray WriteCalFile(const QList<CalFileRow>& rows) {
    QString text;
    for (const CalFileRow& row : rows) {
        text += row.value(0);
        // The comma after the label makes it the first cell when the line is read back.
        text += QLatin1String(" , ");
        for (qsizetype c = 1; c < row.size(); ++c) {
            if (row.at(c).isEmpty())
                continue;
            text += row.at(c);
            text += QLatin1Char(',');
        }
        text += QLatin1String("\r\n");
    }
    // toLatin1 turns characters outside Latin-1 into '?'.
    return text.toLatin1();
}

CalFileContent ReadCalFile(const QByteArray& bytes, int lastRow, int columns) {
    CalFileContent out;
    qsizetype pos = 0;
    int lineNumber = 0;
    while (pos < bytes.size()) {
        const qsizetype end = lineEnd(bytes, pos);
        const QByteArray line = QByteArray::fromRawData(bytes.constData() + pos, end - pos);
        pos = end + 1;
        // A CR LF pair is one line ending, but a lone CR or LF ends a line by itself, so "a\r\rb"
        // holds an empty line between.
        if (end + 1 < bytes.size() && bytes.at(end) == '\r' && bytes.at(end + 1) == '\n')
            ++pos;
        ++lineNumber;
        auto stopHere = [&](CalFileContent::Stop why) {
            out.stop = why;
            out.stopLine = lineNumber;
            return out;
        };
        if (line.size() > kMaxCalLineLength || line.contains('\0'))
            return stopHere(CalFileContent::Stop::Unreadable);
        const bool holdsComma = line.contains(',');
        // Past the last row, lines without a comma, such as trailing blank lines, are skipped
        // rather than stopping the read.
        if (lineNumber > lastRow) {
            // The grid has no row for it; only a line that would fill a cell matters.
            if (holdsComma)
                return stopHere(CalFileContent::Stop::PastLastRow);
            continue;
        }
        out.rows.append(holdsComma ? splitLine(line, columns) : CalFileRow());
    }
    return out;
}

QString DefaultCalFileName(const QDate& date) {
    return QStringLiteral("CalibratorBackup-") +
           QLocale().toString(date, QStringLiteral("ddMMMyy")) + QStringLiteral(".cal");
}
