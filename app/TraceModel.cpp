/*
 * Shows the trace entries as a flat table. rowCount and columnCount are zero under any valid
 * parent, so views see no child rows. data maps each column to one TraceEntry field, with the
 * text's control bytes made visible both as the cell and as its tooltip. append keeps at most
 * kMaxEntries rows by removing the oldest in one block before inserting, and wraps each change in
 * begin/end notifications so attached views stay in step.
 */
#include "TraceModel.h"

#include <algorithm>

int TraceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

int TraceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TraceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TraceEntry& e = entry(index.row());
    if (role == Qt::ToolTipRole && index.column() == TextColumn)
        return VisibleControls(e.text);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case TimeColumn:
        return e.time.toString(QStringLiteral("HH:mm:ss.zzz"));
    case LinkColumn:
        return e.link;
    case DirectionColumn:
        return TraceDirectionName(e.direction);
    case TextColumn:
        return VisibleControls(e.text);
    case DurationColumn:
        // A negative duration is shown as an empty cell rather than a number.
        return e.durationMs < 0 ? QVariant() : QVariant(e.durationMs);
    case OutcomeColumn:
        return e.outcome;
    default:
        return {};
    }
}

QVariant TraceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const names[] = {"Time", "Link",          "Direction",
                                        "Text", "Duration (ms)", "Outcome"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

void TraceModel::append(const QList<TraceEntry>& entries) {
    // With 9,990 rows held and 30 arriving, take is 30 and drop is 20: rows 0 to 19 go, then the
    // 30 are added from row 9,970. With 12,000 arriving, only the last 10,000 are taken and every
    // held row is dropped.
    const qsizetype take = std::min<qsizetype>(entries.size(), kMaxEntries);
    const qsizetype drop = qsizetype(m_entries.size()) + take - kMaxEntries;
    if (drop > 0) {
        beginRemoveRows({}, 0, int(drop - 1));
        m_entries.erase(m_entries.begin(), m_entries.begin() + drop);
        endRemoveRows();
    }
    // An empty list still passes the drop check, where drop is at most zero, so nothing changes.
    if (take == 0)
        return;
    const int first = int(m_entries.size());
    beginInsertRows({}, first, first + int(take) - 1);
    m_entries.insert(m_entries.end(), entries.end() - take, entries.end());
    endInsertRows();
}

void TraceModel::clear() {
    beginResetModel();
    m_entries.clear();
    endResetModel();
}
