#pragma once

#include "CellMarks.h"

#include <QColor>
#include <QObject>

class CalGrid;
class QLineEdit;

// Edits the cells of a CalGrid in place: a one-line box laid over the current cell while it
// is edited, whose text goes back into the cell when the edit ends. A changed cell gets the
// edit mark, which "Save To Calibrator" looks for.
class GridCellEditor : public QObject {
    Q_OBJECT
public:
    // The edit mark: RGB(200, 230, 250).
    static QColor editMark() { return CellMarkColour(CellMark::Edited); }
    // A value the editor did not take: red, as a value refused by the calibrator.
    static QColor refusedMark() { return CellMarkColour(CellMark::Refused); }

    enum class OpenWith {
        CaretAtEnd,   // the calibration-factor window: typing appends
        TextSelected, // the specification window: typing replaces
    };

    // Text_Edit belongs to the window; the editor lays it over the grid.
    GridCellEditor(CalGrid* grid, QLineEdit* Text_Edit, OpenWith mode, QObject* parent = nullptr);

    // Opens the editor over the current cell: a code of 32 (space) or below starts from the
    // cell's text, a higher code starts from that character alone.
    void MSHFlexGridEdit(int keyCode);
    // A key pressed down in the open editor (Qt key code).
    void EditKeyCode(int key);
    // Ends an edit in progress: a changed text goes into the cell with the edit mark. A text
    // holding a comma is not taken: the files keep a row's values apart by commas, so "1,5"
    // would come back as two values and move the rest of the row. Nor is one holding a
    // character the files' code page cannot hold (a euro or an ohm sign), which would come
    // back as "?". The cell keeps its text and turns red, with a tooltip that says why.
    void endEdit();
    bool isEditing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool menuOfTheEditor(QEvent* focusOut) const;
    // The edit is not taken: the cell turns red, and its tooltip says why.
    void refuse(const QString& why);

    CalGrid* m_grid;
    QLineEdit* m_edit;
    OpenWith m_mode;
    int m_row = 0;
    int m_col = 0;
};
