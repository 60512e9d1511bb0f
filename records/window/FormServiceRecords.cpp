/*
 * A window that lists the calibrators with records, the records of the chosen calibrator and the
 * values of the chosen record, and takes .cal files into the records. Choosing a calibrator fills
 * the record list, and choosing a record fills the value list, all from a RecordStore the window
 * opens on first use and drops at every refresh, so a changed Records_Database setting is taken
 * up. The imports first ask WindowOperation::mayStart, and the drift button hands the chosen
 * calibrator and factor to a FormDrift window got through the context.
 */
#include "FormServiceRecords.h"

#include "AppContext.h"
#include "CalImport.h"
#include "CentreForm.h"
#include "Controls.h"
#include "FormDrift.h"
#include "Recorder.h"
#include "RecordsView.h"
#include "SaveServiceReport.h"
#include "WindowOperation.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>

namespace {
// The record's id rides on its row.
constexpr int kIdRole = Qt::UserRole;

// Rows and ids are paired by index; a row past the end of ids gets no id, and all items are added
// in one call.
void fill(QTreeWidget* list, const QList<QStringList>& rows, const QStringList& ids = {}) {
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto* item = new QTreeWidgetItem(rows[i]);
        if (i < ids.size())
            item->setData(0, kIdRole, ids[i]);
        items.append(item);
    }
    list->addTopLevelItems(items);
}
} // namespace

FormServiceRecords::FormServiceRecords(AppContext& context, QString localFile, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_localFile(std::move(localFile)) {
    setObjectName(QStringLiteral("FormServiceRecords"));
    setWindowTitle(QStringLiteral("Service Records"));
    resize(1000, 640);

    List_Calibrators = MakeRecordList(this, QStringLiteral("List_Calibrators"),
                                      QStringLiteral("Calibrators"), kCalibratorCaptions);
    List_Records = MakeRecordList(this, QStringLiteral("List_Records"), QStringLiteral("Records"),
                                  kRecordCaptions);
    List_Values = MakeRecordList(this, QStringLiteral("List_Values"),
                                 QStringLiteral("Values read or stored"), kValueCaptions);
    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(List_Records);
    right->addWidget(List_Values);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(List_Calibrators);
    split->addWidget(right);
    // The record and value side gets three times the calibrator list's share of any extra width.
    split->setStretchFactor(1, 3);

    Text_Serial = MakeBox(this, QStringLiteral("Text_Serial"));
    Text_Model = MakeBox(this, QStringLiteral("Text_Model"));
    Text_Date = MakeBox(this, QStringLiteral("Text_Date"));
    Text_Date->setPlaceholderText(QStringLiteral("2026-03-01 or 2026-03-01T14:05"));
    QPushButton* importBackups = MakeButton(this, QStringLiteral("Command_ImportBackups"),
                                            QStringLiteral("Import &Backups"));
    QPushButton* importFile =
        MakeButton(this, QStringLiteral("Command_ImportFile"), QStringLiteral("Import &File..."));
    QPushButton* refreshButton =
        MakeButton(this, QStringLiteral("Command_Refresh"), QStringLiteral("&Refresh"));
    QPushButton* report = MakeButton(this, QStringLiteral("Command_ServiceReport"),
                                     QStringLiteral("Service Re&port..."));
    QPushButton* drift =
        MakeButton(this, QStringLiteral("Command_Drift"), QStringLiteral("Dri&ft..."));
    QPushButton* close = MakeButton(this, QStringLiteral("Command_Exit"), QStringLiteral("&Close"));
    Label_Status = new QLabel(this);
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    Label_Status->setWordWrap(true);
    Label_Status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QGridLayout(this);
    layout->addWidget(split, 0, 0, 1, 9);
    layout->addWidget(MakeLabel(this, QStringLiteral("&Serial Number:"), Text_Serial), 1, 0);
    layout->addWidget(Text_Serial, 1, 1);
    layout->addWidget(MakeLabel(this, QStringLiteral("&Model:"), Text_Model), 1, 2);
    layout->addWidget(Text_Model, 1, 3);
    layout->addWidget(MakeLabel(this, QStringLiteral("&Date:"), Text_Date), 1, 4);
    layout->addWidget(Text_Date, 1, 5);
    layout->addWidget(importFile, 1, 6);
    layout->addWidget(importBackups, 1, 7);
    layout->addWidget(refreshButton, 1, 8);
    layout->addWidget(Label_Status, 2, 0, 1, 6);
    layout->addWidget(drift, 2, 6);
    layout->addWidget(report, 2, 7);
    layout->addWidget(close, 2, 8);
    layout->setRowStretch(0, 1);

    // currentItemChanged carries two items, which Qt drops because showRecords takes none.
    connect(List_Calibrators, &QTreeWidget::currentItemChanged, this,
            &FormServiceRecords::showRecords);
    connect(List_Records, &QTreeWidget::currentItemChanged, this, &FormServiceRecords::showValues);
    connect(importBackups, &QPushButton::clicked, this, &FormServiceRecords::importBackups);
    connect(importFile, &QPushButton::clicked, this, &FormServiceRecords::importFile);
    connect(refreshButton, &QPushButton::clicked, this, &FormServiceRecords::refresh);
    connect(report, &QPushButton::clicked, this, &FormServiceRecords::serviceReport);
    connect(drift, &QPushButton::clicked, this, &FormServiceRecords::showDrift);
    // Activating a value row opens the drift on that value's range and factor.
    connect(List_Values, &QTreeWidget::itemActivated, this, &FormServiceRecords::showDrift);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    WindowOperation::setActions(this, {importBackups, importFile, refreshButton, report});
    CentreForm(this);
    // Fills the lists as soon as the window is made.
    refresh();
}

FormServiceRecords::~FormServiceRecords() = default;

// Opened on first use; the label shows the opening message, and an empty message clears the last
// status.
RecordStore& FormServiceRecords::store() {
    if (!m_store) {
        m_store = std::make_unique<RecordStore>(
            m_context.settings().read(QStringLiteral("Records_Database")), m_localFile);
        say(m_store->mode() == RecordStore::Mode::Off
                ? QStringLiteral("Records_Database is off: no records are kept.")
                : m_store->message());
    }
    return *m_store;
}

void FormServiceRecords::say(const QString& text) {
    Label_Status->setText(text);
}

// The chosen serial is read before the store is dropped, so the same calibrator can be chosen
// again from the fresh listing; refresh also rereads the setting through store().
void FormServiceRecords::refresh() {
    const QString chosen = List_Calibrators->currentItem()
                               ? List_Calibrators->currentItem()->data(0, kIdRole).toString()
                               : QString();
    m_store.reset();
    QList<QStringList> rows;
    QStringList serials;
    for (const CalibratorSummary& c : store().calibrators()) {
        rows.append(CalibratorColumns(c));
        serials.append(c.serial);
    }
    // Blocked so that filling and choosing do not run showRecords on their own; it runs once, at
    // the end.
    const QSignalBlocker quiet(List_Calibrators);
    fill(List_Calibrators, rows, serials);
    const qsizetype again = serials.indexOf(chosen);
    // A calibrator no longer listed gives index -1, and max makes it the first row; an empty list
    // gives no current item, and showRecords then clears the records.
    List_Calibrators->setCurrentItem(
        List_Calibrators->topLevelItem(int(std::max<qsizetype>(again, 0))));
    showRecords();
}

void FormServiceRecords::showRecords() {
    // Cleared here because filling the record list with signals blocked does not run showValues.
    List_Values->clear();
    const QTreeWidgetItem* calibrator = List_Calibrators->currentItem();
    if (!calibrator) {
        List_Records->clear();
        return;
    }
    QList<QStringList> rows;
    QStringList ids;
    for (const ServiceRecord& r : store().records(calibrator->data(0, kIdRole).toString())) {
        rows.append(RecordColumns(r));
        ids.append(r.id.toString());
    }
    const QSignalBlocker quiet(List_Records);
    fill(List_Records, rows, ids);
}

void FormServiceRecords::showValues() {
    const QTreeWidgetItem* record = List_Records->currentItem();
    if (!record) {
        List_Values->clear();
        return;
    }
    // One whole record per choice; an unknown id gives an empty record and so, presumably, no
    // value rows.
    fill(List_Values,
         ValueRows(store().record(QUuid::fromString(record->data(0, kIdRole).toString()))));
}

void FormServiceRecords::importBackups() {
    if (!WindowOperation::mayStart(m_context, this))
        return;
    WindowOperation busy(m_context, this);
    const QString folder = m_context.backupFolder();
    QStringList skipped;
    const QList<ImportSource> sources = BackupsInFolder(folder, &skipped);
    const RecordStamp stamp = RecordStamp::of(m_context.settings());
    int added = 0;
    int before = 0;
    QStringList problems;
    for (const ImportSource& source : sources) {
        // store() returns the same store on every pass; each file is counted as added, taken in
        // before, or a problem with its message.
        const ImportResult result = ImportCalFile(store(), source, stamp);
        if (result.status == ImportResult::Status::Added)
            ++added;
        else if (result.status == ImportResult::Status::AlreadyThere)
            ++before;
        else
            problems << result.message;
    }
    QString text = QStringLiteral("%1 backups imported, %2 imported before").arg(added).arg(before);
    if (!skipped.isEmpty())
        text += QStringLiteral("; not named as automatic backups: ") +
                skipped.join(QStringLiteral(", "));
    if (!problems.isEmpty())
        text += QLatin1Char('\n') + problems.join(QLatin1Char('\n'));
    // refresh() runs before say(), since opening the store in refresh sets the label and would
    // hide the summary.
    refresh();
    say(text);
}

void FormServiceRecords::importFile() {
    if (!WindowOperation::mayStart(m_context, this))
        return;
    WindowOperation busy(m_context, this);
    const QDateTime date = ParseImportDate(Text_Date->text());
    // The serial and date are checked before the file chooser, so a technician is not sent back
    // after picking a file.
    if (Text_Serial->text().trimmed().isEmpty() || !date.isValid()) {
        m_context.dialogs().message(this,
                                    QStringLiteral("Type the file's serial number and date "
                                                   "(2026-03-01 or 2026-03-01T14:05) first."),
                                    windowTitle(), QMessageBox::Information);
        return;
    }
    const QString path = m_context.dialogs().openFileName(
        this, QStringLiteral("Import File"), QString(), QStringLiteral("Calibration Files (*.cal)"),
        QStringLiteral("cal"));
    // unloading() tells that the window was closed while the chooser was open; nothing is then
    // imported.
    if (path.isEmpty() || busy.unloading())
        return;
    const ImportResult result = ImportCalFile(
        store(), {path, Text_Model->text().trimmed(), Text_Serial->text().trimmed(), date},
        RecordStamp::of(m_context.settings()));
    refresh();
    say(result.message);
}

void FormServiceRecords::serviceReport() {
    const QTreeWidgetItem* calibrator = List_Calibrators->currentItem();
    if (!calibrator) {
        say(QStringLiteral("There are no records to report on."));
        return;
    }
    // The service the technician is looking at: the chosen record's day.
    std::optional<QDate> day;
    // No record chosen leaves day empty; otherwise it is the record's UTC date.
    if (const QTreeWidgetItem* record = List_Records->currentItem()) {
        const QDateTime time =
            store().record(QUuid::fromString(record->data(0, kIdRole).toString())).time;
        if (time.isValid())
            day = time.toUTC().date();
    }
    // The window (and the store the report is made from) outlives the chooser and the message
    // box; closed meanwhile, it writes nothing more and says nothing.
    const WindowBusy busy(m_context, this);
    const QString written =
        SaveServiceReport(m_context, this, store(), calibrator->data(0, kIdRole).toString(), day,
                          [&busy] { return busy.unloading(); });
    if (!written.isEmpty() && !busy.unloading())
        say(QStringLiteral("Service report written to %1").arg(written));
}

void FormServiceRecords::showDrift() {
    const QTreeWidgetItem* calibrator = List_Calibrators->currentItem();
    if (!calibrator) {
        say(QStringLiteral("There are no records to show the drift of."));
        return;
    }
    FormDrift* drift =
        m_context.window<FormDrift>([this] { return new FormDrift(m_context, m_localFile); });
    drift->showCalibrator(calibrator->data(0, kIdRole).toString());
    // A value of a calibration factor: its range and index in the first two columns.
    if (const QTreeWidgetItem* value = List_Values->currentItem()) {
        bool rangeOk = false;
        bool factorOk = false;
        // Example: a row starting "3", "12" shows range 3, factor 12; a first column that is 0 or
        // not a number shows only the calibrator.
        const int range = value->text(0).toInt(&rangeOk);
        const int factor = value->text(1).toInt(&factorOk);
        if (rangeOk && factorOk && range > 0)
            drift->showFactor(range, factor);
    }
    drift->show();
    drift->raise();
    drift->activateWindow();
}
