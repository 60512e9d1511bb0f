/*
 * Lays out recurring form parts in a frame's grid: rows of paired buttons, and labelled boxes with
 * a "Set" button, each wired to its handler with the frame as the connection's context.
 */
#include "FormParts.h"

#include "Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void AddButtonPairs(QWidget* frame, QGridLayout* rows, std::initializer_list<ButtonSpec> buttons) {
    int i = 0;
    for (const ButtonSpec& spec : buttons) {
        QPushButton* b = MakeButton(frame, QLatin1String(spec.name), QLatin1String(spec.caption));
        // The i-th button goes to row i / 2, column i % 2, so the fifth (i = 4) starts row 2 at
        // column 0.
        rows->addWidget(b, i / 2, i % 2);
        QObject::connect(b, &QPushButton::clicked, frame, spec.clicked);
        ++i;
    }
}

QLineEdit* AddSetRow(QWidget* frame, QGridLayout* rows, int row, const QString& label,
                     const QString& boxName, const QString& buttonName,
                     std::function<void()> clicked) {
    QLineEdit* box = MakeBox(frame, boxName);
    QPushButton* set = MakeButton(frame, buttonName, QStringLiteral("Set"));
    rows->addWidget(MakeLabel(frame, label, box), row, 0);
    rows->addWidget(box, row, 1);
    rows->addWidget(set, row, 2);
    QObject::connect(set, &QPushButton::clicked, frame, std::move(clicked));
    return box;
}
