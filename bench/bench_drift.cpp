// How fast the Drift window opens on a calibrator with a long history, how long the ranking
// of every factor of its 149 ranges takes, and how long the guard before a clear (every factor
// judged against its history) keeps the technician waiting for its question. The history: 200 full
// reads of the simulated calibrator's factors (its own layout: 615 factors over the
// 149 ranges) ten years long, some factors drifting, in an SQLite records file of its own. Runs the
// window offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   bench_drift [records]
#include "AppContext.h"
#include "CalDataGroup.h"
#include "DriftRanking.h"
#include "FactorHistory.h"
#include "FormDrift.h"
#include "GuardHistory.h"
#include "RecordStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr double kOpenFloorMs = 300;
constexpr double kRankFloorMs = 1000;
constexpr double kGuardFloorMs = 1000;

ServiceRecord read(const k500sim::CalDataGroup& data, const QDateTime& time, int k) {
    ServiceRecord r;
    r.id = QUuid::createUuid();
    r.time = time;
    r.model = QStringLiteral("K524");
    r.serial = QStringLiteral("100123");
    r.firmware = QStringLiteral("V2.04");
    r.kind = QLatin1String(RecordKind::Read);
    r.outcome = QLatin1String(RecordOutcome::Done);
    for (int range = 1; range <= k500sim::CalDataGroup::kRanges; ++range) {
        const QList<qint32> factors = data.factors(range);
        if (factors.isEmpty())
            continue;
        RangeFactors row{range, {}};
        for (int i = 0; i < factors.size(); ++i)
            // Every third factor drifts a count per record, the rest stay.
            row.factors << QString::number(factors[i] + ((range + i) % 3 == 0 ? k : 0));
        r.snapshot.append(row);
    }
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::max(3, atoi(argv[1])) : 200;
    QTemporaryDir dir;
    RecordStore store(QString(), dir.filePath(QStringLiteral("records.sqlite")));
    const k500sim::CalDataGroup data;
    const QDateTime start(QDate(2016, 1, 4), QTime(9, 0), Qt::UTC);
    int factors = 0;
    for (int k = 0; k < records; ++k) {
        const ServiceRecord r = read(data, start.addDays(qint64(k) * 3650 / records), k);
        if (k == 0)
            for (const RangeFactors& row : r.snapshot)
                factors += int(row.factors.size());
        if (!store.add(r).keptSomewhere()) {
            std::fprintf(stderr, "cannot record: %s\n", qPrintable(store.message()));
            return 1;
        }
    }
    std::printf("History: %d records of one calibrator, %d factors each, SQLite\n", records,
                factors);

    AppContext context(dir.filePath(QStringLiteral("K500SETUP.ini")));
    std::vector<double> openMs;
    std::vector<double> rankMs;
    int ranked = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        FormDrift window(context, store);
        window.show();
        QCoreApplication::processEvents(); // drawn
        openMs.push_back(double(t.nsecsElapsed()) / 1e6);

        auto* rank = window.findChild<QPushButton*>(QStringLiteral("rankButton"));
        t.restart();
        rank->click();
        QCoreApplication::processEvents();
        rankMs.push_back(double(t.nsecsElapsed()) / 1e6);
        ranked = window.findChild<QTreeWidget*>(QStringLiteral("rankingList"))->topLevelItemCount();
    }
    std::printf("Drift window opens (calibrators, the newest range's history, the plot, drawn):\n"
                "  median %.1f ms of %d runs (floor: under %.0f ms)\n",
                median(openMs), kRuns, kOpenFloorMs);
    std::printf("Ranking (every factor of the 149 ranges read, fitted, sorted and listed):\n"
                "  %d factors ranked, median %.1f ms of %d runs (floor: under %.0f ms)\n",
                ranked, median(rankMs), kRuns, kRankFloorMs);

    // The statistics alone, without the records file: what the fit costs.
    const FactorHistories histories =
        GroupFactorHistory(store.factorHistory(QStringLiteral("100123")));
    QElapsedTimer t;
    t.start();
    const QList<RankedFactor> alone = RankDrift(ServiceSeries(histories));
    std::printf("  of which the fits alone: %.1f ms for %d factors\n",
                double(t.nsecsElapsed()) / 1e6, int(alone.size()));

    // The Quick Setup's clear proposes 0 for every factor of every range.
    QList<ProposedFactor> zeros;
    for (int range = 1; range <= k500sim::CalDataGroup::kRanges; ++range)
        for (int factor = 0; factor < k500sim::CalDataGroup::kMaxFactors; ++factor)
            zeros.append({range, factor, 0});
    std::vector<double> guardMs;
    qsizetype unusual = 0;
    for (int run = 0; run < kRuns; ++run) {
        t.restart();
        unusual = FindUnusualValues(store, QStringLiteral("100123"), zeros).size();
        guardMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("Guard before a clear (%d factors proposed, each judged against its history):\n"
                "  %d unusual, median %.1f ms of %d runs (floor: under %.0f ms)\n",
                int(zeros.size()), int(unusual), median(guardMs), kRuns, kGuardFloorMs);
    return 0;
}
