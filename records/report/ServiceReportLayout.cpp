/*
 * Lays the service report out on ReportPages as a series of sections, each a free function that
 * adds headings, text, key/value pairs, tables or pictures in reading order. LayOutServiceReport
 * calls them in a fixed order and ends with the end mark. Most sections write a sentence in place
 * of their table when their data is empty. Failed stores and failed tasks are shown twice: as rows
 * with the Row flag set in their own tables, and as bold lines in the failures section.
 */
#include "ServiceReportLayout.h"

#include "DriftPlot.h"
#include "ReportPages.h"
#include "ServiceReportData.h"

#include <QPainter>

namespace {

using Row = ReportPages::Row;
using Column = ReportPages::Column;
using Style = ReportPages::Style;

// In a table's time column, which says "(UTC)" in its heading.
QString cellTime(const QDateTime& time) {
    // Converted to UTC first so every time cell agrees with the "(UTC)" heading, whatever zone the
    // QDateTime carries. For example, 14:05 at UTC+2 shows as 12:05:00.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString listText(const QStringList& items) {
    // An empty list reads "not recorded" instead of leaving a blank value in the pairs.
    return items.isEmpty() ? QStringLiteral("not recorded") : items.join(QStringLiteral(", "));
}

// "1 range", "3 ranges".
QString counted(int n, const char* noun) {
    // Only exactly 1 drops the "s": 0 gives "0 ranges", 1 gives "1 range" and 3 gives "3 ranges".
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun)).arg(n == 1 ? "" : "s");
}

QString signedCounts(qint64 counts) {
    // Only positive counts get a plus sign, because negatives already carry a minus and zero stays
    // "0". So 12, -7 and 0 show as "+12", "-7" and "0".
    return (counts > 0 ? QStringLiteral("+") : QString()) + QString::number(counts);
}

QString signedNumber(double value, int decimals) {
    // Follows the same sign rule, with a fixed number of decimals. For example, 3.14159 at 1
    // decimal gives "+3.1".
    return (value > 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', decimals);
}

// Writes the title and the report number, then one pairs list that describes the calibrator, the
// service period and who made the report. Firmware is a single string and gets its own "not
// recorded" fallback; the list-valued fields go through listText.
void identity(const ServiceReportData& data, ReportPages& pages) {
    pages.text(QStringLiteral("Calibrator Service Report"), Style::Title);
    pages.text(QStringLiteral("Report number ") + data.reportNumber(), Style::Bold);
    pages.space(0.6);
    const QString period = ReportTimeText(data.serviceStart) + QStringLiteral(" to ") +
                           ReportTimeText(data.serviceEnd);
    pages.pairs({{QStringLiteral("Model"), data.model},
                 {QStringLiteral("Serial number"), data.serial},
                 {QStringLiteral("Firmware"),
                  data.firmware.isEmpty() ? QStringLiteral("not recorded") : data.firmware},
                 {QStringLiteral("Service"), period},
                 {QStringLiteral("Technician"), listText(data.technicians)},
                 {QStringLiteral("Bench"), listText(data.benches)},
                 {QStringLiteral("Program version"), listText(data.programVersions)},
                 {QStringLiteral("Link"), listText(data.links)},
                 {QStringLiteral("Report made"),
                  ReportTimeText(data.madeAt) + QStringLiteral(" by ") + data.madeBy}});
}

// With factorsKnown false only a single sentence is written. Otherwise the section gives the
// as-found and as-left times, then any cautions in bold, then either an "unchanged" sentence or a
// table of changed factors followed by a count line.
void factors(const ServiceReportData& data, ReportPages& pages) {
    pages.heading(QStringLiteral("Calibration factors as found and as left"));
    if (!data.factorsKnown) {
        pages.text(QStringLiteral("No read or store of the calibration factors is recorded in "
                                  "this service: nothing can be said of what changed."));
        return;
    }
    pages.text(QStringLiteral("As found: the first read or store of %1. As left: the "
                              "calibrator's factors after the last read or store, at %2.")
                   .arg(ReportTimeText(data.asFoundAt), ReportTimeText(data.asLeftAt)));
    // Cautions come before the table, so they are read first and still appear when no factor
    // changed.
    for (const QString& caution : data.factorCautions)
        pages.text(caution, Style::Bold);
    if (data.changes.isEmpty()) {
        pages.text(QStringLiteral("No calibration factor was changed in this service (%1 "
                                  "unchanged).")
                       .arg(counted(data.unchangedRanges, "range")),
                   Style::Bold);
        return;
    }
    pages.space(0.4);
    QList<Row> rows;
    rows.reserve(data.changes.size());
    for (const ReportFactorChange& change : data.changes) {
        // When changePpm gives no value the cell reads "(offset)". Otherwise it shows the ppm
        // change to 1 decimal, signed as in signedNumber.
        const std::optional<double> ppm = change.changePpm();
        rows.append(
            {{change.rowLabel, QString::number(change.factor), QString::number(change.asFound),
              QString::number(change.asLeft), signedCounts(change.changeCounts()),
              ppm ? signedNumber(*ppm, 1) : QStringLiteral("(offset)")},
             false});
    }
    const auto right = Qt::AlignRight;
    // The numeric columns are right-aligned so that their digits line up.
    pages.table({{QStringLiteral("Range"), 3.2},
                 {QStringLiteral("Factor"), 0.9, right},
                 {QStringLiteral("As found"), 1.5, right},
                 {QStringLiteral("As left"), 1.5, right},
                 {QStringLiteral("Change (counts)"), 1.5, right},
                 {QStringLiteral("Change (ppm)"), 1.4, right}},
                rows);
    pages.space(0.4);
    // Factors and ranges are counted separately: the factor count is the number of entries in
    // changes, and the range count comes from changedRanges(). For example, 4 changes over 2
    // ranges with 147 others untouched reads "4 factors changed in 2 ranges; 147 ranges
    // unchanged."
    pages.text(QStringLiteral("%1 changed in %2; %3 unchanged.")
                   .arg(counted(int(data.changes.size()), "factor"),
                        counted(data.changedRanges(), "range"),
                        counted(data.unchangedRanges, "range")));
}

// Writes either a note that no store is recorded, or the information record with its store time
// followed by "done" or a FAILED note when it was not stored whole.
void specification(const ServiceReportData& data, ReportPages& pages) {
    pages.heading(QStringLiteral("Specification table"));
    if (!data.specInformation) {
        pages.text(QStringLiteral("No store of the specification table is recorded in this "
                                  "service."));
        return;
    }
    const ReportSpecInformation& info = *data.specInformation;
    pages.pairs({{QStringLiteral("Information record"), info.information},
                 {QStringLiteral("Stored"),
                  ReportTimeText(info.at) + (info.stored ? QStringLiteral(": done")
                                                         : QStringLiteral(": FAILED, "
                                                                          "not stored "
                                                                          "whole"))}});
}

// Each task becomes a row of UTC time, name and Done or FAILED. The recorded outcome follows after
// a colon when there is one, and rows of failed tasks have the Row flag set.
void tasks(const ServiceReportData& data, ReportPages& pages) {
    pages.heading(QStringLiteral("Setup tasks"));
    if (data.tasks.isEmpty()) {
        pages.text(QStringLiteral("No setup task was run in this service."));
        return;
    }
    QList<Row> rows;
    for (const ReportTask& task : data.tasks)
        rows.append(
            {{cellTime(task.at), task.name,
              (task.succeeded ? QStringLiteral("Done") : QStringLiteral("FAILED")) +
                  (task.outcome.isEmpty() ? QString() : QStringLiteral(": ") + task.outcome)},
             !task.succeeded});
    pages.table({{QStringLiteral("Time (UTC)"), 2.2},
                 {QStringLiteral("Task"), 3},
                 {QStringLiteral("Outcome"), 4}},
                rows);
}

// Gives the status word, then ": " and the recorded outcome only when one exists, so the cell
// reads "Done", "FAILED" or "FAILED: <outcome>".
QString storeOutcome(const ReportStore& store) {
    // Done only on the records' word that everything went in.
    QString text = store.completed ? QStringLiteral("Done") : QStringLiteral("FAILED");
    if (!store.outcome.isEmpty())
        text += QStringLiteral(": ") + store.outcome;
    return text;
}

void stores(const ServiceReportData& data, ReportPages& pages) {
    pages.heading(QStringLiteral("Stores and adjustments"));
    if (data.stores.isEmpty()) {
        pages.text(QStringLiteral("Nothing was stored in the calibrator in this service."));
        return;
    }
    QList<Row> rows;
    for (const ReportStore& store : data.stores)
        rows.append({{cellTime(store.at), store.what,
                      QStringLiteral("%1 of %2").arg(store.valuesStored).arg(store.valuesSent),
                      storeOutcome(store)},
                     !store.completed});
    pages.table({{QStringLiteral("Time (UTC)"), 2.2},
                 {QStringLiteral("Stored"), 2.6},
                 {QStringLiteral("Values"), 1.1, Qt::AlignRight},
                 {QStringLiteral("Outcome"), 3.3}},
                rows);
}

// Collects one bold line per problem in a fixed order: incomplete stores, an unstored
// specification record, failed tasks, the free-text otherFailures, then ranges not read. Only when
// all of these are empty does it say the records show no failure.
void failures(const ServiceReportData& data, ReportPages& pages) {
    pages.heading(QStringLiteral("Failures"));
    QStringList lines;
    for (const ReportStore& store : data.stores)
        if (!store.completed)
            lines << QStringLiteral("%1 at %2 did not complete: %3 of %4 values stored (%5).")
                         .arg(store.what, ReportTimeText(store.at))
                         .arg(store.valuesStored)
                         .arg(store.valuesSent)
                         .arg(store.outcome.isEmpty() ? QStringLiteral("no reason recorded")
                                                      : store.outcome);
    if (data.specInformation && !data.specInformation->stored)
        lines << QStringLiteral("The specification table's information record was not stored.");
    for (const ReportTask& task : data.tasks)
        if (!task.succeeded)
            lines << QStringLiteral("The setup task %1 at %2 failed%3.")
                         .arg(task.name, ReportTimeText(task.at),
                              task.outcome.isEmpty() ? QString()
                                                     : QStringLiteral(": ") + task.outcome);
    lines << data.otherFailures;
    if (!data.rangesNotRead.isEmpty())
        lines << QStringLiteral("%1 ranges were not read: %2.")
                     .arg(data.rangesNotRead.size())
                     .arg(data.rangesNotRead.join(QStringLiteral(", ")));
    if (lines.isEmpty()) {
        pages.text(QStringLiteral("The records show no failure in this service."));
        return;
    }
    for (const QString& line : lines)
        pages.text(line, Style::Bold);
}

// Paints one drift entry into a picture area. The left part holds the label and factor in bold,
// then the yearly rate, the service count and, when it applies, a forecast line; the rest of the
// width holds the plot. The forecast line gives a date when one exists. It says the limit is not
// reached only when a limit was given and a ppm rate exists, and otherwise it is left out.
void driftRow(const ReportDriftRow& row, bool limitGiven, const ReportPages& pages,
              QPainter& painter, const QRectF& area) {
    // The text takes 58% of the width. For example, a 170 mm wide area gives 98.6 mm of text and
    // 71.4 mm of plot.
    const qreal textWidth = area.width() * 0.58;
    QStringList lines;
    lines << QStringLiteral("%1, factor %2").arg(row.rowLabel).arg(row.factor);
    QString rate = QStringLiteral("%1 counts a year").arg(signedNumber(row.countsPerYear, 1));
    if (row.ppmPerYear)
        rate += QStringLiteral(" (%1 ppm a year)").arg(signedNumber(*row.ppmPerYear, 2));
    lines << rate;
    lines << QStringLiteral("%1 services").arg(row.services);
    if (row.forecast)
        lines << QStringLiteral("Reaches the limit on ") + row.forecast->toString(Qt::ISODate);
    else if (limitGiven && row.ppmPerYear)
        lines << QStringLiteral("Does not reach the limit within %1 years").arg(kForecastYears);
    painter.setPen(Qt::black);
    // Lines are stacked by each style's own line height, so the bold first line advances by the
    // bold height.
    qreal y = area.top();
    for (int i = 0; i < lines.size(); ++i) {
        const Style style = i == 0 ? Style::Bold : Style::Body;
        painter.setFont(pages.font(style));
        painter.drawText(QRectF(area.left(), y, textWidth, pages.lineHeight(style)),
                         Qt::AlignLeft | Qt::AlignTop, lines[i]);
        y += pages.lineHeight(style);
    }
    const QRectF plot(area.left() + textWidth, area.top(), area.width() - textWidth,
                      area.height() - pages.mm(2));
    PaintDriftPlot(painter, plot, row, pages.font(Style::Small));
}

// The note, if any, is written even when there are no rows, so an empty summary can still carry
// its explanation. After it come the limit line when a limit is given, then a 24 mm picture for
// each row.
void drift(const ServiceReportData& data, ReportPages& pages) {
    pages.heading(QStringLiteral("Drift summary"));
    if (!data.driftNote.isEmpty())
        pages.text(data.driftNote);
    if (data.drift.isEmpty())
        return;
    if (!data.driftLimit.isEmpty())
        pages.text(QStringLiteral("Limit: ") + data.driftLimit + QLatin1Char('.'));
    pages.space(0.4);
    for (const ReportDriftRow& row : data.drift)
        pages.picture(pages.mm(24), [&pages, &data, row](QPainter& painter, const QRectF& area) {
            driftRow(row, !data.driftLimit.isEmpty(), pages, painter, area);
        });
}

} // namespace

// The same text ends the layout, so a reader can check that the final page carries exactly this
// line.
QString ServiceReportEndMark(const ServiceReportData& data) {
    return QStringLiteral("End of report %1").arg(data.reportNumber());
}

void LayOutServiceReport(const ServiceReportData& data, ReportPages& pages) {
    identity(data, pages);
    factors(data, pages);
    specification(data, pages);
    tasks(data, pages);
    stores(data, pages);
    failures(data, pages);
    drift(data, pages);
    // The end mark comes last, after a gap, so finding it on the final page shows that every
    // section was laid out before it.
    pages.space(1.5);
    pages.text(QStringLiteral("— ") + ServiceReportEndMark(data) + QStringLiteral(" —"),
               Style::Bold);
}
