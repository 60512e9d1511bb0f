#include "CalGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

CalGrid::CalGrid(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("CalGrid"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The current cell shows by its frame, so that a cell's own colour stays readable.
    setStyleSheet(QStringLiteral("QTableWidget::item:selected { color: black; "
                                 "border: 2px solid #3070c0; }"));
}

void CalGrid::setRows(int rows) {
    setRowCount(qMax(0, rows - 1));
}

void CalGrid::setCols(int cols) {
    setColumnCount(qMax(0, cols - 1));
}

void CalGrid::clearCells() {
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            delete takeItem(r, c);
    for (int c = 0; c < columnCount(); ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
    for (int r = 0; r < rowCount(); ++r)
        setVerticalHeaderItem(r, new QTableWidgetItem(QString()));
}

QTableWidgetItem* CalGrid::cell(int row, int col) const {
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount())
        return nullptr;
    return item(row - 1, col - 1);
}

QString CalGrid::TextMatrix(int row, int col) const {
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
        setHorizontalHeaderItem(col - 1, new QTableWidgetItem(text));
        return;
    }
    if (col == 0 && row >= 1 && row <= rowCount()) {
        setVerticalHeaderItem(row - 1, new QTableWidgetItem(text));
        return;
    }
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount())
        return;
    if (QTableWidgetItem* c = item(row - 1, col - 1))
        c->setText(text);
    else
        setItem(row - 1, col - 1, new QTableWidgetItem(text));
}

QColor CalGrid::normalColour() const {
    return palette().color(QPalette::Base);
}

QColor CalGrid::CellBackColor(int row, int col) const {
    const QTableWidgetItem* c = cell(row, col);
    if (!c || c->background().style() == Qt::NoBrush)
        return normalColour();
    return c->background().color();
}

QTableWidgetItem* CalGrid::madeCell(int row, int col) {
    if (row < 1 || col < 1 || row > rowCount() || col > columnCount())
        return nullptr;
    QTableWidgetItem* c = item(row - 1, col - 1);
    if (!c) {
        c = new QTableWidgetItem;
        setItem(row - 1, col - 1, c);
    }
    return c;
}

void CalGrid::setCellBackColor(int row, int col, const QColor& colour) {
    QTableWidgetItem* c = madeCell(row, col);
    if (!c)
        return;
    if (colour == normalColour())
        c->setBackground(QBrush());
    else
        c->setBackground(colour);
}

QString CalGrid::CellToolTip(int row, int col) const {
    const QTableWidgetItem* c = cell(row, col);
    return c ? c->toolTip() : QString();
}

void CalGrid::setCellToolTip(int row, int col, const QString& text) {
    if (QTableWidgetItem* c = text.isEmpty() ? cell(row, col) : madeCell(row, col))
        c->setToolTip(text);
}

void CalGrid::markRowLabel(int row, const QColor& colour, const QString& toolTip) {
    if (QTableWidgetItem* label = row >= 1 ? verticalHeaderItem(row - 1) : nullptr) {
        label->setBackground(colour);
        label->setToolTip(toolTip);
    }
}

QColor CalGrid::RowLabelColour(int row) const {
    const QTableWidgetItem* label = row >= 1 ? verticalHeaderItem(row - 1) : nullptr;
    return label && label->background().style() != Qt::NoBrush ? label->background().color()
                                                               : QColor();
}

QString CalGrid::RowLabelToolTip(int row) const {
    const QTableWidgetItem* label = row >= 1 ? verticalHeaderItem(row - 1) : nullptr;
    return label ? label->toolTip() : QString();
}

void CalGrid::setCurrentCell(int row, int col) {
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
    if (!navigation && text.size() == 1 && text[0].unicode() != 0x7f) {
        emit keyTyped(text[0].unicode());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CalGrid::focusInEvent(QFocusEvent* event) {
    QTableWidget::focusInEvent(event);
    emit gotFocus();
}
