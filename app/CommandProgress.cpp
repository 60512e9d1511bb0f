#include "CommandProgress.h"

void CommandProgress::step(int n, int total) {
    const QString text = QStringLiteral("%1 %2 of %3").arg(m_what).arg(n).arg(total);
    if (!m_terminal) {
        m_err << text << '\n';
        m_err.flush();
        return;
    }
    constexpr int kWidth = 30;
    const int filled = total > 0 ? n * kWidth / total : 0;
    m_err << '\r' << text.leftJustified(20) << " [" << QString(filled, QLatin1Char('#'))
          << QString(kWidth - filled, QLatin1Char(' ')) << ']';
    m_err.flush();
    m_open = true;
}

void CommandProgress::finish() {
    if (m_open)
        m_err << '\n';
    m_err.flush();
    m_open = false;
}
