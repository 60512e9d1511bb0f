#include "FileCheck.h"

#include "CalFactorsTransfer.h"
#include "CalFactorsValue.h"
#include "SpecListing.h"
#include "TextTrim.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

namespace {

// Reads the bytes as Latin-1, so each byte maps to exactly one character and none is rejected.
QString latin1(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.data(), bytes.size());
}

// The start of a line, to show where it went wrong.
QString opening(QByteArrayView line) {
    // A 20-byte line shows its first 16 bytes followed by "...".
    constexpr qsizetype kShown = 16;
    return latin1(line.first(qMin(kShown, line.size()))) +
           (line.size() > kShown ? QStringLiteral("...") : QString());
}

// Calls `take` with each line (CR LF, CR and LF end one) and its number from 1, until it
// returns false.
void forEachLine(QByteArrayView bytes, const std::function<bool(QByteArrayView, int)>& take) {
    qsizetype pos = 0;
    int number = 0;
    while (pos < bytes.size()) {
        // "a\n\nb" gives three lines, "a", "" and "b". A final line ending starts no empty line,
        // so "a\r\n" gives one line, and empty input gives none.
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArrayView line = bytes.sliced(pos, end - pos);
        pos = end;
        if (pos < bytes.size())
            pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
        if (!take(line, ++number))
            return;
    }
}

// Binary data is no file of ours.
QString notText(QByteArrayView line) {
    // Runs on every line before any content check, so binary data is reported as such rather than
    // as a bad label.
    if (line.contains('\0'))
        return QStringLiteral("holds a NUL byte: this is not a text file");
    if (line.size() > kMaxCalLineLength)
        return QStringLiteral("is too long for a line of this file");
    return {};
}

bool blankLine(QByteArrayView line) {
    return TrimBlanks(latin1(line)).isEmpty();
}

// The values after a row's label, each followed by a comma: what is wrong with them, or
// nothing. Each value is judged, and shown, as `trim` leaves it: the way the file's reader
// trims it, so that what passes is exactly what is read.
QString valuesFault(QByteArrayView rest, int most, QString (*trim)(QStringView),
                    const std::function<bool(const QString&)>& takes, const QString& noun) {
    // Only text followed by a comma counts as a value, and blanks after the last comma are
    // allowed. "1, 2,3," gives three values, while "1,2,3" leaves "3" as a tail and is reported as
    // cut short. The count is checked before the value, so one value too many fails even when it
    // is empty.
    int n = 0;
    qsizetype start = 0;
    for (qsizetype comma = rest.indexOf(',', start); comma >= 0;
         start = comma + 1, comma = rest.indexOf(',', start)) {
        const QString value = trim(latin1(rest.sliced(start, comma - start)));
        if (++n > most)
            return QStringLiteral("holds more than %1 values").arg(most);
        // An empty value is no value: nothing is sent for it.
        if (!value.isEmpty() && !takes(value))
            return QStringLiteral("value %1 (\"%2\") is not %3 the calibrator takes")
                .arg(n)
                .arg(value, noun);
    }
    const QString tail = TrimBlanks(latin1(rest.sliced(start)));
    if (!tail.isEmpty())
        return QStringLiteral("ends in \"%1\" with no comma after it: the line is cut short")
            .arg(tail.left(16));
    return {};
}

// Row k's number in its label ("R001 2V DC" and "R1" give 1), or 0.
int labelRowNumber(const QString& label) {
    // Matches "R", optional spaces, then one to three digits with no digit after them: "R 07"
    // gives 7, while "R1234" matches nothing and gives 0.
    static const QRegularExpression number(QStringLiteral("^R *([0-9]{1,3})(?![0-9])"));
    const QRegularExpressionMatch m = number.match(label);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString readWholeFile(const QString& path, qint64 most, QByteArray* bytes) {
    const QFileInfo info(path);
    // The path is checked for existence, then for being a folder or a non-regular file, then for
    // size, before it is opened.
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("is a folder, not a file");
    // A pipe or a device could block the read or never end.
    if (!info.isFile())
        return QStringLiteral("is not a regular file");
    if (info.size() > most)
        return QStringLiteral("is far too large to be one of these files");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    *bytes = file.read(most + 1);
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    // Reading one byte past the limit also catches a file that grew after the size check.
    if (bytes->size() > most)
        return QStringLiteral("is far too large to be one of these files");
    return {};
}

} // namespace

QString FileFault::text() const {
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(why) : why;
}

CheckedCalFile CheckCalFile(QByteArrayView bytes) {
    CheckedCalFile out;
    int ranges = 0;
    forEachLine(bytes, [&](QByteArrayView line, int number) {
        QString why = notText(line);
        // Line n holds range n. Lines past the last range may only be blank, so trailing blank
        // lines pass.
        if (why.isEmpty() && number > kCalRanges && !blankLine(line))
            why = QStringLiteral("the file goes on past line %1, the last range's").arg(kCalRanges);
        if (why.isEmpty() && number <= kCalRanges) {
            const QByteArray label =
                QStringLiteral("%1:").arg(number, 3, 10, QLatin1Char('0')).toLatin1();
            const qsizetype comma = line.indexOf(',');
            if (!line.startsWith(label))
                why = QStringLiteral("begins \"%1\" where the line of range %2 begins \"%3\"")
                          .arg(opening(line))
                          .arg(number)
                          .arg(QString::fromLatin1(label));
            else if (comma < 0)
                why = QStringLiteral("has no comma after its label");
            else
                why = valuesFault(
                    line.sliced(comma + 1), kCalFactorColumns, &TrimSpaces,
                    [](const QString& text) { return CalFactorValue(text).has_value(); },
                    QStringLiteral("a whole number"));
            // As forEachLine stops at the first fault, this ends as the number of the last range
            // line reached.
            ranges = number;
        }
        if (!why.isEmpty())
            out.fault = {number, why};
        return why.isEmpty();
    });
    if (out.fault.ok() && ranges < kCalRanges)
        out.fault.why = ranges == 0 ? QStringLiteral("the file is empty: a .cal file has %1 lines, "
                                                     "one for each range")
                                          .arg(kCalRanges)
                                    : QStringLiteral("the file ends after line %1: a .cal file has "
                                                     "%2 lines, one for each range")
                                          .arg(ranges)
                                          .arg(kCalRanges);
    if (out.fault.ok())
        out.rows = ReadCalFile(bytes.toByteArray(), kCalRanges, kCalFactorColumns + 1).rows;
    return out;
}

CheckedSpecFile CheckSpecFile(QByteArrayView bytes) {
    CheckedSpecFile out;
    int row = 0;
    int lastRowLine = 0;
    forEachLine(bytes, [&](QByteArrayView line, int number) {
        QString why = notText(line);
        // Comment lines starting with "#" and lines starting with "VERSION" in any case are
        // skipped everywhere and never count as rows. Blank lines do count, so one within the rows
        // fails for having no comma.
        const bool skipped = line.startsWith('#') ||
                             (line.size() >= 7 && qstrnicmp(line.data(), 7, "VERSION", 7) == 0);
        if (why.isEmpty() && !skipped && row >= kSpecTableRows && !blankLine(line))
            why = QStringLiteral("the file goes on past row %1, the calibrator's last")
                      .arg(kSpecTableRows);
        if (why.isEmpty() && !skipped && row < kSpecTableRows) {
            ++row;
            lastRowLine = number;
            const qsizetype comma = line.indexOf(',');
            const QString label = comma < 0 ? QString() : TrimBlanks(latin1(line.first(comma)));
            // A row may have an empty label only when nothing follows its comma. "," passes, ",1,"
            // has values but no label, and ",1" is cut short.
            if (comma < 0)
                why = QStringLiteral("row %1 has no comma after its label").arg(row);
            else if (!label.isEmpty() && labelRowNumber(label) != row)
                why = QStringLiteral("the label \"%1\" is not that of row %2 (\"R%3\")")
                          .arg(label.left(16))
                          .arg(row)
                          .arg(row, 3, 10, QLatin1Char('0'));
            else if (label.isEmpty() && line.indexOf(',', comma + 1) >= 0)
                why = QStringLiteral("row %1 has values but no label").arg(row);
            else
                why = valuesFault(
                    line.sliced(comma + 1), kSpecValueColumns, &TrimBlanks,
                    [](const QString& text) { return SpecCellNumber(text).has_value(); },
                    QStringLiteral("a number"));
        }
        if (!why.isEmpty())
            out.fault = {number, why};
        return why.isEmpty();
    });
    // lastRowLine gives the line of the last row read, which differs from the row number once
    // lines have been skipped.
    if (out.fault.ok() && row < kSpecTableRows)
        out.fault.why = row == 0 ? QStringLiteral("the file holds no specification rows: a .spec "
                                                  "file has %1, one for each row of the table")
                                       .arg(kSpecTableRows)
                                 : QStringLiteral("the file ends after row %1 (line %2): a .spec "
                                                  "file has %3 rows, one for each row of the table")
                                       .arg(row)
                                       .arg(lastRowLine)
                                       .arg(kSpecTableRows);
    if (out.fault.ok())
        out.content = ReadSpecFile(bytes);
    return out;
}

CheckedCalFile LoadCheckedCalFile(const QString& path) {
    QByteArray bytes;
    if (const QString why = readWholeFile(path, kMaxCalFileBytes, &bytes); !why.isEmpty())
        return {{}, {0, why}};
    return CheckCalFile(bytes);
}

CheckedSpecFile LoadCheckedSpecFile(const QString& path) {
    QByteArray bytes;
    if (const QString why = readWholeFile(path, kSpecFileMaxBytes, &bytes); !why.isEmpty())
        return {{}, {0, why}};
    return CheckSpecFile(bytes);
}
