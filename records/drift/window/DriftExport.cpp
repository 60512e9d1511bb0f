#include "DriftExport.h"

#include "AtomicFile.h"

#include <QBuffer>
#include <QChartView>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>

bool ExportDriftPdf(QChartView* view, const QString& title, const QStringList& figures,
                    const QString& path, QString* error) {
    // Drawn in memory and written whole: QPdfWriter says nothing of a write that fails, and a
    // file that was there stays as it was until the new one is complete.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setResolution(300);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("k500setup"));
    QPainter painter(&writer);
    if (!painter.isActive()) {
        *error = QStringLiteral("cannot draw into the file");
        return false;
    }
    const QRect page = painter.viewport();
    const int line = writer.resolution() / 5; // a fifth of an inch
    QFont font = painter.font();
    // Letters as letters: no ligatures, so that the text reads back as it was written.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, page.width(), line * 2), Qt::AlignLeft | Qt::AlignVCenter, title);
    font.setPointSize(9);
    painter.setFont(font);
    // The figures in a column at the right; the chart takes the rest of the page.
    const int column = page.width() / 4;
    int y = line * 3;
    for (const QString& text : figures) {
        if (text.isEmpty())
            continue;
        const QRect box(page.width() - column, y, column, line * 3);
        const QRect used = painter.boundingRect(box, Qt::TextWordWrap, text);
        painter.drawText(box, Qt::TextWordWrap, text);
        y += used.height() + line / 2;
    }
    view->render(&painter,
                 QRectF(0, line * 3, page.width() - column - line, page.height() - line * 3),
                 view->viewport()->rect());
    if (!painter.end()) {
        *error = QStringLiteral("cannot draw into the file");
        return false;
    }
    return WriteFileAtomically(path, pdf.data(), error);
}

bool ExportDriftPng(QChartView* view, const QString& path, QString* error) {
    const QPixmap image = view->grab();
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&png, "PNG")) {
        *error = QStringLiteral("cannot draw the plot");
        return false;
    }
    return WriteFileAtomically(path, png.data(), error);
}
