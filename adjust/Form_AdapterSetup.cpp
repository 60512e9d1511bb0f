/*
 * Builds the "Adapter Mode Setup" window: a column holding only an Exit button that closes it,
 * sized to 320 by 200 and centred.
 */
#include "Form_AdapterSetup.h"

#include "CentreForm.h"
#include "FormParts.h"

#include <QPushButton>
#include <QVBoxLayout>

Form_AdapterSetup::Form_AdapterSetup(AppContext& context, QWidget* parent)
    : ServiceWindow(context, QStringLiteral("Form_AdapterSetup"),
                    QStringLiteral("Adapter Mode Setup"), parent) {
    auto* column = new QVBoxLayout(this);
    QPushButton* exit = MakeButton(this, QStringLiteral("Command_Exit"), QStringLiteral("Exit"));
    // The stretch above pushes Exit to the bottom of the column.
    column->addStretch();
    column->addWidget(exit, 0, Qt::AlignRight);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    resize(320, 200);
    CentreForm(this);
}
