#pragma once

#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The controls of the windows carry the names their handlers know them by (the objectName);
// a row of like controls carries the index after an underscore ("Text_Calfactor_2").
QString IndexedName(const char* base, int index);

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption);
QLineEdit* MakeBox(QWidget* parent, const QString& name);
// The label of an input box, with the box as its buddy so that a screen reader announces the
// box by it and the label's mnemonic reaches it.
QLabel* MakeLabel(QWidget* parent, const QString& caption, QWidget* buddy);
QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption);
