/*
 * Builds the three lists of the service records window and turns calibrator summaries, records and
 * their values into rows of display text, one string per column. Each caption list fixes the
 * column order that the matching row function fills, so a column added to one must be added to the
 * other at the same place. Times are shown in UTC in one fixed "yyyy-MM-dd HH:mm:ss" form,
 * whatever the local zone.
 */
#include "RecordsView.h"

#include <QHeaderView>

// Four captions, in the order of the four strings CalibratorColumns returns.
const QStringList kCalibratorCaptions = {QStringLiteral("Serial Number"), QStringLiteral("Model"),
                                         QStringLiteral("Records"),
                                         QStringLiteral("Last Record (UTC)")};
const QStringList kRecordCaptions = {QStringLiteral("Time (UTC)"), QStringLiteral("Kind"),
                                     QStringLiteral("Outcome"),    QStringLiteral("Technician"),
                                     QStringLiteral("Bench"),      QStringLiteral("Values"),
                                     QStringLiteral("Detail")};
const QStringList kValueCaptions = {QStringLiteral("Range"),    QStringLiteral("Factor"),
                                    QStringLiteral("Item"),     QStringLiteral("Value"),
                                    QStringLiteral("Replaced"), QStringLiteral("Outcome")};

namespace {
// Converted to UTC before formatting, so one instant reads the same whichever zone it was stored
// in.
QString timeText(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

QTreeWidget* MakeRecordList(QWidget* parent, const QString& name, const QString& accessibleName,
                            const QStringList& captions) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    // Rows are flat: no branch decoration is drawn in the first column.
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels(captions);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return list;
}

QStringList CalibratorColumns(const CalibratorSummary& c) {
    // An empty serial shows as "(unknown)", so the first column of a row is never blank.
    return {c.serial.isEmpty() ? QStringLiteral("(unknown)") : c.serial, c.model,
            QString::number(c.records), timeText(c.last)};
}

QStringList RecordColumns(const ServiceRecord& r) {
    return {timeText(r.time), r.kind,  r.outcome,
            r.technician,     r.bench, QString::number(r.valueCount),
            r.detail};
}

// A range of 0 or less means the value belongs to no range, and both the Range and Factor cells
// stay empty; a value with range 0 and item "X" gives {"", "", "X", value, replaced, outcome}.
QList<QStringList> ValueRows(const ServiceRecord& r) {
    QList<QStringList> rows;
    for (const RecordValue& v : r.values)
        rows.append({v.range > 0 ? QString::number(v.range) : QString(),
                     v.range > 0 ? QString::number(v.factor) : QString(), v.item, v.value,
                     v.replaced, v.outcome});
    // The factor's index in the range becomes the Factor column, and empty factors get no row:
    // range 2 with factors {"1.0", "", "3.1"} gives rows (2, 0, "1.0") and (2, 2, "3.1").
    for (const RangeFactors& range : r.snapshot)
        for (int f = 0; f < range.factors.size(); ++f)
            if (!range.factors[f].isEmpty())
                rows.append({QString::number(range.range), QString::number(f), QString(),
                             range.factors[f], QString(), QString()});
    return rows;
}
