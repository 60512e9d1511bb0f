/*
 * Works out what a service did to the calibration factors by replaying its records, oldest first,
 * into one Factors tracker. Full reads set a factor's as-found value on first sight and its
 * as-left value every time. Stores and clears move only the as-left value. fill then turns the
 * differences into report rows. A first pass gathers the ranges that any completed full read
 * returned, and a read that stopped part way is measured against them. A caution left by a stopped
 * clear or by a restore lasts until a completed full read clears it.
 */
#include "ServiceFactors.h"

#include "ServiceReportData.h"

#include <QMap>
#include <QSet>

namespace {

using Key = std::pair<int, int>; // range, factor index

bool isFullRead(const ServiceRecord& record) {
    return record.kind == QLatin1String(RecordKind::Read) ||
           record.kind == QLatin1String(RecordKind::Compare) ||
           record.kind == QLatin1String(RecordKind::AutomaticBackup) ||
           record.kind == QLatin1String(RecordKind::Import);
}

class Factors {
public:
    // Blank factor texts are skipped, so a blank never becomes an as-found or as-left value.
    void read(const ServiceRecord& record) {
        for (const RangeFactors& range : record.snapshot) {
            m_ranges.insert(range.range);
            for (int i = 0; i < range.factors.size(); ++i) {
                const QString text = range.factors[i].trimmed();
                if (text.isEmpty())
                    continue;
                const Key key{range.range, i};
                if (!m_found.contains(key))
                    m_found.insert(key, text);
                m_left.insert(key, text);
            }
        }
        seen(record.time);
    }

    // A value with a range of zero or below is ignored. When no read has given a factor yet, the
    // value the store replaced seeds both as-found and as-left, so a refused store still leaves
    // the factor at its old value. Only a Stored outcome overwrites the as-left value.
    void store(const ServiceRecord& record) {
        for (const RecordValue& value : record.values) {
            if (value.range <= 0)
                continue;
            const Key key{value.range, value.factor};
            m_ranges.insert(value.range);
            if (!m_left.contains(key) && !value.replaced.trimmed().isEmpty()) {
                m_found.insert(key, value.replaced.trimmed());
                m_left.insert(key, value.replaced.trimmed());
            }
            if (value.outcome == QLatin1String(RecordOutcome::Stored))
                m_left.insert(key, value.value.trimmed());
        }
        seen(record.time);
    }

    // Every factor known set to 0, as a completed clear leaves them.
    void clear(const QDateTime& time) {
        // Only factors already tracked are zeroed; a factor not yet seen gets no entry.
        for (auto it = m_left.begin(); it != m_left.end(); ++it)
            it.value() = QStringLiteral("0");
        seen(time);
    }

    // factorsKnown is true once any read, store or clear has been seen. A change is listed only
    // when both texts parse as integers and differ; an empty or non-numeric as-left text is
    // skipped. unchangedRanges is every range touched minus those with a change: with 12 ranges
    // touched and changes in 3 of them, it is 9.
    void fill(const RangeLabeller& label, ServiceReportData& data) const {
        data.factorsKnown = m_first.isValid();
        data.asFoundAt = m_first;
        data.asLeftAt = m_last;
        QSet<int> changed;
        for (auto it = m_found.cbegin(); it != m_found.cend(); ++it) {
            bool oldOk = false;
            bool newOk = false;
            const qint64 old = it.value().toLongLong(&oldOk);
            const qint64 now = m_left.value(it.key()).toLongLong(&newOk);
            if (!oldOk || !newOk || old == now)
                continue;
            data.changes.append({it.key().first, label(it.key().first), it.key().second, old, now});
            changed.insert(it.key().first);
        }
        data.unchangedRanges = int(m_ranges.size() - changed.size());
    }

    QSet<int> rangesOf(const ServiceRecord& record) const {
        QSet<int> ranges;
        for (const RangeFactors& range : record.snapshot)
            ranges.insert(range.range);
        return ranges;
    }

private:
    void seen(const QDateTime& time) {
        if (!m_first.isValid())
            m_first = time;
        m_last = time;
    }

    QMap<Key, QString> m_found;
    QMap<Key, QString> m_left;
    QSet<int> m_ranges;
    QDateTime m_first;
    QDateTime m_last;
};

} // namespace

void CollectFactorChanges(const QList<ServiceRecord>& records, const RangeLabeller& label,
                          ServiceReportData& data) {
    // The ranges a whole read gives: what a read that stopped part way is measured against.
    QSet<int> wholeRead;
    // Only completed full reads define the expected ranges, so one stopped read never sets what
    // another is measured against.
    for (const ServiceRecord& record : records)
        if (isFullRead(record) && record.done())
            for (const RangeFactors& range : record.snapshot)
                wholeRead.insert(range.range);

    Factors factors;
    QString uncertain; // why the factors as left are not known for sure, until a whole read
    QSet<int> unread;
    for (const ServiceRecord& record : records) {
        const QString kind = record.kind;
        if (isFullRead(record)) {
            factors.read(record);
            if (record.done()) {
                uncertain.clear();
                continue;
            }
            // These are ranges that some completed read returned and this stopped read did not.
            // They stay in unread even when a later read returns them.
            const QSet<int> missing = wholeRead - factors.rangesOf(record);
            unread += missing;
            data.otherFailures << QStringLiteral("The read of the factors at %1 did not complete "
                                                 "(%2): %3 ranges read.")
                                      .arg(ReportTimeText(record.time), record.outcome)
                                      .arg(record.snapshot.size());
        } else if (kind == QLatin1String(RecordKind::Clear)) {
            // A completed clear with no values zeroes every tracked factor. A clear with values is
            // applied through store below. A clear that stopped only sets the caution.
            if (record.done() && record.values.isEmpty())
                factors.clear(record.time);
            else if (!record.done())
                uncertain = QStringLiteral("The factors were being cleared at %1 when the clear "
                                           "stopped (%2): the factors as left below may not be "
                                           "what the calibrator holds.")
                                .arg(ReportTimeText(record.time), record.outcome);
            factors.store(record);
        } else if (kind == QLatin1String(RecordKind::SecondaryRestore)) {
            // A restore changes no tracked value. Its caution replaces any earlier one.
            uncertain = QStringLiteral("The factors were restored from secondary storage at %1 "
                                       "and not read after: the factors as left below are those "
                                       "from before the restore.")
                            .arg(ReportTimeText(record.time));
        } else if (kind == QLatin1String(RecordKind::Store) ||
                   kind == QLatin1String(RecordKind::AdjustStore)) {
            factors.store(record);
        }
    }
    factors.fill(label, data);
    if (!uncertain.isEmpty())
        data.factorCautions << uncertain;
    // The ranges are sorted so that the report lists unread ranges in range order, not in the
    // set's iteration order.
    QList<int> sorted(unread.cbegin(), unread.cend());
    std::sort(sorted.begin(), sorted.end());
    for (int range : sorted)
        data.rangesNotRead << label(range);
}
