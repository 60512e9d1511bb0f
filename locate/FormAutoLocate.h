#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class AppContext;
class CancelButton;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class SerialPortObject;

// "Automatic K500 Series Location": finds the calibrator on the serial ports, shows what it
// tried and what answered, and leaves the active driver talking to the port that answered.
class FormAutoLocate : public QWidget {
    Q_OBJECT
public:
    // DVM1Comm is the main window's serial port; the window probes through it.
    FormAutoLocate(AppContext& context, SerialPortObject* DVM1Comm, QWidget* parent = nullptr);

    void SetShowDetails(bool show);
    bool showDetails() const { return m_showDetails; }
    // The serial search; true when the calibrator was found.
    bool Locate_All();
    // The USB search (no button runs it); true when a device answered as a calibrator.
    bool Locate_DVM_USB();

    // The search over the Ethernet-serial modules; true when a module's instrument passed the
    // identity test. Nothing in the program runs it by itself.
    bool Locate_DVM_Ethernet();

    // What the start-up reads: OK stays in bold type exactly when the calibrator was found
    // (a search that finds nothing sets it to normal type for the life of the window).
    bool instrumentFound() const;
    QString FoundSummary() const { return m_foundSummary; }
    QStringList PortList() const;
    // The status log exactly as written, every line ending in CR LF.
    QString statusLog() const { return m_statusLog; }

private:
    void buildControls();
    void UpdateDetailsLayout();
    void ListSerialPorts();
    // False when Cancel ended it before every port was asked.
    bool LocateSerial();
    // The log line of a search that Cancel ended: how many of the candidates were asked.
    void ShowCancelled(int asked, qsizetype candidates, const QString& what);
    void ShowProgress(const QString& text);
    void AppendStatus(const QString& text);
    void AddFoundLine(const QString& text);
    int savedCommPort() const;

    AppContext& m_context;
    QPointer<SerialPortObject> m_DVM1Comm;
    QString m_foundSummary;
    QString m_statusLog;
    bool m_showDetails = false;
    bool m_searching = false;

    QLabel* Label_Result = nullptr;
    QLabel* Label_Progress = nullptr;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* Text_Status = nullptr;
    QPushButton* Command_OK = nullptr;
    QPushButton* Command_Retry = nullptr;
    QPushButton* Command_Details = nullptr;
    // Ends a search after the identity query in progress (the USB and Ethernet searches too).
    CancelButton* m_cancel = nullptr;
    QListWidget* List_RS2321 = nullptr;
};
