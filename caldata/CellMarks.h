#pragma once

#include <QColor>

// What the grids know about a data cell beyond its text. The grid keeps the mark beside the
// text, and the cell's background is drawn from it.
enum class CellMark {
    None,       // as the calibrator or the file gave it
    Edited,     // changed by hand or loaded from a file: "Save To ..." sends it
    Refused,    // not taken: the editor refused the text, or the calibrator refused the value
    Sending,    // on its way to the calibrator
    OtherReply, // the calibrator answered with something other than a yes or a no
    NotStored,  // an index the calibrator does not store
    Differs,    // differs from the file it was compared with
};

// What a row label says about its row.
enum class RowMark {
    None,
    NotRead, // the row could not be read from the calibrator
};

// The backgrounds the marks are drawn with; invalid for None (the grid's own colour).
QColor CellMarkColour(CellMark mark);
QColor RowMarkColour(RowMark mark);
