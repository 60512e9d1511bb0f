/*
 * Shows the calibrator's specification table in a grid whose column 0 labels each row and whose
 * seven bands take two columns each, ppm of reading then ppm of range, fills it from the
 * calibrator (ReadSpecTable) or a ".spec" file (ReadSpecFile), and sends back only the non-empty
 * cells carrying the Edited mark (StoreSpecValues). File loading marks every value column Edited,
 * and the store callbacks clear or change those marks cell by cell. Every operation except the
 * load button goes through startOperation, which first runs the deferred first read while
 * m_loadPending is still true. Each operation holds a WindowOperation and checks busy.unloading()
 * after every blocking step before touching widgets again.
 */
#include "AtomicFile.h"

#include "BusyPointer.h"
#include "FormSpecifications.h"

#include "AppContext.h"
#include "CalGrid.h"
#include "CancelButton.h"
#include "CentreForm.h"
#include "Controls.h"
#include "FactorRecords.h"
#include "FileCodePage.h"
#include "FormProgress.h"
#include "GridCellEditor.h"
#include "Reply.h"
#include "SpecFile.h"
#include "SpecListing.h"
#include "SpecTransfer.h"
#include "Twips.h"
#include "UnansweredWrites.h"
#include "UnreadRows.h"
#include "WindowOperation.h"
#include "WindowReads.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Indexed by band 0..6 in InitCalGrid; each entry ends the header text of that band's two columns.
const char* const kBands[] = {"(DC-40Hz)", "(40-200Hz)",  "(200-1kHz)", "(1-2kHz)",
                              "(2-20kHz)", "(20-100kHz)", "(100kHz+)"};

// Given to both the open and the save chooser, so both offer and complete the same ".spec" name.
const QString kFilter = QStringLiteral("Specification Files (*.spec)");
const QString kSuffix = QStringLiteral("spec");

// Grid placement and the margins it keeps to the right and bottom, in twips.
constexpr int kGridLeft = 120;
constexpr int kGridTop = 120;
// Taken off the window's width and height to size the grid; for a window 14400 twips wide the grid
// is 13400 twips wide, leaving the bottom room for the button bar.
constexpr int kGridMargin = 1000;
constexpr int kBarGap = 120;
constexpr int kBarHeight = 450;

} // namespace

FormSpecifications::FormSpecifications(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context) {
    setObjectName(QStringLiteral("FormSpecifications"));
    setWindowTitle(QStringLiteral("Specifications"));

    m_grid = new CalGrid(this);
    m_grid->setFont(QFont(QStringLiteral("Arial")));
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter |
                                                    Qt::Alignment(Qt::TextWordWrap));
    m_grid->setAccessibleName(QStringLiteral("Specifications"));

    Text_Edit = new QLineEdit(this);
    Text_Edit->setObjectName(QStringLiteral("Text_Edit"));
    Text_Edit->setAccessibleName(QStringLiteral("Cell value"));
    // The cell editor floats over the grid; its label names it for assistive tools only.
    auto* editLabel = new QLabel(QStringLiteral("Cell value"), this);
    editLabel->setObjectName(QStringLiteral("Label_Edit"));
    editLabel->setBuddy(Text_Edit);
    editLabel->hide();
    m_editor = new GridCellEditor(m_grid, Text_Edit, GridCellEditor::OpenWith::TextSelected, this);

    m_buttonBar = new QWidget(this);
    m_buttonBar->setObjectName(QStringLiteral("Frame_Buttons"));
    Label1 = new QLabel(QStringLiteral("&Version"), m_buttonBar);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text_Version = new QLineEdit(m_buttonBar);
    Text_Version->setObjectName(QStringLiteral("Text_Version"));
    Text_Version->setMaximumWidth(90);
    // The version goes into the ".spec" file.
    Text_Version->setValidator(new FileCodePageValidator(Text_Version));
    Label1->setBuddy(Text_Version);

    QPushButton* load = MakeButton(m_buttonBar, QStringLiteral("Command_LoadAllCalFactors"),
                                   QStringLiteral("Load From Meter"));
    QPushButton* save =
        MakeButton(m_buttonBar, QStringLiteral("Command_SaveAll"), QStringLiteral("Save To Meter"));
    QPushButton* clear =
        MakeButton(m_buttonBar, QStringLiteral("Command_ClearAll"), QStringLiteral("Clear Meter"));
    QPushButton* fileLoad = MakeButton(m_buttonBar, QStringLiteral("Command_FileLoad"),
                                       QStringLiteral("Load from File"));
    QPushButton* fileSave =
        MakeButton(m_buttonBar, QStringLiteral("Command_FileSave"), QStringLiteral("Save to File"));
    QPushButton* exit =
        MakeButton(m_buttonBar, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));
    // Only these five are disabled while an operation runs; Exit and Cancel stay usable so a
    // running load or store can still be ended or the window closed.
    WindowOperation::setActions(this, {load, save, clear, fileLoad, fileSave});
    m_cancel = new CancelButton(this); // in the bar, Escape from anywhere in the window

    auto* bar = new QHBoxLayout(m_buttonBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(Label1);
    bar->addWidget(Text_Version);
    bar->addSpacing(12);
    for (QPushButton* b :
         {load, save, clear, fileLoad, fileSave, exit, static_cast<QPushButton*>(m_cancel)})
        bar->addWidget(b);
    bar->addStretch();

    connect(load, &QPushButton::clicked, this,
            &FormSpecifications::Command_LoadAllCalFactors_Click);
    connect(save, &QPushButton::clicked, this, &FormSpecifications::Command_SaveAll_Click);
    connect(clear, &QPushButton::clicked, this, &FormSpecifications::Command_ClearAll_Click);
    connect(fileLoad, &QPushButton::clicked, this, &FormSpecifications::Command_FileLoad_Click);
    connect(fileSave, &QPushButton::clicked, this, &FormSpecifications::Command_FileSave_Click);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);

    InitCalGrid();
    resize(960, 560);
    // Called directly so the grid and bar are placed for the initial size before CentreForm, not
    // only on a later resize event.
    layoutControls();
    CentreForm(this);
    // The first reading of the calibrator runs once the window is up; any operation that
    // comes first runs it before its own work.
    ReadWhenShown(m_context, this, [this] {
        // An operation started before the window was shown has already run the read through
        // startOperation and cleared the flag, so the read is not repeated here.
        if (m_loadPending)
            startOperation();
    });
}

FormSpecifications::~FormSpecifications() = default;

void FormSpecifications::InitCalGrid() {
    // 15 columns is the label column plus 7 bands of two; 2 rows is the header plus one empty row,
    // which is what the grid shows when nothing was read.
    m_grid->setCols(15);
    m_grid->setRows(2);
    m_grid->clearCells();
    for (int band = 0; band < 7; ++band) {
        const QString text = QLatin1String(kBands[band]);
        // For band 2 this writes "ppm Reading (200-1kHz)" into column 5 and "ppm Range (200-1kHz)"
        // into column 6.
        m_grid->setTextMatrix(0, 2 * band + 1, QStringLiteral("ppm Reading ") + text);
        m_grid->setTextMatrix(0, 2 * band + 2, QStringLiteral("ppm Range ") + text);
    }
    m_grid->verticalHeader()->setFixedWidth(TwipsToPixelsX(this, 2400));
    // The header is set to word-wrap in the constructor; this fixed height gives each long title
    // room to wrap rather than widen its column.
    m_grid->horizontalHeader()->setFixedHeight(TwipsToPixelsY(this, 550));
}

void FormSpecifications::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void FormSpecifications::layoutControls() {
    const int innerWidth = PixelsToTwipsX(this, width());
    const int innerHeight = PixelsToTwipsY(this, height());
    QRect grid = m_grid->geometry();
    grid.moveTopLeft(QPoint(TwipsToPixelsX(this, kGridLeft), TwipsToPixelsY(this, kGridTop)));
    // Below the margin the previous width is kept rather than made zero or negative; the height
    // rule below works the same way.
    if (innerWidth > kGridMargin)
        grid.setWidth(TwipsToPixelsX(this, innerWidth - kGridMargin));
    if (innerHeight > kGridMargin)
        grid.setHeight(TwipsToPixelsY(this, innerHeight - kGridMargin));
    m_grid->setGeometry(grid);
    // bottom() is the last pixel row of the grid, hence the +1 before the gap; the bar spans the
    // window less the grid's left offset on both sides, never below zero.
    m_buttonBar->setGeometry(grid.left(), grid.bottom() + 1 + TwipsToPixelsY(this, kBarGap),
                             qMax(0, width() - 2 * grid.left()), TwipsToPixelsY(this, kBarHeight));
}

bool FormSpecifications::startOperation() {
    if (m_context.isUnloading(this))
        return false;
    if (WindowOperation::running(this)) {
        // Only a caller from outside can get here (the buttons are disabled meanwhile).
        report(QStringLiteral("The specifications window is busy. Try again when it has "
                              "finished."));
        return false;
    }
    // The deferred first read happens before the operation's own work so it cannot later overwrite
    // values the operation loads or sends.
    if (m_loadPending) {
        if (m_context.refuseWhileExchanging())
            return false;
        Form_Load();
    }
    // Checked again because the window can be closed while the first read waits on the calibrator.
    return !m_context.isUnloading(this);
}

void FormSpecifications::Form_Load() {
    // Cleared before the read so the ReadWhenShown callback or a later startOperation cannot start
    // a second first read while this one runs.
    m_loadPending = false;
    WindowOperation busy(m_context, this);
    InitCalGrid();
    loadFromMeter(busy);
    // Unlike the load button, the first read also empties the version text, unless the window is
    // closing and its widgets are not to be touched.
    if (!busy.unloading())
        Text_Version->clear();
}

void FormSpecifications::Command_LoadAllCalFactors_Click() {
    if (!WindowOperation::mayStart(m_context, this))
        return;
    // A load by the button counts as the first read, so the one pending for the window's showing
    // is dropped.
    m_loadPending = false;
    WindowOperation busy(m_context, this);
    loadFromMeter(busy);
}

void FormSpecifications::Cancel() {
    // The click reaches an operation only while the button is enabled; otherwise this call does
    // nothing.
    if (m_cancel->isEnabled())
        m_cancel->click();
}

void FormSpecifications::loadFromMeter(const WindowBusy& busy) {
    const CancelButton::Running cancellable(m_cancel);
    SpecTableReading reading;
    {
        BusyPointer hourglass;
        InitCalGrid();
        // Held as a QPointer because the exchange lets events through and the progress window may
        // be gone before it is to be unloaded.
        QPointer<FormProgress> progress = m_context.progressWindow();
        progress->show();
        progress->SetMaxLines(60);
        // Without an active driver the reading stays empty and the grid is left at its two initial
        // rows.
        if (IDVM* dvm = m_context.activeDriver())
            reading = ReadSpecTable(*dvm, m_context.links());
        if (progress)
            m_context.unload(progress);
    }
    if (busy.unloading())
        return;
    const QList<QStringList>& rows = reading.rows;
    m_grid->setUpdatesEnabled(false);
    // Grid row r holds reading.rows[r - 1]: no rows gives 2 grid rows, 40 rows gives 41.
    m_grid->setRows(qMax(2, int(rows.size()) + 1));
    for (int r = 1; r <= rows.size(); ++r) {
        const QStringList& cells = rows[r - 1];
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setTextMatrix(r, c, cells[c]);
    }
    // A row not read whole stays empty; its label says so.
    for (int r : std::as_const(reading.unread)) {
        m_grid->setTextMatrix(r, 0, QString());
        MarkUnreadRow(*m_grid, r,
                      QStringLiteral("Not read: the calibrator's listing did not hold this row "
                                     "whole"));
    }
    m_grid->setUpdatesEnabled(true);
    if (!reading.unread.isEmpty()) {
        m_context.dialogs().message(this,
                                    UnreadRowsNote(reading.unread,
                                                   QStringLiteral("specification row"),
                                                   QStringLiteral("specification rows")),
                                    QLatin1String(Dialogs::kAppTitle), QMessageBox::Warning);
        if (busy.unloading())
            return;
    }
    // The listing is one exchange: Cancel can only end the operation once it has arrived.
    if (m_cancel->requested())
        report(QStringLiteral("Cancelled: %1 rows read")
                   .arg(reading.rows.size() - reading.unread.size()));
}

bool FormSpecifications::enterMode(bool (*enter)(IDVM&), IDVM& dvm, const WindowBusy& busy) {
    // No error is shown when the window is closing, since the message would have no window to
    // belong to.
    if (!enter(dvm)) {
        if (!busy.unloading())
            report(QStringLiteral("Error entering setup mode"));
        return false;
    }
    // Closed while the mode was being entered: leave it again rather than work unseen.
    if (busy.unloading()) {
        LeaveAccessMode(dvm);
        return false;
    }
    return true;
}

bool FormSpecifications::Command_SaveAll_Click() {
    // This may run the first read, which replaces the grid, before the marked cells are gathered
    // below.
    if (!startOperation())
        return false;
    IDVM* dvm = m_context.activeDriver();
    if (!dvm || m_context.refuseWhileExchanging())
        return false;
    WindowOperation busy(m_context, this);
    const CancelButton::Running cancellable(m_cancel);

    QList<SpecValue> values;
    // Gathers only non-empty cells marked Edited within the value columns: cell (3, 5) marked with
    // "12" becomes {3, 5, "12"}; unmarked and empty cells are never sent.
    for (int r = 1; r < m_grid->Rows(); ++r)
        for (int c = 1; c <= kSpecValueColumns && c < m_grid->Cols(); ++c) {
            const QString text = m_grid->TextMatrix(r, c);
            if (!text.isEmpty() && m_grid->cellMark(r, c) == CellMark::Edited)
                values.append({r, c, text});
        }

    SpecStoreRecord record;
    SpecStoreCallbacks callbacks;
    // busy, record and values outlive the call to StoreSpecValues below, which runs within this
    // function, so the reference captures stay valid.
    callbacks.stop = [&] { return busy.unloading(); };
    callbacks.cancelled = [this] { return m_cancel->requested(); };
    callbacks.sending = [&](const SpecValue& v) {
        m_grid->setCellMark(v.row, v.column, CellMark::Sending);
    };
    callbacks.done = [&](const SpecValue& v, SpecStoreResult result) {
        record.done(v, result);
        // Accepted clears the mark so the cell is not sent again; Refused and NotANumber show it
        // as refused; PasswordNeeded and NotSent leave the mark the cell already has.
        switch (result) {
        case SpecStoreResult::Accepted:
            m_grid->setCellMark(v.row, v.column, CellMark::None);
            break;
        case SpecStoreResult::Refused:
        case SpecStoreResult::NotANumber:
            m_grid->setCellMark(v.row, v.column, CellMark::Refused);
            break;
        case SpecStoreResult::PasswordNeeded:
            break;
        case SpecStoreResult::OtherReply:
            m_grid->setCellMark(v.row, v.column, CellMark::OtherReply);
            break;
        case SpecStoreResult::NotSent:
            break;
        }
    };
    SpecStoreOutcome outcome;
    {
        BusyPointer hourglass;
        outcome =
            StoreSpecValues(*dvm, values, Text_Version->text(), m_context.now().date(), callbacks);
    }
    // The information record carries the version text, the number of values gathered and today's
    // date, and is recorded only when the calibrator was sent it.
    if (outcome.informationSent)
        record.information(
            outcome.informationAccepted,
            SpecInformationRecord(Text_Version->text(), values.size(), m_context.now().date()));
    // Finished before the unloading check, so the record of what was stored is kept even when the
    // window closed during the store.
    record.finish(m_context, outcome, QStringLiteral("Save To Meter"));
    if (busy.unloading())
        return false;
    // Said once the calibrator is out of calibration mode again, not while it waits in it.
    if (outcome.stop == SpecStoreOutcome::Stop::PasswordNeeded)
        report(QStringLiteral("Setup Password Needed"));
    if (outcome.informationSent && !outcome.informationAccepted)
        report(QStringLiteral("Set Information Failed "));
    // Nothing was stored when calibration mode could not be entered, so the notes after this one
    // do not apply.
    if (outcome.stop == SpecStoreOutcome::Stop::NoCalibrationMode) {
        report(QStringLiteral("Error entering setup mode"));
        return false;
    }
    if (outcome.stop == SpecStoreOutcome::Stop::Cancelled)
        report(QStringLiteral("Cancelled after %1 of %2 values stored")
                   .arg(outcome.accepted)
                   .arg(values.size()));
    if (outcome.stop == SpecStoreOutcome::Stop::NotAnswering)
        report(NotAnsweringNote(outcome.accepted, int(values.size())));
    const int notNumbers = outcome.notNumbers;
    // One cell gives "1 marked cell was not sent ... It is shown in red."; three give "3 marked
    // cells were not sent ... They are shown in red."
    if (notNumbers > 0)
        report(QStringLiteral("%1 marked %2 not sent: the text is not a number from "
                              "-2147483648 to 2147483647. %3 shown in red.")
                   .arg(notNumbers)
                   .arg(notNumbers == 1 ? QStringLiteral("cell was") : QStringLiteral("cells were"))
                   .arg(notNumbers == 1 ? QStringLiteral("It is") : QStringLiteral("They are")));
    return outcome.complete();
}

void FormSpecifications::Command_ClearAll_Click() {
    if (!startOperation())
        return;
    IDVM* dvm = m_context.activeDriver();
    if (!dvm || m_context.refuseWhileExchanging())
        return;
    // Held across the question too: the window may be closed while it is up.
    WindowOperation busy(m_context, this);
    const QMessageBox::StandardButton answer = m_context.dialogs().message(
        this, QStringLiteral("This will clear specifications for all ranges - please confirm"),
        QStringLiteral("Clear Specifications"), QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // No is the default button, so Escape or Enter leaves the calibrator untouched.
    if (answer != QMessageBox::Yes || busy.unloading())
        return;
    if (!enterMode(EnterSetupMode, *dvm, busy))
        return;
    {
        BusyPointer hourglass;
        // The reply's leading status code decides which outcome the status box shows.
        const QString reply = dvm->SendString(QStringLiteral("WS"), true, 120, 1);
        if (QPlainTextEdit* status = m_context.statusBox())
            status->setPlainText(reply.startsWith(StatusCode::Accepted)
                                     ? QStringLiteral("Specifications cleared ok")
                                     : QStringLiteral("Error - Specifications not cleared"));
        // Setup mode is left whatever the reply was, before the window's closing is checked.
        LeaveAccessMode(*dvm);
    }
    if (busy.unloading())
        return;
    // The table is read again so the grid shows what the calibrator now holds.
    loadFromMeter(busy);
}

void FormSpecifications::Command_FileLoad_Click() {
    if (!startOperation())
        return;
    // Held across the chooser, which lets events through, so a window closed meanwhile is seen
    // before the grid is touched; an empty path means the chooser was cancelled.
    const WindowOperation busy(m_context, this);
    const QString path = m_context.dialogs().openFileName(
        this, QStringLiteral("Load Specifications"), QString(), kFilter, kSuffix);
    if (!path.isEmpty() && !busy.unloading())
        loadFile(path);
}

bool FormSpecifications::FileLoad(const QString& path) {
    // startOperation runs first so a pending first read cannot later replace the file's values.
    return startOperation() && loadFile(path);
}

bool FormSpecifications::loadFile(const QString& path) {
    // The version and grid are emptied first, so a file that cannot be read leaves an empty table,
    // not the previous one.
    Text_Version->clear();
    InitCalGrid();
    QByteArray bytes;
    QString error;
    if (!ReadSpecFileBytes(path, &bytes, &error)) {
        report(QStringLiteral("Error loading specifications: ") + error);
        return false;
    }
    const SpecFileContent content = ReadSpecFile(bytes);
    // Shown even when the content reports an error, so the part that was read stays visible beside
    // the error message.
    showFileContent(content);
    if (!content.error.isEmpty()) {
        report(QStringLiteral("Error loading specifications: ") + content.error);
        return false;
    }
    return true;
}

void FormSpecifications::showFileContent(const SpecFileContent& content) {
    Text_Version->setText(content.version);
    m_grid->setUpdatesEnabled(false);
    m_grid->setRows(qMax(2, int(content.rows.size()) + 1));
    for (int r = 1; r <= content.rows.size(); ++r) {
        const QStringList& cells = content.rows[r - 1];
        for (int c = 0; c < cells.size(); ++c) {
            m_grid->setTextMatrix(r, c, cells[c]);
            // Column 0 is the row label and is never sent; empty value cells are marked too but
            // Command_SaveAll_Click skips empty text.
            if (c > 0)
                m_grid->setCellMark(r, c, CellMark::Edited);
        }
    }
    m_grid->setUpdatesEnabled(true);
}

QList<QStringList> FormSpecifications::gridRows() const {
    // Every row after the header with every column including the label, empty cells as empty
    // strings, in grid order.
    QList<QStringList> rows;
    for (int r = 1; r < m_grid->Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < m_grid->Cols(); ++c)
            cells.append(m_grid->TextMatrix(r, c));
        rows.append(cells);
    }
    return rows;
}

void FormSpecifications::Command_FileSave_Click() {
    if (!startOperation())
        return;
    const WindowOperation busy(m_context, this);
    // Any edit open in the floating editor is ended first so its value is in the grid when the
    // rows are gathered.
    m_editor->endEdit();
    // A table without some of its rows is saved only when the technician says so.
    if (!SaveDespiteUnreadRows(m_context, this, *m_grid, QStringLiteral("specification rows"),
                               QStringLiteral("values")) ||
        busy.unloading())
        return;
    // The proposed name is "DMMBackup-" plus today's date in the "ddMMMyy" form of the current
    // locale plus ".spec".
    const QString initial = QStringLiteral("DMMBackup-") +
                            QLocale().toString(m_context.now().date(), QStringLiteral("ddMMMyy")) +
                            QStringLiteral(".spec");
    const QString path = m_context.dialogs().saveFileName(
        this, QStringLiteral("Save Specifications"), initial, kFilter, kSuffix);
    if (path.isEmpty() || busy.unloading())
        return;
    // The chooser refuses a read-only target; a name that comes some other way is held to
    // the same rule, since the save replaces the file rather than writing into it.
    const QFileInfo target(path);
    const QByteArray bytes = WriteSpecFile(Text_Version->text(), gridRows());
    // The read-only test comes first, so a read-only target is never written; either failure shows
    // the same message.
    if ((target.exists() && !target.isWritable()) || !WriteFileAtomically(path, bytes))
        m_context.dialogs().message(this, QStringLiteral("Backup not saved"),
                                    QLatin1String(Dialogs::kAppTitle), QMessageBox::Critical);
}

void FormSpecifications::report(const QString& text) {
    m_context.dialogs().message(this, text);
}
