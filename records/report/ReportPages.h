#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class QPaintDevice;

// Lays a document out on pages of a fixed body area: text wrapped to the width, tables whose
// heading row repeats on every page they run onto, pictures kept whole on one page. What goes
// where is recorded page by page before anything is painted, so that the page count is known
// when the first page is drawn ("Page 1 of 7"). Measures with the fonts as the target device
// renders them; all lengths are in that device's units.
class ReportPages {
public:
    enum class Style { Title, Heading, Body, Bold, Small };

    struct Column {
        QString heading;
        qreal share = 1; // of the body width, against the other columns' shares
        Qt::Alignment align = Qt::AlignLeft;
    };
    struct Row {
        QStringList cells;
        bool emphasis = false; // drawn bold: a failure must not read like the lines around it
    };
    using Painting = std::function<void(QPainter&, const QRectF&)>;

    ReportPages(QPaintDevice* device, const QRectF& body, const QString& family);

    void text(const QString& text, Style style = Style::Body);
    void heading(const QString& text); // kept on a page with at least the next line or two
    // Label and value pairs in two columns, labels bold.
    void pairs(const QList<std::pair<QString, QString>>& pairs);
    void table(const QList<Column>& columns, const QList<Row>& rows);
    void picture(qreal height, Painting paint);
    void space(qreal lines = 1);

    int pageCount() const { return int(m_pages.size()); }
    void paintPage(int index, QPainter& painter) const;

    QFont font(Style style) const;
    qreal lineHeight(Style style = Style::Body) const;
    qreal mm(qreal millimetres) const { return millimetres * m_dotsPerMm; }

private:
    struct Item {
        QRectF rect;
        QString text;
        Style style = Style::Body;
        int flags = 0;
        Painting paint; // a picture when set
        bool rule = false;
        qreal advance = -1; // the width of a text that fits on one line, else -1
    };
    struct Measure {
        qreal height;
        qreal advance; // as in Item
    };

    Measure measure(const QString& text, Style style, qreal width) const;
    qreal textHeight(const QString& text, Style style, qreal width) const {
        return measure(text, style, width).height;
    }
    // A text item of the rectangle; one line of text is drawn on its own baseline, which
    // spares the painter laying it out again (most cells of a long table are one line).
    Item textItem(const QRectF& rect, const QString& text, Style style, int flags) const;
    void paintText(QPainter& painter, const Item& item) const;
    void room(qreal height);
    void newPage();
    void place(Item item);
    void tableHeading(const QList<Column>& columns, const QList<qreal>& widths);

    QPaintDevice* m_device;
    QRectF m_body;
    qreal m_dotsPerMm;
    QList<QFont> m_fonts; // by Style
    QList<qreal> m_lineHeights;
    QList<qreal> m_ascents;
    QList<QList<Item>> m_pages;
    qreal m_y = 0;
};
