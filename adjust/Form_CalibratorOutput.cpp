/*
 * Builds the "Calibrator" window and its handlers. Each button opens its own Conversation for the
 * one exchange it makes. Setting the output sends the typed text after 'o', and only a plain
 * acceptance goes on to ask for the display with "X", whose lines fill the display label.
 */
#include "Form_CalibratorOutput.h"

#include "Conversation.h"
#include "FormParts.h"
#include "Reply.h"
#include "TypedText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Passed to every send of this window as the driver's timeout.
constexpr short kTimeout = 3;
}

Form_CalibratorOutput::Form_CalibratorOutput(AppContext& context, QWidget* parent)
    : ServiceWindow(context, QStringLiteral("Form_CalibratorOutput"), QStringLiteral("Calibrator"),
                    parent) {
    auto* grid = new QGridLayout(this);
    Text_SetOutput = MakeBox(this, QStringLiteral("Text_SetOutput"));
    grid->addWidget(MakeLabel(this, QStringLiteral("Output Setting"), Text_SetOutput), 0, 0);
    grid->addWidget(Text_SetOutput, 0, 1);
    QPushButton* set =
        MakeButton(this, QStringLiteral("Command_SetOutput"), QStringLiteral("Set Output"));
    grid->addWidget(set, 0, 2);
    connect(set, &QPushButton::clicked, this, &Form_CalibratorOutput::Command_SetOutput_Click);

    QPushButton* on =
        MakeButton(this, QStringLiteral("Command_OutputOn"), QStringLiteral("Output On"));
    QPushButton* standby =
        MakeButton(this, QStringLiteral("Command_Standby"), QStringLiteral("Standby"));
    grid->addWidget(on, 1, 1);
    grid->addWidget(standby, 1, 2);
    // Output On sends "S0" and Standby "S1"; their replies are not looked at.
    connect(on, &QPushButton::clicked, this, [this] { sendSwitch(QStringLiteral("S0")); });
    connect(standby, &QPushButton::clicked, this, [this] { sendSwitch(QStringLiteral("S1")); });

    Label_CalibratorDisplay = new QLabel(QStringLiteral("Calibrator Display"), this);
    Label_CalibratorDisplay->setObjectName(QStringLiteral("Label_CalibratorDisplay"));
    Label_CalibratorDisplay->setFrameShape(QFrame::Panel);
    Label_CalibratorDisplay->setFrameShadow(QFrame::Sunken);
    Label_CalibratorDisplay->setAccessibleName(QStringLiteral("Calibrator Display"));
    grid->addWidget(Label_CalibratorDisplay, 2, 0, 1, 3);

    QPushButton* exit = MakeButton(this, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));
    grid->addWidget(exit, 3, 2);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

// The setting goes out exactly as typed; only a plain acceptance is followed by a look at the
// calibrator's display.
void Form_CalibratorOutput::Command_SetOutput_Click() {
    Conversation talk(m_context, this);
    // The typed text is sent unchanged, with no check on its form.
    const QString reply = talk.send(QLatin1Char('o') + Text_SetOutput->text(), kTimeout);
    // Anything but exactly the Accepted code followed by a carriage return stops here, including
    // the empty reply when nothing was sent.
    if (talk.closing() || TrimSpaces(reply) != StatusCode::Accepted + QLatin1Char('\r'))
        return;
    const QString display = talk.send(QStringLiteral("X"), kTimeout);
    if (talk.closing())
        return;
    // The reply's lines, one under the other, without the last line end.
    QString shown = display;
    // A reply such as "A\rB\r\r" becomes "A\nB" for the label.
    while (shown.endsWith(QLatin1Char('\r')))
        shown.chop(1);
    Label_CalibratorDisplay->setText(shown.replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void Form_CalibratorOutput::sendSwitch(const QString& command) {
    Conversation talk(m_context, this);
    // The reply is dropped; a closing window makes this send nothing.
    talk.send(command, kTimeout);
}
