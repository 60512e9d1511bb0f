#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// "Download Progress": how much of a long reply has arrived. A caller shows it around one
// exchange; the link feeds it through ReportReceiveProgress.
class FormProgress : public QWidget {
    Q_OBJECT
public:
    explicit FormProgress(QWidget* parent = nullptr);

    void Reset();
    void SetMaxLines(short NewMax);
    void SetMaxCharacters(short NewMax);
    // text is the whole reply gathered so far.
    void ProgressText(const QString& text);
    void Increment();

    bool countsLines() const { return m_countLines; }

private:
    QProgressBar* ProgressBar1;
    QLabel* LabelMessage;
    bool m_countLines = false;
};
