/*
 * Tests the Quick Setup frame's "Setup Tasks" run, and the default-file and wipe helpers beside
 * it, against a simulated K500 calibrator. Each test builds a Setup, ticks task boxes, clicks the
 * run button, then checks the commands the simulator received in order, the dialogs shown, the
 * status box and the mode the calibrator was left in. Each task the tests expect to run is
 * preceded by kEnter, and a completed run ends with kLeave, which is also all that is sent when
 * nothing is ticked. A task failure stops the run in setup mode, while a missing specification
 * file or a failed backup only adds an error line to the final summary.
 */
#include "CalDataGroup.h"
#include "FormSpecifications.h"
#include "QuickSetupFrame.h"
#include "SimBench.h"
#include "SpecFile.h"
#include "SpecGroup.h"
#include "TestFiles.h"
#include "WipeEeprom.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Mode = k500sim::CalibratorModel::Mode;

namespace {
// The Quick Setup frame on a K500 at port 3, with the main window's status box.
struct Setup : SimBench {
    Setup() {
        // The lambda reads the clock each time the model asks, so a test that changes the clock
        // mid-run (clockReadOnceSetupModeAnswers) changes what the date task sees.
        sim.model.setClock([this] { return f.clock; });
        // Done before the frame is built, so the frame and the context share this one box;
        // defaultSpecificationsWhileWindowBusy reads the context's busy text from it.
        f.context->setStatusBox(&status);
        frame = std::make_unique<QuickSetupFrame>(*f.context, &status);
    }
    // The name must match an existing check box: findChild returns null otherwise and setChecked
    // would crash.
    void tick(const char* name) {
        frame->findChild<QCheckBox*>(QLatin1String(name))->setChecked(true);
    }
    // Tests read the log and dialogs right after this returns, so the whole run must finish within
    // the click.
    void run() { ClickControl(frame.get(), QStringLiteral("Command_SetupTasks")); }
    QStringList sent() const { return log(); }

    // Declared before frame, so it is destroyed after the frame that holds a pointer to it.
    QPlainTextEdit status;
    std::unique_ptr<QuickSetupFrame> frame;
};
// Sent before each task's own command, not once per run.
const QString kEnter = QStringLiteral("SYSTEM:PASSWORD 5820163");
// Ends every completed run; a run stopped by a task failure never sends it.
const QString kLeave = QStringLiteral("CAL:PASSWORD 0");

// Makes `bytes` the default specification file.
void setDefaultSpec(Setup& s, const QByteArray& bytes) {
    // An empty `bytes` still passes the check below, since write returns 0 and size is 0; the
    // "empty file" row relies on this.
    const QString path = s.f.settings.dirPath() + "/factory.spec";
    QFile file(path);
    // qFatal aborts the whole test binary rather than failing one case.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the default specification file");
    s.f.settings.store().write("DefaultSpec", path);
}

// The run ended in the failure summary of the default specifications task, out of setup mode,
// with the borrowed window gone.
void checkSpecificationsNotLoaded(Setup& s) {
    // The summary is always the last dialog; task error messages come before it.
    const auto& summary = s.f.dialogs->shown.last();
    QCOMPARE(summary.title, QString("Setup Tasks Not Completed"));
    QCOMPARE(summary.icon, QMessageBox::Critical);
    QCOMPARE(summary.text, QString("ERROR: Default Specifications Not Loaded\r\n"));
    QCOMPARE(s.sent().last(), kLeave);
    QCOMPARE(s.sim.model.mode(), Mode::None);
    QVERIFY(!s.f.context->findWindow<FormSpecifications>());
}
} // namespace

// Slots run in declaration order; each builds its own Setup, so no state carries between them.
class TestSetupTasks : public QObject {
    Q_OBJECT
private slots:
    void nothingTickedOnlyLeaves();
    void allAvailableTasks();
    void secondClickDuringARun();
    void clockReadOnceSetupModeAnswers();
    void passwordValidation_data();
    void passwordValidation();
    void failureStopsTheRunInSetupMode();
    void refusedSetupModeStops();
    void missingDefaultSpecificationsGoesOn();
    void defaultSpecificationsAreStored();
    void defaultSpecificationsNotStored_data();
    void defaultSpecificationsNotStored();
    void defaultSpecificationsWhileWindowBusy();
    void unavailableTasksCannotBeTicked();
    void setDefault_data();
    void setDefault();
    void backupTaskComesFirst();
    void backupTaskFailureIsCounted();
    void wipeBacksUpFirst_data();
    void wipeBacksUpFirst();
    void wipe_data();
    void wipe();
};

void TestSetupTasks::nothingTickedOnlyLeaves() {
    Setup s;
    s.run();
    QCOMPARE(s.sent(), QStringList{kLeave});
    QVERIFY(s.f.dialogs->shown.isEmpty());
    // A run with nothing to do neither shows a summary nor puts anything in the status box.
    QVERIFY(!s.status.isVisible());
}

void TestSetupTasks::allAvailableTasks() {
    Setup s;
    s.tick("Check_Date");
    s.tick("Check_CalPassword");
    s.frame->findChild<QLineEdit*>("Text_UserPassword")->setText("123456789");
    s.tick("Check_ClearCal");
    s.run();
    QCOMPARE(s.sent(),
             (QStringList{kEnter, "A0103270905", kEnter, "K123456789", kEnter, "CC", kLeave}));
    QCOMPARE(s.f.dialogs->shown.size(), 1);
    const auto& summary = s.f.dialogs->shown.first();
    QCOMPARE(summary.title, QString("Setup Tasks Completed"));
    QCOMPARE(summary.icon, QMessageBox::Information);
    QCOMPARE(summary.text,
             QString("Date Set\r\nCalibration Password Set\r\nCalibration Factors Cleared\r\n"));
    // The date task sets the instrument's clock to the computer's clock at the time it was read.
    QCOMPARE(s.sim.model.instrumentTime(), s.f.clock);
    QCOMPARE(s.sim.model.mode(), Mode::None);
}

void TestSetupTasks::secondClickDuringARun() {
    Setup s;
    s.tick("Check_Date");
    s.tick("Check_ClearCal");
    // The technician clicks again (or double-clicks) while the run waits for the calibrator.
    auto* button = s.frame->findChild<QPushButton*>("Command_SetupTasks");
    bool enabledDuringRun = true;
    // Fires when the simulator receives "CC", which is while the run is still waiting on its last
    // task.
    connect(&s.sim.server, &k500sim::PtyServer::commandReceived, button, [&](const QString& c) {
        if (c != "CC")
            return;
        // Records the button state at that moment; the clicks below must then start no second run.
        enabledDuringRun = button->isEnabled();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseDClick(button, Qt::LeftButton);
    });
    s.run();
    QVERIFY(!enabledDuringRun);
    // One command sequence and one summary prove the extra clicks were dropped, and the button
    // comes back enabled after.
    QCOMPARE(s.sent(), (QStringList{kEnter, "A0103270905", kEnter, "CC", kLeave}));
    QCOMPARE(s.f.dialogs->shown.size(), 1);
    QCOMPARE(s.f.dialogs->shown[0].title, QString("Setup Tasks Completed"));
    QVERIFY(button->isEnabled());
}

// The computer's clock turns the minute while the calibrator grants setup mode: the date task
// sets the new minute, not one behind.
void TestSetupTasks::clockReadOnceSetupModeAnswers() {
    Setup s;
    // One second before the minute turns; the hook below moves it to 09:06:00 as soon as setup
    // mode is requested.
    s.f.clock = QDateTime(QDate(2027, 3, 1), QTime(9, 5, 59));
    QObject::connect(&s.sim.server, &k500sim::PtyServer::commandReceived, s.frame.get(),
                     [&](const QString& command) {
                         if (command == kEnter)
                             s.f.clock = QDateTime(QDate(2027, 3, 1), QTime(9, 6, 0));
                     });
    s.tick("Check_Date");
    s.run();
    // "0906" shows the date was read after kEnter was answered, not when the run started.
    QCOMPARE(s.sent(), (QStringList{kEnter, "A0103270906", kLeave}));
    QCOMPARE(s.f.dialogs->texts(), QStringList{"Date Set\r\n"});
}

void TestSetupTasks::passwordValidation_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("ten digits") << "1234567890";
    QTest::newRow("letter") << "12a4";
    QTest::newRow("empty") << "";
    // Eight digits, but the blanks make ten characters, so it fails like the ten-digit row.
    QTest::newRow("blanks make it ten characters") << " 12345678 ";
}

void TestSetupTasks::passwordValidation() {
    QFETCH(QString, password);
    Setup s;
    s.tick("Check_Date");
    s.tick("Check_CalPassword");
    s.frame->findChild<QLineEdit*>("Text_UserPassword")->setText(password);
    s.run();
    // Validation happens before anything is sent, so even the date task, ticked first, does not
    // run.
    QVERIFY(s.sent().isEmpty());
    QCOMPARE(s.f.dialogs->shown.size(), 1);
    QCOMPARE(s.f.dialogs->shown[0].title, QString("Setup Tasks Not Completed"));
    QCOMPARE(s.f.dialogs->shown[0].icon, QMessageBox::Critical);
    // Unlike a summary, this message has no trailing "\r\n".
    QCOMPARE(s.f.dialogs->shown[0].text,
             QString("Cal Password must be numeric and 9 digits or less"));
}

void TestSetupTasks::failureStopsTheRunInSetupMode() {
    Setup s;
    // "*9" marks the command as refused by the calibrator.
    s.sim.model.setFixedReply("CC", "*9\r");
    s.tick("Check_Date");
    s.tick("Check_ClearCal");
    s.run();
    // No kLeave: the run stops at the failing task and leaves the calibrator in setup mode.
    QCOMPARE(s.sent(), (QStringList{kEnter, "A0103270905", kEnter, "CC"}));
    // The task's own message comes first; the summary then lists only what was completed before
    // it.
    QCOMPARE(s.f.dialogs->texts(), (QStringList{"Error clearing cal factors", "Date Set\r\n"}));
    QCOMPARE(s.f.dialogs->shown[0].title, QString("K500SETUP"));
    QCOMPARE(s.f.dialogs->shown[1].title, QString("Setup Tasks Not Completed"));
    QCOMPARE(s.sim.model.mode(), Mode::Setup);
}

void TestSetupTasks::refusedSetupModeStops() {
    Setup s;
    s.sim.model.setFixedReply(kEnter.toLatin1(), "*9\r");
    s.tick("Check_CalPassword");
    s.tick("Check_Specs");
    s.run();
    QCOMPARE(s.sent(), QStringList{kEnter});
    // A refused setup mode shows only this message, with no summary and neither ticked task
    // attempted.
    QCOMPARE(s.f.dialogs->texts(), QStringList{"Error sending password"});
}

void TestSetupTasks::missingDefaultSpecificationsGoesOn() {
    Setup s;
    s.f.settings.store().write("DefaultSpec", s.f.settings.dirPath() + "/none.spec");
    s.tick("Check_Specs");
    s.run();
    // kEnter goes out before the file is looked for; the run then goes on and leaves setup mode.
    QCOMPARE(s.sent(), (QStringList{kEnter, kLeave}));
    QCOMPARE(s.f.dialogs->shown.size(), 1);
    QCOMPARE(s.f.dialogs->shown[0].title, QString("Setup Tasks Not Completed"));
    QCOMPARE(s.f.dialogs->shown[0].text, QString("ERROR: Default Specifications Not Found\r\n"));
}

void TestSetupTasks::defaultSpecificationsAreStored() {
    Setup s;
    setDefaultSpec(s, WriteSpecFile("2.1", WholeSpecTable({{"R001", "12", "34"}, {"R002", "56"}})));
    s.tick("Check_Specs");
    s.run();
    QCOMPARE(s.f.dialogs->shown.size(), 1);
    QCOMPARE(s.f.dialogs->shown[0].title, QString("Setup Tasks Completed"));
    QCOMPARE(s.f.dialogs->shown[0].text, QString("Default Specifications Loaded\r\n"));
    auto& table = s.sim.model.spec();
    // Row "R001" lands at table row 1, its columns at 0 and 1; "R002" at row 2.
    QCOMPARE(table.value(1, 0), 12.0);
    QCOMPARE(table.value(1, 1), 34.0);
    QCOMPARE(table.value(2, 0), 56.0);
    QVERIFY(!table.information().isEmpty());
    // The window was only borrowed for the task.
    QVERIFY(!s.f.context->findWindow<FormSpecifications>());
    QCOMPARE(s.sent().last(), kLeave);
    QCOMPARE(s.sim.model.mode(), Mode::None);
}

void TestSetupTasks::defaultSpecificationsNotStored_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("refused");   // a command the calibrator answers "*9"
    QTest::addColumn<QStringList>("messages"); // before the summary
    QTest::addColumn<int>("writes");           // "Ws" commands sent
    // Columns: `refused` is empty when no fixed refusal is set; `messages` are the dialogs
    // expected before the summary; `writes` counts commands starting "Ws".
    QTest::newRow("empty file") << QByteArray() << QByteArray()
                                << QStringList{"Error loading specifications: the file holds no "
                                               "specification rows: a .spec file has 70, one "
                                               "for each row of the table"}
                                << 0;
    // One byte over kSpecFileMaxBytes is rejected before any command is written.
    QTest::newRow("larger than a specification file")
        << QByteArray(kSpecFileMaxBytes + 1, '\n') << QByteArray()
        << QStringList{"Error loading specifications: is far too large to be one of these files"}
        << 0;
    // No refusal is set here; the test expects two writes and no message before the summary.
    QTest::newRow("a value refused")
        << WriteSpecFile("", WholeSpecTable({{"R001", "12", "100000"}})) << QByteArray()
        << QStringList{} << 2;
    // With an empty version the information record is this string; refusing it after the one value
    // write gives the failure message.
    QTest::newRow("information record refused")
        << WriteSpecFile("", WholeSpecTable({{"R001", "12"}})) << QByteArray("&05Spec ___ 01/03/27")
        << QStringList{"Set Information Failed "} << 1;
}

// Whatever keeps the file from reaching the calibrator fails the task.
void TestSetupTasks::defaultSpecificationsNotStored() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, refused);
    QFETCH(QStringList, messages);
    QFETCH(int, writes);
    Setup s;
    setDefaultSpec(s, file);
    if (!refused.isEmpty())
        s.sim.model.setFixedReply(refused, "*9\r");
    s.tick("Check_Specs");
    s.run();
    QCOMPARE(s.sent().filter(QRegularExpression("^Ws")).size(), writes);
    QCOMPARE(s.f.dialogs->texts().mid(0, messages.size()), messages);
    // Exactly one dialog beyond the task messages: the summary that checkSpecificationsNotLoaded
    // then inspects.
    QCOMPARE(s.f.dialogs->shown.size(), messages.size() + 1);
    checkSpecificationsNotLoaded(s);
}

// The technician left the specifications window in the middle of its own save (its message
// still open) and started the run: the task cannot use the window and fails.
void TestSetupTasks::defaultSpecificationsWhileWindowBusy() {
    Setup s;
    setDefaultSpec(s, WriteSpecFile("2.1", WholeSpecTable({{"R001", "12"}})));
    auto* specs = s.f.context->window<FormSpecifications>(
        [&] { return new FormSpecifications(*s.f.context); });
    specs->show();
    // Waits for the window's own opening exchange to reach the simulator before the test goes on.
    QTRY_VERIFY(s.sent().contains("ps"));
    s.sim.model.setFixedReply("&05Spec ___ 01/03/27", "*9\r");
    s.tick("Check_Specs");
    bool ran = false;
    // Starts the run from inside the window's failure message, while its save is still in
    // progress.
    s.f.dialogs->onMessage = [&](const ScriptedDialogs::Shown& shown) {
        // The `ran` guard keeps the run's own messages, if any, from starting it again.
        if (shown.text == "Set Information Failed " && !ran) {
            ran = true;
            s.run();
        }
    };
    TypeInto(specs, QStringLiteral("Text_Version"), QStringLiteral("x"));
    specs->FileLoad(s.f.settings.store().read("DefaultSpec"));
    // Drops the commands sent while opening and loading, so only the save and the run are counted.
    s.clearLog();
    ClickControl(specs, QStringLiteral("Command_SaveAll"));
    QVERIFY(ran);
    // The window's save holds the link while its message is up: the run, started under it, is
    // refused as a whole and says so in the status box; only the window's one value went out.
    QCOMPARE(s.sent().filter(QRegularExpression("^Ws")), QStringList{"Ws1,0,12"});
    QCOMPARE(s.f.dialogs->texts(), QStringList{"Set Information Failed "});
    // The refused run reports only through the status box; it shows no dialog of its own.
    QCOMPARE(s.status.toPlainText(), QString::fromLatin1(AppContext::kBusyStatus));
    // Once the window's save is over, the run goes ahead.
    s.clearLog();
    // The same Setup, once the window is idle, runs the task normally.
    s.run();
    QVERIFY(s.sent().contains(kEnter));
    QCOMPARE(s.sent().last(), kLeave);
}

void TestSetupTasks::unavailableTasksCannotBeTicked() {
    Setup s;
    for (const char* name : {"Check_Uncerts", "Check_Thermocouple"}) {
        QCheckBox* box = s.frame->findChild<QCheckBox*>(QLatin1String(name));
        QVERIFY(!box->isEnabled());
        QVERIFY(box->toolTip().startsWith("Not available"));
    }
    // The backup task, unlike the two above, can be ticked.
    QVERIFY(s.frame->findChild<QCheckBox*>("Check_BackupCal")->isEnabled());
}

void TestSetupTasks::setDefault_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("filter");
    // The file dialog adds this suffix when the typed name has none.
    QTest::addColumn<QString>("suffix"); // given to a name typed without one
    QTest::newRow("specifications") << "Command_SetDefaultSpec"
                                    << "DefaultSpec"
                                    << "Spec Files (*.spec)"
                                    << "spec";
    QTest::newRow("uncertainties") << "Command_SetDefaultUncert"
                                   << "DefaultUncert"
                                   << "Uncertainty Files (*.uncert)"
                                   << "uncert";
}

void TestSetupTasks::setDefault() {
    QFETCH(QString, button);
    QFETCH(QString, key);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    Setup s;
    QTemporaryDir dir;
    const QString existing = dir.filePath("mine.file");
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QPushButton* b = s.frame->findChild<QPushButton*>(button);
    // Cancelled, then a file that does not exist: nothing is kept.
    s.f.dialogs->openAnswers = {QString(), dir.filePath("gone.file"), existing};
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::mouseClick(b, Qt::LeftButton);
    // Neither a cancel nor a nonexistent path is stored under the key.
    QVERIFY(s.f.settings.store().read(key).isEmpty());
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(s.f.settings.store().read(key), existing);
    QCOMPARE(s.f.dialogs->fileAsks.first().filter, filter);
    QCOMPARE(s.f.dialogs->fileAsks.first().defaultSuffix, suffix);
    // The dialog opens on a name starting "default.", and choosing a default sends nothing to the
    // calibrator.
    QVERIFY(s.f.dialogs->fileAsks.first().initial.startsWith("default."));
    QVERIFY(s.sent().isEmpty());
}

void TestSetupTasks::wipe_data() {
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
    QTest::addColumn<bool>("wiped");
    QTest::newRow("first No") << QList{QMessageBox::No} << false;
    QTest::newRow("second No") << QList{QMessageBox::Yes, QMessageBox::No} << false;
    // No scripted answer means the dialog returns its default button, No, so nothing is wiped.
    QTest::newRow("Enter takes the default") << QList<QMessageBox::StandardButton>{} << false;
    QTest::newRow("both Yes") << QList{QMessageBox::Yes, QMessageBox::Yes} << true;
}

void TestSetupTasks::wipe() {
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(bool, wiped);
    Setup s;
    s.f.dialogs->answers = answers;
    // Called directly with no parent widget, without the frame's run button.
    WipeEEPROM(*s.f.context, nullptr);
    const auto& first = s.f.dialogs->shown.first();
    QCOMPARE(first.title, QString("Clear All Settings"));
    QCOMPARE(first.icon, QMessageBox::Question);
    // No as the default means a stray Enter cancels the wipe.
    QCOMPARE(first.defaultButton, QMessageBox::No);
    if (!wiped) {
        QVERIFY(s.sent().isEmpty());
        return;
    }
    QCOMPARE(s.f.dialogs->texts(), (QStringList{"This will clear all settings - please confirm",
                                                "This will clear everything - please confirm again",
                                                "Meter will be unresponsive for several minutes"}));
    // Polled, because the wipe command is sent without waiting for a reply.
    QTRY_COMPARE(s.sent(), (QStringList{kEnter, "OBxtjtp"}));
    QVERIFY(s.sim.model.unresponsive());
}

// "Backup Active Calibration Factors" with "Clear Calibration Factors": one backup, made
// first, holding the factors from before the clearing.
void TestSetupTasks::backupTaskComesFirst() {
    Setup s;
    QTemporaryDir dir;
    s.f.context->setBackupFolder(dir.path());
    // Taken before the run so the backup file can be checked for the value from before the
    // clearing.
    const qint32 factory = s.sim.model.calData().factors(2).value(0);
    s.tick("Check_BackupCal");
    s.tick("Check_ClearCal");
    s.run();
    // Named from the simulator's model and serial and the clock at 2027-03-01 09:05:00.
    const QString file = dir.filePath("K524-100123-20270301-090500.cal");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
    QCOMPARE(s.f.dialogs->shown.last().title, QString("Setup Tasks Completed"));
    QCOMPARE(s.f.dialogs->shown.last().text,
             "Calibration Factors Backed Up to " + file + "\r\nCalibration Factors Cleared\r\n");
    // The backup reads the identity before any setup-mode command, so it comes before the
    // clearing.
    QCOMPARE(s.sent().first(), QString("*IDN?"));
    QCOMPARE(s.sent().count("CC"), 1);
    QCOMPARE(s.sim.model.calData().factors(2).value(0), 0);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The backup's range-2 line still holds the value the clearing then set to zero.
    QVERIFY(f.readAll().contains("002: 2V DC , " + QByteArray::number(factory) + ","));
}

void TestSetupTasks::backupTaskFailureIsCounted() {
    Setup s;
    QTemporaryDir dir;
    // A plain file named "blocked" makes "blocked/backups" impossible to create as a folder, so
    // the backup fails.
    QFile blocker(dir.filePath("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    s.f.context->setBackupFolder(dir.filePath("blocked/backups"));
    s.tick("Check_BackupCal");
    s.run();
    const auto& summary = s.f.dialogs->shown.last();
    QCOMPARE(summary.title, QString("Setup Tasks Not Completed"));
    QVERIFY(summary.text.startsWith("ERROR: Calibration Factors Not Backed Up: "));
    // A failed backup only adds an error line; the run still finishes and leaves setup mode.
    QCOMPARE(s.sent().last(), kLeave); // the run went on to its end
}

void TestSetupTasks::wipeBacksUpFirst_data() {
    QTest::addColumn<bool>("folderUsable");
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
    QTest::addColumn<bool>("wiped");
    QTest::newRow("backup made") << true << QList{QMessageBox::Yes, QMessageBox::Yes} << true;
    // Without a backup a third question appears; No or the default stops the wipe.
    QTest::newRow("no backup, No")
        << false << QList{QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No} << false;
    QTest::newRow("no backup, Enter")
        << false << QList{QMessageBox::Yes, QMessageBox::Yes} << false;
    QTest::newRow("no backup, Yes")
        << false << QList{QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes} << true;
}

void TestSetupTasks::wipeBacksUpFirst() {
    QFETCH(bool, folderUsable);
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(bool, wiped);
    Setup s;
    QTemporaryDir dir;
    if (!folderUsable) {
        QFile blocker(dir.filePath("blocked"));
        // The file stays on disk after `blocker` closes at the end of this block.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QString folder = folderUsable ? dir.path() : dir.filePath("blocked/backups");
    s.f.context->setBackupFolder(folder);
    s.f.dialogs->answers = answers;
    WipeEEPROM(*s.f.context, nullptr);

    // Identity, then one CAL:PRINT per range 1 to 149: 150 reads whether or not the file can be
    // written.
    QStringList read{"*IDN?"};
    for (int r = 1; r <= 149; ++r)
        read << QStringLiteral("CAL:PRINT %1").arg(r);
    QCOMPARE(s.sent().mid(0, 150), read);
    // The wipe awaits no reply: its command reaches the simulator a moment later.
    QStringList wipe;
    if (wiped)
        wipe << kEnter << QStringLiteral("OBxtjtp");
    // Polled because the wipe command arrives a moment after the function returns; an empty list
    // checks none was sent.
    QTRY_COMPARE(s.sent().mid(150), wipe);
    if (folderUsable) {
        const QString file = folder + "/K524-100123-20270301-090500.cal";
        QVERIFY(QFile::exists(file));
        QCOMPARE(s.status.toPlainText(), "Calibration factors backed up to " + file);
        return;
    }
    // The third dialog, after the two confirmations, asks whether to go on without a backup.
    const auto& asked = s.f.dialogs->shown[2];
    QCOMPARE(asked.text,
             QString("The calibration factors could not be backed up first. Go on anyway?"));
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(asked.defaultButton, QMessageBox::No);
}

// QTEST_MAIN is used because the tests build widgets.
QTEST_MAIN(TestSetupTasks)
#include "tst_setuptasks.moc"
