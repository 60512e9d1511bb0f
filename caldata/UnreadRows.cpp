/*
 * Marks, counts and reports the grid rows that could not be read from the calibrator. The mark is
 * kept on the grid itself, so the label colour, the count and the warning before a save all follow
 * what MarkUnreadRow set.
 */
#include "UnreadRows.h"

#include "AppContext.h"
#include "CalGrid.h"

#include <QStringList>

QColor UnreadRowMark() {
    return RowMarkColour(RowMark::NotRead);
}

void MarkUnreadRow(CalGrid& grid, int row, const QString& why) {
    grid.setRowMark(row, RowMark::NotRead, why);
}

int CountUnreadRows(const CalGrid& grid) {
    int unread = 0;
    // Row 0 is skipped, so a mark placed there never counts.
    for (int r = 1; r < grid.Rows(); ++r)
        unread += grid.rowMark(r) == RowMark::NotRead ? 1 : 0;
    return unread;
}

QString UnreadRowsNote(const QList<int>& rows, const QString& one, const QString& many) {
    QStringList numbers;
    for (int r : rows)
        numbers << QString::number(r);
    // Example: rows {12, 13} with one "row" and many "rows" give "2 rows were not read: 12, 13".
    // An empty list takes the plural: "0 rows were not read: ".
    return QStringLiteral("%1 %2 not read: %3")
        .arg(rows.size())
        .arg(rows.size() == 1 ? one + QStringLiteral(" was") : many + QStringLiteral(" were"))
        .arg(numbers.join(QStringLiteral(", ")));
}

bool SaveDespiteUnreadRows(AppContext& context, QWidget* parent, const CalGrid& grid,
                           const QString& rows, const QString& values) {
    const int unread = CountUnreadRows(grid);
    // The technician is asked only when at least one row is unread. The dialog's default is No, so
    // the save goes on only on an explicit Yes.
    return unread == 0 ||
           context.dialogs().message(
               parent,
               QStringLiteral("%1 of the %2 could not be read from the calibrator: the file "
                              "will not hold their %3. Save anyway?")
                   .arg(unread)
                   .arg(rows, values),
               QStringLiteral("Save to File"), QMessageBox::Warning,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
