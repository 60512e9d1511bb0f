/*
 * Wraps a QTableWidget so that callers use grid numbering, where row 0 and column 0 are the
 * headers. Each accessor subtracts one before touching the table, and coordinates out of range
 * give null, empty text or no change. Cell and row marks are kept on the items under private user
 * roles, and MarkedItem turns them into a background brush when asked, so setting a mark needs no
 * separate colour call. Data-cell items are made only when text, a mark or a tool tip needs one.
 * Typed characters go out as the keyTyped signal and do not reach the table.
 */
#include "CalGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace {

// Item data roles that hold a mark as an int; an invalid QVariant means no mark. The two roles are
// distinct, so a label's row mark is never read as a cell mark.
constexpr int kCellMarkRole = Qt::UserRole + 1;
constexpr int kRowMarkRole = Qt::UserRole + 2;

// A data cell or row label: its background is its mark's colour.
class MarkedItem : public QTableWidgetItem {
public:
    explicit MarkedItem(const QString& text = QString()) : QTableWidgetItem(text) {}

    QVariant data(int role) const override {
        if (role == Qt::BackgroundRole) {
            // A set row mark role decides the colour. Otherwise the cell mark decides, and an
            // unset one reads as 0, which is CellMark::None. That gives an invalid colour and so
            // no brush, and the table's own background shows.
            const QColor colour = QTableWidgetItem::data(kRowMarkRole).isValid()
                                      ? RowMarkColour(RowMark(data(kRowMarkRole).toInt()))
                                      : CellMarkColour(CellMark(data(kCellMarkRole).toInt()));
            return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
        }
        return QTableWidgetItem::data(role);
    }
    // Returns a MarkedItem so that items the table makes from its prototype keep the
    // mark-to-colour behaviour.
    QTableWidgetItem* clone() const override { return new MarkedItem(*this); }
};

} // namespace

CalGrid::CalGrid(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("CalGrid"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of one text line plus 6 pixels, and the user cannot resize them.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The current cell shows by its frame, so that a cell's own colour stays readable.
    setStyleSheet(QStringLiteral("QTableWidget::item:selected { color: black; "
                                 "border: 2px solid #3070c0; }"));
    // The table owns the prototype and clones it for any item it makes itself.
    setItemPrototype(new MarkedItem);
}

void CalGrid::setRows(int rows) {
    // The count includes the heading row, so the table gets one row fewer. A value of 0 or 1
    // leaves no data rows, and negative values clamp to 0.
    setRowCount(qMax(0, rows - 1));
}

void CalGrid::setCols(int cols) {
    setColumnCount(qMax(0, cols - 1));
}

// Deleting the taken items drops each cell's text, mark and tool tip together. The headers are
// replaced with fresh empty items, which also drops every row mark and label tool tip.
void CalGrid::clearCells() {
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            delete takeItem(r, c);
    for (int c = 0; c < columnCount(); ++c)
        setHorizontalHeaderItem(c, new MarkedItem(QString()));
    for (int r = 0; r < rowCount(); ++r)
        setVerticalHeaderItem(r, new MarkedItem(QString()));
}

QTableWidgetItem* CalGrid::cell(int row, int col) const {
    // Grid to table numbering: data cell (1, 1) is item (0, 0). Row or column 0, or any index past
    // the end, gives null, as does a data cell that has no item yet.
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount())
        return nullptr;
    return item(row - 1, col - 1);
}

QString CalGrid::TextMatrix(int row, int col) const {
    // Row 0 reads the horizontal header and column 0 the vertical one. (0, 0) falls through to
    // cell() and is always empty.
    if (row == 0 && col >= 1 && col <= columnCount()) {
        const QTableWidgetItem* h = horizontalHeaderItem(col - 1);
        return h ? h->text() : QString();
    }
    if (col == 0 && row >= 1 && row <= rowCount()) {
        const QTableWidgetItem* h = verticalHeaderItem(row - 1);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* c = cell(row, col);
    return c ? c->text() : QString();
}

void CalGrid::setTextMatrix(int row, int col, const QString& text) {
    if (row == 0 && col >= 1 && col <= columnCount()) {
        // A header's text replaces its whole item, so a row mark and its tool tip are lost when
        // the label's text is set after them.
        setHorizontalHeaderItem(col - 1, new MarkedItem(text));
        return;
    }
    if (col == 0 && row >= 1 && row <= rowCount()) {
        setVerticalHeaderItem(row - 1, new MarkedItem(text));
        return;
    }
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount())
        return;
    // An existing item keeps its mark and tool tip; only its text changes.
    if (QTableWidgetItem* c = item(row - 1, col - 1))
        c->setText(text);
    else
        setItem(row - 1, col - 1, new MarkedItem(text));
}

QColor CalGrid::normalColour() const {
    return palette().color(QPalette::Base);
}

// background() asks MarkedItem for the mark's brush. With no mark that is an empty variant, which
// reads as a NoBrush brush, so normalColour() is returned, as it is for a cell with no item.
QColor CalGrid::CellBackColor(int row, int col) const {
    const QTableWidgetItem* c = cell(row, col);
    const QColor colour = c ? c->background().color() : QColor();
    return c && c->background().style() != Qt::NoBrush ? colour : normalColour();
}

CellMark CalGrid::cellMark(int row, int col) const {
    const QTableWidgetItem* c = cell(row, col);
    return c ? CellMark(c->data(kCellMarkRole).toInt()) : CellMark::None;
}

QTableWidgetItem* CalGrid::madeCell(int row, int col) {
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount())
        return nullptr;
    QTableWidgetItem* c = item(row - 1, col - 1);
    if (!c) {
        c = new MarkedItem;
        setItem(row - 1, col - 1, c);
    }
    return c;
}

void CalGrid::setCellMark(int row, int col, CellMark mark) {
    // Clearing a mark never makes an item, while setting one makes the cell's item if needed. None
    // is stored as an invalid variant, so the cell reads back as unmarked.
    if (QTableWidgetItem* c = mark == CellMark::None ? cell(row, col) : madeCell(row, col))
        c->setData(kCellMarkRole, mark == CellMark::None ? QVariant() : QVariant(int(mark)));
}

QString CalGrid::CellToolTip(int row, int col) const {
    const QTableWidgetItem* c = cell(row, col);
    return c ? c->toolTip() : QString();
}

void CalGrid::setCellToolTip(int row, int col, const QString& text) {
    // In the same way, an empty tool tip never makes an item, and a non-empty one makes the item
    // if needed.
    if (QTableWidgetItem* c = text.isEmpty() ? cell(row, col) : madeCell(row, col))
        c->setToolTip(text);
}

void CalGrid::setRowMark(int row, RowMark mark, const QString& toolTip) {
    if (row < 1 || row > rowCount())
        return;
    // The label item is made when the row has none. The tool tip is always replaced, so an empty
    // one clears the previous reason.
    QTableWidgetItem* label = verticalHeaderItem(row - 1);
    if (!label) {
        label = new MarkedItem;
        setVerticalHeaderItem(row - 1, label);
    }
    label->setData(kRowMarkRole, mark == RowMark::None ? QVariant() : QVariant(int(mark)));
    label->setToolTip(toolTip);
}

RowMark CalGrid::rowMark(int row) const {
    // Row 0 and below read as unmarked without asking the header.
    const QTableWidgetItem* label = row >= 1 ? verticalHeaderItem(row - 1) : nullptr;
    return label ? RowMark(label->data(kRowMarkRole).toInt()) : RowMark::None;
}

QColor CalGrid::RowLabelColour(int row) const {
    const QTableWidgetItem* label = row >= 1 ? verticalHeaderItem(row - 1) : nullptr;
    return label && label->background().style() != Qt::NoBrush ? label->background().color()
                                                               : QColor();
}

void CalGrid::setCurrentCell(int row, int col) {
    // Converts grid numbering to the table's numbering before moving the current cell.
    QTableWidget::setCurrentCell(row - 1, col - 1);
}

QRect CalGrid::cellRect(int row, int col) const {
    return visualRect(model()->index(row - 1, col - 1));
}

void CalGrid::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool navigation = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                            event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                            event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // Arrows, Tab and Backtab still move the current cell. Any other key whose text is exactly one
    // character, except DEL (0x7f), is emitted as keyTyped and is not passed to the table.
    if (!navigation && text.size() == 1 && text[0].unicode() != 0x7f) {
        emit keyTyped(text[0].unicode());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CalGrid::focusInEvent(QFocusEvent* event) {
    // The table's own focus handling runs first, so listeners react after the focus has moved.
    QTableWidget::focusInEvent(event);
    emit gotFocus();
}
