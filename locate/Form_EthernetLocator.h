#pragma once

#include <QUdpSocket>
#include <QWidget>

class AppContext;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Ethernet-Serial Setup": finds the Ethernet-serial modules on the network, shows what each
// reports, makes the chosen one the instrument's link, sends the modules' configuration
// commands, and offers a command line to the instrument behind the current module. Modal.
class Form_EthernetLocator : public QWidget {
    Q_OBJECT
public:
    explicit Form_EthernetLocator(AppContext& context, QWidget* parent = nullptr);

    // Discovers the modules, lists them and asks each for its identity; a lone module is
    // selected at once.
    void FindModules();
    // Makes module k (numbered from 1) the active instrument link and the one configured.
    void SelectEthernetModule(int k);
    void DisplayActiveEthernetModule();

signals:
    // A search has ended and the list shows its outcome.
    void modulesListed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QGroupBox* buildSetupFrame();
    QGroupBox* buildActiveFrame();
    QGroupBox* buildTestFrame();
    void connectHandlers();

    // The steps of a handler's work that the others reuse; each returns false when the
    // sequence stopped (refused, or the window is going).
    void searchAndList();
    void listModule(int k);
    bool ModuleLogin();
    bool loginToChosen(int loginFailureIcon);
    bool accepted(const QString& command);
    bool reboot();
    bool configureAddressing(const QString& command, const QString& failure);
    void setDhcp(const QString& command);
    void message(const QString& text, const QString& title, int icon);
    bool stillHere() const;

    void Command_Select_Click();
    void Command_Advanced_Click();
    void Command4_Click();
    void Command7_Click();
    void Command8_Click();
    void Command_Reboot_Click();
    void Command_SetSerial_Click();
    void Command1_Click();
    void Command9_Click();
    void Text2_Enter();

    AppContext& m_context;
    // A row chosen while the search was still asking the modules who is behind them: taken
    // up when the search ends.
    int m_chosenDuringSearch = 0;

    QGroupBox* Frame_Modules = nullptr;
    QTreeWidget* ListView_Modules = nullptr;
    QPushButton* Command_BroadcastFind = nullptr;
    QPushButton* Command_Select = nullptr;
    QPushButton* Command_Advanced = nullptr;
    QPushButton* Command_Exit = nullptr;
    QWidget* m_lowerBand = nullptr;
    QGroupBox* Frame_Setup = nullptr;
    QLineEdit* Text_IP = nullptr;
    QLabel* Label_ActiveName = nullptr;
    QLabel* Label_ActivePort = nullptr;
    QLabel* Label_ActiveMAC = nullptr;
    QLabel* Label_ActiveIP = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QUdpSocket DummySock;
};
