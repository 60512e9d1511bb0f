#pragma once

#include <QString>
#include <QStringView>

// Trimming as the calibrator's texts need it. QString::trimmed() also takes CR and LF, which
// in a reply are data (a status code is judged with the CR after it).

// Removes spaces at both ends, nothing else.
inline QString TrimSpaces(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin).toString();
}

// Removes spaces and tabs at both ends.
inline QString TrimBlanks(QStringView text) {
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}
