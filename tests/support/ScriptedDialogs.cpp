/*
 * Answers Dialogs calls from queues. Each call is recorded first, then the matching hook sees that
 * record, then the front scripted answer is taken, with fallbacks when the queue is empty.
 */
#include "ScriptedDialogs.h"

QMessageBox::StandardButton ScriptedDialogs::message(QWidget*, const QString& text,
                                                     const QString& title, QMessageBox::Icon icon,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
    // The message is recorded before the hook runs, so the hook already finds it in shown.
    shown.append({text, title, icon, buttons, defaultButton});
    if (onMessage)
        onMessage(shown.last());
    // A scripted answer is returned even when it is not among the box's buttons.
    if (!answers.isEmpty())
        return answers.takeFirst();
    if (defaultButton != QMessageBox::NoButton)
        return defaultButton;
    // For example, Ok|Cancel with no default gives Ok, while Yes|No gives NoButton.
    return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& title, const QString& initial,
                                      const QString& filter, const QString& defaultSuffix) {
    fileAsks.append({title, initial, filter, defaultSuffix});
    if (onFileAsk)
        onFileAsk(fileAsks.constLast());
    // An empty string is what a cancelled chooser returns.
    return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString& title, const QString& initial,
                                      const QString& filter, const QString& defaultSuffix) {
    fileAsks.append({title, initial, filter, defaultSuffix});
    if (onFileAsk)
        onFileAsk(fileAsks.constLast());
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
}

QStringList ScriptedDialogs::texts() const {
    QStringList out;
    for (const Shown& s : shown)
        out.append(s.text);
    return out;
}
