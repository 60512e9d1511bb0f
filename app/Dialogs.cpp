#include "Dialogs.h"

#include <QFileDialog>

QMessageBox::StandardButton QtDialogs::message(QWidget* parent, const QString& text,
                                               const QString& title, QMessageBox::Icon icon,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.setAccessibleName(title);
    const int answer = box.exec();
    return QMessageBox::StandardButton(answer);
}

QString QtDialogs::openFileName(QWidget* parent, const QString& title, const QString& initial,
                                const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, initial, filter);
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& title, const QString& initial,
                                const QString& filter, const QString& defaultSuffix) {
    QFileDialog dialog(parent, title, initial, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!initial.isEmpty())
        dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
