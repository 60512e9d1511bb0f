#pragma once

#include "NumberFormat.h"

#include <QLineEdit>
#include <QString>

// What the technician typed into a box, as a number: its leading number, 0 when the text
// does not start with one.
inline double TypedNumber(const QLineEdit* box) {
    return LeadingNumber(box->text());
}

// A reply with the blanks at its ends removed; its line ends stay, because some checks look
// for a status code followed by CR.
inline QString TrimBlanks(const QString& reply) {
    qsizetype first = 0;
    qsizetype last = reply.size();
    while (first < last && reply.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && reply.at(last - 1) == QLatin1Char(' '))
        --last;
    return reply.mid(first, last - first);
}
