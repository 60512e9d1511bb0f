#include "FormParts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QString IndexedName(const char* base, int index) {
    return QStringLiteral("%1_%2").arg(QLatin1String(base)).arg(index);
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLineEdit* MakeBox(QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

QLabel* MakeLabel(QWidget* parent, const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption, parent);
    if (buddy) {
        label->setObjectName(QStringLiteral("Label_") + buddy->objectName());
        label->setBuddy(buddy);
        buddy->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    }
    return label;
}

QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    return frame;
}

void AddButtonPairs(QWidget* frame, QGridLayout* rows, std::initializer_list<ButtonSpec> buttons) {
    int i = 0;
    for (const ButtonSpec& spec : buttons) {
        QPushButton* b = MakeButton(frame, QLatin1String(spec.name), QLatin1String(spec.caption));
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
