// The service records' costs: recording a snapshot of 149 ranges, listing 10,000 records,
// reading one calibrator's 200 snapshots of one factor, the database's size for 1,000
// snapshots (all on SQLite), and "Load from Calibrator" with records on against records off
// (the window's load over a pseudo-terminal to the simulator, a process of its own).
//
//   bench_records [path of k500sim]
#include "AppContext.h"
#include "CalDataGroup.h"
#include "FormCalFactors.h"
#include "LinkWait.h"
#include "RecordSamples.h"
#include "RecordStore.h"
#include "Recorder.h"
#include "SerialPortObject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Fixed start time; each sample record's time is an offset from it, so records made in one loop
// get distinct times.
const QDateTime kT0(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

// Runs the work once and returns its wall-clock time in milliseconds, from the timer's nanoseconds
// divided by 1e6.
double msOf(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// Sorts its own copy and takes the element at size/2: the 4th of 7 rounds, the 3rd of 5 runs, and
// the upper of the two middle values for an even count.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The comparison is strict, so a median of exactly 50.00 ms against a floor of 50 prints OVER.
void figure(const char* what, const std::vector<double>& ms, double floorMs) {
    const double m = median(ms);
    std::printf("  %s: median %.2f ms, max %.2f ms (floor: under %.0f ms) %s\n", what, m,
                *std::max_element(ms.begin(), ms.end()), floorMs, m < floorMs ? "ok" : "OVER");
}

// The TRUNCATE checkpoint moves the write-ahead log's pages into the main file first, so the size
// is not split between the two files; any -wal file left is still counted.
qint64 databaseBytes(const QString& file) {
    SqliteValue(file, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
}

// The window's load, `runs` times, with records on or off; each run's seconds.
std::vector<double> timeLoads(const QString& simulator, bool recordsOn, int runs,
                              const QString& dataDir) {
    std::vector<double> seconds;
    // Holds the pseudo-terminal link and this run's settings file, and is removed when the
    // function returns.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("pty"));
    QProcess sim;
    sim.start(simulator, {QStringLiteral("--pty"), link});
    // The simulator's first output is taken as its sign of being ready; after 10 s without it the
    // empty result makes main exit with 1.
    if (!sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(simulator));
        return seconds;
    }
    AppContext context(dir.filePath(QStringLiteral("K500SETUP.ini")));
    context.settings().write(QStringLiteral("COM1"), link);
    LoadActiveInstrument(context);
    // The recorder exists in both modes, so the records-off timing differs from the records-on
    // timing only by whether it is attached.
    Recorder recorder(context.settings(), dataDir + QStringLiteral("/load.sqlite"));
    if (recordsOn)
        context.setRecorder(&recorder);
    SerialPortObject port(&context.settings());
    // Port 1 takes its device from the COM1 setting written above, which names the simulator's
    // link.
    port.setCommPort(1);
    context.activeDriver()->SetCommControl(&port);
    auto* window = context.window<FormCalFactors>([&] { return new FormCalFactors(context); });
    window->show();
    // An untimed first exchange opens the port, and the pause lets the link settle before the
    // first timed load.
    context.activeDriver()->SendString(QStringLiteral("*IDN?"), true, 2, 0);
    LinkSleep(300);
    for (int i = 0; i < runs; ++i) {
        seconds.push_back(msOf([&] { window->Command_LoadAllCalFactors_Click(); }) / 1000.0);
        LinkSleep(300);
    }
    // With records on, each load should add exactly one record; a different count prints a
    // warning, and the timings are still returned.
    if (recordsOn && recorder.store().allRecords().size() != qsizetype(runs))
        std::fprintf(stderr, "the loads were not all recorded\n");
    sim.terminate();
    sim.waitForFinished(5000);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    // The window is drawn offscreen unless a platform is already set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString simulator =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(K500SIM_PATH);
    QTemporaryDir dir;

    std::printf("Service records on SQLite (%s)\n", qPrintable(dir.path()));
    {
        RecordStore store(QString(), dir.filePath(QStringLiteral("snapshot.sqlite")));
        std::vector<double> ms;
        for (int i = 0; i < 30; ++i) {
            const ServiceRecord r = SampleRead(QStringLiteral("100001"), kT0.addSecs(i), i);
            ms.push_back(msOf([&] { store.add(r); }));
        }
        figure("recording a snapshot of 149 ranges x 66 factors", ms, 50);
    }
    {
        const QString file = dir.filePath(QStringLiteral("listing.sqlite"));
        RecordStore store(QString(), file);
        // 200 full reads of one calibrator, and 9,800 stores of a few values spread over 50
        // other calibrators.
        for (int i = 0; i < 200; ++i)
            store.add(SampleRead(QStringLiteral("200001"), kT0.addDays(i), i));
        // Serials run "300000" to "300049" (for example i = 7 gives "300007"), which together with
        // "200001" makes the 51 calibrators listed below. Each store holds one value, at range 1 +
        // i % 149 and factor i % 62. With the 200 reads this makes 10,000 records.
        for (int i = 0; i < 9800; ++i)
            store.add(SampleStore(QStringLiteral("3%1").arg(i % 50, 5, 10, QLatin1Char('0')),
                                  kT0.addSecs(i * 60),
                                  {{1 + i % 149, i % 62, {}, QString::number(i), {}, "stored"}}));
        std::vector<double> list;
        std::vector<double> history;
        std::vector<double> calibrators;
        qsizetype listed = 0;
        qsizetype points = 0;
        for (int i = 0; i < 7; ++i) {
            // Each of the 7 rounds opens its own reader on the finished file and times the three
            // queries with it.
            RecordStore reader(QString(), file);
            list.push_back(msOf([&] { listed = reader.allRecords().size(); }));
            history.push_back(msOf(
                [&] { points = reader.factorHistory(QStringLiteral("200001"), 75, 10).size(); }));
            calibrators.push_back(msOf([&] { reader.calibrators(); }));
        }
        std::printf("  (%lld records listed, %lld values of range 75 factor 10)\n",
                    static_cast<long long>(listed), static_cast<long long>(points));
        figure("listing 10,000 records", list, 200);
        figure("reading one calibrator's 200 snapshots of one factor", history, 200);
        figure("listing the 51 calibrators", calibrators, 200);
    }
    {
        const QString file = dir.filePath(QStringLiteral("size.sqlite"));
        RecordStore store(QString(), file);
        for (int i = 0; i < 1000; ++i)
            store.add(SampleRead(QStringLiteral("400001"), kT0.addDays(i), i));
        const qint64 bytes = databaseBytes(file);
        // The snapshot count is 1,000, so bytes / 1000 / 1000 gives kB per snapshot: 12,000,000
        // bytes prints 12.0 MB and 12.0 kB.
        std::printf("  database size for 1,000 snapshots of 149 ranges x 66 factors: %.1f MB "
                    "(%.1f kB a snapshot)\n",
                    double(bytes) / 1e6, double(bytes) / 1000.0 / 1000.0);
    }
    {
        // The simulator's factory factors, as a load reads them.
        const k500sim::CalDataGroup factory;
        const QString file = dir.filePath(QStringLiteral("factory.sqlite"));
        RecordStore store(QString(), file);
        ServiceRecord read = SampleRead(QStringLiteral("500001"), kT0, 0, 0, 0);
        for (int r = 1; r <= 149; ++r) {
            RangeFactors range{r, {}};
            for (qint32 f : factory.factors(r))
                range.factors << QString::number(f);
            // Ranges for which the simulator has no factors are left out, so the range count
            // printed below can be under 149.
            if (!range.factors.isEmpty())
                read.snapshot.append(range);
        }
        // The same record is added again each time with a new id and a day later, giving 1,000
        // records with identical snapshots.
        for (int i = 0; i < 1000; ++i) {
            read.id = QUuid::createUuid();
            read.time = kT0.addDays(i);
            store.add(read);
        }
        const qint64 bytes = databaseBytes(file);
        std::printf("  the same with the simulator's factory factors (%lld ranges): %.1f MB\n",
                    static_cast<long long>(read.snapshot.size()), double(bytes) / 1e6);
    }

    const int runs = 5;
    // Each mode starts its own simulator process. The ratio is taken between medians: 2.00 s off
    // and 2.03 s on prints 1.015 x.
    const std::vector<double> without = timeLoads(simulator, false, runs, dir.path());
    const std::vector<double> with = timeLoads(simulator, true, runs, dir.path());
    if (without.empty() || with.empty())
        return 1;
    std::printf("Load from Calibrator, 149 ranges, unpaced simulator, median of %d:\n", runs);
    std::printf("  records off %.3f s, records on %.3f s = %.3f x (goal: at most 1.02 x)\n",
                median(without), median(with), median(with) / median(without));
    return 0;
}
