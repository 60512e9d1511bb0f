// One operation at a time for the whole program: the pauses between an operation's commands
// and the message boxes it shows belong to it, and nothing of another window comes between.

#include "AdjustGroup.h"
#include "CalDataGroup.h"
#include "FormCalFactors.h"
#include "FormDate.h"
#include "FormMain.h"
#include "FormOptions.h"
#include "Form_EthernetLocator.h"
#include "Form_PowerCal.h"
#include "Form_USBLocator.h"
#include "Form_kVAmp.h"
#include "SimBench.h"
#include "SimModule.h"
#include "TestFiles.h"
#include "UsbSims.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using k500sim::AdjustGroup;

namespace {

const QString kSetup = QStringLiteral("SYSTEM:PASSWORD 5820163");
const QString kExit = QStringLiteral("CAL:PASSWORD 0");
const QStringList kKvDc = {"S1", "r6", "CAL:PRINT", "O0"};

// Runs action once, `ms` after the calibrator has received `command`.
void OnCommand(k500sim::PtyServer& server, const QString& command, int ms,
               std::function<void()> action) {
    auto done = std::make_shared<bool>(false);
    QObject::connect(&server, &k500sim::PtyServer::commandReceived, &server, [=](const QString& c) {
        if (c != command || *done)
            return;
        *done = true;
        QTimer::singleShot(ms, action);
    });
}

// Five values for range 1, none of them what the simulator holds; no values for the others.
QByteArray FactorsFile() {
    QByteArray file = "001: x , 7001,7002,7003,7004,7005,\r\n";
    for (int r = 2; r <= 149; ++r)
        file += QByteArray::number(r).rightJustified(3, '0') + ": x , \r\n";
    return file;
}

QString Box(QWidget* w, const QString& name) {
    return w->findChild<QLineEdit*>(name)->text();
}

QString Printed(SimBench& b, int range, int index) {
    return QString::number(b.sim.model.adjust().factors(range).at(index), 'g', 15);
}

// The kV window open and its opening read done.
void OpenKv(SimBench& b, Form_kVAmp*& kv) {
    b.sim.model.adjust().setKvOptionInstalled(true);
    kv = b.open<Form_kVAmp>();
    kv->activateWindow();
    QTRY_VERIFY(b.log().contains("O0") && !QGuiApplication::overrideCursor());
    b.clearLog();
}

} // namespace

class TestOperationHold : public QObject {
    Q_OBJECT
private slots:
    void readOfAWindowOpenedDuringAPauseWaits();
    void operationClickedDuringAPauseIsRefused();
    void locatorSelectionDuringAPauseIsRefused_data();
    void locatorSelectionDuringAPauseIsRefused();
    void accessModeOfAStoreIsNotLeftByAnother();
    void linkStaysWhileALoadRuns();
};

// The power window opened while the kV window settles on its range: the power window's own
// read comes after the kV sequence, and the kV boxes keep the kV range's factors.
void TestOperationHold::readOfAWindowOpenedDuringAPauseWaits() {
    SimBench b;
    Form_kVAmp* kv = nullptr;
    OpenKv(b, kv);
    QPointer<Form_PowerCal> power;
    OnCommand(b.sim.server, "S1", 20, [&] { power = b.open<Form_PowerCal>(); });
    ClickControl(kv, "Command_DC");
    QVERIFY(power);
    QTRY_COMPARE(b.log().count("CAL:PRINT"), 2);
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
    const QStringList log = b.log();
    QCOMPARE(log.mid(0, 4), kKvDc);
    QVERIFY2(log.size() > 4 && log.mid(4).contains("CAL:PRINT"), qPrintable(log.join(' ')));
    QCOMPARE(Box(kv, "Text_Calfactor_0"), Printed(b, AdjustGroup::kKvDcRange, 0));
    QCOMPARE(Box(kv, "Text_Calfactor_1"), Printed(b, AdjustGroup::kKvDcRange, 2));
}

// "Set Zero" of the power window clicked inside the kV window's settling pause sends nothing.
void TestOperationHold::operationClickedDuringAPauseIsRefused() {
    SimBench b;
    auto* power = b.open<Form_PowerCal>();
    QTRY_VERIFY(b.log().contains("CAL:PRINT") && !QGuiApplication::overrideCursor());
    Form_kVAmp* kv = nullptr;
    OpenKv(b, kv);
    OnCommand(b.sim.server, "r6", 50, [&] { ClickControl(power, "Command_SetZero"); });
    ClickControl(kv, "Command_DC");
    QTest::qWait(300);
    QCOMPARE(b.log(), kKvDc);
    QCOMPARE(Box(kv, "Text_Calfactor_0"), Printed(b, AdjustGroup::kKvDcRange, 0));
    QCOMPARE(Box(kv, "Text_Calfactor_1"), Printed(b, AdjustGroup::kKvDcRange, 2));
    // Once the kV operation is over, the power window is free to work again.
    ClickControl(power, "Command_SetZero");
    QVERIFY(b.log().size() > kKvDc.size());
}

void TestOperationHold::locatorSelectionDuringAPauseIsRefused_data() {
    QTest::addColumn<bool>("usb");
    QTest::newRow("Ethernet module row clicked") << false;
    QTest::newRow("USB device Select") << true;
}

// A device chosen in a locator window inside the kV window's settling pause: the driver stays
// on its link, so the rest of the kV sequence reaches the calibrator it began on.
void TestOperationHold::locatorSelectionDuringAPauseIsRefused() {
    QFETCH(bool, usb);
    UsbSims usbSims; // outlives the application's windows and links
    const SimModule module2(2);
    const SimModule module3(3);
    SimBench b;
    QPlainTextEdit status;
    b.f.context->setStatusBox(&status);
    Form_kVAmp* kv = nullptr;
    OpenKv(b, kv);
    std::function<void()> select;
    if (usb) {
        usbSims.plug(0, "FT000001");
        usbSims.attachTo(b.f.context->links());
        auto* w = b.open<Form_USBLocator>();
        auto* list = w->findChild<QTreeWidget*>("ListView_USBDevices");
        QTRY_VERIFY_WITH_TIMEOUT(list->topLevelItemCount() == 1 &&
                                     !list->topLevelItem(0)->text(2).startsWith('-') &&
                                     !QGuiApplication::overrideCursor(),
                                 10000);
        select = [w] { ClickControl(w, "Command_SelectUSB"); };
    } else {
        auto* w = b.f.context->window<Form_EthernetLocator>(
            [&] { return new Form_EthernetLocator(*b.f.context); });
        QSignalSpy listed(w, &Form_EthernetLocator::modulesListed);
        w->show();
        QVERIFY(listed.wait(20000));
        auto* list = w->findChild<QTreeWidget*>("ListView_Modules");
        QCOMPARE(list->topLevelItemCount(), 2);
        select = [list] {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->topLevelItem(0)).center());
        };
    }
    b.clearLog();
    bool selected = false;
    OnCommand(b.sim.server, "r6", 50, [&] {
        select();
        selected = true;
    });
    ClickControl(kv, "Command_DC");
    QVERIFY(selected);
    QCOMPARE(b.log(), kKvDc);
    QCOMPARE(b.f.context->activeDriver()->GetInterfaceType(), short(InterfaceSerial));
    QCOMPARE(status.toPlainText(), QString::fromLatin1(AppContext::kBusyStatus));
    QCOMPARE(Box(kv, "Text_Calfactor_0"), Printed(b, AdjustGroup::kKvDcRange, 0));
}

// The date window's "Set" clicked in the pause after the store's access code: it would send
// the exit code and take the calibrator out of setup mode under the store.
void TestOperationHold::accessModeOfAStoreIsNotLeftByAnother() {
    SimBench b;
    auto* date = b.open<FormDate>();
    date->activateWindow();
    QTRY_VERIFY(!b.log().isEmpty() && !QGuiApplication::overrideCursor());
    auto* w = b.open<FormCalFactors>();
    QTemporaryDir dir;
    WriteTestFile(dir.filePath("in.cal"), FactorsFile());
    b.f.dialogs->openAnswers << dir.filePath("in.cal");
    ClickControl(w, "Command_FileLoad");
    b.clearLog();
    OnCommand(b.sim.server, kSetup, 10, [&] { ClickControl(date, "Command_SetTime"); });
    ClickControl(w, "Command_SaveAll");
    QCOMPARE(b.log(),
             (QStringList{kSetup, "CALIBRATION:SETCAL 0,1,7001", "CALIBRATION:SETCAL 1,1,7002",
                          "CALIBRATION:SETCAL 2,1,7003", "CALIBRATION:SETCAL 3,1,7004",
                          "CALIBRATION:SETCAL 4,1,7005", kExit}));
    QCOMPARE(b.sim.model.calData().factors(1).value(0), 7001);
    QCOMPARE(b.sim.model.calData().factors(1).value(3), 7004);
    QVERIFY2(b.f.dialogs->texts().filter("Password").isEmpty(),
             qPrintable(b.f.dialogs->texts().join('|')));
}

// "Configure Serial / GPIB" clicked during a load neither opens the options nor closes the
// port under the load; the status box says why.
void TestOperationHold::linkStaysWhileALoadRuns() {
    AppFixture f;
    f.addSim(4);
    LoadActiveInstrument(*f.context);
    FormMain main(*f.context);
    QVERIFY(main.Load());
    main.show();
    auto* w = f.context->window<FormCalFactors>([&] { return new FormCalFactors(*f.context); });
    w->show();
    bool optionsOpened = false;
    OnCommand(f.sims[4]->server, "CAL:PRINT 20", 0, [&] {
        ClickControl(&main, "Command_SetupSerial");
        optionsOpened = f.context->findWindow<FormOptions>() != nullptr;
    });
    ClickControl(w, "Command_LoadAllCalFactors");
    QVERIFY(!optionsOpened);
    QVERIFY(f.dialogs->texts().filter("not read").isEmpty());
    QCOMPARE(main.findChild<QPlainTextEdit*>("Text_Status")->toPlainText(),
             QString::fromLatin1(AppContext::kBusyStatus));
}

QTEST_MAIN(TestOperationHold)
#include "tst_operationhold.moc"
