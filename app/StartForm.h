#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The title screen, shown as the About box: product title, logos and program version.
class StartForm : public QDialog {
    Q_OBJECT
public:
    // The house colour of the title texts and lines.
    static constexpr QRgb kHouseColour = qRgb(0, 97, 165);

    explicit StartForm(QWidget* parent = nullptr);

    // The OK button is hidden until the caller asks for it.
    void showOkButton();

    // "V" major "." minor, as the program's version gives them.
    static QString versionText(int major, int minor);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeBelowCentre();

    QLabel* VerLab;
    QPushButton* OKBut;
    bool m_placed = false;
};
