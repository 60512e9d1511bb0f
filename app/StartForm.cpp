/*
 * Builds the title dialog: two drawn marks on either side of a boxed two-line title, a version
 * label, and an OK button. The button stays hidden unless showOkButton is called, as the About
 * entry does. On its first showing the dialog places itself below the centre of its screen.
 */
#include "StartForm.h"

#include "CentreForm.h"
#include "Twips.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#ifndef K500_VERSION_MAJOR
// Without version numbers from the build, the label reads V0.0.
#define K500_VERSION_MAJOR 0
#define K500_VERSION_MINOR 0
#endif

namespace {
// A plain drawn mark in place of a picture file.
QPixmap logo(int size, const QColor& colour, bool ring) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen width is a twelfth of the size: about 5.3 pixels for the 64-pixel marks used here.
    p.setPen(QPen(colour, size / 12.0));
    if (ring) {
        // The ring spans 80% of the square, with a hand from the centre towards the upper right.
        // The other mark is a filled bar, 80% wide and half as tall, centred in the square.
        p.drawEllipse(QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8));
        p.drawLine(QPointF(size * 0.5, size * 0.5), QPointF(size * 0.75, size * 0.3));
    } else {
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(size * 0.1, size * 0.25, size * 0.8, size * 0.5), 4, 4);
    }
    return pixmap;
}

QLabel* titleLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font(QStringLiteral("Arial Black"), 20);
    font.setWeight(QFont::Black);
    label->setFont(font);
    return label;
}

QFrame* line(const char* name, QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::HLine);
    f->setLineWidth(2);
    return f;
}
} // namespace

StartForm::StartForm(QWidget* parent)
    : QDialog(parent), VerLab(new QLabel(QStringLiteral("Version x.x [xx/xx/xx]"), this)),
      OKBut(new QPushButton(QStringLiteral("&OK"), this)) {
    setObjectName(QStringLiteral("StartForm"));
    setWindowTitle(QStringLiteral("V700 Series Setup Utility"));
    VerLab->setObjectName(QStringLiteral("VerLab"));
    OKBut->setObjectName(QStringLiteral("OKBut"));
    OKBut->setVisible(false);
    connect(OKBut, &QPushButton::clicked, this, &QDialog::accept);

    auto* shape = new QFrame(this);
    shape->setObjectName(QStringLiteral("Shape2"));
    shape->setFrameShape(QFrame::Box);
    shape->setLineWidth(2);
    auto* inner = new QVBoxLayout(shape);
    QLabel* title0 = titleLabel("TitleLab(0)", QStringLiteral("V700 SERIES"), shape);
    QLabel* title1 = titleLabel("TitleLab(1)", QStringLiteral("SETUP UTILITY"), shape);
    QFrame* line0 = line("TitleLine(0)", shape);
    QFrame* line1 = line("TitleLine(1)", shape);
    inner->addWidget(line0);
    inner->addWidget(title0, 0, Qt::AlignCenter);
    inner->addWidget(title1, 0, Qt::AlignCenter);
    inner->addWidget(line1);

    const QColor house = QColor::fromRgb(kHouseColour);
    auto* compLogo = new QLabel(this);
    compLogo->setObjectName(QStringLiteral("CompLogo"));
    compLogo->setPixmap(logo(64, house, false));
    auto* image5 = new QLabel(this);
    image5->setObjectName(QStringLiteral("Image5"));
    image5->setPixmap(logo(64, house, true));

    auto* top = new QHBoxLayout;
    top->addWidget(compLogo);
    top->addWidget(shape, 1);
    top->addWidget(image5);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(VerLab);
    bottom->addStretch();
    bottom->addWidget(OKBut);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);

    // Load: each step stands on its own.
    QPalette text = palette();
    text.setColor(QPalette::WindowText, house);
    // The labels, box and lines take the house colour as their WindowText colour.
    for (QWidget* w : std::initializer_list<QWidget*>{VerLab, shape, title0, title1, line0, line1})
        w->setPalette(text);
    VerLab->setText(versionText(K500_VERSION_MAJOR, K500_VERSION_MINOR));
}

QString StartForm::versionText(int major, int minor) {
    // Major 2 and minor 5 give V2.5; the minor number is not padded, so 2 and 10 give V2.10.
    return QStringLiteral("V%1.%2").arg(major).arg(minor);
}

void StartForm::showOkButton() {
    OKBut->setVisible(true);
    OKBut->setDefault(true);
}

void StartForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The dialog is placed on its first showing only, so if it is shown again it stays where it
    // was.
    if (!m_placed) {
        m_placed = true;
        placeBelowCentre();
    }
}

void StartForm::placeBelowCentre() {
    // Unlike the other windows, the title screen sits 500 twips below the centre.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Centring uses the whole screen's geometry and the frame size, so the title bar is counted.
    const QRect area = screen->geometry();
    const QPointF at = CentredPosition(area.size(), frameGeometry().size());
    // The offset is 500 twips converted to pixels at this window's vertical resolution.
    move(area.topLeft() + QPoint(qRound(at.x()), qRound(at.y()) + TwipsToPixelsY(this, 500)));
}
