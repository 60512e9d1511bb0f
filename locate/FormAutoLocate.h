#pragma once

#include "LocateReport.h"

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
// The USB and Ethernet searches (LocateUsb.h, LocateEthernet.h) report through the window's
// LocateReport side.
class FormAutoLocate : public QWidget, private LocateReport {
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

    // What the last search found, and the devices it passed over; nothing found before the
    // first search. (OK in bold type is only the look: a search that finds nothing sets it to
    // normal type for the life of the window.)
    const LocateResult& result() const { return m_result; }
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
    // The USB or Ethernet search, run by the window's guards.
    bool runSearch(LocateResult (*search)(AppContext&, LocateReport&));
    void ShowProgress(const QString& text);
    void AppendStatus(const QString& text);
    void AddFoundLine(const QString& text);
    // A device the serial search tried and passed over: logged and kept in the result.
    void passOver(int port, const QString& device, const QString& reason);
    int savedCommPort() const;

    void showProgress(const QString& text) override { ShowProgress(text); }
    void appendStatus(const QString& text) override { AppendStatus(text); }
    void addFound(const QString& text) override { m_foundSummary += text; }
    bool closing() const override;
    bool cancelRequested() const override;

    AppContext& m_context;
    QPointer<SerialPortObject> m_DVM1Comm;
    QString m_foundSummary;
    QString m_statusLog;
    LocateResult m_result;
    bool m_showDetails = false;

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
