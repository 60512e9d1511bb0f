#include "ServiceReportData.h"

#include <QSet>

std::optional<double> ReportFactorChange::changePpm() const {
    if (double(qAbs(asFound)) < kPpmFloorCounts)
        return std::nullopt;
    return double(changeCounts()) * 1e6 / double(qAbs(asFound));
}

QString ServiceReportData::reportNumber() const {
    // Model, serial number and the second the service began: a second service of the same
    // calibrator begins at another time. Blanks would break the number across lines.
    auto part = [](QString text) {
        return text.trimmed().replace(QLatin1Char(' '), QLatin1Char('_'));
    };
    return QStringLiteral("SR-%1-%2-%3")
        .arg(part(model), part(serial),
             serviceStart.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

int ServiceReportData::changedRanges() const {
    QSet<int> ranges;
    for (const ReportFactorChange& change : changes)
        ranges.insert(change.range);
    return int(ranges.size());
}

QString ReportTimeText(const QDateTime& time) {
    if (!time.isValid())
        return QStringLiteral("unknown");
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
}
