// Feeds arbitrary bytes to the reply splitters and checks what every caller relies on.
#include "Reply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromLatin1(bytes);

    const QStringList lines = SplitReplyLines(text);
    if (lines.isEmpty())
        abort();
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            abort();

    // Every character that is not a line end or a trimmed blank is kept, in order.
    QString kept;
    for (const QString& line : lines)
        kept += line;
    QString expected = text;
    expected.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    kept.remove(QLatin1Char(' '));
    if (kept != expected)
        abort();

    const QString separator =
        size > 0 ? QString(QLatin1Char(char(data[0] % 64 + 32))) : QStringLiteral(",");
    const QStringList fields = SplitReplyFields(text, separator);
    if (fields.isEmpty())
        abort();
    for (const QString& field : fields)
        if (field.contains(QLatin1Char('\n')))
            abort();
    return 0;
}
