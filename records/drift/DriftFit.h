#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The drift of one calibration factor across a calibrator's services: an ordinary
// least-squares line of the value on the time in years through the values as left at each
// service, its 95 % prediction band, and the figures shown beside the plot.

// One record of a factor's value, as the record store keeps them.
enum class FactorRecordKind { Read, Stored, Imported };
struct FactorRecord {
    QDateTime when; // UTC
    double value = 0;
    FactorRecordKind kind = FactorRecordKind::Read;
};

// One service: the factor's value as the calibrator was left that day.
struct DriftPoint {
    QDate date;
    double value = 0;
};

// One point per UTC day that has records: the value of the day's last record (a store
// made after a read leaves the stored value). Sorted by date.
QList<DriftPoint> ValuesAsLeft(QList<FactorRecord> records);

// Below this magnitude a factor is an offset near zero, and a change in ppm of it means
// nothing: its rate and change are given in counts only.
constexpr double kPpmFloorCounts = 10000;
// The band and confidence used for the band and the forecast.
constexpr double kBandProbability = 0.975; // two-sided 95 %
// How far past the last service a forecast looks.
constexpr int kForecastYears = 20;

// Years from `from` to `to`, 365.25 days a year.
double YearsBetween(const QDate& from, const QDate& to);

struct DriftFit {
    enum class NoLine {
        None,           // there is a line
        NoServices,     // nothing recorded
        TooFewServices, // one or two services: a line through two points leaves no scatter
        OneDate,        // every service on the same day: no time to fit against
    };
    NoLine noLine = NoLine::NoServices;
    int services = 0;
    QDate firstDate;
    QDate lastDate;
    double firstValue = 0;
    double lastValue = 0;

    // With a line (noLine == None); t is in years from firstDate.
    double slope = 0;      // counts per year
    double intercept = 0;  // the line's value at t = 0
    double meanT = 0;      // t-bar
    double sxx = 0;        // sum of (t - t-bar)^2
    double scatter = 0;    // s = sqrt(RSS / (n - 2)), counts
    double slopeError = 0; // s / sqrt(Sxx), counts per year
    double t975 = 0;       // t(0.975, n - 2)

    bool hasLine() const { return noLine == NoLine::None; }
    // Why there is no line, in words; empty when there is one.
    QString whyNoLine() const;
    // Whether the factor is far enough from zero for ppm to mean something.
    bool inPpm() const;
    double toPpm(double counts) const; // of |firstValue|

    double valueAt(double t) const { return intercept + slope * t; }
    // Half the prediction band's width at t: t975 s sqrt(1 + 1/n + (t - t-bar)^2 / Sxx).
    double bandHalfWidth(double t) const;
    double yearsAt(const QDate& date) const { return YearsBetween(firstDate, date); }

    std::optional<double> ppmPerYear() const;
    double changeSinceFirst() const { return lastValue - firstValue; }
    // How clearly the factor moves: |slope| / its standard error (infinite on an exact line
    // that moves, 0 on one that does not).
    double clarity() const;
};

DriftFit FitDrift(const QList<DriftPoint>& services);

// The first day, from the last service on, on which the prediction band reaches
// firstValue +/- limitCounts; nothing when it does not within kForecastYears (or there is
// no line). The day of the last service itself when the band already reaches the limit there.
std::optional<QDate> BandReachesLimit(const DriftFit& fit, double limitCounts);

// A limit in ppm of the first value, in counts; nothing for an offset near zero.
std::optional<double> LimitCountsFromPpm(const DriftFit& fit, double ppm);
