#include "AtomicFile.h"

#include "BusyPointer.h"
#include "FormCalFactors.h"

#include "AppContext.h"
#include "BackupFirst.h"
#include "CalCompare.h"
#include "CalFactorsTransfer.h"
#include "CalFile.h"
#include "CalGrid.h"
#include "Calibrator_Setup.h"
#include "CancelButton.h"
#include "CentreForm.h"
#include "Controls.h"
#include "FactorRecords.h"
#include "FileCheck.h"
#include "GridCellEditor.h"
#include "LinkWait.h"
#include "Reply.h"
#include "StoreGuardQuestion.h"
#include "Twips.h"
#include "UnansweredWrites.h"
#include "UnreadRows.h"
#include "WindowOperation.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace {

// The note shown after a save that left marked cells unsent because they hold no number the
// calibrator could take.
QString NotNumbersNote(int count) {
    return (count == 1 ? QStringLiteral("1 marked cell was not sent and is shown in red:")
                       : QStringLiteral("%1 marked cells were not sent and are shown in red:")
                             .arg(count)) +
           QStringLiteral("\n- %1 not holding a number from -2147483648 to 2147483647").arg(count);
}

const QString kNotStoredTip =
    QStringLiteral("Not sent: the calibrator does not store factors past column 62");

} // namespace

struct FormCalFactors::StoreCommand {
    QString question;
    QString title;
    QString command;
    short timeout;
    bool (*enterMode)(IDVM&);
    QString success;
    QString failure;
    bool destroysFactors; // the active factors are replaced: back them up first
    const char* recordKind;
};

FormCalFactors::FormCalFactors(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context) {
    setObjectName(QStringLiteral("FormCalFactors"));
    setWindowTitle(QStringLiteral("Calibration Factors"));

    m_grid = new CalGrid(this);
    m_grid->setAccessibleName(QStringLiteral("Calibration factors"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Text_Edit"));
    m_edit->setAccessibleName(QStringLiteral("Cell value"));
    m_editor = new GridCellEditor(m_grid, m_edit, GridCellEditor::OpenWith::CaretAtEnd, this);

    m_buttonBar = new QWidget(this);
    auto* bar = new QGridLayout(m_buttonBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    QPushButton* load =
        addButton("Command_LoadAllCalFactors", QStringLiteral("Load from Calibrator"));
    QPushButton* save = addButton("Command_SaveAll", QStringLiteral("Save To Calibrator"));
    QPushButton* fileLoad = addButton("Command_FileLoad", QStringLiteral("Load from File"));
    QPushButton* fileSave = addButton("Command_FileSave", QStringLiteral("Save to File"));
    QPushButton* backup =
        addButton("Command_Backup", QStringLiteral("Backup Meter to Secondary Cal Storage"));
    QPushButton* restore =
        addButton("Command_Restore", QStringLiteral("Restore Meter from Secondary Cal storage"));
    QPushButton* clear = addButton("Command_ClearAll", QStringLiteral("Clear Meter"));
    QPushButton* compare = addButton("Command_Compare", QStringLiteral("Compare with File"));
    QPushButton* exit =
        MakeButton(m_buttonBar, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));
    m_cancel = new CancelButton(this);
    m_progress = new QLabel(m_buttonBar);
    m_progress->setObjectName(QStringLiteral("Label_Progress"));
    // Its text changes with every range: a fixed, opaque label repaints only itself, where a
    // growing one would lay out the whole button bar again each time.
    m_progress->setFixedSize(
        m_progress->fontMetrics().horizontalAdvance(QStringLiteral("Range 149 of 149  ")),
        m_progress->fontMetrics().height() + 4);
    m_progress->setAutoFillBackground(true);

    const QList<QPushButton*> order = {load,   save,    fileLoad, fileSave, compare,
                                       backup, restore, clear,    exit,     m_cancel};
    for (int i = 0; i < order.size(); ++i)
        bar->addWidget(order[i], i / 5, i % 5);
    bar->addWidget(m_progress, 0, 5, 2, 1);

    connect(load, &QPushButton::clicked, this, &FormCalFactors::Command_LoadAllCalFactors_Click);
    connect(save, &QPushButton::clicked, this, &FormCalFactors::Command_SaveAll_Click);
    connect(fileLoad, &QPushButton::clicked, this, &FormCalFactors::Command_FileLoad_Click);
    connect(fileSave, &QPushButton::clicked, this, &FormCalFactors::Command_FileSave_Click);
    connect(backup, &QPushButton::clicked, this, &FormCalFactors::Command_Backup_Click);
    connect(restore, &QPushButton::clicked, this, &FormCalFactors::Command_Restore_Click);
    connect(clear, &QPushButton::clicked, this, &FormCalFactors::Command_ClearAll_Click);
    connect(compare, &QPushButton::clicked, this, &FormCalFactors::Command_Compare_Click);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);

    m_edit->clear();
    m_grid->setCols(kInitialCols);
    m_grid->setRows(kInitialRows);
    m_grid->horizontalHeader()->setDefaultSectionSize(TwipsToPixelsX(this, 960));

    resize(TwipsToPixelsX(this, 18000), TwipsToPixelsY(this, 10500));
    layoutControls();
    CentreForm(this);
    WindowOperation::setActions(this, m_actions);
}

QPushButton* FormCalFactors::addButton(const char* name, const QString& caption) {
    QPushButton* b = MakeButton(m_buttonBar, QLatin1String(name), caption);
    m_actions.append(b);
    return b;
}

void FormCalFactors::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

// The grid fills the window but for 1000 twips on each axis, which hold the buttons below it;
// a window too small for that leaves the grid as it was.
void FormCalFactors::layoutControls() {
    const int inset = TwipsToPixelsX(this, 60);
    if (m_grid->pos() != QPoint(inset, inset))
        m_grid->move(inset, inset);
    const int marginX = TwipsToPixelsX(this, 1000);
    const int marginY = TwipsToPixelsY(this, 1000);
    QSize size = m_grid->size();
    if (width() > marginX)
        size.setWidth(width() - marginX);
    if (height() > marginY)
        size.setHeight(height() - marginY);
    m_grid->resize(size);
    const int barTop = m_grid->geometry().bottom() + 1 + inset;
    m_buttonBar->setGeometry(inset, barTop, qMax(0, width() - 2 * inset),
                             qMax(0, height() - barTop - inset / 2));
}

QString FormCalFactors::notLoaded(const FileFault& fault) {
    return QStringLiteral("Calibration Settings Not Loaded\n\nThe file was refused: ") +
           fault.text() + QLatin1Char('.');
}

void FormCalFactors::say(const QString& text, QMessageBox::Icon icon) {
    m_context.dialogs().message(this, text, QLatin1String(Dialogs::kAppTitle), icon,
                                QMessageBox::Ok);
}

void FormCalFactors::setStatus(const QString& text) {
    if (QPlainTextEdit* box = m_context.statusBox())
        box->setPlainText(text);
}

bool FormCalFactors::marked(int row, int col) const {
    return m_grid->cellMark(row, col) == CellMark::Edited;
}

// 67 columns and 150 rows, empty, with the headings: the four fixed factors, then one column
// per frequency point.
void FormCalFactors::prepareGrid() {
    m_editor->endEdit();
    m_grid->setCols(kLoadedCols);
    m_grid->setRows(kRanges + 1);
    m_grid->clearCells();
    const QStringList fixed = {QStringLiteral("Positive"), QStringLiteral("Negative"),
                               QStringLiteral("Zero"), QStringLiteral("Misc")};
    for (int c = 1; c <= int(fixed.size()); ++c)
        m_grid->setTextMatrix(0, c, fixed[c - 1]);
    for (int point = 1; point <= 30; ++point)
        m_grid->setTextMatrix(0, point + 4, FrequencyPointName(short(point)));
    m_grid->verticalHeader()->setFixedWidth(TwipsToPixelsX(this, 2000));
    m_grid->horizontalHeader()->setFixedHeight(TwipsToPixelsY(this, 450));
}

// Every line of a reply but the last (the status line that ended it) into the row, one factor
// per column; a "*0" among them is not a factor.
void FormCalFactors::fillRow(int row, const QStringList& lines) {
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] != StatusCode::Accepted)
            m_grid->setTextMatrix(row, int(i) + 1, lines[i]);
}

bool FormCalFactors::loadAll(IDVM* dvm, const WindowBusy& busy) {
    BusyPointer hourglass;
    const CancelButton::Running cancellable(m_cancel);
    // Repainting the grid for every range costs several times the CPU of the exchange itself;
    // the rows show a few times a second instead, while the progress text follows every range.
    constexpr qint64 kRefreshMs = 250;
    QElapsedTimer refresh;
    refresh.start();
    QList<int> unread; // ranges whose answer was missing or not factors
    int stoppedAt = 0;
    int asked = 0; // ranges whose command went out
    bool cancelled = false;
    struct UpdatesBack {
        QWidget* grid;
        ~UpdatesBack() { grid->setUpdatesEnabled(true); }
    } updatesBack{m_grid};
    try {
        prepareGrid();
        // All labels at once: every change of a row label makes the grid measure the labels
        // again, which done per range tripled the CPU time of the load.
        for (int r = 1; r <= kRanges; ++r)
            m_grid->setTextMatrix(r, 0, RangeRowLabel(short(r)));
        CalReadCallbacks callbacks;
        callbacks.reading = [&](int r) {
            asked = r;
            m_progress->setText(QStringLiteral("Range %1 of %2").arg(r).arg(kRanges));
        };
        // Three ranges in a row without an answer: the calibrator has stopped answering, and
        // 146 more time-outs would only keep the technician waiting.
        // The same watch as a store's: a refusal is an answer.
        UnansweredWrites silence;
        bool silent = false;
        callbacks.stop = [&] { return busy.unloading() || silent; };
        callbacks.cancelled = [this] { return m_cancel->requested(); };
        callbacks.read = [&](const CalRangeReading& reading) {
            m_grid->setUpdatesEnabled(false); // what was due has been painted during the wait
            silent = silence.silentAfter(reading.lines.join(QLatin1Char('\r')));
            if (reading.wellFormed()) {
                fillRow(reading.range, reading.lines);
            } else {
                // Nothing of it goes into the row; its label says it was not read.
                unread.append(reading.range);
                MarkUnreadRow(*m_grid, reading.range,
                              QStringLiteral("Not read: the calibrator's answer was "
                                             "missing or not a list of factors"));
            }
            if (refresh.elapsed() >= kRefreshMs) {
                m_grid->setUpdatesEnabled(true);
                refresh.restart();
            }
        };
        if (dvm && !ReadCalFactors(*dvm, callbacks)) {
            if (busy.unloading())
                return false;
            cancelled = m_cancel->requested();
        }
        stoppedAt = silent ? unread.constLast() : 0;
        // The ranges never asked keep no factors of before: their labels say so.
        if (cancelled)
            for (int r = asked + 1; r <= kRanges; ++r)
                MarkUnreadRow(*m_grid, r, QStringLiteral("Not read: the load was cancelled"));
    } catch (const std::exception&) {
        m_grid->clearCells();
        m_progress->clear();
        return false;
    }
    m_progress->clear();
    if (unread.isEmpty() && !cancelled)
        return true;
    reportUnread(unread, stoppedAt, cancelled, asked);
    return false;
}

void FormCalFactors::reportUnread(const QList<int>& unread, int stoppedAt, bool cancelled,
                                  int asked) {
    QStringList lines;
    if (cancelled)
        lines << QStringLiteral("Cancelled: %1 of %2 ranges read")
                     .arg(asked - unread.size())
                     .arg(kRanges);
    if (stoppedAt)
        lines << QStringLiteral("The calibrator stopped answering at range %1; the load was "
                                "stopped there.")
                     .arg(stoppedAt);
    if (unread.isEmpty()) {
        say(lines.join(QStringLiteral("\r\n")), QMessageBox::Information);
        return;
    }
    lines << UnreadRowsNote(unread, QStringLiteral("range"), QStringLiteral("ranges"));
    say(lines.join(QStringLiteral("\r\n")), QMessageBox::Warning);
}

void FormCalFactors::Command_LoadAllCalFactors_Click() {
    if (!WindowOperation::mayStart(m_context, this))
        return;
    WindowOperation busy(m_context, this);
    const bool complete = loadAll(m_context.activeDriver(), busy);
    recordRead(RecordKind::Read, complete, QStringLiteral("Load from Calibrator"));
}

QList<CalFileRow> FormCalFactors::gridRows() const {
    QList<CalFileRow> rows;
    for (int r = 1; r <= kRanges && r < m_grid->Rows(); ++r) {
        CalFileRow row;
        for (int c = 0; c < m_grid->Cols(); ++c)
            row.append(m_grid->TextMatrix(r, c));
        rows.append(row);
    }
    return rows;
}

void FormCalFactors::recordRead(const char* kind, bool complete, const QString& detail) {
    if (m_context.activeDriver())
        RecordFactorRead(m_context, kind, gridRows(),
                         QLatin1String(complete                ? RecordOutcome::Done
                                       : m_cancel->requested() ? RecordOutcome::Cancelled
                                                               : RecordOutcome::Partial),
                         detail);
}

void FormCalFactors::Command_SaveAll_Click() {
    IDVM* dvm = m_context.activeDriver();
    if (!dvm || !WindowOperation::mayStart(m_context, this))
        return;
    WindowOperation busy(m_context, this);
    const CancelButton::Running cancellable(m_cancel);
    m_editor->endEdit();
    // Every marked cell, row by row; the store says how each one went.
    QList<CalFactorChange> changes;
    for (int r = 1; r < m_grid->Rows() && r <= kRanges; ++r)
        for (int c = 1; c < m_grid->Cols(); ++c)
            if (!m_grid->TextMatrix(r, c).isEmpty() && marked(r, c))
                changes.append({r, c - 1, m_grid->TextMatrix(r, c)});
    if (!changes.isEmpty() && !storeDespiteUnusual(*dvm, changes, busy))
        return;
    QString note;
    QList<CalFileRow> before;
    if (!changes.isEmpty() && !backUpFirst(busy, &note, &before))
        return;
    FactorStoreRecord record(before);
    CalStoreCallbacks callbacks;
    callbacks.stop = [&busy] { return busy.unloading(); };
    callbacks.cancelled = [this] { return m_cancel->requested(); };
    callbacks.stored = [this, &record](const CalFactorChange& change, CalStoreResult result) {
        record.stored(change, result);
        const int r = change.range;
        const int c = change.index + 1;
        switch (result) {
        case CalStoreResult::NotStored:
            m_grid->setCellMark(r, c, CellMark::NotStored);
            m_grid->setCellToolTip(r, c, kNotStoredTip);
            break;
        case CalStoreResult::NotANumber:
            m_grid->setCellMark(r, c, CellMark::Refused);
            break;
        case CalStoreResult::Accepted:
        case CalStoreResult::Refused:
        case CalStoreResult::Unanswered:
            // A cell edited again while its value was on the way keeps its new mark.
            if (m_grid->TextMatrix(r, c) == change.text)
                m_grid->setCellMark(
                    r, c, result == CalStoreResult::Accepted ? CellMark::None : CellMark::Refused);
            break;
        }
    };
    CalStoreOutcome outcome;
    {
        BusyPointer hourglass;
        outcome = StoreCalFactors(*dvm, changes, callbacks);
    }
    if (!changes.isEmpty())
        record.finish(m_context, outcome, QStringLiteral("Save To Calibrator"));
    if (outcome.stop == CalStoreOutcome::Stop::NoSetupMode) {
        if (!busy.unloading())
            say(QStringLiteral("Error entering setup mode"));
        return;
    }
    const int notNumbers = outcome.notNumbers;
    const bool passwordNeeded = outcome.stop == CalStoreOutcome::Stop::PasswordNeeded;
    if (busy.unloading())
        return;
    if (passwordNeeded)
        say(QStringLiteral("Password Needed"));
    if (outcome.stop == CalStoreOutcome::Stop::Cancelled)
        say(QStringLiteral("Cancelled after %1 of %2 values stored")
                .arg(outcome.accepted)
                .arg(changes.size()),
            QMessageBox::Information);
    if (outcome.stop == CalStoreOutcome::Stop::NotAnswering)
        say(NotAnsweringNote(outcome.accepted, int(changes.size())), QMessageBox::Warning);
    if (notNumbers > 0)
        say(NotNumbersNote(notNumbers), QMessageBox::Warning);
}

bool FormCalFactors::storeDespiteUnusual(IDVM& dvm, const QList<CalFactorChange>& changes,
                                         const WindowBusy& busy) {
    QList<RecordValue> values;
    for (const CalFactorChange& c : changes)
        values.append({c.range, c.index, {}, c.text, {}, {}});
    return MayStoreDespiteHistory(
        m_context, this, dvm, values,
        {QStringLiteral("Save To Calibrator"), QStringLiteral("Store them all the same?")},
        [&busy] { return busy.unloading(); });
}

bool FormCalFactors::backUpFirst(const WindowBusy& busy, QString* note, QList<CalFileRow>* before) {
    const BackupFirstOutcome backup = BackUpFirst(m_context, this, [this](int r) {
        m_progress->setText(QStringLiteral("Backup: range %1 of %2").arg(r).arg(kRanges));
    });
    m_progress->clear();
    *note = backup.note;
    if (before)
        *before = backup.before;
    if (!backup.note.isEmpty())
        setStatus(backup.note);
    return backup.goOn && !busy.unloading();
}

void FormCalFactors::runStoreCommand(const StoreCommand& what) {
    IDVM* dvm = m_context.activeDriver();
    if (!dvm || !WindowOperation::mayStart(m_context, this))
        return;
    WindowOperation busy(m_context, this);
    if (m_context.dialogs().message(this, what.question, what.title, QMessageBox::Question,
                                    QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) != QMessageBox::Yes)
        return;
    if (busy.unloading())
        return;
    // Cancel while the command runs skips the reading afterwards.
    const CancelButton::Running cancellable(m_cancel);
    QString note;
    if (what.destroysFactors && !backUpFirst(busy, &note))
        return;
    // Cancel pressed during the backup read: the command that replaces the factors never goes.
    if (m_cancel->requested()) {
        say(QStringLiteral("Cancelled: \"%1\" was not done").arg(what.title));
        return;
    }
    if (!what.enterMode(*dvm)) {
        if (!busy.unloading())
            say(QStringLiteral("Error entering setup mode"));
        return;
    }
    {
        BusyPointer hourglass;
        const QString reply = dvm->SendString(what.command, true, what.timeout, 1);
        const bool accepted = reply.startsWith(StatusCode::Accepted);
        const QString outcome = accepted ? what.success : what.failure;
        RecordOperation(m_context, what.recordKind, accepted, what.title);
        setStatus(note.isEmpty() ? outcome : outcome + QLatin1Char('\n') + note);
        LeaveAccessMode(*dvm);
        LinkSleep(500);
    }
    // The grid shows what the calibrator holds now.
    if (!busy.unloading())
        recordRead(RecordKind::Read, loadAll(dvm, busy),
                   QStringLiteral("Load after ") + what.title);
}

void FormCalFactors::Command_Backup_Click() {
    runStoreCommand({QStringLiteral("This will copy the active calibration factors for all "
                                    "ranges to EEPROM backup - please confirm"),
                     QStringLiteral("Backup Calibration"), QStringLiteral("CB"), 120,
                     &EnterCalibrationMode, QStringLiteral("Cal Factors backed up ok"),
                     QStringLiteral("Error - Cal not backed up"), false,
                     RecordKind::SecondaryBackup});
}

void FormCalFactors::Command_Restore_Click() {
    runStoreCommand({QStringLiteral("This will copy the EEPROM backup calibration factors over "
                                    "the current active calibration factors - please confirm"),
                     QStringLiteral("Restore Calibration"), QStringLiteral("CR"), 120,
                     &EnterCalibrationMode, QStringLiteral("Cal Factors restored"),
                     QStringLiteral("Error - Cal not restored"), true,
                     RecordKind::SecondaryRestore});
}

// Clears the active factors of every range, as the "Clear Calibration Factors" setup task
// does, behind a question of its own; the backup store keeps its copy.
void FormCalFactors::Command_ClearAll_Click() {
    runStoreCommand({QStringLiteral("This will clear the active calibration factors for all "
                                    "ranges - please confirm"),
                     QStringLiteral("Clear Calibration"), QStringLiteral("CC"), 60, &EnterSetupMode,
                     QStringLiteral("Calibration Factors Cleared"),
                     QStringLiteral("Error clearing cal factors"), true, RecordKind::Clear});
}

void FormCalFactors::Command_FileSave_Click() {
    if (WindowOperation::running(m_context, this))
        return;
    WindowOperation busy(m_context, this);
    m_editor->endEdit();
    // A backup without some ranges' factors is saved only when the technician says so.
    if (!SaveDespiteUnreadRows(m_context, this, *m_grid, QStringLiteral("ranges"),
                               QStringLiteral("factors")))
        return;
    if (busy.unloading())
        return;
    const QString path = m_context.dialogs().saveFileName(
        this, QStringLiteral("Save to File"), DefaultCalFileName(m_context.now().date()),
        fileFilter(), fileSuffix());
    if (busy.unloading())
        return;
    if (path.isEmpty() || !WriteFileAtomically(path, WriteCalFile(gridRows())))
        say(QStringLiteral("Backup not saved"), QMessageBox::Critical);
}

void FormCalFactors::Command_FileLoad_Click() {
    if (WindowOperation::running(m_context, this))
        return;
    WindowOperation busy(m_context, this);
    // The grid is replaced only once the file has been checked whole (FileCheck.h), as the
    // command line checks it: a cancelled choice or a file that is refused leaves the
    // technician's unsaved edits in place.
    const QString path = m_context.dialogs().openFileName(this, QStringLiteral("Load from File"),
                                                          QString(), fileFilter(), fileSuffix());
    if (busy.unloading())
        return;
    if (path.isEmpty()) {
        say(QStringLiteral("Calibration Settings Not Loaded"), QMessageBox::Critical);
        return;
    }
    const CheckedCalFile file = LoadCheckedCalFile(path);
    if (!file.fault.ok()) {
        say(notLoaded(file.fault), QMessageBox::Critical);
        return;
    }
    BusyPointer hourglass;
    prepareGrid();
    for (qsizetype k = 0; k < file.rows.size(); ++k) {
        const CalFileRow& row = file.rows[k];
        for (qsizetype c = 0; c < row.size(); ++c) {
            m_grid->setTextMatrix(int(k) + 1, int(c), row[c]);
            if (c > 0)
                m_grid->setCellMark(int(k) + 1, int(c), CellMark::Edited);
        }
    }
}

// Reads the calibrator afresh and marks every cell whose value differs from the file's, with
// the file's value in its tooltip; a value the file has where the calibrator has none marks
// the empty cell.
void FormCalFactors::Command_Compare_Click() {
    // Without a calibrator there is nothing to compare the file with.
    if (!m_context.activeDriver() || !WindowOperation::mayStart(m_context, this))
        return;
    WindowOperation busy(m_context, this);
    const QString path = m_context.dialogs().openFileName(this, QStringLiteral("Compare with File"),
                                                          QString(), fileFilter(), fileSuffix());
    if (path.isEmpty() || busy.unloading())
        return;
    const CheckedCalFile file = LoadCheckedCalFile(path);
    if (!file.fault.ok()) {
        say(notLoaded(file.fault), QMessageBox::Critical);
        return;
    }
    const bool complete = loadAll(m_context.activeDriver(), busy);
    const QList<CalDifference> differences = CompareCalFactors(file.rows, gridRows(), kRanges);
    recordRead(RecordKind::Compare, complete,
               QStringLiteral("Compare with %1: %2 values differ")
                   .arg(QFileInfo(path).fileName())
                   .arg(differences.size()));
    if (!complete)
        return;
    for (const CalDifference& d : differences) {
        m_grid->setCellMark(d.range, d.index + 1, CellMark::Differs);
        m_grid->setCellToolTip(d.range, d.index + 1,
                               QStringLiteral("File: ") +
                                   (d.fileText.isEmpty() ? QStringLiteral("(none)") : d.fileText));
    }
    const qsizetype n = differences.size();
    say(n == 0   ? QStringLiteral("No values differ from the file")
        : n == 1 ? QStringLiteral("1 value differs from the file")
                 : QStringLiteral("%1 values differ from the file").arg(n),
        QMessageBox::Information);
}
