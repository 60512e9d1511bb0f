/*
 * Lays a report out into pages of Items before anything is painted. A running y moves down the
 * body rectangle, room and newPage decide where pages break, and place appends to the last page.
 * Fonts, line heights and ascents are measured once per style on the device when the object is
 * built. paintPage later draws one stored page. Items whose single-line width is known are drawn
 * at a point, and the rest are wrapped inside their rectangle.
 */
#include "ReportPages.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace {

// Entries in kLooks; m_fonts, m_lineHeights and m_ascents are indexed the same way, by int(Style).
constexpr int kStyles = 5;

struct StyleLook {
    qreal points;
    QFont::Weight weight;
};

// By ReportPages::Style.
constexpr StyleLook kLooks[kStyles] = {
    {16, QFont::Bold}, {11.5, QFont::Bold},  {9, QFont::Normal},
    {9, QFont::Bold},  {7.5, QFont::Normal},
};

int styleIndex(ReportPages::Style style) {
    return int(style);
}

} // namespace

ReportPages::ReportPages(QPaintDevice* device, const QRectF& body, const QString& family)
    : m_device(device), m_body(body), m_dotsPerMm(device->logicalDpiY() / 25.4) {
    for (const StyleLook& look : kLooks) {
        QFont font(family);
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(look.points);
        font.setWeight(look.weight);
        // Any letter spacing turns the ligatures off, which would otherwise reach the file as
        // single glyphs: "fi" would read back as "\ufb01", and a search for "first" fail.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.05); // device dots: nothing to see
        m_fonts << font;
        m_lineHeights << QFontMetricsF(font, device).lineSpacing();
        m_ascents << QFontMetricsF(font, device).ascent();
    }
    // Starts with one empty page at the top of the body.
    m_pages.append(QList<Item>());
    m_y = m_body.top();
}

QFont ReportPages::font(Style style) const {
    return m_fonts.at(styleIndex(style));
}

qreal ReportPages::lineHeight(Style style) const {
    return m_lineHeights.at(styleIndex(style));
}

// Returns the height and, for a line that fits unwrapped, its advance; width 50 and advance 30
// give {line height, 30}. Wrapped text is measured in a box 1e6 high so nothing is clipped, and
// its advance is -1.
ReportPages::Measure ReportPages::measure(const QString& text, Style style, qreal width) const {
    const QFontMetricsF metrics(font(style), m_device);
    // Most cells are one short line: measuring their advance is far cheaper than wrapping.
    if (!text.contains(QLatin1Char('\n'))) {
        const qreal advance = metrics.horizontalAdvance(text);
        if (advance <= width)
            return {lineHeight(style), advance};
    }
    return {metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height(), -1};
}

ReportPages::Item ReportPages::textItem(const QRectF& rect, const QString& text, Style style,
                                        int flags) const {
    Item item{rect, text, style, flags, {}, false, -1};
    // Only top-aligned items get an advance; the rest keep -1 and are drawn wrapped in their
    // rectangle.
    if (flags & Qt::AlignTop)
        item.advance = measure(text, style, rect.width()).advance;
    return item;
}

void ReportPages::paintText(QPainter& painter, const Item& item) const {
    // An advance of 0 or more means a single line: x follows the alignment and the baseline sits
    // one ascent below the top. In a rectangle with left 10 and width 100, an advance of 30
    // aligned right starts at x 80.
    if (item.advance < 0) {
        painter.drawText(item.rect, item.flags, item.text);
        return;
    }
    qreal x = item.rect.left();
    if (item.flags & Qt::AlignRight)
        x = item.rect.right() - item.advance;
    else if (item.flags & Qt::AlignHCenter)
        x = item.rect.center().x() - item.advance / 2;
    painter.drawText(QPointF(x, item.rect.top() + m_ascents.at(styleIndex(item.style))), item.text);
}

void ReportPages::room(qreal height) {
    // Something taller than a page starts at the top of one and runs off its foot.
    if (m_y + height > m_body.bottom() && m_y > m_body.top())
        newPage();
}

void ReportPages::newPage() {
    m_pages.append(QList<Item>());
    m_y = m_body.top();
}

void ReportPages::place(Item item) {
    m_pages.last().append(std::move(item));
}

void ReportPages::text(const QString& text, Style style) {
    const qreal height = textHeight(text, style, m_body.width());
    room(height);
    place(textItem(QRectF(m_body.left(), m_y, m_body.width(), height), text, style,
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop));
    m_y += height;
}

void ReportPages::heading(const QString& text) {
    // Asks for room for the gap, the heading and two lines of what follows; at the top of a page
    // the gap is left out.
    const qreal before = lineHeight() * 0.8;
    const qreal height = textHeight(text, Style::Heading, m_body.width());
    // A heading alone at the foot of a page reads as the end of the section before it.
    room(before + height + 2 * lineHeight());
    if (m_y > m_body.top())
        m_y += before;
    place(textItem(QRectF(m_body.left(), m_y, m_body.width(), height), text, Style::Heading,
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop));
    m_y += height + lineHeight() * 0.3;
}

void ReportPages::pairs(const QList<std::pair<QString, QString>>& pairs) {
    // Labels take 30 % of the width less a 2 mm gap; each row is as tall as the taller of label
    // and value.
    const qreal labelWidth = m_body.width() * 0.3;
    const qreal valueWidth = m_body.width() - labelWidth;
    for (const auto& [label, value] : pairs) {
        const qreal height = qMax(textHeight(label, Style::Bold, labelWidth - mm(2)),
                                  textHeight(value, Style::Body, valueWidth));
        room(height);
        const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
        place(textItem(QRectF(m_body.left(), m_y, labelWidth - mm(2), height), label, Style::Bold,
                       flags));
        place(textItem(QRectF(m_body.left() + labelWidth, m_y, valueWidth, height), value,
                       Style::Body, flags));
        m_y += height;
    }
}

void ReportPages::tableHeading(const QList<Column>& columns, const QList<qreal>& widths) {
    qreal height = 0;
    for (int c = 0; c < columns.size(); ++c)
        height = qMax(height, textHeight(columns[c].heading, Style::Bold, widths[c] - mm(2)));
    // Room for the headings and two rows. Headings align to their bottom, and a rule item, with
    // rule true and height 0, follows 0.5 mm below, then a 0.7 mm gap.
    room(height + 2 * lineHeight());
    qreal x = m_body.left();
    for (int c = 0; c < columns.size(); ++c) {
        place(textItem(QRectF(x, m_y, widths[c] - mm(2), height), columns[c].heading, Style::Bold,
                       int(Qt::TextWordWrap | Qt::AlignBottom | columns[c].align)));
        x += widths[c];
    }
    m_y += height + mm(0.5);
    place({QRectF(m_body.left(), m_y, m_body.width(), 0), {}, Style::Body, 0, {}, true, -1});
    m_y += mm(0.7);
}

void ReportPages::table(const QList<Column>& columns, const QList<Row>& rows) {
    qreal shares = 0;
    for (const Column& column : columns)
        shares += column.share;
    QList<qreal> widths;
    for (const Column& column : columns)
        widths << m_body.width() * column.share / shares;

    tableHeading(columns, widths);
    const int count = int(columns.size());
    QList<Measure> measures(count);
    for (const Row& row : rows) {
        const Style style = row.emphasis ? Style::Bold : Style::Body;
        // Cells beyond the columns are ignored; a row with fewer cells leaves the rest of its
        // columns blank.
        const int cells = qMin(count, int(row.cells.size()));
        qreal height = 0;
        for (int c = 0; c < cells; ++c) {
            measures[c] = measure(row.cells[c], style, widths[c] - mm(2));
            height = qMax(height, measures[c].height);
        }
        // Unlike room, a table row breaks whenever it would pass the foot, and the headings are
        // repeated on the new page.
        if (m_y + height > m_body.bottom()) {
            newPage();
            tableHeading(columns, widths);
        }
        qreal x = m_body.left();
        for (int c = 0; c < cells; ++c) {
            // An empty cell places no item but still moves x by its column's width.
            if (!row.cells[c].isEmpty())
                place({QRectF(x, m_y, widths[c] - mm(2), height),
                       row.cells[c],
                       style,
                       int(Qt::TextWordWrap | Qt::AlignTop | columns[c].align),
                       {},
                       false,
                       measures[c].advance});
            x += widths[c];
        }
        m_y += height;
    }
}

// The painting is stored with its rectangle and called with it when the page is painted.
void ReportPages::picture(qreal height, Painting paint) {
    room(height);
    place({QRectF(m_body.left(), m_y, m_body.width(), height),
           {},
           Style::Body,
           0,
           std::move(paint),
           false,
           -1});
    m_y += height;
}

void ReportPages::space(qreal lines) {
    // Checks no page foot; the next item placed makes room itself.
    m_y += lineHeight() * lines;
}

void ReportPages::paintPage(int index, QPainter& painter) const {
    // Forgotten after each picture, which paints between save and restore, so the next text sets
    // its font afresh.
    int fontSet = -1; // a new font for every cell of a long table costs time
    for (const Item& item : m_pages.at(index)) {
        if (item.paint) {
            painter.save();
            item.paint(painter, item.rect);
            painter.restore();
            fontSet = -1;
        } else if (item.rule) {
            painter.setPen(QPen(Qt::black, mm(0.2)));
            painter.drawLine(item.rect.topLeft(), item.rect.topRight());
        } else {
            if (fontSet != styleIndex(item.style)) {
                fontSet = styleIndex(item.style);
                painter.setFont(font(item.style));
            }
            painter.setPen(Qt::black);
            paintText(painter, item);
        }
    }
}
