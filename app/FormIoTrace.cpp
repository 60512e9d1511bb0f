/*
 * Shows the links' trace in its own window. The constructor registers a listener on the trace, and
 * each entry goes into m_incoming. A single-shot timer moves the buffered entries into m_model,
 * which the table shows through a proxy filtered on the link column. Pausing keeps buffering, up
 * to kMaxEntries, without showing. Copy and Save export CSV of the selected or the filtered rows.
 * Closing or destroying the window removes the listener.
 */
#include "FormIoTrace.h"

#include "AppContext.h"
#include "AtomicFile.h"
#include "Controls.h"
#include "TraceCsv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kAllLinks = QStringLiteral("All links");
const QString kTitle = QStringLiteral("I/O Trace");
} // namespace

FormIoTrace::FormIoTrace(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context) {
    setObjectName(QStringLiteral("FormIoTrace"));
    setWindowTitle(kTitle);
    resize(900, 500);

    m_links = new QComboBox(this);
    m_links->setObjectName(QStringLiteral("Combo_Link"));
    // Item 0 is the unfiltered view, and linkChosen clears the filter for it.
    m_links->addItem(kAllLinks);
    m_links->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_pause = new QCheckBox(QStringLiteral("&Pause"), this);
    m_pause->setObjectName(QStringLiteral("Check_Pause"));
    QPushButton* copy = MakeButton(this, QStringLiteral("Command_Copy"), QStringLiteral("&Copy"));
    QPushButton* save =
        MakeButton(this, QStringLiteral("Command_Save"), QStringLiteral("&Save As..."));
    QPushButton* clear =
        MakeButton(this, QStringLiteral("Command_Clear"), QStringLiteral("C&lear"));
    QPushButton* close = MakeButton(this, QStringLiteral("Command_Close"), QStringLiteral("Close"));

    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(&m_model);
    m_filter->setFilterKeyColumn(TraceModel::LinkColumn);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("Grid_Trace"));
    m_view->setAccessibleName(kTitle);
    m_view->setModel(m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Fixed row heights keep the table from measuring each row's contents.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(TraceModel::TextColumn, 380);
    auto* copyKey = new QAction(m_view);
    copyKey->setShortcut(QKeySequence::Copy);
    // WidgetShortcut limits the copy key to when the table has focus.
    copyKey->setShortcutContext(Qt::WidgetShortcut);
    m_view->addAction(copyKey);

    auto* bar = new QHBoxLayout;
    bar->addWidget(MakeLabel(this, QStringLiteral("&Link:"), m_links));
    bar->addWidget(m_links);
    bar->addWidget(m_pause);
    bar->addStretch();
    for (QPushButton* b : {copy, save, clear, close})
        bar->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_view);

    connect(m_links, &QComboBox::currentIndexChanged, this, &FormIoTrace::linkChosen);
    connect(m_pause, &QCheckBox::toggled, this, &FormIoTrace::pauseToggled);
    connect(copy, &QPushButton::clicked, this, &FormIoTrace::copySelection);
    connect(copyKey, &QAction::triggered, this, &FormIoTrace::copySelection);
    connect(save, &QPushButton::clicked, this, &FormIoTrace::saveAs);
    connect(clear, &QPushButton::clicked, this, &FormIoTrace::clearEntries);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // The timer is single-shot and started only when idle, so batches are shown at most once per
    // kFlushMs.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &FormIoTrace::showIncoming);
    // The id is kept for removeListener when the window closes or is destroyed.
    m_listener =
        m_context.links().trace().addListener([this](const TraceEntry& e) { takeEntry(e); });
}

FormIoTrace::~FormIoTrace() {
    // closeEvent sets the id to 0 after removing it, so a window closed first passes 0 here.
    m_context.links().trace().removeListener(m_listener);
}

void FormIoTrace::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closed, the links go back to not tracing at all.
    m_context.links().trace().removeListener(std::exchange(m_listener, 0));
}

void FormIoTrace::takeEntry(const TraceEntry& entry) {
    // Shown in batches, a few times a second at most: a table row per entry as it came would
    // cost more than the exchanges themselves.
    m_incoming.append(entry);
    // While paused, the oldest pending entry is dropped once the buffer passes kMaxEntries, so the
    // buffer never holds more.
    if (m_incoming.size() > TraceModel::kMaxEntries)
        m_incoming.removeFirst();
    if (!m_pause->isChecked() && !m_flushTimer.isActive())
        m_flushTimer.start();
}

void FormIoTrace::showIncoming() {
    // While paused the entries stay buffered, even if the timer was already running.
    if (m_pause->isChecked() || m_incoming.isEmpty())
        return;
    // The buffer is emptied in the same step in which it is taken.
    const QList<TraceEntry> batch = std::exchange(m_incoming, {});
    // A link's name is added to the chooser the first time it appears. clearEntries does not
    // remove names.
    for (const TraceEntry& e : batch)
        if (m_links->findText(e.link, Qt::MatchExactly) < 0)
            m_links->addItem(e.link);
    // Follows the newest entry unless the technician has scrolled back.
    const bool atEnd =
        m_view->verticalScrollBar()->value() == m_view->verticalScrollBar()->maximum();
    m_model.append(batch);
    if (atEnd)
        m_view->scrollToBottom();
}

void FormIoTrace::pauseToggled(bool paused) {
    // Resuming shows the buffered entries at once rather than waiting for the next entry to start
    // the timer.
    if (!paused)
        showIncoming();
}

void FormIoTrace::linkChosen(int index) {
    const QString link = m_links->itemText(index);
    // Index 0, or -1 when the chooser is empty, clears the filter. Otherwise the escaped, anchored
    // pattern matches only the whole name, so "COM1" does not match "COM10".
    m_filter->setFilterRegularExpression(
        index <= 0 ? QString() : QStringLiteral("^%1$").arg(QRegularExpression::escape(link)));
}

QString FormIoTrace::csv(bool selectedOnly) const {
    QList<int> rows;
    if (selectedOnly) {
        // The rows are the proxy's, sorted so the CSV follows the table's order and not the order
        // of selection.
        for (const QModelIndex& i : m_view->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
    } else {
        for (int r = 0; r < m_filter->rowCount(); ++r)
            rows << r;
    }
    QString out = TraceCsvHeader();
    for (int r : rows)
        out += TraceCsvRow(m_model.entry(m_filter->mapToSource(m_filter->index(r, 0)).row()));
    return out;
}

void FormIoTrace::copySelection() {
    // Without a selection the clipboard is left as it was.
    if (m_view->selectionModel()->hasSelection())
        QApplication::clipboard()->setText(csv(true));
}

void FormIoTrace::saveAs() {
    // Pending entries are shown first so that the file includes them, unless paused.
    showIncoming();
    const QString path = m_context.dialogs().saveFileName(
        this, QStringLiteral("Save I/O Trace"), QStringLiteral("trace.csv"),
        QStringLiteral("Comma-separated values (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QString error;
    // The file holds every row that passes the link filter, selected or not, as UTF-8.
    if (!WriteFileAtomically(path, csv(false).toUtf8(), &error))
        m_context.dialogs().message(this, QStringLiteral("Error saving the trace: ") + error,
                                    kTitle, QMessageBox::Critical, QMessageBox::Ok,
                                    QMessageBox::Ok);
}

void FormIoTrace::clearEntries() {
    // Both the shown and the pending entries are dropped.
    m_model.clear();
    m_incoming.clear();
}
