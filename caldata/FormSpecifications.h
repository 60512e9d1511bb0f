#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class IDVM;
class AppContext;
class CalGrid;
class CancelButton;
class GridCellEditor;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowBusy;
struct SpecFileContent;

// "Specifications": the calibrator's specification table (ppm of reading and of range for
// seven frequency bands per row) in a grid, read from the calibrator, edited in place,
// written back cell by cell, cleared, and saved to or loaded from a ".spec" file.
//
// The window reads the calibrator once, the first time it is shown or used. FileLoad and
// Command_SaveAll_Click also serve the factory setup task: neither asks anything, and each
// shows a message only when something fails.
class FormSpecifications : public QWidget {
    Q_OBJECT
public:
    explicit FormSpecifications(AppContext& context, QWidget* parent = nullptr);
    ~FormSpecifications() override;

    // Replaces the grid and the version text with a ".spec" file's content; every value
    // read is marked to be sent. True when the whole file was read.
    bool FileLoad(const QString& path);
    // Sends every marked cell to the calibrator inside calibration mode, then the
    // specification information record. True when something was stored and nothing failed:
    // the calibrator took every value sent and the record, and no marked cell of its rows was
    // left unsent.
    bool Command_SaveAll_Click();
    // As the window's Cancel: a load or store in progress ends after the exchange it is
    // waiting for; nothing happens when none runs. For the setup task, whose own Cancel
    // reaches the store it runs here.
    void Cancel();

    void InitCalGrid();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Command_LoadAllCalFactors_Click();
    void Command_ClearAll_Click();
    void Command_FileLoad_Click();
    void Command_FileSave_Click();

    // Runs the window's own load when it has not run yet; false when the window is being
    // unloaded or another operation of the window is still running.
    bool startOperation();
    void Form_Load();
    void loadFromMeter(const WindowBusy& busy);
    // Enters a protected mode with `enter`; false (having said why, or left the mode again
    // when the window was closed meanwhile) when the work is not to go on.
    bool enterMode(bool (*enter)(IDVM&), IDVM& dvm, const WindowBusy& busy);
    // The file into the grid, every value marked for sending.
    bool loadFile(const QString& path);
    void showFileContent(const SpecFileContent& content);
    QList<QStringList> gridRows() const;
    void layoutControls();
    void report(const QString& text);

    AppContext& m_context;
    CalGrid* m_grid = nullptr;
    QLineEdit* Text_Edit = nullptr;
    QLineEdit* Text_Version = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* m_buttonBar = nullptr;
    CancelButton* m_cancel = nullptr;
    GridCellEditor* m_editor = nullptr;
    bool m_loadPending = true;
};
