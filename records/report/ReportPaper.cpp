/*
 * Chooses the paper a report is laid out on, either from the locale's territory or from a typed
 * name, and turns the choice into a Qt page size. The three functions share no state.
 */
#include "ReportPaper.h"

// Any territory not listed falls to A4, and so does a locale with no particular territory.
ReportPaper PaperForLocale(const QLocale& locale) {
    switch (locale.territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::CostaRica:
    case QLocale::Guatemala:
    case QLocale::Panama:
    case QLocale::Philippines:
    case QLocale::PuertoRico:
    case QLocale::Venezuela:
        return ReportPaper::Letter;
    default:
        return ReportPaper::A4;
    }
}

std::optional<ReportPaper> ParseReportPaper(const QString& text) {
    if (text.compare(QLatin1String("a4"), Qt::CaseInsensitive) == 0)
        return ReportPaper::A4;
    if (text.compare(QLatin1String("letter"), Qt::CaseInsensitive) == 0)
        return ReportPaper::Letter;
    return std::nullopt;
}

QPageSize ReportPageSize(ReportPaper paper) {
    return QPageSize(paper == ReportPaper::Letter ? QPageSize::Letter : QPageSize::A4);
}
