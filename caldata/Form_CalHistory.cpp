/*
 * Lists the calibrator's calibration events and, for the event selected, the ranges it calibrated.
 * UpdateCalibrationEvents sends CALIBRATION:HISTORY, parses the reply into m_events, and lists
 * entries from the last index down to 1, so list row 0 is the last entry and entry 0 is never
 * listed. Selecting a row, by click or by keys, runs Update_CalRanges_View, which maps the row
 * back to its entry and fills the range list with CalibratedRangeItems. The read runs through
 * ReadOnActivation and from the Update button.
 */
#include "Form_CalHistory.h"

#include "AppContext.h"
#include "BusyPointer.h"
#include "CentreForm.h"
#include "Controls.h"
#include "Twips.h"
#include "WindowOperation.h"
#include "WindowReads.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// Placement in twips. The lists sit under their labels; on resize they take the room left
// above the buttons, and the range list the width left beside the event list.
constexpr int kLeft = 120;
constexpr int kLabelTop = 120;
// Below the labels, which start at 120 twips and are 255 high.
constexpr int kListTop = 400;
constexpr int kEventListWidth = 2400;
constexpr int kGap = 240;
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 375;

} // namespace

Form_CalHistory::Form_CalHistory(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_events(2) {
    setObjectName(QStringLiteral("Form_CalHistory"));
    setWindowTitle(QStringLiteral("Calibration History"));

    Label1 = new QLabel(QStringLiteral("&Date"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    List_CalEvents = new QListWidget(this);
    List_CalEvents->setObjectName(QStringLiteral("List_CalEvents"));
    List_CalEvents->setSelectionMode(QAbstractItemView::SingleSelection);
    Label1->setBuddy(List_CalEvents);

    Label2 = new QLabel(QStringLiteral("&Ranges Calibrated"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label2->setBuddy(ListView1);

    Command_Update = MakeButton(this, QStringLiteral("Command_Update"), QStringLiteral("Update"));
    Command_Exit = MakeButton(this, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));

    // The same for a click and for the arrow keys: the range list follows the selection.
    connect(List_CalEvents, &QListWidget::itemSelectionChanged, this,
            &Form_CalHistory::Update_CalRanges_View);
    connect(Command_Update, &QPushButton::clicked, this, &Form_CalHistory::UpdateCalibrationEvents);
    connect(Command_Exit, &QPushButton::clicked, this, &QWidget::close);
    WindowOperation::setActions(this, {Command_Update});

    Label1->setGeometry(TwipsToPixelsX(this, kLeft), TwipsToPixelsY(this, kLabelTop),
                        TwipsToPixelsX(this, kEventListWidth), TwipsToPixelsY(this, 255));
    List_CalEvents->setGeometry(TwipsToPixelsX(this, kLeft), TwipsToPixelsY(this, kListTop),
                                TwipsToPixelsX(this, kEventListWidth), TwipsToPixelsY(this, 3000));
    const int rightLeft = kLeft + kEventListWidth + kGap;
    Label2->setGeometry(TwipsToPixelsX(this, rightLeft), TwipsToPixelsY(this, kLabelTop),
                        TwipsToPixelsX(this, 3000), TwipsToPixelsY(this, 255));
    ListView1->setGeometry(TwipsToPixelsX(this, rightLeft), TwipsToPixelsY(this, kListTop),
                           TwipsToPixelsX(this, 3000), TwipsToPixelsY(this, 3000));
    // The buttons start at the top; layoutControls moves them to their place above the bottom
    // edge.
    Command_Update->setGeometry(TwipsToPixelsX(this, kLeft), 0, TwipsToPixelsX(this, kButtonWidth),
                                TwipsToPixelsY(this, kButtonHeight));
    Command_Exit->setGeometry(TwipsToPixelsX(this, kLeft + kButtonWidth + kGap), 0,
                              TwipsToPixelsX(this, kButtonWidth),
                              TwipsToPixelsY(this, kButtonHeight));
    resize(TwipsToPixelsX(this, 7200), TwipsToPixelsY(this, 5400));
    layoutControls();
    CentreForm(this);
    ReadOnActivation(m_context, this, [this] { UpdateCalibrationEvents(); });
}

void Form_CalHistory::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void Form_CalHistory::layoutControls() {
    // A zero-size window would give negative measures throughout, so nothing is moved.
    if (width() <= 0 || height() <= 0)
        return;
    const int innerWidth = PixelsToTwipsX(this, width());
    const int innerHeight = PixelsToTwipsY(this, height());
    // A measure the control cannot take (below zero) is left out; the others still apply.
    const int rangesWidth = innerWidth - PixelsToTwipsX(this, List_CalEvents->width()) - 1200;
    const int listHeight = innerHeight - 1600;
    if (rangesWidth >= 0)
        ListView1->resize(TwipsToPixelsX(this, rangesWidth), ListView1->height());
    if (listHeight >= 0) {
        ListView1->resize(ListView1->width(), TwipsToPixelsY(this, listHeight));
        List_CalEvents->resize(List_CalEvents->width(), TwipsToPixelsY(this, listHeight));
    }
    const int buttonTop = TwipsToPixelsY(this, innerHeight - 600);
    Command_Exit->move(Command_Exit->x(), buttonTop);
    Command_Update->move(Command_Update->x(), buttonTop);
}

void Form_CalHistory::UpdateCalibrationEvents() {
    IDVM* dvm = m_context.activeDriver();
    // The exchange lets window events through; an activation arriving meanwhile is this one.
    if (!dvm || !WindowOperation::mayStart(m_context, this))
        return;
    WindowOperation busy(m_context, this);
    BusyPointer hourglass;
    {
        // The blocker keeps the clear and the placeholder from running Update_CalRanges_View
        // against them.
        const QSignalBlocker quiet(List_CalEvents);
        List_CalEvents->clear();
        List_CalEvents->addItem(QStringLiteral("Loading ..."));
    }
    const QString reply = dvm->SendString(QStringLiteral("CALIBRATION:HISTORY"), true, 10, 1);
    if (busy.unloading())
        return;
    m_events = ParseCalHistory(reply);
    {
        const QSignalBlocker quiet(List_CalEvents);
        List_CalEvents->clear();
        // With 4 entries, rows 0, 1 and 2 show entries 3, 2 and 1.
        for (qsizetype e = m_events.size() - 1; e >= 1; --e)
            List_CalEvents->addItem(HistoryDateText(m_events[e]));
        // Selected with signals blocked, so the range list is filled once by the explicit call
        // below.
        List_CalEvents->setCurrentRow(0);
    }
    Update_CalRanges_View();
}

void Form_CalHistory::Update_CalRanges_View() {
    const QList<QListWidgetItem*> selected = List_CalEvents->selectedItems();
    // With nothing selected row 0, the last entry, is used.
    const int s = selected.isEmpty() ? 0 : List_CalEvents->row(selected.first());
    const int highest = int(m_events.size()) - 1;
    const int count = List_CalEvents->count();
    if (s >= highest || count - s <= 0)
        return;
    // count equals highest once the list is filled, so row s maps to entry highest - s: with 4
    // entries, row 1 gives entry 2, matching the listing order.
    const int shown = count - s;
    // Keeps the index within 1..highest, so a row that matches no listed entry leaves the range
    // list as it was.
    if (shown < 1 || shown > highest)
        return;
    ListView1->clear();
    ListView1->addItems(CalibratedRangeItems(m_events[shown]));
}
