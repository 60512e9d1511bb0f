/*
 * Lists the factors on which file rows and calibrator rows disagree, range by range and column by
 * column. Texts count as equal when CalFactorValue turns them into the same stored number.
 */
#include "CalCompare.h"

#include "CalFactorsValue.h"

namespace {
bool agree(const QString& a, const QString& b) {
    if (a == b)
        return true;
    const std::optional<qint32> x = CalFactorValue(a);
    // Both texts must parse, so two different texts that are not numbers always disagree.
    return x && x == CalFactorValue(b);
}
} // namespace

QList<CalDifference> CompareCalFactors(const QList<CalFileRow>& file,
                                       const QList<CalFileRow>& calibrator, int ranges) {
    QList<CalDifference> out;
    for (int r = 1; r <= ranges; ++r) {
        const CalFileRow fileRow = file.value(r - 1);
        const CalFileRow calRow = calibrator.value(r - 1);
        // The wider row sets the columns; a cell missing on one side reads as empty and differs
        // from any number on the other.
        const qsizetype columns = qMax(fileRow.size(), calRow.size());
        for (qsizetype c = 1; c < columns; ++c) {
            const QString f = fileRow.value(c);
            const QString k = calRow.value(c);
            if (!agree(f, k))
                out.append({r, int(c) - 1, calRow.value(0, fileRow.value(0)), f, k});
        }
    }
    return out;
}
