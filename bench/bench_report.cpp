// How long "k500setup report" takes for a service that changed every factor of all 149
// ranges, with the drift summary of a calibrator that has seven earlier services: the report
// made from an SQLite records file (the service's records read whole, the factor history
// ranked) and written as a PDF/A file. Prints each part and the whole against the floor of 2 s.
//
//   bench_report [runs]
#include "Calibrator_Setup.h"
#include "CpuTime.h"
#include "RecordSamples.h"
#include "RecordStore.h"
#include "ServiceReportBuilder.h"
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
constexpr int kEarlierServices = 7;
const QString kSerial = QStringLiteral("BENCH0001");

// Every factor's value at a service: gains near 500000 that drift by a few counts a year
// (each its own rate), offsets near zero that wander.
qint64 valueAt(int range, int factor, int service) {
    const qint64 base = factor <= 1 ? 500000 + range * 7 - factor : (range * factor) % 40 - 20;
    const int rate = (range * 31 + factor * 17) % 23 - 11;
    return base + qint64(rate) * service + (range + factor + service) % 3;
}

// A record as the recorder makes them (model K524, firmware V2.04), of the given kind.
ServiceRecord recordAt(const QDateTime& time, const char* kind) {
    ServiceRecord r = SampleRead(kSerial, time, 0, 0, 0);
    r.kind = QLatin1String(kind);
    return r;
}

ServiceRecord readAt(const QDateTime& time, int service) {
    ServiceRecord r = recordAt(time, RecordKind::Read);
    for (int range = 1; range <= kRanges; ++range) {
        RangeFactors row{range, {}};
        for (int index = 0; index < kFactors; ++index)
            row.factors << QString::number(valueAt(range, index, service));
        r.snapshot.append(row);
    }
    return r;
}

// Seven yearly services, then the one reported: a read, a store of every factor (each value
// changed by a few counts more than its drift), a read after.
bool fill(RecordStore& store, QDateTime& serviceDay) {
    const QDateTime first(QDate(2019, 11, 4), QTime(9, 0), Qt::UTC);
    for (int s = 0; s < kEarlierServices; ++s)
        if (!store.add(readAt(first.addYears(s), s)).keptSomewhere())
            return false;
    serviceDay = first.addYears(kEarlierServices);
    ServiceRecord store1 = recordAt(serviceDay.addSecs(3600), RecordKind::Store);
    ServiceRecord after = readAt(serviceDay.addSecs(7200), kEarlierServices);
    for (RangeFactors& row : after.snapshot)
        for (int i = 0; i < row.factors.size(); ++i) {
            const QString old = QString::number(valueAt(row.range, i, kEarlierServices));
            const QString now = QString::number(old.toLongLong() + 5 + i % 7);
            row.factors[i] = now;
            store1.values.append(
                {row.range, i, QString(), now, old, QLatin1String(RecordOutcome::Stored)});
        }
    return store.add(readAt(serviceDay, kEarlierServices)).keptSomewhere() &&
           store.add(store1).keptSomewhere() && store.add(after).keptSomewhere();
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    RecordStore store(QString(), dir.filePath(QStringLiteral("records.sqlite")));
    QDateTime serviceDay;
    if (!fill(store, serviceDay)) {
        std::fprintf(stderr, "the records could not be written\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    const ReportRequest request{kSerial, {}, 500.0};
    const RangeLabeller label = [](int range) { return RangeRowLabel(short(range)); };

    std::vector<double> buildS, writeS, wholeS, cpuS;
    qsizetype changes = 0, driftRows = 0;
    for (int i = 0; i < runs; ++i) {
        const double cpu0 = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        const ReportBuild build =
            BuildServiceReport(store, request, label, QStringLiteral("k500setup 1.0"));
        const double built = double(clock.nsecsElapsed()) / 1e9;
        QString error;
        if (!build.data || !WriteServiceReport(*build.data, ReportPaper::A4, path, &error)) {
            std::fprintf(stderr, "no report: %s%s\n", qPrintable(build.problem), qPrintable(error));
            return 1;
        }
        const double whole = double(clock.nsecsElapsed()) / 1e9;
        buildS.push_back(built);
        writeS.push_back(whole - built);
        wholeS.push_back(whole);
        cpuS.push_back(CpuSeconds() - cpu0);
        changes = build.data->changes.size();
        driftRows = build.data->drift.size();
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("service report of %s: %d ranges, %lld factors changed, %d earlier services, "
                "drift summary of %lld factors with plots (%lld bytes)\n",
                qPrintable(kSerial), kRanges, qlonglong(changes), kEarlierServices,
                qlonglong(driftRows), qlonglong(QFileInfo(path).size()));
    std::printf("  made from the records: median %.3f s (the service read, the history ranked)\n",
                median(buildS));
    std::printf("  laid out and written:  median %.3f s\n", median(writeS));
    std::printf("  whole: median %.3f s, worst %.3f s over %d runs (floor: under 2 s)\n",
                median(wholeS), *std::max_element(wholeS.begin(), wholeS.end()), runs);
    // On a machine shared with other work the elapsed time grows; the CPU time does not.
    std::printf("  CPU time: median %.3f s\n", median(cpuS));
    return median(wholeS) < 2.0 ? 0 : 1;
}
