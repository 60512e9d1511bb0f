/*
 * Checks the range and frequency-point name lookups, the row labels built from them, and the
 * CalGrid with its GridCellEditor. Each `Editing` fixture builds a shown 4×3 grid whose current
 * cell (1,1) holds "123" and has the editor attached. A test opens the editor by a double-click or
 * a typed key, types more, and ends the edit with a key. It then compares the cell's text,
 * background colour, tooltip and the current row. Other tests cover paste from the editor's own
 * context menu, Up and Down at the grid's first and last rows, and text in the fixed cells.
 */
#include "CalGrid.h"
#include "Calibrator_Setup.h"
#include "GridCellEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void rangeNames_data();
    void rangeNames();
    void frequencyPoints_data();
    void frequencyPoints();
    void rowLabels();
    void editing_data();
    void editing();
    void upAndDownStopAtTheEnds();
    void pasteFromTheEditorsMenu_data();
    void pasteFromTheEditorsMenu();
    void fixedCellsAreLabels();
};

// Range numbers cover the ends of each named block, the gaps between blocks and the adapter block
// 135 to 144. Numbers outside 0 to 149, including both limits of a short, all read "Unused".
void TestGrid::rangeNames_data() {
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("name");
    QTest::newRow("null") << 0 << "Null";
    QTest::newRow("first, lower-case v") << 1 << "200mv DC";
    QTest::newRow("block end") << 5 << "1kV DC";
    QTest::newRow("gap") << 6 << "Unused";
    QTest::newRow("30A DC") << 16 << "30A DC";
    QTest::newRow("200mV AC") << 21 << "200mV AC";
    QTest::newRow("1GR") << 52 << "1GR";
    QTest::newRow("100mF") << 71 << "100mF";
    QTest::newRow("10H") << 83 << "10H";
    QTest::newRow("PRT -100") << 86 << "PRT -100";
    QTest::newRow("scope cal") << 109 << "100mV/Div (Cal)";
    QTest::newRow("50V/Div") << 117 << "50V/Div";
    QTest::newRow("power") << 131 << "Power 20A DC";
    QTest::newRow("before adapters") << 134 << "Unused";
    QTest::newRow("first adapter") << 135 << "Adapter";
    QTest::newRow("last adapter") << 144 << "Adapter";
    QTest::newRow("after adapters") << 145 << "Unused";
    QTest::newRow("last range") << 149 << "Unused";
    QTest::newRow("above") << 150 << "Unused";
    QTest::newRow("negative") << -1 << "Unused";
    QTest::newRow("most negative") << -32768 << "Unused";
    QTest::newRow("largest") << 32767 << "Unused";
}

void TestGrid::rangeNames() {
    QFETCH(int, range);
    QFETCH(QString, name);
    // The int column is cast to short, so -32768 and 32767 reach RangeName unchanged as the
    // extremes of its argument type.
    QCOMPARE(RangeName(short(range)), name);
}

// Points 1 to 25 have names, while 0, 26 and negative points give an empty string.
void TestGrid::frequencyPoints_data() {
    QTest::addColumn<int>("point");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "";
    QTest::newRow("1") << 1 << "10Hz";
    QTest::newRow("9") << 9 << "3.5kHz";
    QTest::newRow("11") << 11 << "7.5kHz";
    QTest::newRow("25") << 25 << "1MHz";
    QTest::newRow("26") << 26 << "";
    QTest::newRow("-5") << -5 << "";
}

void TestGrid::frequencyPoints() {
    QFETCH(int, point);
    QFETCH(QString, name);
    QCOMPARE(FrequencyPointName(short(point)), name);
}

// A label is the range number padded to three digits, ": ", then RangeName. For example, 1 becomes
// "001: 200mv DC" and 0 becomes "000: Null".
void TestGrid::rowLabels() {
    QCOMPARE(RangeRowLabel(1), QString("001: 200mv DC"));
    QCOMPARE(RangeRowLabel(135), QString("135: Adapter"));
    QCOMPARE(RangeRowLabel(0), QString("000: Null"));
}

namespace {
// A small grid with its editor, shown, the cell (1,1) holding "123".
struct Editing {
    // The mode decides how a double-click opens the editor: CaretAtEnd keeps the cell's text for
    // appending, and TextSelected has typing replace it.
    explicit Editing(GridCellEditor::OpenWith mode)
        : edit(new QLineEdit), editor(&grid, edit, mode) {
        grid.setRows(4);
        grid.setCols(3);
        grid.setTextMatrix(1, 1, "123");
        grid.resize(400, 200);
        grid.show();
        // The current cell is set before focus, so keys typed at the grid open the editor on
        // (1,1).
        grid.setCurrentCell(1, 1);
        grid.setFocus();
    }
    CalGrid grid;
    QLineEdit* edit; // owned by the grid's viewport
    GridCellEditor editor;
};
} // namespace

// selectAll picks TextSelected when true and CaretAtEnd when false. This is why "factors append"
// turns "123" plus "4" into "1234" while "specifications replace" leaves "4".
void TestGrid::editing_data() {
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("open"); // "dbl" for a double-click, else the key typed
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("end"); // the key that ends the edit
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour"); // "mark", "red" or "" for the normal one
    QTest::newRow("double-click, Enter") << false << "dbl"
                                         << "" << int(Qt::Key_Return) << "123"
                                         << "";
    QTest::newRow("digit replaces") << false << "5"
                                    << "" << int(Qt::Key_Return) << "5"
                                    << "mark";
    QTest::newRow("factors append") << false << "dbl"
                                    << "4" << int(Qt::Key_Return) << "1234"
                                    << "mark";
    QTest::newRow("specifications replace") << true << "dbl"
                                            << "4" << int(Qt::Key_Return) << "4"
                                            << "mark";
    QTest::newRow("escape discards") << false << "7"
                                     << "8" << int(Qt::Key_Escape) << "123"
                                     << "";
    QTest::newRow("down ends the edit") << false << "9"
                                        << "" << int(Qt::Key_Down) << "9"
                                        << "mark";
    // Retyping "123" leaves the text unchanged, so the cell keeps the normal background instead of
    // the edit mark.
    QTest::newRow("same text keeps colour") << false << "1"
                                            << "23" << int(Qt::Key_Enter) << "123"
                                            << "";
    // A file keeps a row's values apart by commas: a comma in a value is never taken.
    QTest::newRow("decimal comma") << false << "1"
                                   << ",5" << int(Qt::Key_Return) << "123"
                                   << "red";
    // A refused edit leaves the old "123" even when Down ends it, yet the current row still moves
    // to 2 below.
    QTest::newRow("decimal comma, down") << true << "dbl"
                                         << "4,5" << int(Qt::Key_Down) << "123"
                                         << "red";
    QTest::newRow("comma alone") << false << ","
                                 << "" << int(Qt::Key_Return) << "123"
                                 << "red";
    // A decimal point is accepted where a comma is not, so "1.5" is stored and marked.
    QTest::newRow("decimal point") << false << "1"
                                   << ".5" << int(Qt::Key_Return) << "1.5"
                                   << "mark";
}

void TestGrid::editing() {
    QFETCH(bool, selectAll);
    QFETCH(QString, open);
    QFETCH(QString, typed);
    QFETCH(int, end);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    Editing e(selectAll ? GridCellEditor::OpenWith::TextSelected
                        : GridCellEditor::OpenWith::CaretAtEnd);
    // A click and then a double-click are sent to the centre of cell (1,1) in viewport
    // coordinates.
    if (open == "dbl") {
        const QPoint at = e.grid.cellRect(1, 1).center();
        QTest::mouseClick(e.grid.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(e.grid.viewport(), Qt::LeftButton, {}, at);
    } else {
        QTest::keyClicks(&e.grid, open);
    }
    // The wait retries until the editor shows, since it may appear only after queued events run.
    QTRY_VERIFY(e.edit->isVisible());
    // An editor opened by a key starts with just that key's text, replacing "123", so "5" alone is
    // stored in "digit replaces".
    if (open != "dbl")
        QCOMPARE(e.edit->text(), open);
    QTest::keyClicks(e.edit, typed);
    QTest::keyClick(e.edit, Qt::Key(end));
    // Every ending key in the table, Escape included, hides the editor.
    QVERIFY(!e.edit->isVisible());
    QCOMPARE(e.grid.TextMatrix(1, 1), text);
    // The colour column names one of three expected backgrounds: the editor's edit mark, its
    // refused mark, or the grid's normal colour.
    const QColor expected = colour == "mark"  ? GridCellEditor::editMark()
                            : colour == "red" ? GridCellEditor::refusedMark()
                                              : e.grid.normalColour();
    QCOMPARE(e.grid.CellBackColor(1, 1), expected);
    // Only a refused edit leaves a tooltip mentioning the comma.
    QCOMPARE(e.grid.CellToolTip(1, 1).contains("comma"), colour == "red");
    // Only Down moves the current row, here from 1 to 2; Return, Enter and Escape leave it at 1.
    QCOMPARE(e.grid.Row(), end == Qt::Key_Down ? 2 : 1);
}

// Up on row 1 and Down on row 3, the last of the four rows, end the edit and keep its text, but
// the current row does not move.
void TestGrid::upAndDownStopAtTheEnds() {
    Editing e(GridCellEditor::OpenWith::CaretAtEnd);
    QTest::keyClicks(&e.grid, "7");
    QTest::keyClick(e.edit, Qt::Key_Up);
    QCOMPARE(e.grid.Row(), 1);
    QCOMPARE(e.grid.TextMatrix(1, 1), QString("7"));
    e.grid.setCurrentCell(3, 2);
    QTest::keyClicks(&e.grid, "8");
    QTest::keyClick(e.edit, Qt::Key_Down);
    QCOMPARE(e.grid.Row(), 3);
    QCOMPARE(e.grid.TextMatrix(3, 2), QString("8"));
    QCOMPARE(e.grid.CellBackColor(3, 2), GridCellEditor::editMark());
}

// The two open modes, named after the grids that use them: CaretAtEnd for calibration factors and
// TextSelected for specifications.
void TestGrid::pasteFromTheEditorsMenu_data() {
    QTest::addColumn<bool>("selectAll");
    QTest::newRow("calibration factors") << false;
    QTest::newRow("specifications") << true;
}

// The editor's own context menu takes the focus while it is open; the edit goes on, and what
// is pasted from the menu goes into the cell.
void TestGrid::pasteFromTheEditorsMenu() {
    QFETCH(bool, selectAll);
    Editing e(selectAll ? GridCellEditor::OpenWith::TextSelected
                        : GridCellEditor::OpenWith::CaretAtEnd);
    // The window must be active for the editor to take focus and for the popup menu to behave as
    // it does for a user.
    QVERIFY(QTest::qWaitForWindowActive(&e.grid));
    QGuiApplication::clipboard()->setText("999");
    // Both modes expect "4999" below, so a key-opened edit leaves the caret after "4" rather than
    // selecting it, and the paste appends.
    QTest::keyClicks(&e.grid, "4");
    QTRY_VERIFY(e.edit->hasFocus());
    // A right click on the editor, as the window system delivers it.
    const QPoint at = e.edit->rect().center();
    // The event is sent straight to the line edit with a Mouse reason, its local position and its
    // global position.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, e.edit->mapToGlobal(at));
    QApplication::sendEvent(e.edit, &rightClick);
    // The wait lasts until the active popup is a QMenu, that is, the line edit's standard context
    // menu.
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QCoreApplication::processEvents(); // the menu stays up while the pointer moves to it
    QAction* paste = nullptr;
    // The Paste action is found by its text with the mnemonic ampersand; if several match, the
    // last one wins.
    for (QAction* action : menu->actions())
        if (action->text().startsWith("&Paste"))
            paste = action;
    QVERIFY(paste && paste->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
    // After the click the popup closes, and the editor must still be visible: losing focus to the
    // menu did not end the edit.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCoreApplication::processEvents();
    QVERIFY(e.edit->isVisible());
    QCOMPARE(e.edit->text(), QString("4999"));
    // Return then commits the pasted text and marks the cell as edited.
    QTest::keyClick(e.edit, Qt::Key_Return);
    QCOMPARE(e.grid.TextMatrix(1, 1), QString("4999"));
    QCOMPARE(e.grid.CellBackColor(1, 1), GridCellEditor::editMark());
}

// Row 0 and column 0 are fixed cells but hold and return text like any other. A row past the end,
// such as 150, reads empty, and clearCells empties every cell, headers included.
void TestGrid::fixedCellsAreLabels() {
    CalGrid grid;
    grid.setRows(150);
    grid.setCols(67);
    QCOMPARE(grid.Rows(), 150);
    QCOMPARE(grid.Cols(), 67);
    grid.setTextMatrix(0, 1, "Status");
    grid.setTextMatrix(149, 0, RangeRowLabel(149));
    grid.setTextMatrix(149, 66, "x");
    QCOMPARE(grid.TextMatrix(0, 1), QString("Status"));
    QCOMPARE(grid.TextMatrix(149, 0), QString("149: Unused"));
    QCOMPARE(grid.TextMatrix(149, 66), QString("x"));
    QCOMPARE(grid.TextMatrix(150, 1), QString());
    grid.clearCells();
    QCOMPARE(grid.TextMatrix(149, 66), QString());
    QCOMPARE(grid.TextMatrix(0, 1), QString());
}

// QTEST_MAIN builds the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
