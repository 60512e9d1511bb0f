/*
 * Plots how one calibration factor of one calibrator moves across its service records, reading
 * from a RecordStore the window either borrows or owns. Control runs down a chain: loadCalibrators
 * fills the serial list and calls loadSerial, which picks a range from the records and calls
 * loadRange, which groups that range's factor history into m_history, fills the factor list and
 * calls plot. Each step blocks the signals of the box it refills, so the chain runs once instead
 * of once per added item. plot sorts and fits the chosen records, turns the limit into counts and
 * fills the chart and the figure labels. rank, openRanked and the two exports read the same store,
 * boxes and labels.
 */
#include "FormDrift.h"

#include "AppContext.h"
#include "Calibrator_Setup.h"
#include "Controls.h"
#include "DriftExport.h"
#include "DriftFigures.h"
#include "RecordStore.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Ranges offered in rangeBox, numbered 1 to 149; each item carries its number as data, so range()
// and findData work by number, not by row.
constexpr int kRanges = 149;
// Same order as the items added to m_limitUnitBox (0 ppm, 1 counts); plot compares currentIndex
// with Counts.
enum LimitUnit { Ppm, Counts };
// Same order as the header labels of rankingList; the Range and Factor columns also hold the
// numbers as UserRole data for openRanked.
enum RankingColumn {
    RangeColumn,
    FactorColumn,
    ServicesColumn,
    RateColumn,
    PpmColumn,
    ClarityColumn
};

QLabel* figureLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    // Reachable by the keyboard, so that a screen reader reads the figures out.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    return label;
}

QComboBox* comboBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

// Borrows the caller's store: no owner is passed, so m_store refers to `store`, which must outlive
// the window.
FormDrift::FormDrift(AppContext& context, RecordStore& store, QWidget* parent)
    : FormDrift(context, nullptr, &store, parent) {}

FormDrift::FormDrift(AppContext& context, QWidget* parent)
    : FormDrift(context, RecordStore::defaultLocalFile(), parent) {}

// Builds a store from the Records_Database setting and `localFile` and hands it over as owner with
// no borrowed pointer, so m_store binds to *m_ownStore.
FormDrift::FormDrift(AppContext& context, const QString& localFile, QWidget* parent)
    : FormDrift(context,
                std::make_unique<RecordStore>(
                    context.settings().read(QStringLiteral("Records_Database")), localFile),
                nullptr, parent) {}

// Defaulted here rather than in the header, where RecordStore is only forward-declared and
// unique_ptr could not delete it.
FormDrift::~FormDrift() = default;

// m_ownStore is declared before m_store, so it already holds the moved store when m_store binds to
// it; reversing the declarations would bind to an empty pointer.
FormDrift::FormDrift(AppContext& context, std::unique_ptr<RecordStore> own, RecordStore* store,
                     QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_ownStore(std::move(own)),
      m_store(store ? *store : *m_ownStore) {
    setObjectName(QStringLiteral("FormDrift"));
    setWindowTitle(QStringLiteral("Drift"));

    m_serialBox = comboBox(this, "serialBox");
    m_rangeBox = comboBox(this, "rangeBox");
    m_factorBox = comboBox(this, "factorBox");
    for (int r = 1; r <= kRanges; ++r)
        m_rangeBox->addItem(RangeRowLabel(short(r)), r);
    auto* choice = new QHBoxLayout;
    choice->addWidget(MakeLabel(this, QStringLiteral("&Calibrator:"), m_serialBox));
    choice->addWidget(m_serialBox);
    choice->addWidget(MakeLabel(this, QStringLiteral("&Range:"), m_rangeBox));
    choice->addWidget(m_rangeBox, 1);
    choice->addWidget(MakeLabel(this, QStringLiteral("&Factor:"), m_factorBox));
    choice->addWidget(m_factorBox);

    // The view takes the new chart as its own; chart() reaches it through the view.
    m_chartView = new QChartView(new QChart, this);
    m_chartView->setObjectName(QStringLiteral("chartView"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumSize(520, 340);
    m_chartView->setFocusPolicy(Qt::NoFocus);
    m_chartView->setAccessibleName(QStringLiteral("Drift plot"));

    m_servicesLabel = figureLabel(this, "servicesLabel");
    m_rateLabel = figureLabel(this, "rateLabel");
    m_ppmLabel = figureLabel(this, "ppmLabel");
    m_scatterLabel = figureLabel(this, "scatterLabel");
    m_changeLabel = figureLabel(this, "changeLabel");
    m_forecastLabel = figureLabel(this, "forecastLabel");
    m_noLineLabel = figureLabel(this, "noLineLabel");
    m_limitEdit = MakeBox(this, QStringLiteral("limitEdit"));
    m_limitUnitBox = comboBox(this, "limitUnitBox");
    m_limitUnitBox->addItem(QStringLiteral("ppm of the first value"));
    m_limitUnitBox->addItem(QStringLiteral("counts"));
    m_limitUnitBox->setAccessibleName(QStringLiteral("Limit unit"));
    m_exportPdfButton =
        MakeButton(this, QStringLiteral("exportPdfButton"), QStringLiteral("Export &PDF..."));
    m_exportPngButton =
        MakeButton(this, QStringLiteral("exportPngButton"), QStringLiteral("Export P&NG..."));
    auto* figures = new QVBoxLayout;
    // The forecast label goes below the limit row, since the forecast depends on that limit.
    for (QLabel* l :
         {m_servicesLabel, m_rateLabel, m_ppmLabel, m_scatterLabel, m_changeLabel, m_noLineLabel})
        figures->addWidget(l);
    auto* limitRow = new QFormLayout;
    limitRow->addRow(MakeLabel(this, QStringLiteral("&Limit:"), m_limitEdit), m_limitEdit);
    limitRow->addRow(QString(), m_limitUnitBox);
    figures->addLayout(limitRow);
    figures->addWidget(m_forecastLabel);
    figures->addStretch(1);
    figures->addWidget(m_exportPdfButton);
    figures->addWidget(m_exportPngButton);
    auto* figuresBox = new QWidget(this);
    figuresBox->setLayout(figures);
    figuresBox->setFixedWidth(260);
    auto* plotRow = new QHBoxLayout;
    plotRow->addWidget(m_chartView, 1);
    plotRow->addWidget(figuresBox);

    m_rankButton = MakeButton(this, QStringLiteral("rankButton"), QStringLiteral("Ran&k Factors"));
    m_rankingList = new QTreeWidget(this);
    m_rankingList->setObjectName(QStringLiteral("rankingList"));
    m_rankingList->setRootIsDecorated(false);
    m_rankingList->setHeaderLabels({QStringLiteral("Range"), QStringLiteral("Factor"),
                                    QStringLiteral("Services"), QStringLiteral("Rate a year"),
                                    QStringLiteral("ppm a year"), QStringLiteral("Rate / error")});
    m_rankingList->header()->setSectionResizeMode(RangeColumn, QHeaderView::Stretch);
    m_rankingList->setMinimumHeight(140);
    auto* rankingLabel =
        MakeLabel(this, QStringLiteral("Factors by how clearly they &move:"), m_rankingList);
    auto* rankRow = new QHBoxLayout;
    rankRow->addWidget(rankingLabel, 1);
    rankRow->addWidget(m_rankButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addLayout(plotRow, 3);
    layout->addLayout(rankRow);
    layout->addWidget(m_rankingList, 1);

    // A new serial reloads ranges, factors and the plot; a new range reloads factors and the plot;
    // the factor, limit text and limit unit only replot.
    connect(m_serialBox, &QComboBox::currentIndexChanged, this, &FormDrift::loadSerial);
    connect(m_rangeBox, &QComboBox::currentIndexChanged, this, &FormDrift::loadRange);
    connect(m_factorBox, &QComboBox::currentIndexChanged, this, &FormDrift::plot);
    connect(m_limitEdit, &QLineEdit::textChanged, this, &FormDrift::plot);
    connect(m_limitUnitBox, &QComboBox::currentIndexChanged, this, &FormDrift::plot);
    connect(m_rankButton, &QPushButton::clicked, this, &FormDrift::rank);
    // Double-click and Enter alike.
    connect(m_rankingList, &QTreeWidget::itemActivated, this, &FormDrift::openRanked);
    connect(m_exportPdfButton, &QPushButton::clicked, this, &FormDrift::exportPdf);
    connect(m_exportPngButton, &QPushButton::clicked, this, &FormDrift::exportPng);

    // Called last, once every widget exists and is connected, because the chain ends in plot,
    // which writes to every label.
    resize(980, 720);
    loadCalibrators();
}

QChart* FormDrift::chart() const {
    return m_chartView->chart();
}

QString FormDrift::serial() const {
    return m_serialBox->currentText();
}

int FormDrift::range() const {
    return m_rangeBox->currentData().toInt();
}

int FormDrift::factor() const {
    // -1 with no factors, so the lookup in plot misses and an empty plot is drawn.
    return m_factorBox->count() ? m_factorBox->currentData().toInt() : -1;
}

void FormDrift::loadCalibrators(const std::optional<QString>& wanted) {
    // Without the blocker, clear and each addItem could call loadSerial; it is called once at the
    // end instead.
    const QSignalBlocker block(m_serialBox);
    m_serialBox->clear();
    for (const CalibratorSummary& c : m_store.calibrators())
        m_serialBox->addItem(c.serial);
    if (wanted)
        m_serialBox->setCurrentIndex(std::max(0, m_serialBox->findText(*wanted)));
    // With no calibrators, only the message is set and no ranges are loaded.
    if (m_serialBox->count() == 0) {
        m_noLineLabel->setText(m_store.mode() == RecordStore::Mode::Off
                                   ? QStringLiteral("No service records are kept "
                                                    "(Records_Database is off).")
                                   : QStringLiteral("No service records yet."));
        return;
    }
    loadSerial();
}

// Picks the range to show first from the serial's records, in the order the store lists them.
void FormDrift::loadSerial() {
    m_rankingList->clear();
    // The first range the newest record holds factors of.
    int first = 1;
    const QList<ServiceRecord> records = m_store.records(serial());
    for (const ServiceRecord& summary : records) {
        // Each listed record is fetched in full by id until one yields a range. A snapshot's first
        // range is taken before the values' first range, which only counts above 0. If no record
        // has either, range 1 stays.
        const ServiceRecord r = m_store.record(summary.id);
        if (!r.snapshot.isEmpty()) {
            first = r.snapshot.constFirst().range;
            break;
        }
        if (!r.values.isEmpty() && r.values.constFirst().range > 0) {
            first = r.values.constFirst().range;
            break;
        }
    }
    // Blocked so that setting the index does not call loadRange; loadRange is then called once,
    // which is needed even when the index is unchanged, because the serial changed.
    const QSignalBlocker block(m_rangeBox);
    m_rangeBox->setCurrentIndex(m_rangeBox->findData(first));
    loadRange();
}

void FormDrift::loadRange() {
    // m_history is keyed by (range, factor) pairs; the factor box lists key.second with the factor
    // as data, and plot looks up {range(), factor()}.
    m_history = GroupFactorHistory(m_store.factorHistory(serial(), range()));
    const QSignalBlocker block(m_factorBox);
    m_factorBox->clear();
    for (const auto& [key, records] : m_history)
        m_factorBox->addItem(QString::number(key.second), key.second);
    // The blocked box has made its first factor current without a signal, so plot is called here
    // once.
    plot();
}

void FormDrift::showCalibrator(const QString& serial) {
    loadCalibrators(serial);
}

void FormDrift::showFactor(int range, int factor) {
    {
        const QSignalBlocker block(m_rangeBox);
        m_rangeBox->setCurrentIndex(m_rangeBox->findData(range));
    }
    loadRange();
    m_factorBox->setCurrentIndex(m_factorBox->findData(factor));
}

void FormDrift::plot() {
    DriftPlot p;
    const auto found = m_history.find({range(), factor()});
    if (found != m_history.end()) {
        // Copied, then sorted by date; stable_sort keeps the store's order for records of the same
        // date.
        p.records = found->second;
        std::stable_sort(
            p.records.begin(), p.records.end(),
            [](const FactorRecord& a, const FactorRecord& b) { return a.when < b.when; });
    }
    p.fit = FitDrift(ValuesAsLeft(p.records));
    bool ok = false;
    // A limit counts only if the trimmed text parses and is above 0: " 50 " with the unit counts
    // gives 50 counts, while "abc" or "-3" give no limit at all.
    const double limit = m_limitEdit->text().trimmed().toDouble(&ok);
    bool ppmRefused = false;
    if (ok && limit > 0) {
        if (m_limitUnitBox->currentIndex() == Counts)
            p.limitCounts = limit;
        else if (const std::optional<double> counts = LimitCountsFromPpm(p.fit, limit))
            p.limitCounts = counts;
        else
            ppmRefused = p.fit.services > 0;
    }
    // The date the band reaches the limit is only computed when a limit in counts exists.
    if (p.limitCounts)
        p.reaches = BandReachesLimit(p.fit, *p.limitCounts);
    FillDriftChart(chart(), p);
    // An empty plot gets no title; otherwise, for example, serial S, range label L and factor 3
    // give "S, L, factor 3".
    chart()->setTitle(p.records.isEmpty() ? QString()
                                          : QStringLiteral("%1, %2, factor %3")
                                                .arg(serial(), m_rangeBox->currentText())
                                                .arg(factor()));

    const DriftFigures f = DescribeDrift(p.fit, p.limitCounts, ppmRefused);
    m_servicesLabel->setText(f.services);
    m_rateLabel->setText(f.rate);
    m_ppmLabel->setText(f.ppm);
    m_scatterLabel->setText(f.scatter);
    m_changeLabel->setText(f.change);
    m_forecastLabel->setText(f.forecast);
    // With calibrators listed but no records for this pair, the label says so in place of the
    // figures' own text.
    m_noLineLabel->setText(p.records.isEmpty() && m_serialBox->count() > 0
                               ? QStringLiteral("No records of this range and factor.")
                               : f.noLine);
    // Nothing to export without records.
    m_exportPdfButton->setEnabled(!p.records.isEmpty());
    m_exportPngButton->setEnabled(!p.records.isEmpty());
}

void FormDrift::rank() {
    m_rankingList->clear();
    // Ranks over every range of the serial, since factorHistory is called without a range, unlike
    // in loadRange.
    const QList<RankedFactor> ranked =
        RankDrift(ServiceSeries(GroupFactorHistory(m_store.factorHistory(serial()))));
    QList<QTreeWidgetItem*> items;
    items.reserve(ranked.size());
    for (const RankedFactor& r : ranked) {
        const std::optional<double> ppm = r.fit.ppmPerYear();
        const double clarity = r.fit.clarity();
        // The ppm column stays blank when the fit gives no ppm rate; an infinite clarity is shown
        // as "exact".
        auto* item = new QTreeWidgetItem(
            {RangeRowLabel(short(r.range)), QString::number(r.factor),
             QString::number(r.fit.services), QString::number(r.fit.slope, 'f', 2),
             ppm ? QString::number(*ppm, 'f', 2) : QString(),
             std::isinf(clarity) ? QStringLiteral("exact") : QString::number(clarity, 'f', 1)});
        // The numbers as data, so openRanked does not have to parse the label text.
        item->setData(RangeColumn, Qt::UserRole, r.range);
        item->setData(FactorColumn, Qt::UserRole, r.factor);
        items.append(item);
    }
    m_rankingList->addTopLevelItems(items);
    // No ranked factor only leaves a message; the next plot overwrites it.
    if (items.isEmpty())
        m_noLineLabel->setText(QStringLiteral("No factor of this calibrator has three services."));
    else
        m_rankingList->setCurrentItem(items.constFirst());
}

void FormDrift::openRanked(QTreeWidgetItem* item) {
    // Keeps the current calibrator and shows the ranked range and factor through showFactor.
    if (item)
        showFactor(item->data(RangeColumn, Qt::UserRole).toInt(),
                   item->data(FactorColumn, Qt::UserRole).toInt());
}

// Texts in the order the PDF export receives them. The limit line is built from the edit's raw
// text and unit; an empty edit leaves an empty string in its place.
QStringList FormDrift::figureTexts() const {
    return {m_servicesLabel->text(),
            m_rateLabel->text(),
            m_ppmLabel->text(),
            m_scatterLabel->text(),
            m_changeLabel->text(),
            m_noLineLabel->text(),
            m_limitEdit->text().isEmpty()
                ? QString()
                : QStringLiteral("Limit: %1 %2")
                      .arg(m_limitEdit->text(), m_limitUnitBox->currentText()),
            m_forecastLabel->text()};
}

void FormDrift::exportPlot(const QString& kind, const QString& filter,
                           const std::function<bool(const QString&, QString*)>& write) {
    // The suggested name is drift-serial-range-factor.suffix; kind "PDF" with serial S, range 12
    // and factor 3 gives "drift-S-12-3.pdf".
    const QString suffix = kind.toLower();
    // The window outlives the chooser; closed meanwhile, it writes nothing.
    const WindowBusy busy(m_context, this);
    const QString path = m_context.dialogs().saveFileName(
        this, QStringLiteral("Export ") + kind,
        QStringLiteral("drift-%1-%2-%3.%4").arg(serial()).arg(range()).arg(factor()).arg(suffix),
        filter, suffix);
    // An empty path means the chooser was cancelled; either that or a window closing meanwhile
    // writes nothing.
    if (path.isEmpty() || busy.unloading())
        return;
    QString error;
    // A failed write shows its error text in a warning box and leaves the window as it was.
    if (!write(path, &error))
        m_context.dialogs().message(this, QStringLiteral("Cannot write %1: %2").arg(path, error),
                                    QStringLiteral("Drift"), QMessageBox::Warning);
}

void FormDrift::exportPdf() {
    // The PDF gets the chart title and figureTexts() beside the plot.
    exportPlot(QStringLiteral("PDF"), QStringLiteral("PDF files (*.pdf)"),
               [this](const QString& path, QString* error) {
                   return ExportDriftPdf(m_chartView, chart()->title(), figureTexts(), path, error);
               });
}

void FormDrift::exportPng() {
    // The PNG gets the chart view alone, without the figures.
    exportPlot(QStringLiteral("PNG"), QStringLiteral("PNG images (*.png)"),
               [this](const QString& path, QString* error) {
                   return ExportDriftPng(m_chartView, path, error);
               });
}
