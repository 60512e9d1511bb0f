// Feeds arbitrary bytes, as the serial link hands them over, to the reader of the
// calibrator's specification listing: rows must come out bounded, labelled as rows, with
// values in general number form, every empty row listed as unread, and a listing rebuilt
// from the rows read must read the same.
#include "SpecListing.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    const SpecListing listing = ParseSpecListing(reply);
    const QList<QStringList>& rows = listing.rows;
    if (rows.size() > 999)
        abort();
    QString rebuilt;
    qsizetype empty = 0;
    qsizetype lastRead = 0; // rows after the last one read do not come back from the rebuilt
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        if (row.isEmpty()) {
            if (!listing.unread.contains(int(r + 1)))
                abort();
            ++empty;
            continue;
        }
        if (row.size() < 2 || row.size() > 1 + kSpecValueColumns)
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
        lastRead = r + 1;
    }
    if (listing.unread.size() != empty)
        abort();
    QList<int> unreadBefore;
    for (int r : listing.unread)
        if (r < lastRead)
            unreadBefore.append(r);
    const SpecListing again = ParseSpecListing(rebuilt + QStringLiteral("*0\r"));
    if (again.rows != rows.mid(0, lastRead) || again.unread != unreadBefore)
        abort();
    return 0;
}
