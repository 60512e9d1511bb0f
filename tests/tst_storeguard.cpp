// The guard before a store: each kind of unusual value is caught and named, an ordinary
// adjustment in line with the factor's history passes, offsets near zero are judged in
// counts, and a factor without history is not judged at all; and the same on a records file,
// where the history and the neighbours come from the store.
#include "DriftRecords.h"
#include "GuardHistory.h"
#include "StoreGuard.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

QList<DriftPoint> history(std::initializer_list<double> values) {
    QList<DriftPoint> out;
    QDate date(2019, 5, 1);
    for (double v : values) {
        out.append({date, v});
        date = date.addYears(1);
    }
    return out;
}

} // namespace

class TestStoreGuard : public QObject {
    Q_OBJECT
private slots:
    void judge_data();
    void judge();
    void listedLine();
    void anEarlierValuePasses();
    void onTheRecords();
};

void TestStoreGuard::judge_data() {
    QTest::addColumn<QList<DriftPoint>>("past");
    QTest::addColumn<double>("previousFactor"); // NaN: none
    QTest::addColumn<double>("nextFactor");
    QTest::addColumn<double>("proposed");
    QTest::addColumn<int>("kind"); // UnusualKind
    QTest::addColumn<bool>("inPpm");

    const double none = std::nan("");
    // A positive gain whose services moved it +30, +60 and +44 ppm: the allowance is
    // max(500, 3 x 60) = 500 ppm of 500067, about 250 counts.
    const QList<DriftPoint> gain = history({500000, 500015, 500045, 500067});
    const int usual = int(UnusualKind::None);
    QTest::newRow("ordinary +40 ppm") << gain << none << -499980.0 << 500087.0 << usual << true;
    QTest::newRow("ordinary -40 ppm") << gain << none << -499980.0 << 500047.0 << usual << true;
    QTest::newRow("sign flipped") << gain << none << -499980.0 << -500067.0
                                  << int(UnusualKind::SignFlipped) << true;
    QTest::newRow("typo ten times too large")
        << gain << none << -499980.0 << 5000670.0 << int(UnusualKind::PowerOfTen) << true;
    QTest::newRow("a digit lost") << gain << none << -499980.0 << 50067.0
                                  << int(UnusualKind::PowerOfTen) << true;
    // Another calibrator of the model: within 1.2 % of this one, but 6000 ppm off.
    QTest::newRow("another calibrator's value")
        << gain << none << -499980.0 << 503210.0 << int(UnusualKind::BeyondHistory) << true;
    // A history of large moves allows a large one: +300 to +600 ppm, so 3 x 600 = 1800 ppm.
    const QList<DriftPoint> mover = history({500000, 500150, 500450, 500650});
    QTest::newRow("large mover, +900 ppm") << mover << none << none << 501100.0 << usual << true;
    QTest::newRow("large mover, +2500 ppm")
        << mover << none << none << 501900.0 << int(UnusualKind::BeyondHistory) << true;

    // The zero of the same range, between the negative gain and the spare: counts, not ppm
    // (+3 counts of -149 would be 20000 ppm). Past moves 2 to 4 counts: allowance 50 counts.
    const QList<DriftPoint> zero = history({-150, -148, -152, -149});
    QTest::newRow("offset, ordinary +3 counts")
        << zero << -499980.0 << 40.0 << -146.0 << usual << false;
    QTest::newRow("offset, column moved by one")
        << zero << -499980.0 << 40.0 << 40.0 << int(UnusualKind::NeighbourValue) << false;
    QTest::newRow("offset, sign flipped")
        << zero << -499980.0 << 40.0 << 149.0 << int(UnusualKind::SignFlipped) << false;
    QTest::newRow("offset, ten times")
        << zero << -499980.0 << 40.0 << -1490.0 << int(UnusualKind::PowerOfTen) << false;
    // Near zero a turned sign is a small change and no harm: it passes.
    QTest::newRow("offset at 3, sign turned")
        << history({2, 4, 3}) << none << none << -3.0 << usual << false;

    // Cleared to 0 at one service (or a near-zero value by mistake) and adjusted back: the
    // clear is no step of the factor's, so a sign turned or a digit lost is still caught.
    const QList<DriftPoint> cleared = history({500000, 0, 500040});
    QTest::newRow("cleared once, sign flipped")
        << cleared << none << none << -500040.0 << int(UnusualKind::SignFlipped) << true;
    QTest::newRow("cleared once, a digit lost")
        << cleared << none << none << 50004.0 << int(UnusualKind::PowerOfTen) << true;
    QTest::newRow("cleared once, ordinary +40 ppm")
        << cleared << none << none << 500060.0 << usual << true;
    QTest::newRow("cleared last, another calibrator's value")
        << history({500000, 500040, 0}) << none << none << 510000.0
        << int(UnusualKind::BeyondHistory) << true;

    // One service: no past step, only the floor.
    QTest::newRow("one service, +400 ppm")
        << history({500000}) << none << none << 500200.0 << usual << true;
    QTest::newRow("one service, +1000 ppm")
        << history({500000}) << none << none << 500500.0 << int(UnusualKind::BeyondHistory) << true;
    QTest::newRow("no history") << QList<DriftPoint>{} << none << none << -5000000.0 << usual
                                << false;
}

void TestStoreGuard::judge() {
    QFETCH(QList<DriftPoint>, past);
    QFETCH(double, previousFactor);
    QFETCH(double, nextFactor);
    QFETCH(double, proposed);
    QFETCH(int, kind);
    QFETCH(bool, inPpm);
    GuardInput input{past, {}, {}, {}};
    if (!std::isnan(previousFactor))
        input.previousFactor = previousFactor;
    if (!std::isnan(nextFactor))
        input.nextFactor = nextFactor;
    const GuardVerdict verdict = JudgeStoredValue(input, proposed);
    QVERIFY2(int(verdict.kind) == kind, qPrintable(QStringLiteral("kind %1, step %2, allowance %3")
                                                       .arg(int(verdict.kind))
                                                       .arg(verdict.step)
                                                       .arg(verdict.allowance)));
    QCOMPARE(verdict.unusual(), kind != int(UnusualKind::None));
    QCOMPARE(verdict.text().isEmpty(), !verdict.unusual());
    if (!past.isEmpty())
        QCOMPARE(verdict.inPpm, inPpm);
}

void TestStoreGuard::listedLine() {
    UnusualValue value{1, 0, 500067, -500067, {}};
    value.verdict =
        JudgeStoredValue({history({500000, 500015, 500045, 500067}), {}, {}, {}}, value.proposed);
    QCOMPARE(value.line(), QStringLiteral("range 1, factor 0: 500067 -> -500067 (-2000000 ppm "
                                          "where its history allows 500 ppm: its sign turned)"));
}

// A value the factor held before (a read earlier the same day, say, before a change that
// the restore of a backup undoes) is in line with its history, give or take the allowance.
void TestStoreGuard::anEarlierValuePasses() {
    GuardInput input{history({500000, 500015, 500045, 500067}), {}, {}, {480000, 500067}};
    QVERIFY(!JudgeStoredValue(input, 480000).unusual());
    QVERIFY(!JudgeStoredValue(input, 480200).unusual()); // within 500 ppm of it
    QCOMPARE(JudgeStoredValue(input, 470000).kind, UnusualKind::BeyondHistory);
    QCOMPARE(JudgeStoredValue(input, -500067).kind, UnusualKind::SignFlipped);
}

// support/DriftRecords.h: range 1 factor 0 at 100000, 100040, 100100 (+400 ppm, then
// +60 / 100040 = 599.8 ppm: 3 x 599.8 = 1799 ppm allowed); factor 1 at -100000, -100020 (600 ppm
// allowed, 60 counts); factor 2 an offset at -150, -148, -140; range 3 factor 0 at 400, 450, 560
// (counts: 330 allowed). Range 2 has no history.
void TestStoreGuard::onTheRecords() {
    QTemporaryDir dir;
    RecordStore store(QString(), dir.filePath("records.sqlite"));
    DriftRecords::fill(store);
    const QList<UnusualValue> unusual =
        FindUnusualValues(store, DriftRecords::kSerial,
                          {{1, 0, 100150},   // +500 ppm: in line
                           {1, 1, 100100},   // factor 0's value: a column moved
                           {1, 2, -1400},    // ten times
                           {1, 0, -100100},  // the sign
                           {2, 0, -5000000}, // no history
                           {3, 0, 600}});    // +40 counts: in line
    QStringList lines;
    for (const UnusualValue& u : unusual)
        lines << u.line();
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith("range 1, factor 1: -100020 -> 100100") &&
                 lines[0].endsWith("the value of the factor beside it: a column moved)"),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("range 1, factor 2: -140 -> -1400 (-1260 counts") &&
                 lines[1].endsWith("a power of ten off: a digit too many or lost)"),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith("range 1, factor 0: 100100 -> -100100 (-2000000 ppm where its "
                                 "history allows 1799 ppm"),
             qPrintable(lines[2]));
    QVERIFY(FindUnusualValues(store, "another", {{1, 0, -100100}}).isEmpty());
}

QTEST_GUILESS_MAIN(TestStoreGuard)
#include "tst_storeguard.moc"
