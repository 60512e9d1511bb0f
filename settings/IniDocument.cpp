/*
 * Parses INI text into a list of lines, each tagged as a section header, an entry or other text,
 * and answers every lookup and edit by scanning that list. A lookup first finds the section's line
 * span with sectionRange and then looks for the key only inside it. setValue edits or inserts
 * lines in place, and toText joins the lines' text back, so untouched lines come out as they went
 * in. Values pass through escape when stored and unescape when read.
 */
#include "IniDocument.h"

#include <QStringDecoder>

namespace {
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

IniDocument::IniDocument(const QByteArray& text) {
    // Settings are 8-bit text; anything that is not valid UTF-8 is taken as Latin-1 so that
    // no byte is lost and no input can make the parse fail.
    QString decoded;
    {
        // Stateless decoder applied once to the whole text; hasError then tells whether any byte
        // sequence anywhere was invalid UTF-8.
        auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        decoded = toUtf16(text);
        if (toUtf16.hasError()) {
            decoded = QString::fromLatin1(text);
            m_latin1 = true;
        }
    }
    // Lines split on LF with a trailing CR dropped, so CRLF text reads like LF text; toText ends
    // every line with LF alone.
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Text ending in a newline splits into a final empty piece: "a=1\n" gives {"a=1", ""},
        // kept as one line, so toText does not add a blank line each round trip.
        if (i == lines.size() - 1 && line.isEmpty())
            break; // the newline that ends the last line
        m_lines.append(parseLine(line));
    }
}

IniDocument::Line IniDocument::parseLine(const QString& text) {
    Line line;
    line.text = text;
    const QString trimmed = text.trimmed();
    // Brackets are found on the trimmed text and the name inside is trimmed too: "  [ Settings ] "
    // names "Settings".
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
        line.kind = Line::Section;
        line.name = trimmed.mid(1, trimmed.size() - 2).trimmed();
        return line;
    }
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) ||
        trimmed.startsWith(QLatin1Char('#')))
        return line;
    // The first '=' splits the line, so "a=b=c" gives key "a" and raw "b=c"; a line starting with
    // '=' or without one stays Other.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return line;
    const QString key = text.left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.kind = Line::Entry;
    line.name = key;
    line.raw = text.mid(eq + 1).trimmed();
    return line;
}

// The span starts at the first header whose name matches and ends at the next header of any name;
// a later header of the same name is never reached, and lines before the first header belong to no
// section. Absent sections give {-1, line count}.
std::pair<int, int> IniDocument::sectionRange(const QString& section) const {
    int begin = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Line::Section)
            continue;
        if (begin >= 0)
            return {begin, i};
        if (sameName(m_lines[i].name, section))
            begin = i;
    }
    return {begin, int(m_lines.size())};
}

bool IniDocument::contains(const QString& section, const QString& key) const {
    const auto [begin, end] = sectionRange(section);
    if (begin < 0)
        return false;
    for (int i = begin + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry && sameName(m_lines[i].name, key))
            return true;
    return false;
}

QString IniDocument::value(const QString& section, const QString& key,
                           const QString& fallback) const {
    const auto [begin, end] = sectionRange(section);
    if (begin < 0)
        return fallback;
    for (int i = begin + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry && sameName(m_lines[i].name, key))
            return unescape(m_lines[i].raw);
    return fallback;
}

QStringList IniDocument::keys(const QString& section) const {
    QStringList result;
    const auto [begin, end] = sectionRange(section);
    if (begin < 0)
        return result;
    for (int i = begin + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Entry)
            result.append(m_lines[i].name);
    return result;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    const QString raw = escape(value);
    auto [begin, end] = sectionRange(section);
    if (begin < 0) {
        Line header;
        header.kind = Line::Section;
        header.name = section;
        header.text = QLatin1Char('[') + section + QLatin1Char(']');
        m_lines.append(header);
        begin = int(m_lines.size()) - 1;
        end = int(m_lines.size());
    }
    int found = -1;
    // Starting at the header, a section with no entries gets the new one right after its header;
    // otherwise it goes after the last entry, ahead of any trailing blank or comment lines of that
    // section.
    int lastEntry = begin;
    for (int i = begin + 1; i < end; ++i) {
        if (m_lines[i].kind != Line::Entry)
            continue;
        if (sameName(m_lines[i].name, key)) {
            if (found < 0) {
                found = i;
            } else {
                // A duplicate spelling of the same key would shadow nothing but confuse a
                // reader of the file; drop it.
                m_lines.removeAt(i);
                // Removal shifts the later lines down by one, so i and end step back to avoid
                // skipping the line that moved into place.
                --i;
                --end;
                continue;
            }
        }
        lastEntry = i;
    }
    if (found >= 0) {
        Line& line = m_lines[found];
        line.raw = raw;
        // The line is rebuilt as "name=raw" from the stored key spelling, so any spacing around
        // '=' is not kept.
        line.text = line.name + QLatin1Char('=') + raw;
        return;
    }
    Line entry;
    entry.kind = Line::Entry;
    entry.name = key;
    entry.raw = raw;
    entry.text = key + QLatin1Char('=') + raw;
    m_lines.insert(lastEntry + 1, entry);
}

QByteArray IniDocument::toText() const {
    QString out;
    for (const Line& line : m_lines) {
        out += line.text;
        out += QLatin1Char('\n');
    }
    // A file that was not UTF-8 is written back byte for byte as it came, as long as every
    // character fits in a byte.
    if (m_latin1) {
        // Encoding fails on any character above U+00FF, for example a value set to include '€';
        // the whole text then goes out as UTF-8.
        QStringEncoder toLatin1(QStringEncoder::Latin1);
        const QByteArray bytes = toLatin1(out);
        if (!toLatin1.hasError())
            return bytes;
    }
    return out.toUtf8();
}

QString IniDocument::escape(const QString& value) {
    QString out;
    out.reserve(value.size() + 4);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case 0:
            out += QLatin1String("\\0");
            break;
        default:
            if ((i == 0 || i == value.size() - 1) && c.isSpace()) {
                // Blanks at either end would be trimmed by the reader.
                if (c == QLatin1Char(' '))
                    out += QLatin1String("\\s");
                else
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else if (c.isSurrogate() || c.unicode() == 0x85 || c.unicode() == 0x2028 ||
                       c.unicode() == 0x2029) {
                // A lone surrogate cannot be written as UTF-8; line separators would split
                // the entry for other readers.
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    return out;
}

// A backslash that is the last character has no escape letter after it and is kept as it is.
QString IniDocument::unescape(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != QLatin1Char('\\') || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar n = raw[i + 1];
        switch (n.unicode()) {
        case '\\':
            out += QLatin1Char('\\');
            ++i;
            break;
        case 'n':
            out += QLatin1Char('\n');
            ++i;
            break;
        case 'r':
            out += QLatin1Char('\r');
            ++i;
            break;
        case 't':
            out += QLatin1Char('\t');
            ++i;
            break;
        case '0':
            out += QChar(0);
            ++i;
            break;
        case 's':
            out += QLatin1Char(' ');
            ++i;
            break;
        case 'u': {
            bool ok = false;
            const uint code = raw.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok && raw.mid(i + 2, 4).size() == 4) {
                out += QChar(char16_t(code));
                i += 5;
            } else {
                // Only the backslash is written here; the 'u' and what follows are copied as
                // ordinary characters on the next passes.
                out += c;
            }
            break;
        }
        default:
            out += c;
            break; // not an escape: keep the backslash
        }
    }
    return out;
}
