/*
 * Drives the main window end to end against simulated calibrators on pseudo-terminal serial ports.
 * It covers location at start-up, identity queries, command buttons, child windows, progress
 * reporting, shutdown, and closing in the middle of an exchange. Each test builds an AppFixture
 * with its own settings, context, simulated ports and recorded dialog boxes. Started adds the
 * usual K500 on port 4, loads the active instrument, then loads and shows the main window. Widgets
 * are found by object name, so renaming one breaks these lookups.
 */
#include "AdjustGroup.h"
#include "AppFixture.h"
#include "CentreForm.h"
#include "DesktopIdentity.h"
#include "FormAutoLocate.h"
#include "FormMain.h"
#include "FormProgress.h"
#include "LinkWait.h"
#include "SerialPortObject.h"
#include "StartForm.h"
#include "Twips.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Family = k500sim::CalibratorModel::Family;

namespace {
QString panel(FormMain& w, int n) {
    // The panel is found by the object name StatusBar1_Panel<n>.
    return w.findChild<QLabel*>(QStringLiteral("StatusBar1_Panel%1").arg(n))->text();
}
QString text(QWidget& w, const char* name) {
    return w.findChild<QPlainTextEdit*>(QLatin1String(name))->toPlainText();
}
void click(QWidget& w, const char* name) {
    QPushButton* b = w.findChild<QPushButton*>(QLatin1String(name));
    // A failed QVERIFY2 here returns only from this helper: the failure is recorded, but the
    // calling test carries on.
    QVERIFY2(b, name);
    QVERIFY2(b->isEnabled(), name);
    QTest::mouseClick(b, Qt::LeftButton);
}

// A started main window with a K500 on port 4.
struct Started {
    Started() {
        // The simulator has to exist before Load(), whose location must find it; ok keeps Load()'s
        // result for each test to check first.
        sim = &f.addSim(4);
        LoadActiveInstrument(*f.context);
        main = std::make_unique<FormMain>(*f.context);
        ok = main->Load();
        main->show();
    }
    AppFixture f;
    SimPort* sim = nullptr;
    std::unique_ptr<FormMain> main;
    bool ok = false;
};
} // namespace

class TestApp : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { EndLinkShutdown(); } // a closed main window leaves the links shut
    void centring_data();
    void centring();
    void startFindsCalibratorOnThirdPort();
    void startWithNothingAnswering();
    void startWithUnreadableSettings();
    void identityQuery_data();
    void identityQuery();
    void statusBarFollowsSerialPort();
    void commandButtonsSendTheirCodes();
    void autolocateFromTheMainWindow();
    void buttonsOpenTheirWindowsOnce_data();
    void buttonsOpenTheirWindowsOnce();
    void activityIndicatorWraps();
    void progressWindow();
    void shutdown_data();
    void shutdown();
    void closedDuringExchange();
    void closedMidOperation_data();
    void closedMidOperation();
    void autolocateClickedAgainWhileSearching();
    void aboutBox();
    void windowsCarryTheProgramIcon();
    void openChooserCompletesTheExtension_data();
    void openChooserCompletesTheExtension();
};

void TestApp::centring_data() {
    QTest::addColumn<QSizeF>("screen");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QPointF>("at");
    // The position is half of each difference: (15360 − 6000) / 2 = 4680 and (11520 − 4000) / 2 =
    // 3760. A larger window goes negative, as in (1000 − 1200) / 2 = −100. The sizes are
    // real-valued, so 101 / 2 stays 50.5.
    QTest::newRow("fits") << QSizeF(15360, 11520) << QSizeF(6000, 4000) << QPointF(4680, 3760);
    QTest::newRow("larger than screen")
        << QSizeF(1000, 800) << QSizeF(1200, 1000) << QPointF(-100, -100);
    QTest::newRow("odd size keeps the half")
        << QSizeF(101, 101) << QSizeF(0, 0) << QPointF(50.5, 50.5);
}

void TestApp::centring() {
    QFETCH(QSizeF, screen);
    QFETCH(QSizeF, window);
    QFETCH(QPointF, at);
    QCOMPARE(CentredPosition(screen, window), at);
}

void TestApp::startFindsCalibratorOnThirdPort() {
    AppFixture f;
    // Three instruments are present, but only the K500 on port 9 is the calibrator. Location must
    // query each one with *IDN? and settle on 9.
    SimPort& foreign = f.addSim(2, Family::Foreign);
    SimPort& k940 = f.addSim(5, Family::K940);
    SimPort& k500 = f.addSim(9);
    LoadActiveInstrument(*f.context);
    FormMain w(*f.context);
    QVERIFY(w.Load());
    QVERIFY(f.dialogs->shown.isEmpty());
    // A successful location stores the interface and port number in the settings and shows no box.
    QCOMPARE(f.settings.store().read("DVM1_Interface"), QString("RS232"));
    QCOMPARE(f.settings.store().read("DVM1_CommPort"), QString("9"));
    QCOMPARE(f.context->activeDriver()->GetDescription(),
             QString("Raroredodi K500\r\nRS232 Port 9"));
    // The driver's description uses CR LF, while the status box shows the same two lines joined by
    // a plain LF.
    QCOMPARE(text(w, "Text_ConnectionStatus"), QString("Raroredodi K500\nRS232 Port 9"));
    QCOMPARE(w.DVM1Comm()->CommPort(), 9);
    for (SimPort* sim : {&foreign, &k940, &k500})
        QVERIFY(sim->server.commandLog().contains("*IDN?"));
    // The location window is gone, and the main window talks to the calibrator.
    QVERIFY(!f.context->findWindow<FormAutoLocate>());
    click(w, "Command_GetInfo");
    QVERIFY(text(w, "Text_Info").startsWith("Version :V2.04"));
    // Update sends the single command T to the port that was found.
    QCOMPARE(k500.server.commandLog().last(), QString("T"));
}

void TestApp::startWithNothingAnswering() {
    AppFixture f;
    f.settings.store().write("MainLeft", "1234");
    f.settings.store().write("MainTop", "567");
    LoadActiveInstrument(*f.context);
    {
        FormMain w(*f.context);
        QVERIFY(!w.Load());
        QVERIFY(!w.isVisible());
    }
    QCOMPARE(f.dialogs->shown.size(), 1);
    const auto& box = f.dialogs->shown.first();
    QCOMPARE(box.text, QString("Calibrator Not Found. Please restart program."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The stored position survives a start that found nothing.
    QCOMPARE(f.settings.store().read("MainLeft"), QString("1234"));
    QCOMPARE(f.settings.store().read("MainTop"), QString("567"));
    QVERIFY(f.settings.store().read("DVM1_Interface").isEmpty());
}

void TestApp::startWithUnreadableSettings() {
    AppFixture f;
    QFile file(f.settings.path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A 5 MiB file is over the 4 MiB limit named in the warning. The store is expected to move it
    // aside, whole, under a K500SETUP.ini.unreadable- name, and to name that file in a warning
    // box.
    QVERIFY(file.resize(5 * 1024 * 1024));
    file.close();
    LoadActiveInstrument(*f.context);
    {
        FormMain w(*f.context);
        // No calibrator exists here, so Load()'s result does not matter; only the settings
        // handling is checked.
        w.Load();
    }
    const QStringList aside = QDir(f.settings.dirPath()).entryList({"K500SETUP.ini.unreadable-*"});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(QFileInfo(QDir(f.settings.dirPath()).filePath(aside[0])).size(), 5 * 1024 * 1024);
    QCOMPARE(f.dialogs->shown.first().icon, QMessageBox::Warning);
    QVERIFY(f.dialogs->shown.first().text.contains("larger than 4 MiB"));
    QVERIFY(f.dialogs->shown.first().text.contains(aside[0]));
}

void TestApp::identityQuery_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    // The reply's CR-separated lines are labelled in turn as Version, the build line as it is,
    // Model, Date and, in the six-line form, Time. The trailing *0 becomes the Date in the
    // four-line form but is its own unlabelled line in the six-line form. No reply at all shows
    // TIMEOUT.
    QTest::newRow("four lines") << QByteArray("V2.04\rBuild 1187\rK524\r*0\r")
                                << "Version :V2.04\nBuild 1187\nModel :K524\nDate :*0\n";
    QTest::newRow("six lines")
        << QByteArray("V2.04\rBuild 1187\rK524\r01/03/27\r09:05:00\r*0\r")
        << "Version :V2.04\nBuild 1187\nModel :K524\nDate :01/03/27\nTime :09:05:00\n*0\n";
    QTest::newRow("silence") << QByteArray() << "Version :TIMEOUT\n";
}

void TestApp::identityQuery() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    Started s;
    QVERIFY(s.ok);
    // The simulator answers T with exactly these bytes.
    s.sim->model.setFixedReply("T", reply);
    click(*s.main, "Command_GetInfo");
    QCOMPARE(text(*s.main, "Text_Info"), shown);
}

void TestApp::statusBarFollowsSerialPort() {
    Started s;
    QVERIFY(s.ok);
    // Location leaves the port closed.
    QCOMPARE(panel(*s.main, 1), QString());
    click(*s.main, "Command_GetInfo");
    // Panel 1 is read only after an explicit UpdateStatusBar; Update left the port open, hence
    // Com4 Open.
    s.main->UpdateStatusBar();
    QCOMPARE(panel(*s.main, 1), QString("Com4 Open"));
    click(*s.main, "Command_CloseComm");
    QVERIFY(!s.main->DVM1Comm()->PortOpen());
    QCOMPARE(panel(*s.main, 1), QString("Com4 Open")); // not refreshed by closing
    click(*s.main, "Command_CloseComm");               // already closed: nothing happens
    // Closing an already closed port raises no box.
    QVERIFY(s.f.dialogs->shown.isEmpty());
    s.main->UpdateStatusBar();
    QCOMPARE(panel(*s.main, 1), QString());
    // With no text, an empty identity reply shows the first label alone.
    s.f.context->activeDriver()->SetInterfaceType(7);
    click(*s.main, "Command_GetInfo");
    QCOMPARE(text(*s.main, "Text_Info"), QString("Version :\n"));
    QCOMPARE(panel(*s.main, 1), QString());
}

void TestApp::commandButtonsSendTheirCodes() {
    Started s;
    QVERIFY(s.ok);
    auto& model = s.sim->model;
    // The log is cleared so only the commands of the four clicks are compared.
    model.clearCommandLog();
    click(*s.main, "Command_SetupPassword");
    QCOMPARE(model.mode(), k500sim::CalibratorModel::Mode::Setup);
    click(*s.main, "Command_SendExitPassword");
    QCOMPARE(model.mode(), k500sim::CalibratorModel::Mode::None);
    click(*s.main, "Command_SendPassword");
    QCOMPARE(model.mode(), k500sim::CalibratorModel::Mode::Calibration);
    click(*s.main, "Command_Reboot");
    // QTRY_COMPARE waits because the reboot command may reach the simulator after the click
    // returns. The whole log must match in order.
    QTRY_COMPARE(model.commandLog(), (QStringList{"SYSTEM:PASSWORD 5820163", "CAL:PASSWORD 0", "L",
                                                  "CALIBRATE:PASSWORD 6917", "SYSTEM:REBOOT"}));
    QVERIFY(s.f.dialogs->shown.isEmpty());
}

void TestApp::autolocateFromTheMainWindow() {
    Started s;
    QVERIFY(s.ok);
    // The calibrator has moved: port 4 is gone, nothing answers.
    s.f.mapPort(4, "-");
    // The failed location leaves its window up, sends no identity query and keeps the old
    // connection status.
    click(*s.main, "Command_Autolocate");
    auto* locate = s.f.context->findWindow<FormAutoLocate>();
    QVERIFY(locate && locate->isVisible());
    QVERIFY(!locate->result().found);
    QCOMPARE(text(*s.main, "Text_Info"), QString()); // no identity query after a failure
    QCOMPARE(text(*s.main, "Text_ConnectionStatus"), QString("Raroredodi K500\nRS232 Port 4"));
    // Found again on port 6: the identity query runs and the status shows the new port.
    s.f.addSim(6);
    // The second location finds the new simulator on port 6, and the panel shows it open without
    // an explicit refresh.
    click(*s.main, "Command_Autolocate");
    QVERIFY(text(*s.main, "Text_Info").startsWith("Version :V2.04"));
    QCOMPARE(text(*s.main, "Text_ConnectionStatus"), QString("Raroredodi K500\nRS232 Port 6"));
    QCOMPARE(panel(*s.main, 1), QString("Com6 Open"));
}

void TestApp::buttonsOpenTheirWindowsOnce_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::newRow("calibration factors") << "Command_CalFactors"
                                         << "FormCalFactors"
                                         << "Calibration Factors";
    QTest::newRow("specifications") << "Command_Specifications"
                                    << "FormSpecifications"
                                    << "Specifications";
    QTest::newRow("history") << "Command_ViewCalHistory"
                             << "Form_CalHistory"
                             << "Calibration History";
    QTest::newRow("date") << "Command_Date"
                          << "FormDate"
                          << "Date and Time";
    QTest::newRow("power") << "Command_PowerCal"
                           << "Form_PowerCal"
                           << "Power Calibration";
    QTest::newRow("kV amplifier") << "Command_KVAMP"
                                  << "Form_kVAmp"
                                  << "";
    QTest::newRow("output") << "Command_SetOutput"
                            << "Form_CalibratorOutput"
                            << "";
    QTest::newRow("correction") << "Command_CorrectionFactors"
                                << "Form_OutputCorrection"
                                << "";
    QTest::newRow("adapters") << "Command_Adapters"
                              << "Form_AdapterSetup"
                              << "";
}

void TestApp::buttonsOpenTheirWindowsOnce() {
    QFETCH(QString, button);
    QFETCH(QString, window);
    QFETCH(QString, caption);
    Started s;
    QVERIFY(s.ok);
    s.sim->model.adjust().setKvOptionInstalled(true);
    // Gathers the loaded windows by object name, so a second instance opened by the second click
    // would show up as a second entry.
    auto opened = [&] {
        QList<QWidget*> found;
        for (QWidget* w : s.f.context->loadedWindows())
            if (w->objectName() == window)
                found.append(w);
        return found;
    };
    click(*s.main, button.toLatin1().constData());
    // QTRY waits for the window to load after the click. Rows with an empty caption skip the title
    // check.
    QTRY_COMPARE(opened().size(), 1);
    QWidget* first = opened().first();
    QVERIFY(first->isVisible());
    if (!caption.isEmpty())
        QCOMPARE(first->windowTitle(), caption);
    click(*s.main, button.toLatin1().constData());
    // The second click must leave exactly the first window and no other.
    QCOMPARE(opened(), QList<QWidget*>{first});
}

void TestApp::activityIndicatorWraps() {
    Started s;
    QVERIFY(s.ok);
    QLabel* indicator = s.f.context->activityPanel();
    indicator->clear();
    // Each report adds one bar: 25 reports give 25 bars, the 26th clears the indicator, and the
    // 27th starts again at one.
    for (int i = 1; i <= 25; ++i)
        ReportReceiveProgress(*s.f.context, "x");
    QCOMPARE(indicator->text(), QString(25, '|'));
    ReportReceiveProgress(*s.f.context, "x");
    QCOMPARE(indicator->text(), QString());
    ReportReceiveProgress(*s.f.context, "x");
    QCOMPARE(indicator->text(), QString("|"));
    // A hidden progress window is left alone.
    FormProgress* progress = s.f.context->progressWindow();
    QVERIFY(!progress->isVisible());
    ReportReceiveProgress(*s.f.context, "a\rb\r");
    QCOMPARE(progress->findChild<QProgressBar*>("ProgressBar1")->value(), 0);
    QCOMPARE(progress->findChild<QLabel*>("LabelMessage")->text(), QString("Message"));
}

void TestApp::progressWindow() {
    Started s;
    QVERIFY(s.ok);
    FormProgress* progress = s.f.context->progressWindow();
    QCOMPARE(progress->windowTitle(), QString("Download Progress"));
    auto* bar = progress->findChild<QProgressBar*>("ProgressBar1");
    auto* label = progress->findChild<QLabel*>("LabelMessage");
    progress->show();
    // Setting a maximum also resets the label to the waiting text.
    progress->SetMaxLines(60);
    QCOMPARE(label->text(), QString("Waiting for reply..."));
    const QString line = QStringLiteral("R001,1.0\r");
    // Each line is 9 characters, so 59 lines give a bar of 59 CR-terminated lines and a label of
    // 59 × 9 = 531 characters followed by a space.
    ReportReceiveProgress(*s.f.context, line.repeated(59));
    QCOMPARE(bar->value(), 59);
    QCOMPARE(label->text(), QString("%1 ").arg(59 * line.size()));
    // Counts are not added up from one report to the next. A count at or past the maximum (60
    // lines here, 150 characters against 100 below) leaves the bar as it was, while the label
    // still takes the new count.
    ReportReceiveProgress(*s.f.context, line.repeated(60));
    QCOMPARE(bar->value(), 59);
    // No new maximum: the old one stays, the value and label are reset.
    progress->SetMaxLines(0);
    // SetMaxLines(0) keeps the maximum of 60 but clears the value.
    QCOMPARE(bar->maximum(), 60);
    QCOMPARE(bar->value(), 0);
    progress->SetMaxCharacters(100);
    ReportReceiveProgress(*s.f.context, QString(99, 'x'));
    ReportReceiveProgress(*s.f.context, QString(150, 'x'));
    QCOMPARE(bar->value(), 99);
    QCOMPARE(label->text(), QString("150 "));
    // The progress a real exchange reports: the "T" reply's lines as they come.
    progress->SetMaxLines(60);
    click(*s.main, "Command_GetInfo");
    // The simulated K500's reply to T reaches the bar through the same reporting path, as five
    // lines.
    QCOMPARE(bar->value(), 5);
}

void TestApp::shutdown_data() {
    QTest::addColumn<bool>("minimised");
    QTest::newRow("normal") << false;
    QTest::newRow("minimised") << true;
}

void TestApp::shutdown() {
    QFETCH(bool, minimised);
    Started s;
    QVERIFY(s.ok);
    // These are sentinel values: a minimised window must leave them alone, while a normal one
    // overwrites them with its position in twips.
    s.f.settings.store().write("MainLeft", "1");
    s.f.settings.store().write("MainTop", "2");
    s.main->move(200, 150);
    QPointer<FormProgress> progress = s.f.context->progressWindow();
    progress->show();
    click(*s.main, "Command_Autolocate");
    QPointer<FormAutoLocate> locate = s.f.context->findWindow<FormAutoLocate>();
    QVERIFY(locate);
    if (minimised)
        s.main->showMinimized();
    // The state is waited for before the position is read, so pos() is taken from the window as it
    // was shown.
    QVERIFY(QTest::qWaitFor([&] { return s.main->isMinimized() == minimised; }));
    const QPoint at = s.main->pos();
    s.main->findChild<QAction*>("MenuFileExit")->trigger();
    // Exit unloads every window at once. The progress and location windows are hidden immediately
    // and deleted once events run, which the QPointers see as null.
    QVERIFY(s.f.context->loadedWindows().isEmpty());
    QVERIFY(!progress->isVisible());
    QVERIFY(!locate->isVisible());
    QTRY_VERIFY(!progress && !locate);
    if (minimised) {
        QCOMPARE(s.f.settings.store().read("MainLeft"), QString("1"));
        QCOMPARE(s.f.settings.store().read("MainTop"), QString("2"));
    } else {
        QCOMPARE(s.f.settings.store().read("MainLeft"),
                 QString::number(PixelsToTwipsX(s.main.get(), at.x())));
        QCOMPARE(s.f.settings.store().read("MainTop"),
                 QString::number(PixelsToTwipsY(s.main.get(), at.y())));
    }
}

void TestApp::closedDuringExchange() {
    Started s;
    QVERIFY(s.ok);
    // The slowMs fault at 400, with a close after 100 ms, is what lands the close inside the
    // exchange.
    s.sim->server.setFault("slowMs", "400");
    QPointer<FormProgress> progress = s.f.context->progressWindow();
    progress->show();
    // click() returns only when the exchange ends, so this timer can only fire from inside the
    // exchange's wait.
    QTimer::singleShot(100, [&] { s.main->close(); });
    click(*s.main, "Command_GetInfo");
    // The exchange ended (early or not) without harm, and the windows are unloaded.
    QVERIFY(!s.main->isVisible());
    // Deletion of the progress window waits for the event loop, hence QTRY.
    QTRY_VERIFY(!progress);
}

void TestApp::closedMidOperation_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("closeOn"); // the command during whose wait the window closes
    QTest::newRow("silent Update") << "Command_GetInfo"
                                   << "T";
    QTest::newRow("autolocate over silent ports") << "Command_Autolocate"
                                                  << "*IDN?";
    QTest::newRow("Quick Setup run") << "Command_SetupTasks"
                                     << "A0103270905";
}

void TestApp::closedMidOperation() {
    QFETCH(QString, button);
    QFETCH(QString, closeOn);
    Started s;
    QVERIFY(s.ok);
    k500sim::PtyServer& server = s.sim->server;
    if (button == "Command_Autolocate")
        for (int port : {5, 6})
            s.f.addSim(port).server.setFault("silent", "");
    s.main->findChild<QCheckBox*>("Check_Date")->setChecked(true);
    // The Quick Setup run needs replies until it reaches closeOn, so its simulator is silenced
    // only from that command on. The other rows are silent from the start.
    if (button != "Command_SetupTasks")
        server.setFault("silent", "");

    QElapsedTimer sinceClose;
    // When closeOn arrives, the simulator goes silent and the window closes 300 ms later, with
    // sinceClose starting at the close. Once sinceClose is running, further commands are ignored.
    connect(&server, &k500sim::PtyServer::commandReceived, s.main.get(), [&](const QString& c) {
        if (c != closeOn || sinceClose.isValid())
            return;
        server.setFault("silent", ""); // from here on the calibrator says nothing
        QTimer::singleShot(300, s.main.get(), [&] {
            sinceClose.start();
            s.main->close();
        });
    });
    // The click is queued so that it runs inside QApplication::exec below. The time the loop takes
    // to end after the close is what gets measured.
    QTimer::singleShot(0, s.main.get(), [&] { click(*s.main, qPrintable(button)); });
    QTimer watchdog; // a run that hangs fails rather than hanging the test
    watchdog.callOnTimeout(qApp, &QCoreApplication::quit);
    // The 30 s watchdog quits the loop so a run that hangs cannot block the test.
    watchdog.start(30000);
    QApplication::exec();
    // The elapsed time is read first, so stopping the watchdog and the cleanup are not counted.
    const qint64 ms = sinceClose.elapsed();
    watchdog.stop();
    // A quit asked for twice leaves one behind, which would end the next test's waits.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    s.main->finishShutdown();
    QVERIFY2(sinceClose.isValid(), "the operation never reached its command");
    qInfo("event loop ended %lld ms after the main window closed", ms);
    // The loop must end within 2.5 s of the close.
    QVERIFY2(ms < 2500, qPrintable(QString::number(ms)));

    // The port is free for the next start, and only a run that had entered setup mode left
    // it, once.
    SerialPortObject again(&s.f.context->settings());
    // A fresh port object opening port 4 shows that the closed run released the port.
    again.setCommPort(4);
    QVERIFY2(again.setPortOpen(true), qPrintable(again.lastError()));
    const int exits = button == "Command_SetupTasks" ? 1 : 0;
    // The exit command is counted again after a 100 ms pause, so a late second exit would still be
    // caught. Only the Quick Setup run, which had entered setup mode, sends it.
    QTRY_COMPARE(s.sim->model.commandLog().count("CAL:PASSWORD 0"), exits);
    QTest::qWait(100);
    QCOMPARE(s.sim->model.commandLog().count("CAL:PASSWORD 0"), exits);
    // The last command is then either that exit or closeOn itself, so nothing was sent after the
    // silence began.
    QCOMPARE(s.sim->model.commandLog().constLast(), exits ? QString("CAL:PASSWORD 0") : closeOn);
    QCOMPARE(s.sim->model.mode(), k500sim::CalibratorModel::Mode::None);
}

void TestApp::autolocateClickedAgainWhileSearching() {
    Started s;
    QVERIFY(s.ok);
    s.f.addSim(6);
    s.sim->model.clearCommandLog();
    click(*s.main, "Command_Autolocate");
    const QStringList once = s.sim->model.commandLog();
    s.sim->model.clearCommandLog();
    auto* button = s.main->findChild<QPushButton*>("Command_Autolocate");
    // The flag starts true and is ANDed at every command, so it stays true only if the button was
    // enabled at each command of the search.
    bool enabledDuringSearch = true;
    // At each command of the second search, the button gets a double click and a click. If they
    // are ignored, the log equals that of one search.
    connect(&s.sim->server, &k500sim::PtyServer::commandReceived, button, [&] {
        enabledDuringSearch = enabledDuringSearch && button->isEnabled();
        QTest::mouseDClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    click(*s.main, "Command_Autolocate");
    QVERIFY(!enabledDuringSearch);
    QCOMPARE(s.sim->model.commandLog(), once);
    // The button is enabled again once the search ends.
    QVERIFY(button->isEnabled());
}

void TestApp::aboutBox() {
    QCOMPARE(StartForm::versionText(2, 10), QString("V2.10"));
    Started s;
    QVERIFY(s.ok);
    bool checked = false;
    // The about box is modal, so its checks run from a zero timer that fires inside the box's
    // event loop. OK then closes the box, and checked shows the timer ran.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<StartForm*>(QApplication::activeModalWidget());
        QVERIFY(about);
        QCOMPARE(about->windowTitle(), QString("V700 Series Setup Utility"));
        QCOMPARE(about->findChild<QLabel*>("VerLab")->text(),
                 StartForm::versionText(K500_TEST_VERSION_MAJOR, K500_TEST_VERSION_MINOR));
        QCOMPARE(about->findChild<QLabel*>("TitleLab(0)")->palette().color(QPalette::WindowText),
                 QColor(0, 97, 165));
        const QRect screen = about->screen()->geometry();
        const QPointF centre = CentredPosition(screen.size(), about->frameGeometry().size());
        // The box sits 500 twips below the vertically centred position, measured from the top of
        // its screen.
        QCOMPARE(about->pos().y() - screen.top(), qRound(centre.y()) + TwipsToPixelsY(about, 500));
        QPushButton* ok = about->findChild<QPushButton*>("OKBut");
        QVERIFY(ok->isVisible());
        checked = true;
        ok->click();
    });
    s.main->findChild<QAction*>("AboutMenu")->trigger();
    QVERIFY(checked);
}

void TestApp::windowsCarryTheProgramIcon() {
    SetDesktopIdentity();
    // The desktop file name set here is the one checked; the icon checks follow with a loaded
    // window.
    QCOMPARE(QGuiApplication::desktopFileName(), QString("org.k500setup.K500Setup"));
    Started s;
    QVERIFY(s.ok);
    // The calibrator drawn: its case opaque in the middle, the corners left clear.
    const QImage drawn = s.main->windowIcon().pixmap(48, 48).toImage();
    QVERIFY(!drawn.isNull());
    // The icon is drawn at 48 × 48: the centre pixel must be fully opaque and the top-left one
    // fully transparent.
    QCOMPARE(qAlpha(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), 255);
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
    StartForm about(s.main.get());
    // Equal cache keys mean the about box carries the same icon data as the main window.
    QCOMPARE(about.windowIcon().cacheKey(), s.main->windowIcon().cacheKey());
}

void TestApp::openChooserCompletesTheExtension_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("specifications") << "Spec Files (*.spec)"
                                    << "spec"
                                    << "mine"
                                    << "mine.spec";
    QTest::newRow("uncertainties") << "Uncertainty Files (*.uncert)"
                                   << "uncert"
                                   << "mine"
                                   << "mine.uncert";
    QTest::newRow("calibration factors") << "Cal Files (*.cal)"
                                         << "cal"
                                         << "mine"
                                         << "mine.cal";
    QTest::newRow("typed with its extension") << "Spec Files (*.spec)"
                                              << "spec"
                                              << "mine.spec"
                                              << "mine.spec";
}

// The open chooser itself: a file name typed without its extension is found with it.
void TestApp::openChooserCompletesTheExtension() {
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    // Qt's own dialog is forced so that its line edit and button box can be found by object name.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir dir;
    // Only the file with the full name exists, so a chooser that did not add the extension would
    // not find it.
    QFile file(dir.filePath(chosen));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The technician types the name and presses Open; a chooser still up afterwards is
    // closed.
    QTimer::singleShot(0, [&] {
        // This runs in the chooser's modal loop: it types the name, presses Open, and closes
        // anything still up so openFileName always returns.
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(chooser);
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->clear();
        QTest::keyClicks(name, typed);
        auto* buttons = chooser->findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(buttons);
        // A chooser that does not find the file says so in a box of its own.
        QTimer::singleShot(0, chooser, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->reject();
        });
        buttons->button(QDialogButtonBox::Open)->click();
        // A chooser still visible means the name was not accepted; rejecting it lets openFileName
        // return and the compare below decide.
        if (chooser->isVisible())
            chooser->reject();
    });
    QtDialogs dialogs;
    // Opened on a default name, as "Set Default" does.
    const QString got =
        dialogs.openFileName(nullptr, "Open", dir.filePath("default." + suffix), filter, suffix);
    // Canonical paths are compared so that differences in how the folder's path is spelled do not
    // count.
    QCOMPARE(QFileInfo(got).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"
