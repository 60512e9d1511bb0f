/*
 * QtDialogs puts the message box and the file choosers behind one interface. Each first asks
 * LinkShuttingDown() and, during shutdown, returns at once without showing anything. Otherwise the
 * message box takes the given default button and uses its title as the accessible name. The save
 * chooser fills in the initial name and appends the default suffix.
 */
#include "Dialogs.h"

#include "LinkWait.h"

#include <QFileDialog>

namespace {
// Once the program is shutting down nothing waits for the technician: a question gets the
// answer that does nothing (No, Cancel) and a chooser is cancelled.
QMessageBox::StandardButton answerWhileShuttingDown(QMessageBox::StandardButtons buttons) {
    // The order sets the preference: Yes|No gives No, Ok|Cancel gives Cancel, and buttons holding
    // none of the three give NoButton.
    for (QMessageBox::StandardButton b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
        if (buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}
} // namespace

QMessageBox::StandardButton QtDialogs::message(QWidget* parent, const QString& text,
                                               const QString& title, QMessageBox::Icon icon,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton) {
    if (LinkShuttingDown())
        return answerWhileShuttingDown(buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.setAccessibleName(title);
    const int answer = box.exec();
    // exec() returns the value of the chosen standard button, cast back here.
    return QMessageBox::StandardButton(answer);
}

QString QtDialogs::openFileName(QWidget* parent, const QString& title, const QString& initial,
                                const QString& filter) {
    if (LinkShuttingDown())
        return {};
    return QFileDialog::getOpenFileName(parent, title, initial, filter);
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& title, const QString& initial,
                                const QString& filter, const QString& defaultSuffix) {
    if (LinkShuttingDown())
        return {};
    QFileDialog dialog(parent, title, initial, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A typed name without a suffix gets it, so "trace" becomes "trace.csv".
    dialog.setDefaultSuffix(defaultSuffix);
    // AnyFile lets a file that does not exist yet be chosen.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!initial.isEmpty())
        dialog.selectFile(initial);
    // A rejected dialog or an empty selection returns an empty string, the same as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
