#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The controls of these windows carry the names their handlers know them by; a row of like
// controls carries the index after an underscore ("Text_Calfactor_2").
QString IndexedName(const char* base, int index);

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption);
QLineEdit* MakeBox(QWidget* parent, const QString& name);
// The label of an input box, with the box as its buddy so that a screen reader announces the
// box by it and the label's mnemonic reaches it.
QLabel* MakeLabel(QWidget* parent, const QString& caption, QWidget* buddy);
QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption);

struct ButtonSpec {
    const char* name;
    const char* caption;
    std::function<void()> clicked;
};
// Buttons two to a row in a frame's grid, from its first row on.
void AddButtonPairs(QWidget* frame, QGridLayout* rows, std::initializer_list<ButtonSpec> buttons);

// A labelled box with a "Set" button beside it, on one row of a grid; returns the box.
QLineEdit* AddSetRow(QWidget* frame, QGridLayout* rows, int row, const QString& label,
                     const QString& boxName, const QString& buttonName,
                     std::function<void()> clicked);
