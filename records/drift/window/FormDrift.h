#pragma once

#include "DriftChart.h"
#include "FactorHistory.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppContext;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class RecordStore;

// "Drift": one factor of one calibrator across its service records. Choose the calibrator
// (serialBox, by serial number), the range (rangeBox, by its row label) and the factor
// (factorBox, by its index as CALIBRATION:SETCAL numbers it); the plot (chartView) shows each
// record with the mark of its kind, the value held between records, the least-squares line through
// the values as left at each service and its 95 % prediction band; beside it the figures as text
// (servicesLabel, rateLabel, ppmLabel, scatterLabel, changeLabel, forecastLabel, noLineLabel). A
// limit (limitEdit, in the unit of limitUnitBox: ppm of the first value, or counts) gives the date
// the band reaches it. "Rank Factors" (rankButton) lists every factor with three services or more
// by how clearly it moves (rankingList); double-click or Enter on one shows it. "Export PDF..." and
// "Export PNG..." write the plot.
class FormDrift : public QWidget {
    Q_OBJECT
public:
    FormDrift(AppContext& context, RecordStore& store, QWidget* parent = nullptr);
    // On the records the settings name (Records_Database), opened for the window's own use;
    // `localFile` is the file of local records (the default one unless a test says otherwise).
    explicit FormDrift(AppContext& context, QWidget* parent = nullptr);
    FormDrift(AppContext& context, const QString& localFile, QWidget* parent = nullptr);
    ~FormDrift() override;

    // Shows range and factor of the chosen calibrator.
    void showFactor(int range, int factor);
    // Lists the calibrators afresh (records may have come since the window opened) and shows
    // the one with serial number `serial`, as on choosing it.
    void showCalibrator(const QString& serial);
    QChart* chart() const;

private:
    // Lists the calibrators that have records and shows `wanted` (the first when it has none).
    void loadCalibrators(const std::optional<QString>& wanted = std::nullopt);
    void loadSerial();
    void loadRange();
    void plot();
    void rank();
    void openRanked(QTreeWidgetItem* item);
    // Asks where to write the plot as `kind` ("PDF", "PNG") and writes it with `write`.
    void exportPlot(const QString& kind, const QString& filter,
                    const std::function<bool(const QString&, QString*)>& write);
    void exportPdf();
    void exportPng();
    QString serial() const;
    int range() const;
    int factor() const;
    QStringList figureTexts() const;

    FormDrift(AppContext& context, std::unique_ptr<RecordStore> own, RecordStore* store,
              QWidget* parent);

    AppContext& m_context;
    std::unique_ptr<RecordStore> m_ownStore;
    RecordStore& m_store;
    FactorHistories m_history; // of the range shown

    QComboBox* m_serialBox;
    QComboBox* m_rangeBox;
    QComboBox* m_factorBox;
    QChartView* m_chartView;
    QLabel* m_servicesLabel;
    QLabel* m_rateLabel;
    QLabel* m_ppmLabel;
    QLabel* m_scatterLabel;
    QLabel* m_changeLabel;
    QLabel* m_forecastLabel;
    QLabel* m_noLineLabel;
    QLineEdit* m_limitEdit;
    QComboBox* m_limitUnitBox;
    QPushButton* m_exportPdfButton;
    QPushButton* m_exportPngButton;
    QPushButton* m_rankButton;
    QTreeWidget* m_rankingList;
};
