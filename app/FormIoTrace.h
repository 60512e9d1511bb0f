#pragma once

#include "TraceModel.h"

#include <QList>
#include <QTimer>
#include <QWidget>

class AppContext;
class QCheckBox;
class QComboBox;
class QSortFilterProxyModel;
class QTableView;

// "I/O Trace": every exchange on every link as it happens, while the window is open. The
// table can be narrowed to one link, paused (what comes meanwhile is held and shown on
// resuming), copied from and saved as CSV.
class FormIoTrace : public QWidget {
    Q_OBJECT
public:
    explicit FormIoTrace(AppContext& context, QWidget* parent = nullptr);
    ~FormIoTrace() override;

    // The entries shown; those that came in the last moments are added on showIncoming().
    TraceModel& model() { return m_model; }
    void showIncoming();
    static constexpr int kFlushMs = 100;
    // The rows shown (after the link filter) as CSV, with the header; selectedOnly for the
    // selection alone.
    QString csv(bool selectedOnly) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void takeEntry(const TraceEntry& entry);
    void pauseToggled(bool paused);
    void linkChosen(int index);
    void copySelection();
    void saveAs();
    void clearEntries();

    AppContext& m_context;
    TraceModel m_model;
    QSortFilterProxyModel* m_filter;
    QTableView* m_view;
    QComboBox* m_links;
    QCheckBox* m_pause;
    QList<TraceEntry> m_incoming; // not yet shown: the last moments', or all while paused
    QTimer m_flushTimer;
    int m_listener = 0;
};
