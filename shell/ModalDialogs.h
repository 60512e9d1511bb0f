#pragma once

#include "Dialogs.h"
#include "LinkContext.h"

// Every message box and chooser the program shows, counted by the link as a nested level for
// as long as it is on screen: a handler that runs while an operation's box waits for the
// technician runs inside that operation, as it would inside one of its waits.
class ModalDialogs : public Dialogs {
public:
    ModalDialogs(Dialogs& inner, LinkContext& links) : m_inner(inner), m_links(links) {}

    QMessageBox::StandardButton message(QWidget* parent, const QString& text, const QString& title,
                                        QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        const Modal modal(m_links);
        return m_inner.message(parent, text, title, icon, buttons, defaultButton);
    }
    QString openFileName(QWidget* parent, const QString& title, const QString& initial,
                         const QString& filter, const QString& defaultSuffix) override {
        const Modal modal(m_links);
        return m_inner.openFileName(parent, title, initial, filter, defaultSuffix);
    }
    QString saveFileName(QWidget* parent, const QString& title, const QString& initial,
                         const QString& filter, const QString& defaultSuffix) override {
        const Modal modal(m_links);
        return m_inner.saveFileName(parent, title, initial, filter, defaultSuffix);
    }

private:
    struct Modal {
        explicit Modal(LinkContext& links) : links(links) { links.enterModal(); }
        ~Modal() { links.leaveModal(); }
        Modal(const Modal&) = delete;
        Modal& operator=(const Modal&) = delete;
        LinkContext& links;
    };
    Dialogs& m_inner;
    LinkContext& m_links;
};
