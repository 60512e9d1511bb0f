#pragma once

#include "IoTrace.h"

#include <QAbstractTableModel>
#include <QList>

#include <deque>

// The newest entries of the I/O trace, oldest first, as the trace window's table shows them:
// Time, Link, Direction, Text (control bytes made visible), Duration (ms), Outcome.
class TraceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 10000;
    enum Column {
        TimeColumn,
        LinkColumn,
        DirectionColumn,
        TextColumn,
        DurationColumn,
        OutcomeColumn,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Adds entries at the end, dropping the oldest beyond kMaxEntries.
    void append(const QList<TraceEntry>& entries);
    void clear();
    const TraceEntry& entry(int row) const { return m_entries[size_t(row)]; }

private:
    std::deque<TraceEntry> m_entries;
};
