#pragma once

#include <QFont>
#include <QRectF>

class QPainter;
struct ReportDriftRow;

// A factor's history drawn small, as lines and shapes (it stays sharp at any zoom and is
// text, not pixels, in the PDF): the values as left at each service, a dot each, the fitted
// line through them when there is one, the first and last year below and the lowest and
// highest value beside. Nothing is drawn translucent (PDF/A-1 has no transparency).
void PaintDriftPlot(QPainter& painter, const QRectF& area, const ReportDriftRow& row,
                    const QFont& labels);
