/*
 * Gives each mark a fixed background colour. None in either enum gives an invalid QColor, which
 * the grid takes as no background of its own.
 */
#include "CellMarks.h"

QColor CellMarkColour(CellMark mark) {
    switch (mark) {
    case CellMark::None:
        break;
    case CellMark::Edited:
        return QColor(200, 230, 250);
    case CellMark::Refused:
        return QColor(255, 0, 0);
    case CellMark::Sending:
        return QColor(0, 255, 0);
    case CellMark::OtherReply:
        return QColor(0, 0, 255);
    case CellMark::NotStored:
        return QColor(215, 215, 215);
    case CellMark::Differs:
        return QColor(255, 190, 90);
    }
    // Reached for None and for any int cast to CellMark outside its named values.
    return QColor();
}

QColor RowMarkColour(RowMark mark) {
    return mark == RowMark::NotRead ? QColor(255, 150, 150) : QColor();
}
