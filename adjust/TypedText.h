#pragma once

#include "NumberFormat.h"
#include "TextTrim.h"

#include <QLineEdit>
#include <QString>

// What the technician typed into a box, as a number: its leading number, 0 when the text
// does not start with one.
inline double TypedNumber(const QLineEdit* box) {
    return LeadingNumber(box->text());
}
