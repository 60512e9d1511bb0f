#pragma once

#include <QLocale>
#include <QPageSize>
#include <QString>

#include <optional>

// The paper a report is laid out for.
enum class ReportPaper { A4, Letter };

// Letter where it is the usual paper (the Americas that use it, and the Philippines), A4
// everywhere else.
ReportPaper PaperForLocale(const QLocale& locale);

// "a4" or "letter" (any letter case); none for anything else.
std::optional<ReportPaper> ParseReportPaper(const QString& text);

QPageSize ReportPageSize(ReportPaper paper);
