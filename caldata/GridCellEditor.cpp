#include "GridCellEditor.h"

#include "CalGrid.h"
#include "FileCodePage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

GridCellEditor::GridCellEditor(CalGrid* grid, QLineEdit* Text_Edit, OpenWith mode, QObject* parent)
    : QObject(parent), m_grid(grid), m_edit(Text_Edit), m_mode(mode) {
    m_edit->setParent(m_grid->viewport());
    m_edit->hide();
    m_edit->clear();
    m_edit->installEventFilter(this);
    // Opened once the clicks are over: the view takes the focus back on the last of them,
    // which would end the edit at once.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { MSHFlexGridEdit(32); }, Qt::QueuedConnection);
    });
    connect(m_grid, &CalGrid::keyTyped, this, &GridCellEditor::MSHFlexGridEdit);
    connect(m_grid, &CalGrid::gotFocus, this, &GridCellEditor::endEdit);
    connect(m_grid, &QTableWidget::currentCellChanged, this, &GridCellEditor::endEdit);
}

bool GridCellEditor::isEditing() const {
    return m_edit->isVisible();
}

void GridCellEditor::MSHFlexGridEdit(int keyCode) {
    const int row = m_grid->Row();
    const int col = m_grid->Col();
    if (row < 1 || col < 1)
        return;
    m_row = row;
    m_col = col;
    if (keyCode <= 32) {
        m_edit->setText(m_grid->TextMatrix(row, col));
        if (m_mode == OpenWith::TextSelected)
            m_edit->selectAll();
        else
            m_edit->setCursorPosition(int(m_edit->text().size()));
    } else {
        m_edit->setText(QString(QChar(char16_t(keyCode))));
        m_edit->setCursorPosition(1);
    }
    // Inside the cell's grid lines.
    const QRect cell = m_grid->cellRect(row, col);
    m_edit->setGeometry(cell.adjusted(0, 0, -1, -1));
    m_edit->show();
    m_edit->setFocus(Qt::OtherFocusReason);
    if (m_mode == OpenWith::TextSelected && keyCode <= 32)
        m_edit->selectAll();
}

void GridCellEditor::endEdit() {
    if (!m_edit->isVisible())
        return;
    const QString text = m_edit->text();
    if (text.contains(QLatin1Char(','))) {
        refuse(QStringLiteral("Not taken: \"%1\" holds a comma. Type a decimal point (1.5).")
                   .arg(text));
    } else if (const std::optional<QChar> c = CharOutsideFileCodePage(text)) {
        refuse(QStringLiteral("Not taken: \"%1\" holds \"%2\", which a .cal or .spec file "
                              "cannot hold.")
                   .arg(text, *c));
    } else if (text != m_grid->TextMatrix(m_row, m_col)) {
        m_grid->setTextMatrix(m_row, m_col, text);
        m_grid->setCellMark(m_row, m_col, CellMark::Edited);
        m_grid->setCellToolTip(m_row, m_col, QString());
    }
    m_edit->hide();
}

void GridCellEditor::refuse(const QString& why) {
    m_grid->setCellMark(m_row, m_col, CellMark::Refused);
    m_grid->setCellToolTip(m_row, m_col, why);
}

void GridCellEditor::EditKeyCode(int key) {
    switch (key) {
    case Qt::Key_Escape:
        m_edit->hide(); // hidden first: the edit is dropped
        m_grid->setFocus(Qt::OtherFocusReason);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_grid->setFocus(Qt::OtherFocusReason);
        endEdit();
        break;
    case Qt::Key_Up:
        m_grid->setFocus(Qt::OtherFocusReason);
        endEdit();
        if (m_grid->Row() > 1)
            m_grid->setCurrentCell(m_grid->Row() - 1, m_grid->Col());
        break;
    case Qt::Key_Down:
        m_grid->setFocus(Qt::OtherFocusReason);
        endEdit();
        if (m_grid->Row() < m_grid->Rows() - 1)
            m_grid->setCurrentCell(m_grid->Row() + 1, m_grid->Col());
        break;
    default:
        break;
    }
}

// The editor's own context menu takes the focus only while it is open, and what it does
// (paste, select all) belongs to the edit.
bool GridCellEditor::menuOfTheEditor(QEvent* focusOut) const {
    if (static_cast<QFocusEvent*>(focusOut)->reason() != Qt::PopupFocusReason)
        return false;
    for (QWidget* w = QApplication::activePopupWidget(); w; w = w->parentWidget())
        if (w == m_edit)
            return true;
    return false;
}

bool GridCellEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter ||
            key == Qt::Key_Up || key == Qt::Key_Down) {
            EditKeyCode(key);
            return true; // Enter neither beeps nor types
        }
    }
    if (watched == m_edit && event->type() == QEvent::FocusOut && !menuOfTheEditor(event)) {
        // Focus given elsewhere than the grid (another control of the window) ends the edit
        // as well, so that no typed value is left behind unseen.
        QMetaObject::invokeMethod(this, &GridCellEditor::endEdit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
