#include "SpecListing.h"

#include "NumberFormat.h"
#include "TextTrim.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The calibrator pads its numbers; blanks anywhere in a field are not part of the number
// ("0 10.5" reads as 10.5, as the listing was always read). A field beyond a double's range
// has no general number form to show and reads as 0, as one without digits does.
double ListingNumber(QStringView text) {
    QString packed;
    packed.reserve(text.size());
    for (QChar c : text)
        if (!isBlank(c) && c != QLatin1Char('\n'))
            packed += c;
    const double value = LeadingNumber(packed);
    return std::isfinite(value) ? value : 0;
}

// The calibrator's own character codes for the ohm and micro signs.
constexpr char16_t kOhmCode = 244;
constexpr char16_t kMicroCode = 228;

QStringList ListingRow(QStringView line) {
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    QString label = TrimBlanks(comma < 0 ? line : line.left(comma));
    label.replace(QChar(kOhmCode), QStringLiteral("Ohm"));
    label.replace(QChar(kMicroCode), QStringLiteral("u"));
    QStringList row{label};
    if (comma < 0)
        return row;
    qsizetype start = comma + 1;
    while (row.size() <= kSpecValueColumns) {
        const qsizetype next = line.indexOf(QLatin1Char(','), start);
        const QStringView field = next < 0 ? line.mid(start) : line.mid(start, next - start);
        row.append(GeneralNumber(ListingNumber(field)));
        if (next < 0)
            break;
        start = next + 1;
    }
    return row;
}

} // namespace

QList<QStringList> ParseSpecListing(const QString& reply) {
    QList<QStringList> rows;
    const QStringView text(reply);
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') &&
               text[end] != QLatin1Char('\n'))
            ++end;
        const QStringView line = text.mid(pos, end - pos);
        pos = end + 1;
        if (line.isEmpty() || line[0] != QLatin1Char('R'))
            continue;
        if (ListingNumber(line.mid(1, 3)) != double(rows.size() + 1))
            continue;
        rows.append(ListingRow(line));
    }
    return rows;
}

std::optional<double> SpecCellNumber(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = TrimBlanks(text);
    if (!number.match(trimmed).hasMatch())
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
