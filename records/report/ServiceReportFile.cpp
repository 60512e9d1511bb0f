/*
 * Makes a service report file in three checked steps: the path is tested before any records are
 * read, then the report is built from the store, and only then is the PDF written. Each failure
 * returns its own Result with a message and an empty report number, and only the Written result
 * carries the number.
 */
#include "ServiceReportFile.h"

#include "RecordStore.h"
#include "ServiceReportWriter.h"

ServiceReportFile MakeServiceReportFile(const RecordStore& store, const ReportRequest& request,
                                        const QString& path, ReportPaper paper,
                                        const RangeLabeller& label, const QString& madeBy) {
    using Result = ServiceReportFile::Result;
    // Filled by whichever of the path check or the write fails, and read by cannotWrite when it
    // builds the message.
    QString why;
    auto cannotWrite = [&path, &why] {
        return ServiceReportFile{Result::CannotWrite,
                                 QStringLiteral("cannot write %1: %2").arg(path, why), QString()};
    };
    if (!ReportPathWritable(path, &why))
        return cannotWrite();
    if (store.mode() == RecordStore::Mode::Off)
        return {Result::NoRecords,
                QStringLiteral("no service records are kept (Records_Database is off)"), QString()};
    const ReportBuild build = BuildServiceReport(store, request, label, madeBy);
    if (!build.data)
        return {build.unreadable ? Result::Unreadable : Result::NoRecords, build.problem,
                QString()};
    if (!WriteServiceReport(*build.data, paper, path, &why))
        return cannotWrite();
    const QString number = build.data->reportNumber();
    return {Result::Written, QStringLiteral("Report %1 written to %2").arg(number, path), number};
}
