#pragma once

#include "Dialogs.h"

#include <QList>
#include <QStringList>

#include <functional>

// Answers the utility's message boxes and file choosers from a script and records every
// message, so a test can assert what the technician would have seen. With nothing scripted
// a message box is answered with its default button (OK when it has none) and a file
// chooser is cancelled: a test never hangs on a dialog.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString text;
        QString title;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };

    QMessageBox::StandardButton message(QWidget* parent, const QString& text, const QString& title,
                                        QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& initial,
                         const QString& filter, const QString& defaultSuffix) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& initial,
                         const QString& filter, const QString& defaultSuffix) override;

    QList<Shown> shown;                         // every message, in order
    QStringList texts() const;                  // their texts
    QList<QMessageBox::StandardButton> answers; // taken in order by message()
    QStringList openAnswers;                    // taken in order by openFileName()
    QStringList saveAnswers;                    // taken in order by saveFileName()
    struct FileAsk {
        QString title, initial, filter, defaultSuffix;
    };
    QList<FileAsk> fileAsks; // every file chooser shown
    // Runs when a file chooser is shown, before it is answered (e.g. to act during it).
    std::function<void(const FileAsk&)> onFileAsk;
    // Runs when a message is shown, before it is answered (e.g. to act during the box).
    std::function<void(const Shown&)> onMessage;
};
