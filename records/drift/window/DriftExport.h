#pragma once

#include <QString>
#include <QStringList>

class QChartView;

// The drift plot written to a file: as a vector PDF (an A4 landscape page: the title and the
// figures as text, the chart drawn as lines and shapes, not pixels) or as a PNG image of the
// chart as shown. False, with `error` set, when the file cannot be written.
bool ExportDriftPdf(QChartView* view, const QString& title, const QStringList& figures,
                    const QString& path, QString* error);
bool ExportDriftPng(QChartView* view, const QString& path, QString* error);
