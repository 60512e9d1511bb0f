/*
 * Turns report data into PDF bytes and writes them to disk. ServiceReportPdf lays the whole report
 * out first, so the page count is known before any page is painted, and then paints each page's
 * head, body and foot. ReportPathWritable checks a path before the work begins, and
 * WriteServiceReport hands the bytes to WriteFileAtomically.
 */
#include "ServiceReportWriter.h"

#include "AtomicFile.h"
#include "ReportPages.h"
#include "ServiceReportData.h"
#include "ServiceReportLayout.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

namespace {

// All page geometry below is in these device pixels, about 23.6 per millimetre.
constexpr int kDotsPerInch = 600;
// Left, top, right and bottom margins in millimetres, given to QPageLayout; the paint rectangle
// used below already excludes them.
const QMarginsF kMarginsMm(18, 14, 18, 14);
const QString kFontFamily = QStringLiteral("DejaVu Sans");

// The head of every page: what the page belongs to and where it stands in the whole.
void paintPageHead(QPainter& painter, const ReportPages& pages, const QRectF& head,
                   const QString& number, int page, int pageCount) {
    painter.setPen(Qt::black);
    painter.setFont(pages.font(ReportPages::Style::Small));
    painter.drawText(head, Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Calibrator Service Report ") + number);
    painter.drawText(head, Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("Page %1 of %2").arg(page).arg(pageCount));
    // The rule is drawn one small-text line plus 0.8 mm below the head's top edge.
    const qreal rule = head.top() + pages.lineHeight(ReportPages::Style::Small) + pages.mm(0.8);
    painter.setPen(QPen(Qt::black, pages.mm(0.2)));
    painter.drawLine(QPointF(head.left(), rule), QPointF(head.right(), rule));
}

void paintPageFoot(QPainter& painter, const ReportPages& pages, const QRectF& foot,
                   const ServiceReportData& data) {
    painter.setPen(Qt::black);
    painter.setFont(pages.font(ReportPages::Style::Small));
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("%1 serial number %2").arg(data.model, data.serial));
    painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom, data.madeBy);
}

} // namespace

QByteArray ServiceReportPdf(const ServiceReportData& data, ReportPaper paper) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setTitle(QStringLiteral("Calibrator Service Report %1: %2 serial number %3")
                            .arg(data.reportNumber(), data.model, data.serial));
        writer.setCreator(data.madeBy);
        writer.setResolution(kDotsPerInch);
        writer.setPageLayout(QPageLayout(ReportPageSize(paper), QPageLayout::Portrait, kMarginsMm,
                                         QPageLayout::Millimeter));

        // The head takes the top 6 mm, the foot the bottom 5 mm, and the body what remains less a
        // 2 mm gap on each side. For example, a 297 mm tall page with 14 mm margins has a 269 mm
        // paint area and a body of 269 − 6 − 5 − 4 = 254 mm.
        const QRectF page(QPointF(0, 0), writer.pageLayout().paintRectPixels(kDotsPerInch).size());
        const qreal dotsPerMm = kDotsPerInch / 25.4;
        const QRectF head(page.left(), page.top(), page.width(), 6 * dotsPerMm);
        const QRectF foot(page.left(), page.bottom() - 5 * dotsPerMm, page.width(), 5 * dotsPerMm);
        const QRectF body(page.left(), head.bottom() + 2 * dotsPerMm, page.width(),
                          foot.top() - head.bottom() - 4 * dotsPerMm);

        ReportPages pages(&writer, body, kFontFamily);
        // The layout must run before any painting, because pageCount() is only known afterwards
        // and every head needs "Page n of m".
        LayOutServiceReport(data, pages);

        QPainter painter(&writer);
        const QString number = data.reportNumber();
        for (int i = 0; i < pages.pageCount(); ++i) {
            // newPage is called only between pages, because the writer starts with one page
            // already open.
            if (i > 0)
                writer.newPage();
            paintPageHead(painter, pages, head, number, i + 1, pages.pageCount());
            pages.paintPage(i, painter);
            paintPageFoot(painter, pages, foot, data);
        }
    }
    return buffer.data();
}

bool ReportPathWritable(const QString& path, QString* why) {
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QFileInfo target(path);
    // A directory or other non-file at the path is refused, while a file that does not exist yet
    // is accepted.
    if (target.exists() && !target.isFile())
        return fail(QStringLiteral("%1 is not a regular file").arg(path));
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        return fail(QStringLiteral("the folder %1 does not exist").arg(folder.filePath()));
    // Permissions alone do not tell (an administrator passes every check, a read-only file
    // system fails none): a file actually made there does.
    QTemporaryFile probe(folder.filePath() + QStringLiteral("/.k500report-XXXXXX"));
    // The probe is a QTemporaryFile, which removes its file when it goes out of scope, so the
    // check leaves nothing behind in the folder.
    if (!probe.open())
        return fail(QStringLiteral("the folder %1 takes no new file: %2")
                        .arg(folder.filePath(), probe.errorString()));
    return true;
}

bool WriteServiceReport(const ServiceReportData& data, ReportPaper paper, const QString& path,
                        QString* error) {
    return WriteFileAtomically(path, ServiceReportPdf(data, paper), error);
}
