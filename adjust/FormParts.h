#pragma once

#include "Controls.h"

#include <QString>

#include <functional>
#include <initializer_list>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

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
