#pragma once

#include <QColor>
#include <QList>
#include <QString>

class AppContext;
class CalGrid;
class QWidget;

// Rows of a grid that could not be read from the calibrator, as both grid windows show them:
// the row stays empty, its label is marked, one message names them all after the load, and a
// save to file asks first.

// The label colour of a row that was not read.
QColor UnreadRowMark();
void MarkUnreadRow(CalGrid& grid, int row, const QString& why);
int CountUnreadRows(const CalGrid& grid);

// "1 range was not read: 7", "3 specification rows were not read: 12, 13, 40": `one` and
// `many` name a row ("range", "ranges").
QString UnreadRowsNote(const QList<int>& rows, const QString& one, const QString& many);

// Before a file is written from the grid: true when every row was read, or when the
// technician says to save all the same (No is the default). `rows` and `values` name what is
// missing: "ranges", "factors".
bool SaveDespiteUnreadRows(AppContext& context, QWidget* parent, const CalGrid& grid,
                           const QString& rows, const QString& values);
