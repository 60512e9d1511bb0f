// The drift statistics against cases worked out by hand: Student's t quantile, the
// least-squares line and its prediction band, the date the band reaches a limit, the values
// as left at each service, and the ranking of factors by how clearly they move.
#include "DriftFit.h"
#include "DriftRanking.h"
#include "StudentT.h"

#include <QTest>
#include <QTimeZone>

#include <cmath>

namespace {

using Points = QList<DriftPoint>;

DriftPoint at(int y, int m, int d, double value) {
    return {QDate(y, m, d), value};
}

// Equal within `tolerance`, relative to b (absolute below 1).
bool close(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
}

} // namespace

class TestDriftFit : public QObject {
    Q_OBJECT
private slots:
    void tQuantile_data();
    void tQuantile();
    void tDistribution();
    void fit_data();
    void fit();
    void crossing_data();
    void crossing();
    void valuesAsLeft();
    void ranking();
};

void TestDriftFit::tQuantile_data() {
    QTest::addColumn<double>("p");
    QTest::addColumn<int>("dof");
    QTest::addColumn<double>("expected"); // printed tables, to four decimals
    QTest::newRow("1") << 0.975 << 1 << 12.7062;
    QTest::newRow("2") << 0.975 << 2 << 4.3027;
    QTest::newRow("3") << 0.975 << 3 << 3.1824;
    QTest::newRow("5") << 0.975 << 5 << 2.5706;
    QTest::newRow("10") << 0.975 << 10 << 2.2281;
    QTest::newRow("30") << 0.975 << 30 << 2.0423;
    QTest::newRow("100") << 0.975 << 100 << 1.9840;
    QTest::newRow("1000") << 0.975 << 1000 << 1.9623;
    QTest::newRow("0.995, 3") << 0.995 << 3 << 5.8409;
    QTest::newRow("0.9995, 1") << 0.9995 << 1 << 636.6192;
    QTest::newRow("lower side") << 0.025 << 10 << -2.2281;
}

void TestDriftFit::tQuantile() {
    QFETCH(double, p);
    QFETCH(int, dof);
    QFETCH(double, expected);
    const double t = StudentTQuantile(p, dof);
    QVERIFY2(std::fabs(t - expected) < 0.6e-4, qPrintable(QString::number(t, 'f', 6)));
}

void TestDriftFit::tDistribution() {
    // One degree of freedom is Cauchy's distribution: F(t) = 1/2 + atan(t)/pi, so the
    // quantile is tan(pi (p - 1/2)) exactly; two is F(t) = 1/2 + t / (2 sqrt(2 + t^2)).
    QVERIFY(close(StudentTCdf(1.0, 1), 0.75, 1e-12));
    QVERIFY(close(StudentTQuantile(0.975, 1), std::tan(M_PI * 0.475), 1e-10));
    QVERIFY(close(StudentTCdf(-2.0, 2), 0.5 - 2.0 / (2.0 * std::sqrt(6.0)), 1e-12));
    QCOMPARE(StudentTCdf(0.0, 7), 0.5);
    QVERIFY(std::isnan(StudentTQuantile(1.0, 3)));
    QVERIFY(std::isnan(StudentTQuantile(0.5, 0)));
    // The incomplete beta function at a point worked by hand: I_x(1, b) = 1 - (1 - x)^b.
    QVERIFY(close(RegularisedIncompleteBeta(1.0, 3.0, 0.2), 1.0 - 0.8 * 0.8 * 0.8, 1e-12));
}

void TestDriftFit::fit_data() {
    QTest::addColumn<Points>("points");
    QTest::addColumn<int>("noLine"); // DriftFit::NoLine
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("scatter");
    QTest::addColumn<double>("ppmPerYear"); // NaN: counts only
    QTest::addColumn<double>("bandAtMean"); // half width at t-bar
    QTest::addColumn<double>("change");
    const double nan = std::nan("");
    const int line = int(DriftFit::NoLine::None);

    // t = 0, 4, 8 years (1461 days apart); y-bar = 100046.67, Sxx = 32, Sxy = 400, so the
    // slope is 12.5 counts a year = 125 ppm of 100000; residuals 3.33, -6.67, 3.33 give
    // RSS = 66.67 and s = sqrt(66.67 / 1) = 8.165; the band at t-bar is
    // 12.7062 x 8.165 x sqrt(1 + 1/3) = 119.79.
    QTest::newRow("three services")
        << Points{at(2020, 1, 1, 100000), at(2024, 1, 1, 100040), at(2028, 1, 1, 100100)} << line
        << 12.5 << 8.164966 << 125.0 << 119.7945 << 100.0;
    // An exact line: no scatter, no band.
    QTest::newRow("exact line") << Points{at(2020, 1, 1, 20000), at(2024, 1, 1, 20004),
                                          at(2028, 1, 1, 20008)}
                                << line << 1.0 << 0.0 << 50.0 << 0.0 << 8.0;
    // An offset near zero falling 20 counts a year: counts only. t = 0, 1.5, 3, 4.5 years
    // (the days 548, 1096, 1643 over 365.25); slope -20.07, s = 3.673.
    QTest::newRow("offset, counts only")
        << Points{at(2020, 1, 1, -2000), at(2021, 7, 2, -2030), at(2023, 1, 1, -2055),
                  at(2024, 7, 1, -2092)}
        << line << -20.07244 << 3.673328 << nan << 4.302653 * 3.673328 * std::sqrt(1.25) << -92.0;
    QTest::newRow("constant factor")
        << Points{at(2020, 1, 1, 5000), at(2021, 6, 1, 5000), at(2025, 2, 3, 5000)} << line << 0.0
        << 0.0 << nan << 0.0 << 0.0;
    // n = 2: a line would pass through both points and leave n - 2 = 0 degrees of freedom.
    QTest::newRow("two services") << Points{at(2020, 1, 1, 100000), at(2021, 1, 1, 100020)}
                                  << int(DriftFit::NoLine::TooFewServices) << 0.0 << 0.0 << nan
                                  << 0.0 << 20.0;
    QTest::newRow("one service") << Points{at(2020, 1, 1, 100000)}
                                 << int(DriftFit::NoLine::TooFewServices) << 0.0 << 0.0 << nan
                                 << 0.0 << 0.0;
    QTest::newRow("none") << Points{} << int(DriftFit::NoLine::NoServices) << 0.0 << 0.0 << nan
                          << 0.0 << 0.0;
    // Sxx = 0: every t the same, no slope to find.
    QTest::newRow("equal dates") << Points{at(2022, 5, 5, 100000), at(2022, 5, 5, 100030),
                                           at(2022, 5, 5, 99990)}
                                 << int(DriftFit::NoLine::OneDate) << 0.0 << 0.0 << nan << 0.0
                                 << -10.0;
}

void TestDriftFit::fit() {
    QFETCH(Points, points);
    QFETCH(int, noLine);
    QFETCH(double, slope);
    QFETCH(double, scatter);
    QFETCH(double, ppmPerYear);
    QFETCH(double, bandAtMean);
    QFETCH(double, change);
    const DriftFit f = FitDrift(points);
    QCOMPARE(int(f.noLine), noLine);
    QCOMPARE(f.services, int(points.size()));
    QCOMPARE(f.changeSinceFirst(), change);
    if (!f.hasLine()) {
        QVERIFY(!f.whyNoLine().isEmpty());
        QVERIFY(!f.ppmPerYear());
        QVERIFY(!BandReachesLimit(f, 1));
        return;
    }
    QVERIFY(f.whyNoLine().isEmpty());
    QVERIFY2(close(f.slope, slope, 1e-6), qPrintable(QString::number(f.slope, 'g', 10)));
    QVERIFY2(close(f.scatter, scatter, 1e-6), qPrintable(QString::number(f.scatter, 'g', 10)));
    QVERIFY2(close(f.bandHalfWidth(f.meanT), bandAtMean, 1e-5),
             qPrintable(QString::number(f.bandHalfWidth(f.meanT), 'g', 10)));
    QCOMPARE(bool(f.ppmPerYear()), !std::isnan(ppmPerYear));
    if (f.ppmPerYear())
        QVERIFY(close(*f.ppmPerYear(), ppmPerYear, 1e-6));
    // The band is narrowest at t-bar and widens either side of it.
    QVERIFY(f.bandHalfWidth(f.meanT + 1) >= f.bandHalfWidth(f.meanT));
    QVERIFY(f.bandHalfWidth(f.meanT - 1) >= f.bandHalfWidth(f.meanT));
}

void TestDriftFit::crossing_data() {
    QTest::addColumn<Points>("points");
    QTest::addColumn<double>("limit");   // counts from the first value
    QTest::addColumn<QDate>("expected"); // invalid: not reached within the forecast
    const Points three{at(2020, 1, 1, 100000), at(2024, 1, 1, 100040), at(2028, 1, 1, 100100)};
    // The upper edge 99996.67 + 12.5 t + 12.7062 x 8.165 x sqrt(4/3 + (t - 4)^2 / 32)
    // reaches 100600 between 2041-03-25 (-0.039) and 2041-03-26 (+0.043).
    QTest::newRow("rising, upper edge") << three << 600.0 << QDate(2041, 3, 26);
    // Twenty years on it is still some way off 102000.
    QTest::newRow("not reached") << three << 2000.0 << QDate();
    // 100 ppm of 500000 = 50 counts; slope 10.0013, s = 1.7138, t(0.975, 3) = 3.1824: the
    // upper edge passes 500050 between 2024-04-20 (-0.021) and 2024-04-21 (+0.009).
    QTest::newRow("five services")
        << Points{at(2020, 1, 1, 500000), at(2021, 1, 1, 500010), at(2022, 1, 1, 500018),
                  at(2023, 1, 1, 500032), at(2024, 1, 1, 500039)}
        << 50.0 << QDate(2024, 4, 21);
    // Falling: the lower edge passes -2200 between 2028-05-01 (-0.006) and 2028-05-02 (+0.06).
    QTest::newRow("falling, lower edge") << Points{at(2020, 1, 1, -2000), at(2021, 7, 2, -2030),
                                                   at(2023, 1, 1, -2055), at(2024, 7, 1, -2092)}
                                         << 200.0 << QDate(2028, 5, 2);
    // The band at the last service already reaches the limit: that day.
    QTest::newRow("already reached") << three << 50.0 << QDate(2028, 1, 1);
    QTest::newRow("constant factor")
        << Points{at(2020, 1, 1, 5000), at(2021, 6, 1, 5000), at(2025, 2, 3, 5000)} << 1.0
        << QDate();
}

void TestDriftFit::crossing() {
    QFETCH(Points, points);
    QFETCH(double, limit);
    QFETCH(QDate, expected);
    const std::optional<QDate> date = BandReachesLimit(FitDrift(points), limit);
    QCOMPARE(date.value_or(QDate()), expected);
}

void TestDriftFit::valuesAsLeft() {
    // A read and a store on one day make one service, its value the store's; records come
    // in any order; the day is the UTC one.
    const QDateTime morning(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
    const QList<FactorRecord> records{
        {morning.addSecs(3600), 100040, FactorRecordKind::Stored},
        {morning, 100010, FactorRecordKind::Read},
        {QDateTime(QDate(2023, 3, 1), QTime(23, 30), Qt::UTC), 100000, FactorRecordKind::Imported},
        // 00:30 on 2 March in UTC+2 is still 1 March in UTC.
        {QDateTime(QDate(2024, 3, 2), QTime(0, 30), QTimeZone(7200)), 100045,
         FactorRecordKind::Stored},
        {QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC), 100090, FactorRecordKind::Read},
    };
    const QList<DriftPoint> points = ValuesAsLeft(records);
    QCOMPARE(points.size(), 3);
    QCOMPARE(points[0].date, QDate(2023, 3, 1));
    QCOMPARE(points[1].date, QDate(2024, 3, 1));
    QCOMPARE(points[1].value, 100045.0);
    QCOMPARE(points[2].value, 100090.0);
    QCOMPARE(FitDrift(points).services, 3);
}

void TestDriftFit::ranking() {
    auto series = [](int range, int factor, Points points) {
        return FactorSeries{range, factor, std::move(points)};
    };
    const QList<FactorSeries> all{
        // Moves, but its scatter hides much of it: 12.5 / 1.443 = 8.66.
        series(1, 0, {at(2020, 1, 1, 100000), at(2024, 1, 1, 100040), at(2028, 1, 1, 100100)}),
        // Two services: left out.
        series(1, 1, {at(2020, 1, 1, -100000), at(2024, 1, 1, -100400)}),
        // Still: clarity 0, last.
        series(2, 0, {at(2020, 1, 1, 5000), at(2021, 6, 1, 5000), at(2025, 2, 3, 5000)}),
        // 10.0013 / 0.5420 = 18.45.
        series(3, 2,
               {at(2020, 1, 1, 500000), at(2021, 1, 1, 500010), at(2022, 1, 1, 500018),
                at(2023, 1, 1, 500032), at(2024, 1, 1, 500039)}),
        // An exact line: as clear as it gets.
        series(4, 1, {at(2020, 1, 1, 20000), at(2024, 1, 1, 20004), at(2028, 1, 1, 20008)}),
    };
    const QList<RankedFactor> ranked = RankDrift(all);
    QList<std::pair<int, int>> order;
    for (const RankedFactor& r : ranked)
        order.append({r.range, r.factor});
    QCOMPARE(order, (QList<std::pair<int, int>>{{4, 1}, {3, 2}, {1, 0}, {2, 0}}));
    QVERIFY(close(ranked[1].fit.clarity(), 10.00131134 / 0.54202285, 1e-6));
    QVERIFY(close(ranked[2].fit.clarity(), 12.5 / 1.443375673, 1e-6));
}

QTEST_GUILESS_MAIN(TestDriftFit)
#include "tst_driftfit.moc"
