/*
 * Connects the active instrument driver to a simulated calibrator on a serial port, and drives
 * window widgets found by object name.
 */
#include "SimBench.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// f is declared before sim and port, so it is built before addSim is called on it.
SimBench::SimBench(int portNumber)
    : sim(f.addSim(portNumber)), port(&f.context->settings()) {
    LoadActiveInstrument(*f.context);
    port.setCommPort(portNumber);
    f.context->activeDriver()->SetCommControl(&port);
}

void ClickControl(QWidget* window, const QString& name) {
    auto* b = window->findChild<QAbstractButton*>(name);
    QVERIFY2(b && b->isEnabled(), qPrintable(name));
    // Radio buttons and check boxes are clicked 8 px in from the left; other buttons get the
    // centre.
    const bool marked = b->isCheckable() && !qobject_cast<QPushButton*>(b);
    QTest::mouseClick(b, Qt::LeftButton, {}, marked ? QPoint(8, b->height() / 2) : QPoint());
}

void TypeInto(QWidget* window, const QString& name, const QString& text) {
    auto* box = window->findChild<QLineEdit*>(name);
    QVERIFY2(box, qPrintable(name));
    box->clear();
    QTest::keyClicks(box, text);
}
