// Feeds arbitrary bytes, as the serial link hands them over, to the reader of the
// calibrator's specification listing: rows must come out bounded, labelled as rows, with
// values in general number form, and a listing rebuilt from them must read the same.
#include "SpecListing.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QStringList> rows = ParseSpecListing(reply);
    if (rows.size() > reply.count(QLatin1Char('R')))
        abort();
    QString rebuilt;
    for (const QStringList& row : rows) {
        if (row.isEmpty() || row.size() > 1 + kSpecValueColumns)
            abort();
        const QString& label = row.first();
        if (!label.startsWith(QLatin1Char('R')) || label.contains(QLatin1Char(',')) ||
            label.contains(QChar(244)) || label.contains(QChar(228)) ||
            label.contains(QLatin1Char('\r')) || label.contains(QLatin1Char('\n')))
            abort();
        for (qsizetype c = 1; c < row.size(); ++c) {
            bool ok = false;
            row[c].toDouble(&ok);
            if (!ok || row[c].contains(QLatin1Char(' ')))
                abort();
        }
        rebuilt += row.join(QLatin1Char(',')) + QLatin1Char('\r');
    }
    if (ParseSpecListing(rebuilt + QStringLiteral("*0\r")) != rows)
        abort();
    return 0;
}
