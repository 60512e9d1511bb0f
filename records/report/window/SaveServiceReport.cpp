/*
 * Runs the save flow for a records window. It suggests a PDF name in the home folder, asks for a
 * path, makes the report for one serial and an optional day, shows the result message, and returns
 * the path only when the file was written.
 */
#include "SaveServiceReport.h"

#include "AppContext.h"
#include "Calibrator_Setup.h"
#include "ServiceReportFile.h"

#include <QDir>

namespace {
const QString kTitle = QStringLiteral("Service Report");
}

QString SaveServiceReport(AppContext& context, QWidget* parent, const RecordStore& store,
                          const QString& serial, std::optional<QDate> day,
                          const std::function<bool()>& stopped) {
    // The day, when given, is added after the name as yyyy-MM-dd; with no day that part is
    // dropped.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("%1-service-report%2.pdf")
            .arg(serial, day ? QLatin1Char('-') + day->toString(Qt::ISODate) : QString()));
    const QString path = context.dialogs().saveFileName(
        parent, kTitle, suggested, QStringLiteral("PDF files (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty() || (stopped && stopped()))
        return QString();
    // The same day is used for both ends of the period, or both ends are empty when no day is
    // given.
    const ReportRequest request{serial, {day, day}, std::nullopt};
    const ServiceReportFile made = MakeServiceReportFile(
        store, request, path, PaperForLocale(QLocale()),
        [](int range) { return RangeRowLabel(short(range)); },
        QStringLiteral("k500setup %1").arg(QLatin1String(K500_VERSION)));
    const bool written = made.result == ServiceReportFile::Result::Written;
    QString text = made.message;
    // The message is capitalised and closed with a full stop here. MakeServiceReportFile ends its
    // messages with no stop and can start them in lower case, so "cannot write …" becomes "Cannot
    // write ….".
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    context.dialogs().message(parent, text + QLatin1Char('.'), kTitle,
                              written ? QMessageBox::Information : QMessageBox::Warning);
    return written ? path : QString();
}
