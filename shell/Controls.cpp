/*
 * Factories for the windows' controls: each creates its widget as a child of `parent`, which then
 * owns it, and gives it the objectName its handlers find it by.
 */
#include "Controls.h"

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
    // Off so that taking the focus does not make the button a dialog's default, pressed by Enter.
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
        // A label without a buddy gets no objectName. The accessible name drops the mnemonic
        // marker: "&Serial" becomes "Serial".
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
