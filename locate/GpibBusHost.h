#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// A message for the technician, shown once the work that led to it is over.
struct OptionsNotice {
    OptionsNotice(QString text = {}, QString title = {},
                  QMessageBox::Icon icon = QMessageBox::NoIcon)
        : text(std::move(text)), title(std::move(title)), icon(icon) {}
    QString text;
    QString title; // empty: the program's title
    QMessageBox::Icon icon;
};

// What the work on the GPIB bus needs of the window it runs for.
struct GpibBusHost {
    // The window is closing or the program ends: the work stops at its next step.
    std::function<bool()> stopRequested;
    std::function<void(const OptionsNotice& notice)> showNotice;
    // Asks "Use this instrument?" under the text naming the instruments found so far.
    std::function<bool(const QString& found)> confirmUse;
    // The instrument to use is at `address` now.
    std::function<void(short address)> takeAddress;
};
