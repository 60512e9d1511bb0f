#pragma once

#include "AppFixture.h"
#include "SerialPortObject.h"

#include <QStringList>

// A simulated calibrator on a serial port that the application's active driver talks to: the
// bench every window test starts from.
struct SimBench {
    explicit SimBench(int portNumber = 3);

    // Opens window W as the main window's button would: one instance, shown.
    template <typename W> W* open() {
        W* w = f.context->window<W>([this] { return new W(*f.context); });
        w->show();
        return w;
    }
    QStringList log() const { return sim.model.commandLog(); }
    void clearLog() { sim.model.clearCommandLog(); }

    AppFixture f;
    SimPort& sim;
    SerialPortObject port;
};

// Clicks the named button of a window as a technician would; it must exist and be enabled.
// Option buttons and check boxes are clicked on their mark, not on blank layout space.
void ClickControl(QWidget* window, const QString& name);

// Replaces the text of the named line edit by typing into it.
void TypeInto(QWidget* window, const QString& name, const QString& text);
