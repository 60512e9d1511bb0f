#pragma once

#include "ReportPaper.h"

#include <QByteArray>
#include <QString>

struct ServiceReportData;

// The report as the bytes of a PDF/A-1b document: every font embedded, the title and the
// program that made it in the document's information and its XMP metadata, the report
// number and "Page n of m" at the head of every page.
QByteArray ServiceReportPdf(const ServiceReportData& data, ReportPaper paper);

// Whether a file can be put at path, found out before any work by making (and removing) a
// file beside it: its folder exists and takes new files, and nothing but a regular file
// stands at the path. *why says what stands in the way.
bool ReportPathWritable(const QString& path, QString* why = nullptr);

// Writes the report to path all or nothing (a failed write leaves no file, nor a part of
// one, and any earlier file there as it was).
bool WriteServiceReport(const ServiceReportData& data, ReportPaper paper, const QString& path,
                        QString* error = nullptr);
