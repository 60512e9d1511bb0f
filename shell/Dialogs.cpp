#include "Dialogs.h"

#include "LinkWait.h"

#include <QFileDialog>

namespace {
// Once the program is shutting down nothing waits for the technician: a question gets the
// answer that does nothing (No, Cancel) and a chooser is cancelled.
QMessageBox::StandardButton answerWhileShuttingDown(QMessageBox::StandardButtons buttons) {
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
    return QMessageBox::StandardButton(answer);
}

namespace {
// The file chosen in a chooser that starts at `initial`; a name typed without an extension
// gets defaultSuffix (the chooser adds it before it looks for the file).
QString chosenFile(QWidget* parent, const QString& title, const QString& initial,
                   const QString& filter, const QString& defaultSuffix,
                   QFileDialog::AcceptMode mode) {
    if (LinkShuttingDown())
        return {};
    QFileDialog dialog(parent, title, initial, filter);
    dialog.setAcceptMode(mode);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (!initial.isEmpty())
        dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
} // namespace

QString QtDialogs::openFileName(QWidget* parent, const QString& title, const QString& initial,
                                const QString& filter, const QString& defaultSuffix) {
    return chosenFile(parent, title, initial, filter, defaultSuffix, QFileDialog::AcceptOpen);
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& title, const QString& initial,
                                const QString& filter, const QString& defaultSuffix) {
    return chosenFile(parent, title, initial, filter, defaultSuffix, QFileDialog::AcceptSave);
}
