// The service report made from the service records alone: what a service's records become
// (factors as found and as left, stores, tasks, failures), the period a report covers, and
// "k500setup report" with its exit codes, in process and as the real program.
#include "AppContext.h"
#include "FormServiceRecords.h"
#include "PdfText.h"
#include "RecordSamples.h"
#include "RecordStore.h"
#include "ReportCommand.h"
#include "SaveServiceReport.h"
#include "ScriptedDialogs.h"
#include "ServiceReportBuilder.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Builds service records in memory from sample reads and stores, writes them into a record store
// file with fill, and then asks for a report in one of several ways: ServiceReportFromRecords
// directly, RunReportCommand in process through report(), SaveServiceReport and the Service
// Records window with scripted dialogs, or by starting the built programs. PdfText turns each
// written PDF back into text, which is checked with substring or regular-expression matches.
// Records built here all carry kSerial, and kDay2 at 08:00 UTC gives the expected report number
// SR-K524-100123-20261102-080000. The member m_dir is one temporary folder for the whole test
// object, so different tests give their record and PDF files different names.
const QString kSerial = QStringLiteral("100123");
const QDateTime kDay1(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
const QDateTime kDay2(QDate(2026, 11, 2), QTime(8, 0), Qt::UTC);

QString label(int range) {
    // Pads the range to three digits for the first part only, so range 2 gives "002: R2" and range
    // 10 gives "010: R10". The report is expected to use this exact text as each row label.
    return QStringLiteral("%1: R%2").arg(range, 3, 10, QLatin1Char('0')).arg(range);
}

// A read of `ranges` ranges with 4 factors each (indices 0 to 3), as SampleRead numbers them
// (seed * 1000000 + range * 1000 + index).
ServiceRecord readAt(const QDateTime& time, int ranges = 10, int seed = 1) {
    // With the default seed 1, range 2 index 3 reads 1002003, which the expected changes below
    // start from.
    return SampleRead(kSerial, time, seed, ranges, 4);
}

// The fifth field is what a seed-1 read holds for this factor (range 5, factor 1 gives 1005001).
// The "no read" row shows that the report takes it as the as-found value when no read came before
// the store.
RecordValue factorValue(int range, int factor, qint64 value, const char* outcome) {
    return {range,
            factor,
            QString(),
            QString::number(value),
            QString::number(1000000 + range * 1000 + factor),
            QLatin1String(outcome)};
}

ServiceRecord recordOf(const char* kind, const QDateTime& time, const char* outcome,
                       const QString& detail = QString(), const QList<RecordValue>& values = {}) {
    // Starts from a sample store and overrides kind, outcome and detail, so any record kind can
    // carry values without a builder of its own.
    ServiceRecord r = SampleStore(kSerial, time, values);
    r.kind = QLatin1String(kind);
    r.outcome = QLatin1String(outcome);
    r.detail = detail;
    return r;
}

// One service on day 2, after an older one on day 1: a read; a store of three values of which
// the calibrator took two; a setup task that failed; a store of the specification table with
// its information record; a read that stopped with 6 of the 10 ranges (the last six) read.
QList<ServiceRecord> twoServices() {
    // Day 1's read uses seed 7, so its values differ from day 2's and cannot pass as the same
    // service. Times on day 2 are offsets from 08:00: the store at +1800 s (08:30), the task at
    // +2400 s, the spec store at +3000 s, and the stopped read at +3600 s (09:00), which ends the
    // reported period.
    return {readAt(kDay1, 10, 7),
            readAt(kDay2),
            recordOf(RecordKind::Store, kDay2.addSecs(1800), RecordOutcome::Partial, QString(),
                     {factorValue(2, 1, 1002064, RecordOutcome::Stored),
                      factorValue(3, 2, 1003099, RecordOutcome::Stored),
                      factorValue(4, 1, 1004500, RecordOutcome::NotAnswered)}),
            recordOf(RecordKind::SetupTask, kDay2.addSecs(2400), RecordOutcome::Refused,
                     QStringLiteral("Clear memory")),
            recordOf(RecordKind::SpecStore, kDay2.addSecs(3000), RecordOutcome::Done, QString(),
                     {{0, 0, QStringLiteral("information"), QStringLiteral("Spec rev C"), QString(),
                       QLatin1String(RecordOutcome::Stored)}}),
            [] {
                ServiceRecord r = readAt(kDay2.addSecs(3600));
                r.outcome = QLatin1String(RecordOutcome::NotAnswered);
                // Dropping the first four snapshot entries leaves ranges 5 to 10. The report is
                // expected to name ranges 1 to 4 as not read and to say "6 ranges read".
                r.snapshot = r.snapshot.mid(4); // ranges 5 to 10
                return r;
            }()};
}

QString fill(const QString& file, const QList<ServiceRecord>& records) {
    // qFatal aborts the whole run if any record is not kept. A fixture that failed to store
    // therefore cannot show up later as a wrong report.
    RecordStore store(QString(), file);
    for (const ServiceRecord& r : records)
        if (!store.add(r).keptSomewhere())
            qFatal("the test's records were not kept");
    return file;
}

QStringList entries(const QString& folder) {
    // Hidden entries are listed too, so a leftover hidden or temporary file in an output folder
    // still fails the emptiness checks.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TestReportRecords : public QObject {
    Q_OBJECT

private slots:
    void factorsAsFoundAndAsLeft_data();
    void factorsAsFoundAndAsLeft();
    void serviceFromTheStore();
    void driftSummary();
    void period_data();
    void period();
    void refusals_data();
    void refusals();
    void damagedRecordsNotReported();
    void realProgramWithoutDisplay();
    void recordsOfTheCommandLine();
    void fromAWindow_data();
    void fromAWindow();
    void serviceRecordsWindow();

private:
    struct Run {
        // Starts at -1 and is replaced by the command's return value.
        int code = -1;
        QString out;
        QString err;
    };
    Run report(const QStringList& arguments, const QString& recordsFile) {
        Run run;
        QTextStream out(&run.out);
        QTextStream err(&run.err);
        // The locale is fixed to German, so in-process runs do not depend on the host's locale.
        // The test's label function supplies the row names that the assertions expect.
        const ReportCommandContext context{QString(), recordsFile, label,
                                           QStringLiteral("k500setup 1.0"),
                                           QLocale(QLocale::German, QLocale::Germany)};
        run.code =
            RunReportCommand(QStringList{"k500setup", "report"} + arguments, context, out, err);
        return run;
    }
    // Shared by every test of this object and removed when the object is destroyed.
    QTemporaryDir m_dir;
};

void TestReportRecords::factorsAsFoundAndAsLeft_data() {
    QTest::addColumn<QList<ServiceRecord>>("records");
    // Each entry is "range/factor: as-found -> as-left", in the order the report lists the
    // changes.
    QTest::addColumn<QStringList>("changes"); // "range/factor: old -> new"
    // Counts only ranges that a read showed and no change touched.
    QTest::addColumn<int>("unchanged");
    // Empty means no caution is expected at all. Otherwise the text must appear somewhere in the
    // joined cautions.
    QTest::addColumn<QString>("caution");

    const ServiceRecord read = readAt(kDay2, 3);
    auto later = [](int minutes) { return kDay2.addSecs(60 * minutes); };
    // Three ranges read and nothing stored, so all 3 ranges count as unchanged.
    QTest::newRow("a read only") << QList<ServiceRecord>{read} << QStringList() << 3 << QString();
    // As found is the read's 1002003 for range 2 index 3, as left is the stored 1002050. Ranges 1
    // and 3 remain unchanged, giving 2.
    QTest::newRow("stored after a read")
        << QList<ServiceRecord>{read, recordOf(RecordKind::Store, later(5), RecordOutcome::Done, {},
                                               {factorValue(2, 3, 1002050, "stored")})}
        << QStringList{"2/3: 1002003 -> 1002050"} << 2 << QString();
    // Both the record outcome and the value's own outcome say the value was not taken. The read's
    // values stand, and all 3 ranges stay unchanged.
    QTest::newRow("a value not taken changes nothing")
        << QList<ServiceRecord>{read, recordOf(RecordKind::Store, later(5), RecordOutcome::Failed,
                                               {}, {factorValue(2, 3, 1002050, "refused")})}
        << QStringList() << 3 << QString();
    // With no read, no range is known whole, so unchanged is 0 even though only one factor
    // changed.
    QTest::newRow("no read: the value a store replaced is as found")
        << QList<ServiceRecord>{recordOf(RecordKind::AdjustStore, later(5), RecordOutcome::Done,
                                         QStringLiteral("10 V DC"),
                                         {factorValue(5, 1, 1005011, "stored")})}
        << QStringList{"5/1: 1005001 -> 1005011"} << 0 << QString();
    // The later read with seed 2 is taken as left, which overrides the stored 1001009. For
    // example, 1/1 is reported as 1001001 -> 2001001, and all 12 factors of the 3 ranges change,
    // leaving 0 unchanged.
    QTest::newRow("a read after the store shows what the calibrator holds")
        << QList<ServiceRecord>{read,
                                recordOf(RecordKind::Store, later(5), RecordOutcome::Done, {},
                                         {factorValue(1, 1, 1001009, "stored")}),
                                readAt(later(9), 3, 2)}
        <<
        [] {
            QStringList all; // every value of the second read differs from the first
            for (int range = 1; range <= 3; ++range)
                for (int index = 0; index < 4; ++index)
                    all << QStringLiteral("%1/%2: %3 -> %4")
                               .arg(range)
                               .arg(index)
                               .arg(1000000 + range * 1000 + index)
                               .arg(2000000 + range * 1000 + index);
            return all;
        }()
        << 0 << QString();
    // A restore leaves the factors unknown until a read follows it. The report keeps the earlier
    // values and adds a caution instead.
    QTest::newRow("restored from secondary storage, not read after")
        << QList<ServiceRecord>{read, recordOf(RecordKind::SecondaryRestore, later(5),
                                               RecordOutcome::Done)}
        << QStringList() << 3 << "restored from secondary storage";
    // A clear that did not finish leaves the factors in doubt in the same way, so a caution names
    // it.
    QTest::newRow("a clear that stopped")
        << QList<ServiceRecord>{read,
                                recordOf(RecordKind::Clear, later(5), RecordOutcome::NotAnswered)}
        << QStringList() << 3 << "when the clear stopped";
}

void TestReportRecords::factorsAsFoundAndAsLeft() {
    QFETCH(QList<ServiceRecord>, records);
    QFETCH(QStringList, changes);
    QFETCH(int, unchanged);
    QFETCH(QString, caution);
    const ServiceReportData data = ServiceReportFromRecords(records, label);
    QStringList found;
    // Each change's label must equal label(range), so rows cannot be mislabelled even when the
    // numbers match.
    for (const ReportFactorChange& c : data.changes) {
        QCOMPARE(c.rowLabel, label(c.range));
        found << QStringLiteral("%1/%2: %3 -> %4")
                     .arg(c.range)
                     .arg(c.factor)
                     .arg(c.asFound)
                     .arg(c.asLeft);
    }
    // The whole list is compared, so the order and any extra changes matter as well as the values.
    QCOMPARE(found, changes);
    QCOMPARE(data.unchangedRanges, unchanged);
    // Every row expects the factors to be known, including the rows that carry cautions.
    QVERIFY(data.factorsKnown);
    if (caution.isEmpty())
        QCOMPARE(data.factorCautions, QStringList());
    else
        QVERIFY2(data.factorCautions.join(QString()).contains(caution),
                 qPrintable(data.factorCautions.join(QString())));
}

void TestReportRecords::serviceFromTheStore() {
    const QString file = fill(m_dir.filePath(QStringLiteral("service.sqlite")), twoServices());
    const QString pdf = m_dir.filePath(QStringLiteral("service.pdf"));
    // Without --from or --to, the command reports the most recent service only, which is day 2.
    const Run run = report({kSerial, "--out", pdf}, file);
    QCOMPARE(run.code, 0);
    // The number is made from the serial and the service's start: 100123, 2026-11-02, 08:00:00.
    QVERIFY2(run.out.contains(QStringLiteral("SR-K524-100123-20261102-080000")),
             qPrintable(run.out));

    const QString text = PdfText(pdf);
    // The most recent day only: the service began with day 2's read.
    QVERIFY(text.contains(QStringLiteral("2026-11-02 08:00:00 UTC to 2026-11-02 09:00:00 UTC")));
    QVERIFY(text.contains(QStringLiteral("V2.04")));
    // The values the calibrator took, each with its old and new value; not the one it left out.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("002: R2\\s+1\\s+1002001\\s+1002064\\s+\\+63\\s+\\+62\\.9"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    // Range 3 factor 2 was stored as 1003099, which replaced the read's 1003002.
    QVERIFY(LineWith(text, QStringLiteral("003: R3")).contains(QStringLiteral("1003099")));
    // The value the calibrator did not answer must not appear anywhere in the report.
    QVERIFY(!text.contains(QStringLiteral("1004500")));
    // Day 2's first read covered 10 ranges; ranges 2 and 3 changed, which leaves 8.
    QVERIFY(text.contains(QStringLiteral("2 factors changed in 2 ranges; 8 ranges unchanged.")));
    // The store that partly failed is not done; the failed task, the stopped read and its
    // unread ranges are named.
    const QString store = LineWith(text, QStringLiteral("2026-11-02 08:30:00"));
    QVERIFY2(store.contains(QStringLiteral("2 of 3")) &&
                 store.contains(QStringLiteral("FAILED: partial")),
             qPrintable(store));
    QVERIFY(
        LineWith(text, QStringLiteral("Clear memory")).contains(QStringLiteral("FAILED: refused")));
    QVERIFY(text.contains(QStringLiteral("Spec rev C")));
    const QString flat = text.simplified();
    // These are the four ranges removed from the stopped read's snapshot.
    QVERIFY(flat.contains(
        QStringLiteral("4 ranges were not read: 001: R1, 002: R2, 003: R3, 004: R4.")));
    QVERIFY(flat.contains(QStringLiteral("The read of the factors at 2026-11-02 09:00:00 UTC did "
                                         "not complete (not answered): 6 ranges read.")));
}

// Five yearly services in which factor index 1 of range 2 rises 100 counts (100 ppm) a year and
// nothing else moves, then a later record with a wild value: the report of the fifth service
// ranks that factor, forecasts from its line, and knows nothing of what came after.
void TestReportRecords::driftSummary() {
    QList<ServiceRecord> records;
    const QDate first(2022, 11, 2);
    auto service = [&](const QDate& day, double driftingValue) {
        // Only 3 ranges are read, so 12 factors take part in the summary count.
        ServiceRecord r = readAt(QDateTime(day, QTime(9, 0), Qt::UTC), 3);
        // snapshot[1] holds range 2, and factors[1] is index 1. Every other factor keeps its
        // sample value from year to year.
        r.snapshot[1].factors[1] = QString::number(qRound64(driftingValue));
        return r;
    };
    for (int year = 0; year < 5; ++year) {
        const QDate day = first.addYears(year);
        // The drift is computed from the actual day count, so leap years do not bend the line. Odd
        // years add 3 counts and even years subtract 3.
        records << service(day, 1002001 + 100.0 * first.daysTo(day) / 365.25 +
                                    (year % 2 ? 3 : -3)); // a little scatter
    }
    // Dated 2027-11-02, after the --to date, so this record must not reach the report or the fit.
    records << service(first.addYears(5), 9999999);
    const QString file = fill(m_dir.filePath(QStringLiteral("drift.sqlite")), records);
    const QString pdf = m_dir.filePath(QStringLiteral("drift.pdf"));
    // --to ends the period on the fifth service day. --limit-ppm sets the limit that the forecast
    // is measured against.
    QCOMPARE(report({kSerial, "--to", "2026-11-02", "--limit-ppm", "600", "--out", pdf}, file).code,
             0);
    const QString text = PdfText(pdf);
    const QString flat = text.simplified();
    QVERIFY2(flat.contains(
                 QStringLiteral("Factors with three services or more: 12; of them moving (the rate "
                                "differs from none at 95 %): 1.")),
             qPrintable(flat));
    QVERIFY(text.contains(QStringLiteral("002: R2, factor 1")));
    // 100 counts on 1002001 is about 99.8 ppm, so the ppm figure may print as 99.xx or 100.xx,
    // depending on the fitted rate.
    QVERIFY2(QRegularExpression(
                 QStringLiteral(
                     "\\+(99\\.\\d|100\\.\\d) counts a year \\(\\+(99|100)\\.\\d\\d ppm a year\\)"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("5 services")));
    // 600 counts from the first value, at 100 a year, a little sooner for the band: about 2028.
    const QRegularExpressionMatch forecast =
        QRegularExpression(QStringLiteral("Reaches the limit on (\\d{4})-\\d\\d-\\d\\d"))
            .match(text);
    QVERIFY2(forecast.hasMatch(), qPrintable(text));
    QVERIFY2(forecast.captured(1).toInt() >= 2027 && forecast.captured(1).toInt() <= 2028,
             qPrintable(forecast.captured(0)));
    QVERIFY(text.contains(QStringLiteral("Limit: 600 ppm from the first value")));
    QVERIFY(!text.contains(QStringLiteral("9999999")));
    // Range 1's factor 1 has five services but does not move, so it must not be ranked in the
    // summary.
    QVERIFY(!text.contains(QStringLiteral("001: R1, factor 1"))); // still: not in the summary
}

void TestReportRecords::period_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("service");
    QTest::newRow("the most recent day")
        << QStringList() << "2026-11-02 08:00:00 UTC to 2026-11-02 09:00:00 UTC";
    QTest::newRow("both days") << QStringList{"--from", "2026-03-01", "--to", "2026-11-02"}
                               << "2026-03-01 08:00:00 UTC to 2026-11-02 09:00:00 UTC";
    QTest::newRow("from the first day on") << QStringList{"--from", "2026-03-01"}
                                           << "2026-03-01 08:00:00 UTC to 2026-11-02 09:00:00 UTC";
    // With only --to, the report takes the most recent service on or before that day, which is day
    // 1's single read. Its start and end are therefore the same.
    QTest::newRow("the first day alone") << QStringList{"--to", "2026-03-01"}
                                         << "2026-03-01 08:00:00 UTC to 2026-03-01 08:00:00 UTC";
}

void TestReportRecords::period() {
    QFETCH(QStringList, options);
    QFETCH(QString, service);
    const QString file = fill(m_dir.filePath(QStringLiteral("period.sqlite")), twoServices());
    const QString pdf = m_dir.filePath(QStringLiteral("period.pdf"));
    QCOMPARE(report(QStringList{kSerial, "--out", pdf} + options, file).code, 0);
    QVERIFY2(PdfText(pdf).contains(service), qPrintable(PdfText(pdf)));
}

void TestReportRecords::refusals_data() {
    // Code 2 is expected for argument and record problems, and code 3 for output file problems.
    QTest::addColumn<QStringList>("arguments"); // OUT stands for a file in a fresh folder
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Whether the records file is filled first. When false, the test also checks that the command
    // did not create the file.
    QTest::addColumn<bool>("recordsOpened");
    QTest::newRow("unknown serial number")
        << QStringList{"999", "--out", "OUT"} << 2 << "no records of serial number 999" << true;
    QTest::newRow("a period without records")
        << QStringList{kSerial, "--from", "2026-05-01", "--to", "2026-06-30", "--out", "OUT"} << 2
        << "no records of serial number 100123 from 2026-05-01 to 2026-06-30" << true;
    // Relative paths resolve in the fresh output folder, because refusals makes it the current
    // folder.
    QTest::newRow("a folder that is not there")
        << QStringList{kSerial, "--out", "missing/r.pdf"} << 3 << "does not exist" << false;
    // "." is the output folder itself, which exists but cannot be written as a file.
    QTest::newRow("a folder in the file's place")
        << QStringList{kSerial, "--out", "."} << 3 << "is not a regular file" << false;
    QTest::newRow("no --out") << QStringList{kSerial} << 2 << "--out FILE.pdf" << false;
    QTest::newRow("a date that is not one")
        << QStringList{kSerial, "--from", "2026-13-01", "--out", "OUT"} << 2
        << "--from takes a date as YYYY-MM-DD" << false;
    QTest::newRow("from after to")
        << QStringList{kSerial, "--from", "2026-11-02", "--to", "2026-03-01", "--out", "OUT"} << 2
        << "--from is after --to" << false;
    QTest::newRow("a paper we do not know") << QStringList{kSerial, "--paper", "a5", "--out", "OUT"}
                                            << 2 << "--paper takes a4 or letter" << false;
}

// Nothing is written when the command refuses, and a file it cannot write is found out
// before the records are even opened.
void TestReportRecords::refusals() {
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, recordsOpened);
    QTemporaryDir records;
    const QString file = records.filePath(QStringLiteral("records.sqlite"));
    // Rows that fail before the records are opened run with no records file at all. This makes the
    // existence check at the end prove that the file was never opened or created.
    if (recordsOpened)
        fill(file, twoServices());
    QTemporaryDir out;
    // The current folder moves into the fresh folder, so that relative --out paths land where
    // entries() looks.
    QDir::setCurrent(out.path());
    // Only an argument that is exactly "OUT" is replaced. Paths such as "missing/r.pdf" stay
    // relative.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")),
                               out.filePath(QStringLiteral("r.pdf")));
    const Run run = report(arguments, file);
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // The current folder moves off out before out is removed at the end of the function.
    QDir::setCurrent(QDir::tempPath());
    QVERIFY(entries(out.path()).isEmpty());
    QCOMPARE(QFileInfo::exists(file), recordsOpened);
}

// Records listed but not readable whole (a table of the file lost: the stores' values, the
// reads' factors): no report that would pass for a whole one.
void TestReportRecords::damagedRecordsNotReported() {
    // Each pass damages one table in a fresh copy of the records, so one table's loss cannot mask
    // the other's.
    for (const QString table :
         {QStringLiteral("record_values"), QStringLiteral("snapshot_ranges")}) {
        QTemporaryDir records;
        const QString file =
            fill(records.filePath(QStringLiteral("records.sqlite")), twoServices());
        // Renaming keeps the data but hides the table under the name the store reads.
        SqliteValue(file, QStringLiteral("ALTER TABLE %1 RENAME TO %1_lost").arg(table));
        // The records are still listed in full, which is what lets a damaged store pass for a
        // whole one unless the report checks.
        QCOMPARE(RecordStore(QString(), file).records(kSerial).size(), twoServices().size());
        QTemporaryDir out;
        const Run run = report({kSerial, "--out", out.filePath(QStringLiteral("r.pdf"))}, file);
        QCOMPARE(run.code, 3);
        // The message must name the table that was lost, not only say that the records are
        // unreadable.
        QVERIFY2(run.err.contains(QStringLiteral("cannot be read")) && run.err.contains(table),
                 qPrintable(run.err));
        QVERIFY(entries(out.path()).isEmpty());
    }
}

// The program itself, with no display and no platform named: the command draws offscreen.
void TestReportRecords::realProgramWithoutDisplay() {
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data + QStringLiteral("/K500SETUP")));
    fill(data + QStringLiteral("/K500SETUP/records.sqlite"), twoServices());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no platform variable and no display, the program has to choose an offscreen platform on
    // its own or fail to start.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The program looks for its records under XDG_DATA_HOME, in K500SETUP/records.sqlite, which is
    // where fill put them above.
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // A United States locale, so the paper check below can tell that the locale chose the page
    // size.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    const QString pdf = home.filePath(QStringLiteral("r.pdf"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(K500SETUP_PATH), {"report", kSerial, "--out", pdf});
    // A timeout fails the test here instead of leaving the later checks to read a missing PDF.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    const QString text = PdfText(pdf);
    QVERIFY(text.contains(QStringLiteral("Page 1 of")));
    QVERIFY(text.contains(QStringLiteral("End of report SR-K524-100123-20261102-080000")));
    // The locale's paper: Letter in the United States.
    QVERIFY(LineWith(RunPdfTool(QStringLiteral("pdfinfo"), {pdf}), QStringLiteral("Page size:"))
                .contains(QStringLiteral("letter")));
}

// The whole way, as the real programs run it: the command line backs up the simulated
// calibrator, restores one changed factor, backs up again, each recorded; the report of that
// service shows the change, the store done, and the read before it.
void TestReportRecords::recordsOfTheCommandLine() {
    QTemporaryDir home;
    QProcess sim;
    // The simulator serves the calibrator on a pseudo-terminal at this path, which the program
    // then uses as its port.
    sim.start(QStringLiteral(K500SIM_PATH), {"--pty", home.filePath(QStringLiteral("pty"))});
    // Waits for the simulator's first output before any program tries to open the port.
    QVERIFY(sim.waitForReadyRead(10000));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // Each call starts the program afresh with the same data and config folders, so all the runs
    // share one record store. A timeout returns -1, which fails the comparison with 0.
    auto run = [&](const QStringList& arguments) {
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(K500SETUP_PATH), arguments);
        if (!program.waitForFinished(60000))
            return -1;
        return program.exitCode();
    };
    const QString port = home.filePath(QStringLiteral("pty"));
    const QString before = home.filePath(QStringLiteral("before.cal"));
    QCOMPARE(run({"backup", "--port", port, before}), 0);
    // Range 2's factor 0, 55 counts up, goes back in.
    QFile file(before);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    // The second line's second field is the value that the report shows as range 2, factor 0.
    QList<QByteArray> fields = lines[1].split(',');
    const qint64 old = fields[1].trimmed().toLongLong();
    fields[1] = QByteArray::number(old + 55);
    lines[1] = fields.join(',');
    const QString changed = home.filePath(QStringLiteral("changed.cal"));
    WriteTestFile(changed, lines.join('\n'));
    // --yes answers the confirmation, so the restore runs without input.
    QCOMPARE(run({"restore", "--yes", "--port", port, changed}), 0);
    // The backup after the restore is the read that shows what the calibrator holds. The report
    // takes its as-left values from this read.
    QCOMPARE(run({"backup", "--port", port, home.filePath(QStringLiteral("after.cal"))}), 0);
    // The simulator can stop now, because the report reads only the records.
    sim.terminate();
    sim.waitForFinished(5000);

    const QString pdf = home.filePath(QStringLiteral("r.pdf"));
    // No period is given, so the report covers the most recent service, which is these three runs.
    QCOMPARE(run({"report", "100123", "--out", pdf}), 0);
    const QString text = PdfText(pdf);
    // The row label here comes from the program's own ranges ("002: 2V DC"), not from this file's
    // label function.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("002: 2V DC\\s+0\\s+%1\\s+%2\\s+\\+55").arg(old).arg(old + 55))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("1 factor changed in 1 range;")));
    QVERIFY(LineWith(text, QStringLiteral("Calibration factors: restore"))
                .contains(QStringLiteral("1 of 1 Done")));
    QVERIFY(text.contains(QStringLiteral("The records show no failure in this service.")));
}

void TestReportRecords::fromAWindow_data() {
    // An empty answer is passed to the chooser, which counts as a cancel.
    QTest::addColumn<QString>("chosen"); // the save chooser's answer; empty: cancelled
    // An invalid date means no day is chosen, so the most recent service is reported.
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("message");
    QTest::newRow("the most recent day")
        << "r.pdf" << QDate() << "Report SR-K524-100123-20261102-080000 written to ";
    QTest::newRow("an earlier day")
        << "r.pdf" << QDate(2026, 3, 1) << "Report SR-K524-100123-20260301-080000 written to ";
    QTest::newRow("a day without records")
        << "r.pdf" << QDate(2026, 5, 1)
        << "No records of serial number 100123 from 2026-05-01 to 2026-05-01.";
    QTest::newRow("a folder that is not there") << "missing/r.pdf" << QDate() << "Cannot write ";
    QTest::newRow("cancelled") << QString() << QDate() << QString();
}

// What "Service Report..." does for a window of the records: the chooser, the file, the word.
void TestReportRecords::fromAWindow() {
    QFETCH(QString, chosen);
    QFETCH(QDate, day);
    QFETCH(QString, message);
    const QString file = fill(m_dir.filePath(QStringLiteral("window.sqlite")), twoServices());
    const RecordStore store(QString(), file);
    QTemporaryDir out;
    // AppContext takes ownership through the unique_ptr. The raw pointer stays usable to script
    // answers and to read what was asked and shown.
    auto* dialogs = new ScriptedDialogs;
    AppContext context(m_dir.filePath(QStringLiteral("K500SETUP.ini")),
                       std::unique_ptr<Dialogs>(dialogs));
    const QString path = chosen.isEmpty() ? QString() : out.filePath(chosen);
    dialogs->saveAnswers << path;
    const QString written = SaveServiceReport(context, nullptr, store, kSerial,
                                              day.isValid() ? std::optional(day) : std::nullopt);

    // The chooser is asked exactly once in every row, even when nothing is written afterwards.
    QCOMPARE(dialogs->fileAsks.size(), 1);
    QCOMPARE(dialogs->fileAsks[0].title, QStringLiteral("Service Report"));
    QVERIFY(dialogs->fileAsks[0].initial.endsWith(QStringLiteral(".pdf")));
    // A cancel must show no message at all.
    if (message.isEmpty()) {
        QVERIFY(dialogs->shown.isEmpty());
    } else {
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY2(dialogs->shown[0].text.startsWith(message), qPrintable(dialogs->shown[0].text));
        QCOMPARE(dialogs->shown[0].title, QStringLiteral("Service Report"));
    }
    // Only rows whose message starts with "Report" write a file. A day without records and a
    // missing folder show a message but leave the folder empty.
    const bool done = message.startsWith(QLatin1String("Report"));
    // The function returns the written path on success and an empty string otherwise.
    QCOMPARE(written, done ? path : QString());
    const QStringList expected = done ? QStringList{QStringLiteral("r.pdf")} : QStringList();
    QCOMPARE(entries(out.path()), expected);
    // "2026" matches either day's report number, so the same check serves both successful rows.
    if (done)
        QVERIFY(PdfText(path).contains(QStringLiteral("End of report SR-K524-100123-2026")));
}

// "Service Report..." in the Service Records window: the chosen record's service, or the
// calibrator's most recent one when no record is chosen.
void TestReportRecords::serviceRecordsWindow() {
    const QString file = fill(m_dir.filePath(QStringLiteral("form.sqlite")), twoServices());
    QTemporaryDir out;
    auto* dialogs = new ScriptedDialogs;
    AppContext context(m_dir.filePath(QStringLiteral("K500SETUP.ini")),
                       std::unique_ptr<Dialogs>(dialogs));
    // The window reads the same store file that fill wrote, independently of the test.
    FormServiceRecords window(context, file);
    window.show();
    window.activateWindow();
    // The window must be active for the Alt+P mnemonic used below to reach its button.
    QVERIFY(QTest::qWaitForWindowActive(&window)); // for its mnemonics
    auto* records = window.findChild<QTreeWidget*>(QStringLiteral("List_Records"));
    auto* button = window.findChild<QPushButton*>(QStringLiteral("Command_ServiceReport"));
    QVERIFY(records && button);
    QCOMPARE(button->text(), QStringLiteral("Service Re&port..."));

    // The last top-level item is day 1's record, so the list shows the newest record first.
    records->setCurrentItem(records->topLevelItem(records->topLevelItemCount() - 1)); // day 1
    dialogs->saveAnswers << out.filePath(QStringLiteral("first.pdf"));
    QTest::mouseClick(button, Qt::LeftButton);
    // A report of day 1 has number 20260301-080000, and its period is that single read.
    QCOMPARE(dialogs->texts().value(0), QStringLiteral("Report SR-K524-100123-20260301-080000 "
                                                       "written to %1.")
                                            .arg(out.filePath(QStringLiteral("first.pdf"))));
    QVERIFY(PdfText(out.filePath(QStringLiteral("first.pdf")))
                .contains(QStringLiteral("2026-03-01 08:00:00 UTC to 2026-03-01 08:00:00 UTC")));

    // With no record chosen, the button falls back to the calibrator's most recent service.
    records->setCurrentItem(nullptr);
    dialogs->saveAnswers << out.filePath(QStringLiteral("latest.pdf"));
    // The mnemonic triggers the button a little after the key event, so the next check waits for
    // the second message instead of reading it at once.
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier); // its mnemonic: a click soon after
    QTRY_COMPARE(dialogs->texts().size(), 2);
    QVERIFY2(dialogs->texts().value(1).startsWith(
                 QStringLiteral("Report SR-K524-100123-20261102-080000 written to")),
             qPrintable(dialogs->texts().join('\n')));
    // The window's status line is also expected to name the file that was written.
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("Label_Status"))
                ->text()
                .contains(QStringLiteral("latest.pdf")));
}

// The window tests need the widget application that QTEST_MAIN creates when the widgets module is
// linked.
QTEST_MAIN(TestReportRecords)
#include "tst_reportrecords.moc"
