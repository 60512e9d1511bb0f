#pragma once

#include "ReportPaper.h"
#include "ServiceReportBuilder.h"

class RecordStore;

// A report made from the records and written to a file, as the command and the Service
// Records window both make it: the path tried first, then the report built, then written all
// or nothing. Nothing is written unless the result is Written.
struct ServiceReportFile {
    enum class Result {
        Written,
        NoRecords,   // none of the calibrator, or of the period
        CannotWrite, // the path, or the write itself
        Unreadable,  // the records could not be read
    };
    Result result = Result::CannotWrite;
    QString message;      // what went wrong, in words; on success "Report N written to PATH"
    QString reportNumber; // when written
};

ServiceReportFile MakeServiceReportFile(const RecordStore& store, const ReportRequest& request,
                                        const QString& path, ReportPaper paper,
                                        const RangeLabeller& label, const QString& madeBy);
