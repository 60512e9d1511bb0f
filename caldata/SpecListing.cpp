#include "SpecListing.h"

#include "NumberFormat.h"
#include "TextTrim.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The calibrator pads its numbers; blanks anywhere in a field are not part of the number
// ("0 10.5" reads as 10.5, as the listing was always read).
QString Packed(QStringView text) {
    QString packed;
    packed.reserve(text.size());
    for (QChar c : text)
        if (!isBlank(c))
            packed += c;
    return packed;
}

// One decimal number, optionally with an exponent, and nothing else.
const QRegularExpression& DecimalNumber() {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number;
}

// The calibrator's own character codes for the ohm and micro signs.
constexpr char16_t kOhmCode = 244;
constexpr char16_t kMicroCode = 228;

// A field's number as the calibrator writes one; nothing for any other text, a number
// beyond a double's range included.
std::optional<double> ListingNumber(QStringView field) {
    const QString packed = Packed(field);
    if (!DecimalNumber().match(packed).hasMatch())
        return std::nullopt;
    const double value = packed.toDouble();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Printable ASCII and the calibrator's two signs: anything else in a label came from the
// line, not from the calibrator. A "*" would have ended the reply as a status line.
bool isLabelCharacter(QChar c) {
    return (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != QLatin1Char('*')) ||
           c == QLatin1Char('\t') || c == QChar(kOhmCode) || c == QChar(kMicroCode);
}

// The row a line gives, or nothing when it is not whole.
std::optional<QStringList> ListingRow(QStringView line) {
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QStringView labelText = line.left(comma);
    if (!std::all_of(labelText.begin(), labelText.end(), isLabelCharacter))
        return std::nullopt;
    QString label = TrimBlanks(labelText);
    label.replace(QChar(kOhmCode), QStringLiteral("Ohm"));
    label.replace(QChar(kMicroCode), QStringLiteral("u"));
    QStringList row{label};
    qsizetype start = comma + 1;
    for (;;) {
        const qsizetype next = line.indexOf(QLatin1Char(','), start);
        const QStringView field = next < 0 ? line.mid(start) : line.mid(start, next - start);
        // A trailing comma after the last value leaves an empty field, which reads as 0.
        const bool trailingEmpty = next < 0 && row.size() > 1 && Packed(field).isEmpty();
        const std::optional<double> value = trailingEmpty ? 0.0 : ListingNumber(field);
        if (!value)
            return std::nullopt;
        row.append(GeneralNumber(*value));
        if (row.size() > 1 + kSpecValueColumns)
            return std::nullopt;
        if (next < 0)
            return row;
        start = next + 1;
    }
}

// The row number of a row line (three digits at most), or 0 for any other line.
int RowNumber(QStringView line) {
    if (line.isEmpty() || line[0] != QLatin1Char('R'))
        return 0;
    const double number = LeadingNumber(Packed(line.mid(1, 3)));
    return number >= 1 && number <= 999 && number == std::floor(number) ? int(number) : 0;
}

} // namespace

SpecListing ParseSpecListing(const QString& reply) {
    SpecListing listing;
    QList<bool> given; // by row, from row 1
    const QStringView text(reply);
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') &&
               text[end] != QLatin1Char('\n'))
            ++end;
        const QStringView line = text.mid(pos, end - pos);
        pos = end + 1;
        const int r = RowNumber(line);
        if (r == 0 || (r <= given.size() && given[r - 1]))
            continue;
        if (r > given.size()) {
            given.resize(r, false);
            listing.rows.resize(r);
        }
        given[r - 1] = true;
        if (const std::optional<QStringList> row = ListingRow(line))
            listing.rows[r - 1] = *row;
    }
    for (int r = 1; r <= listing.rows.size(); ++r)
        if (listing.rows[r - 1].isEmpty())
            listing.unread.append(r);
    return listing;
}

std::optional<double> SpecCellNumber(const QString& text) {
    const QString trimmed = TrimBlanks(text);
    if (!DecimalNumber().match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    if (value < double(std::numeric_limits<qint32>::min()) ||
        value > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return value;
}
