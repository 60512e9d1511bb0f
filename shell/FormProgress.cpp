/*
 * A small top-level window with a bar and a label. SetMaxLines or SetMaxCharacters resets it and
 * chooses what ProgressText counts in the reply so far: carriage returns or characters.
 */
#include "FormProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

FormProgress::FormProgress(QWidget* parent)
    : QWidget(parent, Qt::Window), ProgressBar1(new QProgressBar(this)),
      LabelMessage(new QLabel(QStringLiteral("Message"), this)) {
    setObjectName(QStringLiteral("FormProgress"));
    setWindowTitle(QStringLiteral("Download Progress"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setAccessibleName(QStringLiteral("Download Progress"));
    LabelMessage->setObjectName(QStringLiteral("LabelMessage"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    layout->addWidget(LabelMessage);
    resize(360, 90);
}

void FormProgress::Reset() {
    ProgressBar1->setValue(0);
    LabelMessage->setText(QStringLiteral("Waiting for reply..."));
}

void FormProgress::SetMaxLines(short NewMax) {
    Reset();
    m_countLines = true;
    // A maximum of zero or less keeps the one already set, 100 at first.
    if (NewMax > 0)
        ProgressBar1->setMaximum(NewMax);
}

void FormProgress::SetMaxCharacters(short NewMax) {
    Reset();
    m_countLines = false;
    if (NewMax > 0)
        ProgressBar1->setMaximum(NewMax);
}

void FormProgress::ProgressText(const QString& text) {
    // With a maximum of 10 lines, a reply holding 4 carriage returns sets the bar to 4, while 10
    // or more leave it where it was.
    const qsizetype count = m_countLines ? text.count(QLatin1Char('\r')) : text.size();
    // The bar never reaches its maximum from here: a count at or above it freezes the bar.
    if (ProgressBar1->maximum() > count)
        ProgressBar1->setValue(int(count));
    // The label shows the character count followed by a space, whichever way the bar counts.
    LabelMessage->setText(QString::number(text.size()) + QLatin1Char(' '));
}

void FormProgress::Increment() {
    // Steps by one and stops at the maximum.
    if (ProgressBar1->maximum() > ProgressBar1->value())
        ProgressBar1->setValue(ProgressBar1->value() + 1);
}
