#pragma once

#include <QPointer>
#include <QPushButton>

// The Cancel of a window's long operations (objectName "Command_Cancel", caption "&Cancel"):
// enabled only while such an operation runs, reached by a click, its mnemonic Alt+C, or Escape
// anywhere in its scope, the window or frame it sits in (a control that takes Escape itself,
// such as the cell editor, keeps it). The keyboard focus moves to it when an operation starts.
// Pressing it only records the request: the operation asks requested() between its exchanges and
// ends after the one in progress, leaving any access mode as it always does. The button never sends
// anything itself, since it is pressed inside the operation's wait.
class CancelButton : public QPushButton {
    Q_OBJECT
public:
    // `scope` is where Escape reaches the button from; the button is its child.
    explicit CancelButton(QWidget* scope);

    bool requested() const { return m_requested; }

    // The button's time of use: one operation's run, from construction to destruction.
    // Operations nest (a store that reloads afterwards); the outermost one ends the use.
    class Running {
    public:
        explicit Running(CancelButton* button);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        QPointer<CancelButton> m_button;
        bool m_outermost;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void request();

    bool m_requested = false;
    bool m_running = false;
};
