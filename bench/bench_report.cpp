// How long a service report takes to make: a service that changed every factor of all 149
// ranges, with a drift summary of the 20 fastest-moving factors, each with its plot, laid out
// and written as a PDF/A file. Prints the time of each run against the floor of 2 s.
//
//   bench_report [runs]
#include "Calibrator_Setup.h"
#include "ServiceReportData.h"
#include "ServiceReportWriter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRanges = 149;
constexpr int kFactors = 66;
constexpr int kDriftRows = 20;
constexpr int kServices = 8;

ServiceReportData everyRangeChanged() {
    ServiceReportData data;
    data.model = QStringLiteral("K520");
    data.serial = QStringLiteral("BENCH0001");
    data.firmware = QStringLiteral("4.12");
    data.serviceStart = QDateTime(QDate(2026, 11, 2), QTime(8, 15), Qt::UTC);
    data.serviceEnd = data.serviceStart.addSecs(3 * 3600);
    data.technicians = {QStringLiteral("bench")};
    data.benches = {QStringLiteral("bench-1")};
    data.programVersions = {QStringLiteral("k500setup 1.0")};
    data.links = {QStringLiteral("serial /dev/ttyUSB0")};
    data.madeAt = data.serviceEnd;
    data.madeBy = QStringLiteral("k500setup 1.0");
    data.factorsKnown = true;
    data.asFoundAt = data.serviceStart;
    data.asLeftAt = data.serviceEnd;
    for (int range = 1; range <= kRanges; ++range)
        for (int factor = 1; factor <= kFactors; ++factor) {
            const qint64 old = factor <= 2 ? 500000 + range * 7 - factor : range % 40 - 20;
            data.changes.append({range, RangeRowLabel(short(range)), factor, old,
                                 old + (range * factor) % 97 - 40});
        }
    data.stores.append({data.serviceEnd.addSecs(-600), QStringLiteral("Calibration factors"), true,
                        int(data.changes.size()), int(data.changes.size()),
                        QStringLiteral("stored")});
    for (int i = 0; i < kDriftRows; ++i) {
        ReportDriftRow row;
        row.range = i * 7 + 1;
        row.rowLabel = RangeRowLabel(short(row.range));
        row.factor = 1;
        row.services = kServices;
        row.countsPerYear = 120.0 - i * 5;
        row.ppmPerYear = row.countsPerYear / 0.5;
        row.forecast = QDate(2030, 1, 1 + i);
        for (int s = 0; s < kServices; ++s)
            row.points.append({QDate(2019 + s, 3, 1), 500000 + s * (120.0 - i * 5) + (s % 3) * 11});
        row.fitAtFirst = row.points.first().value;
        row.fitAtLast = row.points.last().value;
        data.drift.append(row);
    }
    data.driftLimit = QStringLiteral("500 ppm from the first value");
    return data;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));

    QElapsedTimer build;
    build.start();
    const ServiceReportData data = everyRangeChanged();
    const double buildMs = double(build.nsecsElapsed()) / 1e6;

    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        QString error;
        if (!WriteServiceReport(data, ReportPaper::A4, path, &error)) {
            std::fprintf(stderr, "report not written: %s\n", qPrintable(error));
            return 1;
        }
        seconds.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("service report: %d ranges changed, %lld factors, drift summary of %d factors "
                "with plots (%lld bytes)\n",
                kRanges, qlonglong(data.changes.size()), kDriftRows,
                qlonglong(QFileInfo(path).size()));
    std::printf("  made and written in: median %.3f s, best %.3f s, worst %.3f s over %d runs "
                "(floor: under 2 s)\n",
                seconds[seconds.size() / 2], seconds.front(), seconds.back(), runs);
    std::printf("  (the report's data itself, made beforehand: %.1f ms)\n", buildMs);
    return seconds[seconds.size() / 2] < 2.0 ? 0 : 1;
}
