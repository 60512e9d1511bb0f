#include "CommandProgress.h"

#include <algorithm>

void CommandProgress::step(int n, int total) {
    const QString text = QStringLiteral("%1 %2 of %3").arg(m_what).arg(n).arg(total);
    if (!m_terminal) {
        m_err << text << '\n';
        m_err.flush();
        return;
    }
    // The text, " [", the bar and "]", one column short of the width: a line that filled the
    // terminal's last column would wrap, and the next rewrite would start a new line.
    constexpr int kText = 20;
    constexpr int kMostBar = 50;
    constexpr int kLeastBar = 5;
    const int width = std::min(kMostBar, m_columns - kText - 4);
    m_err << '\r'
          << text.leftJustified(std::min(kText, std::max(0, m_columns - 1)), QLatin1Char(' '),
                                true);
    if (width >= kLeastBar) {
        const int filled = total > 0 ? n * width / total : 0;
        m_err << " [" << QString(filled, QLatin1Char('#'))
              << QString(width - filled, QLatin1Char(' ')) << ']';
    }
    m_err.flush();
    m_open = true;
}

void CommandProgress::finish() {
    if (m_open)
        m_err << '\n';
    m_err.flush();
    m_open = false;
}
