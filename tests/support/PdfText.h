#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// PDFs read back as a reader gets them, through poppler's tools (Debian poppler-utils,
// installed by scripts/deps.sh). A tool that is missing or fails gives an empty text, which
// fails the test that reads it, with the tool's complaint in the log.

inline QString RunPdfTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("%s failed: %s %s", qPrintable(tool), qPrintable(process.errorString()),
                 process.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of the whole file, or of one page (from 1), laid out as on the page.
inline QString PdfText(const QString& path, int page = 0) {
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                  << QString::number(page);
    return RunPdfTool(QStringLiteral("pdftotext"), arguments << path << QStringLiteral("-"));
}

inline int PdfPages(const QString& path) {
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                                             QRegularExpression::MultilineOption)
                                              .match(RunPdfTool(QStringLiteral("pdfinfo"), {path}));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The line of text holding `needle`; empty when none does.
inline QString LineWith(const QString& text, const QString& needle) {
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.contains(needle))
            return line;
    return QString();
}
