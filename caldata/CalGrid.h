#pragma once

#include "CellMarks.h"

#include <QColor>
#include <QTableWidget>

// The text grid of the calibration-data windows, addressed as the windows think of it: row 0
// is the fixed heading row and column 0 the fixed label column, so the data cell of range r
// and column c is (r, c). The fixed row and column are the table's headers, so they stay in
// view while the data scrolls. Only data cells can be current.
class CalGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit CalGrid(QWidget* parent = nullptr);

    // Rows and columns, the fixed ones included.
    int Rows() const { return rowCount() + 1; }
    int Cols() const { return columnCount() + 1; }
    void setRows(int rows);
    void setCols(int cols);
    // Empties every cell and clears every mark.
    void clearCells();

    QString TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    // A data cell's mark; its background is drawn from it.
    CellMark cellMark(int row, int col) const;
    void setCellMark(int row, int col, CellMark mark);
    // The background a data cell is drawn with: its mark's colour, else normalColour().
    QColor CellBackColor(int row, int col) const;
    // Why a data cell has its mark, shown when the pointer rests on it; empty for none.
    QString CellToolTip(int row, int col) const;
    void setCellToolTip(int row, int col, const QString& text);
    // A row's label (column 0) marked, with a tool tip saying why, as a range not read is.
    RowMark rowMark(int row) const;
    void setRowMark(int row, RowMark mark, const QString& toolTip);
    QColor RowLabelColour(int row) const; // invalid when unmarked

    // The current cell, in grid numbering (0 when none).
    int Row() const { return currentRow() + 1; }
    int Col() const { return currentColumn() + 1; }
    void setCurrentCell(int row, int col);

    QRect cellRect(int row, int col) const;

    // The normal background of a data cell.
    QColor normalColour() const;

signals:
    // A key that types a character was pressed on the grid (its character code).
    void keyTyped(int code);
    void gotFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QTableWidgetItem* cell(int row, int col) const;
    // The item of a data cell, made when it has none yet; null outside the data cells.
    QTableWidgetItem* madeCell(int row, int col);
};
