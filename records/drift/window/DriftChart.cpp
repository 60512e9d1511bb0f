/*
 * Fills a Qt chart with one factor's drift plot: marks by record kind, a step line of held values,
 * the fitted line and band sampled out to the plot end, and the two limit lines. The y range is
 * gathered from every plotted value, the axes are reused across calls, and repeated limit legend
 * entries are hidden.
 */
#include "DriftChart.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The line and band are drawn as straight segments between this many plus one evenly spaced days.
constexpr int kBandSamples = 60;

qreal msecs(const QDate& date) {
    return qreal(QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
}

// The day the plot ends: the last record, or the day the band reaches the limit, and at
// least a year past the last service so that the band's widening shows.
QDate plotEnd(const DriftPlot& plot) {
    // With a forecast day within a year of the last service, the end stays one year past that
    // service; a later forecast day pushes the end to three months beyond that day.
    QDate end = plot.fit.lastDate.addYears(1);
    if (plot.reaches && *plot.reaches > end)
        end = plot.reaches->addMonths(3);
    return end;
}

QScatterSeries* marks(const char* name, QScatterSeries::MarkerShape shape, qreal size,
                      const QColor& colour) {
    auto* series = new QScatterSeries;
    series->setName(QLatin1String(name));
    series->setColor(colour);
    series->setMarkerShape(shape);
    series->setMarkerSize(size);
    return series;
}

} // namespace

void FillDriftChart(QChart* chart, const DriftPlot& plot) {
    // The old series are removed first so that each call replaces the whole plot; the axes are
    // left in place.
    chart->removeAllSeries();

    QList<QAbstractSeries*> all;
    // Each kind its shape as well as its colour, so that the kinds differ in grey too.
    auto* read =
        marks(DriftSeries::Read, QScatterSeries::MarkerShapeCircle, 9, QColor(31, 119, 180));
    auto* stored =
        marks(DriftSeries::Stored, QScatterSeries::MarkerShapeRectangle, 10, QColor(44, 160, 44));
    auto* imported = marks(DriftSeries::Imported, QScatterSeries::MarkerShapeTriangle, 11,
                           QColor(148, 103, 189));
    auto* held = new QLineSeries;
    held->setName(QLatin1String(DriftSeries::Held));
    held->setColor(Qt::gray);
    // Each record after the first adds a point at the previous value at this record's time, then
    // one at the new value, so the held line is flat between records and jumps at each one.
    for (qsizetype i = 0; i < plot.records.size(); ++i) {
        const FactorRecord& r = plot.records[i];
        const qreal x = qreal(r.when.toMSecsSinceEpoch());
        QScatterSeries* target = r.kind == FactorRecordKind::Read     ? read
                                 : r.kind == FactorRecordKind::Stored ? stored
                                                                      : imported;
        target->append(x, r.value);
        if (i > 0)
            held->append(x, plot.records[i - 1].value);
        held->append(x, r.value);
    }
    all << held;

    // Low and high start at the extremes so that the first value sets both; they then widen to
    // take in the band and the limits.
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (const FactorRecord& r : plot.records) {
        low = std::min(low, r.value);
        high = std::max(high, r.value);
    }
    const DriftFit& fit = plot.fit;
    QDate end = fit.lastDate.isValid() ? plotEnd(plot) : QDate();
    if (fit.hasLine()) {
        auto* line = new QLineSeries;
        line->setName(QLatin1String(DriftSeries::Line));
        line->setColor(QColor(255, 127, 14));
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        // Example: 600 days from the first date to the end gives samples at 0, 10, 20 … 600 days;
        // integer division rounds each day down when the span does not divide evenly.
        const qint64 days = fit.firstDate.daysTo(end);
        for (int k = 0; k <= kBandSamples; ++k) {
            const QDate day = fit.firstDate.addDays(days * k / kBandSamples);
            const double t = fit.yearsAt(day);
            const double y = fit.valueAt(t);
            const double h = fit.bandHalfWidth(t);
            line->append(msecs(day), y);
            upper->append(msecs(day), y + h);
            lower->append(msecs(day), y - h);
            low = std::min(low, y - h);
            high = std::max(high, y + h);
        }
        auto* band = new QAreaSeries(upper, lower);
        band->setName(QLatin1String(DriftSeries::Band));
        band->setColor(QColor(70, 130, 180, 60));
        band->setBorderColor(QColor(70, 130, 180, 140));
        all << band << line;
    }
    // Each limit is a horizontal line at the fit's first value plus or minus limitCounts, so a
    // first value of 1000 with a limit of 50 gives lines at 1050 and 950.
    if (plot.limitCounts && !plot.records.isEmpty()) {
        for (double sign : {1.0, -1.0}) {
            auto* limit = new QLineSeries;
            limit->setName(QLatin1String(DriftSeries::Limit));
            const double y = fit.firstValue + sign * *plot.limitCounts;
            limit->append(msecs(fit.firstDate), y);
            limit->append(msecs(end), y);
            limit->setPen(QPen(Qt::red, 1, Qt::DashLine));
            all << limit;
            low = std::min(low, y);
            high = std::max(high, y);
        }
    }
    all << read << stored << imported;

    // The axes stay from one plot to the next; only their ranges change.
    auto* x = qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0));
    auto* y = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
    if (!x) {
        x = new QDateTimeAxis;
        x->setFormat(QStringLiteral("yyyy-MM-dd"));
        x->setTitleText(QStringLiteral("Date"));
        chart->addAxis(x, Qt::AlignBottom);
    }
    if (!y) {
        y = new QValueAxis;
        y->setTitleText(QStringLiteral("Value (counts)"));
        chart->addAxis(y, Qt::AlignLeft);
    }
    for (QAbstractSeries* s : all) {
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    }
    if (!plot.records.isEmpty()) {
        // The x range opens three months before the first record and closes at the plot end.
        const QDate first = plot.records.constFirst().when.toUTC().date();
        x->setRange(QDateTime(first.addMonths(-3), QTime(0, 0), Qt::UTC),
                    QDateTime(end, QTime(0, 0), Qt::UTC));
        // Example: values from 100 to 600 give a margin of 40 on each side; a single value, or a
        // flat series, still gets a margin of 1.
        const double margin = std::max(1.0, (high - low) * 0.08);
        y->setRange(low - margin, high + margin);
    }
    // Only one legend entry for the two limit lines.
    const QList<QAbstractSeries*> series = chart->series();
    bool limitShown = false;
    // The first limit series keeps its legend marker; every later one has its markers hidden.
    for (QAbstractSeries* s : series)
        if (s->name() == QLatin1String(DriftSeries::Limit)) {
            for (QLegendMarker* m : chart->legend()->markers(s))
                m->setVisible(!limitShown);
            limitShown = true;
        }
}
