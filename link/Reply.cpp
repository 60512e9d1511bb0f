/*
 * Splits replies into lines or fields after turning CR LF and lone LF into CR, so that one scan
 * for CR serves every line-end convention.
 */
#include "Reply.h"

#include "TextTrim.h"

namespace {

QString normaliseLineEnds(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    out.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return out;
}

} // namespace

QStringList SplitReplyLines(const QString& text) {
    const QString rest = normaliseLineEnds(text);
    QStringList lines;
    qsizetype from = 0;
    // Each CR closes a trimmed line; for A\r B \rC the lines are A, B and C, the final C kept
    // untrimmed because no CR ends it.
    for (qsizetype cr = rest.indexOf(QLatin1Char('\r')); cr >= 0;
         cr = rest.indexOf(QLatin1Char('\r'), from)) {
        lines.append(TrimSpaces(rest.mid(from, cr - from)));
        from = cr + 1;
    }
    if (from < rest.size())
        lines.append(rest.mid(from));
    // Only empty input reaches here, and it still yields one empty line.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

QStringList SplitReplyFields(const QString& text, const QString& separator) {
    const QString rest = normaliseLineEnds(text);
    QStringList fields;
    if (separator.isEmpty()) {
        fields.append(rest);
        return fields;
    }
    qsizetype from = 0;
    for (qsizetype at = rest.indexOf(separator); at >= 0; at = rest.indexOf(separator, from)) {
        // Trimmed together with its separator, then the separator removed: blanks just
        // before the separator survive.
        const QString withSeparator = TrimSpaces(rest.mid(from, at - from + separator.size()));
        fields.append(withSeparator.endsWith(separator) ? withSeparator.chopped(separator.size())
                                                        : withSeparator);
        from = at + separator.size();
    }
    // A separator at the very end leaves no trailing empty field.
    if (from < rest.size())
        fields.append(rest.mid(from));
    if (fields.isEmpty())
        fields.append(QString());
    return fields;
}
