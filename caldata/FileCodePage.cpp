/*
 * Finds the first character above U+00FF in text, and makes a text box refuse any edit that
 * contains one.
 */
#include "FileCodePage.h"

std::optional<QChar> CharOutsideFileCodePage(QStringView text) {
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return c;
    return std::nullopt;
}

// Returns only Invalid or Acceptable, never Intermediate, so one such character refuses the whole
// edit; the caret position is left unchanged.
QValidator::State FileCodePageValidator::validate(QString& input, int&) const {
    return CharOutsideFileCodePage(input) ? Invalid : Acceptable;
}
