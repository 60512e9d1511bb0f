#pragma once

#include <QString>
#include <QStringList>

// An INI text held line by line, so that a rewrite keeps every line it does not touch
// (other sections, comments, entries of other programs) exactly as it was.
//
// Section and key names are matched without regard to letter case. Values are stored
// verbatim apart from a few escapes that let any text round-trip:
//   "\\" backslash, "\n" LF, "\r" CR, "\t" tab, "\0" NUL, "\s" a space at either end.
// An unknown escape keeps its backslash, so hand-written paths such as "C:\x" survive.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(const QByteArray& text);

    // The value of the first entry named key in section, or nullptr-like absence.
    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback) const;

    // Replaces the first matching entry (keeping its spelling) and drops later duplicates;
    // appends the entry to the section, or the section to the end, when absent.
    void setValue(const QString& section, const QString& key, const QString& value);

    // Every key of a section, in file order, as spelled in the file.
    QStringList keys(const QString& section) const;

    QByteArray toText() const;

    static QString escape(const QString& value);
    static QString unescape(const QString& raw);

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        QString text; // the line as read or as written
        QString name; // section name or key
        QString raw;  // raw (escaped) value of an entry
    };
    static Line parseLine(const QString& text);
    // Index range [begin, end) of the lines that belong to the first matching section;
    // begin is the header's index, or -1 when absent.
    std::pair<int, int> sectionRange(const QString& section) const;

    QList<Line> m_lines;
    bool m_latin1 = false; // read as Latin-1, not being UTF-8
};
