#pragma once

#include <QGuiApplication>

// The hourglass for as long as a handler waits for the calibrator. Handlers may nest (an
// exchange keeps the window live), and the cursor stack of the application nests with them.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
