#pragma once

#include "CalFactorsTransfer.h"
#include "CalFile.h"
#include "CellMarks.h"

#include <QMessageBox>
#include <QWidget>

class AppContext;
class CalGrid;
class CancelButton;
class GridCellEditor;
class IDVM;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowBusy;

// "Calibration Factors": every range's factors in a grid, read from the calibrator, edited in
// place, written back cell by cell, copied to and from the calibrator's backup store, and
// saved to or loaded from a ".cal" file. Row r is range r; the factor index of a cell is its
// column minus 1. A cell carrying the edit mark is still to be sent; a red one was refused or
// could not be sent; a grey one lies past what the calibrator stores.
class FormCalFactors : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRanges = kCalRanges;
    static constexpr int kLoadedCols = kCalFactorColumns + 1; // label column and indices 0..65
    static constexpr int kInitialCols = 24;
    static constexpr int kInitialRows = 71;
    // A marked cell past kLastStoredFactorIndex after a save: never sent, since the calibrator does
    // not store it; its tooltip says so.
    static QColor notStoredMark() { return CellMarkColour(CellMark::NotStored); }
    // A cell whose value differs from the file compared with; its tooltip has the file's.
    static QColor differsMark() { return CellMarkColour(CellMark::Differs); }

    explicit FormCalFactors(AppContext& context, QWidget* parent = nullptr);

    CalGrid* grid() const { return m_grid; }

    // The buttons' operations. Each returns at once while another one of this window runs.
    void Command_LoadAllCalFactors_Click(); // "Load from Calibrator"
    void Command_SaveAll_Click();           // "Save To Calibrator"
    void Command_FileLoad_Click();          // "Load from File"
    void Command_FileSave_Click();          // "Save to File"
    void Command_Backup_Click();            // "Backup Meter to Secondary Cal Storage"
    void Command_Restore_Click();           // "Restore Meter from Secondary Cal storage"
    void Command_ClearAll_Click();          // "Clear Meter"
    void Command_Compare_Click();           // "Compare with File"

    // The file chooser settings.
    static QString fileFilter() { return QStringLiteral("Cal Files (*.cal)"); }
    static QString fileSuffix() { return QStringLiteral("cal"); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct StoreCommand; // backup, restore, clear: confirm, one command, reload

    QPushButton* addButton(const char* name, const QString& caption);
    void layoutControls();
    void prepareGrid();
    void fillRow(int row, const QStringList& lines);
    bool loadAll(IDVM* dvm, const WindowBusy& busy);
    // The grid's rows of the 149 ranges as the file holds them, label first.
    QList<CalFileRow> gridRows() const;
    // The full read that a load is, recorded with what the grid shows after it.
    void recordRead(const char* kind, bool complete, const QString& detail);
    void runStoreCommand(const StoreCommand& what);
    // The automatic backup before the active factors are replaced; false when the operation
    // is not to go on. The status box says where the backup went, and so does *note.
    bool backUpFirst(const WindowBusy& busy, QString* note, QList<CalFileRow>* before = nullptr);
    // The message after a load that did not read every range: those among the `asked` first
    // that gave no factors, where the calibrator stopped answering, whether Cancel ended it.
    void reportUnread(const QList<int>& unread, int stoppedAt, bool cancelled, int asked);
    void say(const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon);
    void setStatus(const QString& text);
    bool marked(int row, int col) const;

    AppContext& m_context;
    CalGrid* m_grid;
    QLineEdit* m_edit;
    GridCellEditor* m_editor;
    QWidget* m_buttonBar;
    QLabel* m_progress;
    QList<QWidget*> m_actions;
    CancelButton* m_cancel;
};
