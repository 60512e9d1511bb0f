#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Every message box and file chooser of the utility goes through this seam, so that tests
// can answer them. The production version shows Qt's own dialogs.
class Dialogs {
public:
    // The title of a message box when its caller gives none: the program's title.
    static constexpr const char* kAppTitle = "K500SETUP";

    virtual ~Dialogs() = default;

    // Shows a message and returns the button pressed (the default one when the box is
    // closed without a choice).
    virtual QMessageBox::StandardButton
    message(QWidget* parent, const QString& text, const QString& title = QLatin1String(kAppTitle),
            QMessageBox::Icon icon = QMessageBox::NoIcon,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;

    // The file chosen to open or to save to, or an empty text when the chooser was cancelled.
    // A name typed without an extension gets defaultSuffix.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& initial,
                                 const QString& filter, const QString& defaultSuffix) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& initial,
                                 const QString& filter, const QString& defaultSuffix) = 0;
};

class QtDialogs : public Dialogs {
public:
    QMessageBox::StandardButton message(QWidget* parent, const QString& text, const QString& title,
                                        QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& initial,
                         const QString& filter, const QString& defaultSuffix) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& initial,
                         const QString& filter, const QString& defaultSuffix) override;
};
