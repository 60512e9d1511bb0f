#pragma once

#include <QChar>
#include <QStringView>
#include <QValidator>

#include <optional>

// The ".cal" and ".spec" files are written in a single-byte code page (Latin-1: every
// character up to U+00FF is one byte). A character above it has no byte there and would come
// back from the file as "?", so text meant for a file is checked before it is taken.

// The first character of `text` that the files cannot hold, or nothing when all fit.
std::optional<QChar> CharOutsideFileCodePage(QStringView text);

// For a text box whose text ends up in a file: a keystroke or paste that would bring in a
// character the files cannot hold is refused.
class FileCodePageValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
