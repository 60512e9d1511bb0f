#pragma once

#include <QString>
#include <QTextStream>

// "Range r of 149" on standard error: a line each, or on a terminal one line rewritten in
// place with a bar that fits the terminal's `columns` (the bar is left out on a terminal too
// narrow for it).
class CommandProgress {
public:
    CommandProgress(QTextStream& err, bool terminal, int columns,
                    QString what = QStringLiteral("Range"))
        : m_err(err), m_terminal(terminal), m_columns(columns), m_what(std::move(what)) {}
    ~CommandProgress() { finish(); }
    CommandProgress(const CommandProgress&) = delete;
    CommandProgress& operator=(const CommandProgress&) = delete;

    void step(int n, int total);
    // Ends the bar's line; nothing on a plain stream.
    void finish();

private:
    QTextStream& m_err;
    bool m_terminal;
    int m_columns;
    QString m_what;
    bool m_open = false;
};
