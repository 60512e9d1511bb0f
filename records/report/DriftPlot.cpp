/*
 * Draws one ReportDriftRow small inside a given rectangle with a QPainter, and draws nothing when
 * the row has no points. Day and value spans come from the points and the fitted ends, padded so
 * they are never empty. They are mapped onto a plot rectangle inset for labels. The frame, fitted
 * line, step path and dots are drawn in that order, then the value labels beside and the years
 * below.
 */
#include "DriftPlot.h"

#include "ServiceReportData.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

struct Span {
    double low = 0;
    double high = 0;
    double width() const { return high - low; }
};

// A span with room around its ends; one value (or none) becomes a span around it.
Span padded(double low, double high, double minimumWidth) {
    // Too narrow a span is widened around its middle: 100 to 100.5 with minimum 2 becomes 99.25 to
    // 101.25. Otherwise 8 % is added at each end, so 0 to 100 becomes -8 to 108. With the minimums
    // passed below, width() is never 0, so `at` never divides by zero.
    if (high - low < minimumWidth) {
        const double middle = (low + high) / 2;
        return {middle - minimumWidth / 2, middle + minimumWidth / 2};
    }
    const double margin = (high - low) * 0.08;
    return {low - margin, high + margin};
}

} // namespace

void PaintDriftPlot(QPainter& painter, const QRectF& area, const ReportDriftRow& row,
                    const QFont& labels) {
    if (row.points.isEmpty())
        return;
    // Measured on the painter's device, so text heights are in the same units as `area`.
    const QFontMetricsF metrics(labels, painter.device());
    const qreal text = metrics.height();

    double lowValue = row.points.first().value;
    double highValue = lowValue;
    for (const DriftPoint& point : row.points) {
        lowValue = std::min(lowValue, point.value);
        highValue = std::max(highValue, point.value);
    }
    // The fitted ends widen the value span too, so the line stays inside the frame.
    for (const std::optional<double>& fit : {row.fitAtFirst, row.fitAtLast}) {
        if (fit) {
            lowValue = std::min(lowValue, *fit);
            highValue = std::max(highValue, *fit);
        }
    }
    const qint64 firstDay = row.points.first().date.toJulianDay();
    const qint64 lastDay = row.points.last().date.toJulianDay();
    // At least 60 days wide: a single service gives a span of 60 days centred on it.
    const Span days = padded(double(firstDay), double(lastDay), 60);
    const Span values = padded(lowValue, highValue, 2);

    // The labels show the padded ends rounded to whole numbers; the wider one sets the left
    // margin.
    const QString highText = QString::number(qRound64(values.high));
    const QString lowText = QString::number(qRound64(values.low));
    const qreal labelWidth =
        std::max(metrics.horizontalAdvance(highText), metrics.horizontalAdvance(lowText)) +
        text * 0.4;
    // 0.3 of a text line is left above the frame and 1.2 below it for the year row.
    const QRectF plot(area.left() + labelWidth, area.top() + text * 0.3, area.width() - labelWidth,
                      area.height() - text * 1.5);
    // The value axis is flipped, because y grows downwards on the device.
    auto at = [&](double day, double value) {
        return QPointF(plot.left() + (day - days.low) / days.width() * plot.width(),
                       plot.bottom() - (value - values.low) / values.width() * plot.height());
    };

    // Line width scales with the plot height but never falls below 0.5.
    const qreal thin = std::max(plot.height() / 250.0, 0.5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(150, 150, 150), thin));
    painter.drawRect(plot);

    // The line is drawn only when both ends were fitted, and before the dots, so the dots lie on
    // top.
    if (row.fitAtFirst && row.fitAtLast) {
        painter.setPen(QPen(QColor(200, 60, 40), thin * 2));
        painter.drawLine(at(double(firstDay), *row.fitAtFirst),
                         at(double(lastDay), *row.fitAtLast));
    }

    QPainterPath dots;
    const qreal radius = plot.height() / 28.0;
    for (const DriftPoint& point : row.points)
        dots.addEllipse(at(double(point.date.toJulianDay()), point.value), radius, radius);
    QPainterPath steps; // the value held from one service to the next
    steps.moveTo(at(double(firstDay), row.points.first().value));
    // Each step runs across at the old value, then up or down at the new service's day: (d0, 5)
    // then (d1, 7) gives (d0, 5), (d1, 5), (d1, 7).
    for (qsizetype i = 1; i < row.points.size(); ++i) {
        const double day = double(row.points[i].date.toJulianDay());
        steps.lineTo(at(day, row.points[i - 1].value));
        steps.lineTo(at(day, row.points[i].value));
    }
    painter.setPen(QPen(QColor(40, 70, 160), thin));
    painter.drawPath(steps);
    // The brush is set only after the steps are drawn, so the open step path is not filled.
    painter.setBrush(QColor(40, 70, 160));
    painter.drawPath(dots);

    painter.setFont(labels);
    painter.setPen(Qt::black);
    // Each label box is centred on the top or bottom edge of the frame and right-aligned, ending
    // 0.3 of a line before it.
    painter.drawText(QRectF(area.left(), plot.top() - text / 2, labelWidth - text * 0.3, text),
                     Qt::AlignRight | Qt::AlignVCenter, highText);
    painter.drawText(QRectF(area.left(), plot.bottom() - text / 2, labelWidth - text * 0.3, text),
                     Qt::AlignRight | Qt::AlignVCenter, lowText);
    // The first year is drawn at the left and the last at the right; both show the same year when
    // the records span one year.
    const QRectF years(plot.left(), plot.bottom() + text * 0.1, plot.width(), text);
    painter.drawText(years, Qt::AlignLeft | Qt::AlignTop,
                     QString::number(row.points.first().date.year()));
    painter.drawText(years, Qt::AlignRight | Qt::AlignTop,
                     QString::number(row.points.last().date.year()));
}
