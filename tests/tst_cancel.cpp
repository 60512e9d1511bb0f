// Cancel during the long operations: pressed inside the operation's wait, it ends the operation
// once the exchange in progress has been answered, and the calibrator is left out of any
// access mode.

#include "CalDataGroup.h"
#include "CalGrid.h"
#include "FactorTexts.h"
#include "FormAutoLocate.h"
#include "FormCalFactors.h"
#include "FormSpecifications.h"
#include "QuickSetupFrame.h"
#include "SimBench.h"
#include "SpecFile.h"
#include "TestFiles.h"
#include "UnreadRows.h"
#include "UsbLink.h"
#include "UsbSims.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using Mode = k500sim::CalibratorModel::Mode;
using Family = k500sim::CalibratorModel::Family;

namespace {

const QString kSetup = QStringLiteral("SYSTEM:PASSWORD 5820163");
const QString kCalibrate = QStringLiteral("CALIBRATE:PASSWORD 6917");
const QString kExit = QStringLiteral("CAL:PASSWORD 0");

QPushButton* CancelOf(QWidget* window) {
    auto* cancel = window->findChild<QPushButton*>("Command_Cancel");
    if (!cancel)
        qFatal("no Command_Cancel");
    return cancel;
}

// What a screen reader finds: the push button named "Cancel" in the window's tree.
QAccessibleInterface* AccessibleCancel(QAccessibleInterface* node) {
    if (node->role() == QAccessible::Button && node->text(QAccessible::Name) == "Cancel")
        return node;
    // Not into the grid's thousands of cells.
    if (node->role() == QAccessible::Table)
        return nullptr;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* found = AccessibleCancel(node->child(i)))
            return found;
    return nullptr;
}

// Presses Cancel the way `how` names, from inside the operation's wait, and waits until the
// window has taken the request (a mnemonic clicks a moment later).
void PressCancel(QWidget* window, const QString& how) {
    QPushButton* cancel = CancelOf(window);
    QVERIFY(cancel->isEnabled());
    if (how == "mouse") {
        QTest::mouseClick(cancel, Qt::LeftButton);
    } else if (how == "escape") {
        // From whatever has the focus: a child leaves Escape to its window.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Escape);
    } else if (how == "mnemonic") {
        QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
    } else {
        QAccessibleInterface* found =
            AccessibleCancel(QAccessible::queryAccessibleInterface(window));
        QVERIFY(found && found->actionInterface());
        found->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QTRY_VERIFY(!cancel->isEnabled());
}

// Presses Cancel once, when the simulator receives `command` (the exchange then in progress).
void CancelOn(SimPort& sim, QWidget* window, const QString& command,
              const QString& how = QStringLiteral("mouse")) {
    QObject::connect(&sim.server, &k500sim::PtyServer::commandReceived, window,
                     [=, done = false](const QString& received) mutable {
                         if (done || received != command)
                             return;
                         done = true;
                         PressCancel(window, how);
                     });
}

QStringList Row(CalGrid& grid, int r) {
    QStringList out;
    for (int c = 1; c < grid.Cols() && !grid.TextMatrix(r, c).isEmpty(); ++c)
        out << grid.TextMatrix(r, c);
    return out;
}

} // namespace

class TestCancel : public QObject {
    Q_OBJECT
private slots:
    void factorsLoad_data();
    void factorsLoad();
    void factorsStoreLeavesSetupMode();
    void clearMeterCancelledDuringItsBackup();
    void specificationsLoadShowsTheListing();
    void quickSetup_data();
    void quickSetup();
    void autolocate();
    void usbSearch();
};

void TestCancel::factorsLoad_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("mouse") << "mouse";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Alt+C") << "mnemonic";
    QTest::newRow("accessible press") << "accessible";
}

// Pressed while range 40 is read: range 40 is still shown, 41 to 149 are marked unread.
void TestCancel::factorsLoad() {
    QFETCH(QString, how);
    SimBench b;
    auto* w = b.open<FormCalFactors>();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QVERIFY(!CancelOf(w)->isEnabled());
    CancelOn(b.sim, w, "CAL:PRINT 40", how);

    ClickControl(w, "Command_LoadAllCalFactors");

    QStringList prints;
    for (int r = 1; r <= 40; ++r)
        prints << QStringLiteral("CAL:PRINT %1").arg(r);
    QCOMPARE(b.log(), prints);
    CalGrid& grid = *w->grid();
    for (int r = 1; r <= 40; ++r) {
        QCOMPARE(Row(grid, r), texts(b.sim.model.calData().factors(r)));
        QVERIFY(!grid.RowLabelColour(r).isValid());
    }
    for (int r = 41; r <= 149; ++r) {
        QCOMPARE(Row(grid, r), QStringList{});
        QCOMPARE(grid.RowLabelColour(r), UnreadRowMark());
    }
    QCOMPARE(b.f.dialogs->texts(), QStringList{"Cancelled: 40 of 149 ranges read"});
    QVERIFY(!CancelOf(w)->isEnabled());
    QVERIFY(w->findChild<QPushButton*>("Command_LoadAllCalFactors")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
}

// Pressed while the second of five values is stored: that one is taken, setup mode is left.
void TestCancel::factorsStoreLeavesSetupMode() {
    SimBench b;
    auto* w = b.open<FormCalFactors>();
    QTemporaryDir dir;
    QByteArray file = "001: x , 7001,7002,7003,7004,7005,\r\n";
    for (int r = 2; r <= 149; ++r)
        file += QByteArray::number(r).rightJustified(3, '0') + ": x , \r\n";
    WriteTestFile(dir.filePath("in.cal"), file);
    b.f.dialogs->openAnswers << dir.filePath("in.cal");
    ClickControl(w, "Command_FileLoad");
    QVERIFY(!CancelOf(w)->isEnabled()); // a file operation cannot be cancelled
    b.clearLog();
    CancelOn(b.sim, w, "CALIBRATION:SETCAL 1,1,7002");

    ClickControl(w, "Command_SaveAll");

    QCOMPARE(b.log(), (QStringList{kSetup, "CALIBRATION:SETCAL 0,1,7001",
                                   "CALIBRATION:SETCAL 1,1,7002", kExit}));
    QCOMPARE(b.sim.model.mode(), Mode::None);
    QCOMPARE(b.sim.model.calData().factors(1).mid(0, 2), (QList<qint32>{7001, 7002}));
    QCOMPARE(b.f.dialogs->texts(), QStringList{"Cancelled after 2 of 5 values stored"});
    CalGrid& grid = *w->grid();
    for (int c = 1; c <= 5; ++c)
        QCOMPARE(grid.CellBackColor(1, c) == grid.normalColour(), c <= 2);
    QVERIFY(!CancelOf(w)->isEnabled());
}

// Pressed while the automatic backup before "Clear Meter" reads range 40: the backup is
// finished and kept, but the factors are not cleared and no access mode is entered.
void TestCancel::clearMeterCancelledDuringItsBackup() {
    SimBench b;
    QTemporaryDir dir;
    b.f.context->setBackupFolder(dir.filePath("backups"));
    auto* w = b.open<FormCalFactors>();
    const QList<qint32> before = b.sim.model.calData().factors(1);
    b.f.dialogs->answers << QMessageBox::Yes;
    CancelOn(b.sim, w, "CAL:PRINT 40");

    ClickControl(w, "Command_ClearAll");

    QStringList backup{"*IDN?"}; // the backup's name holds the model and serial number
    for (int r = 1; r <= 149; ++r)
        backup << QStringLiteral("CAL:PRINT %1").arg(r);
    QCOMPARE(b.log(), backup);
    QCOMPARE(b.sim.model.calData().factors(1), before);
    QCOMPARE(QDir(dir.filePath("backups")).entryList({"*.cal"}).size(), 1);
    QCOMPARE(b.f.dialogs->texts().last(), QString("Cancelled: \"Clear Calibration\" was not done"));
    QVERIFY(!CancelOf(w)->isEnabled());
}

// The listing is one exchange: pressed while it comes, the load ends with it, all rows shown.
void TestCancel::specificationsLoadShowsTheListing() {
    SimBench b;
    auto* w = b.f.context->window<FormSpecifications>(
        [&b] { return new FormSpecifications(*b.f.context); });
    CancelOn(b.sim, w, "ps");
    w->show(); // its first reading of the calibrator starts

    QTRY_COMPARE(b.f.dialogs->texts().size(), 1);
    const int rows = w->findChild<CalGrid*>()->Rows() - 1;
    QVERIFY(rows > 1);
    QCOMPARE(b.f.dialogs->texts(),
             QStringList{QStringLiteral("Cancelled: %1 rows read").arg(rows)});
    QCOMPARE(b.log(), QStringList{"ps"});
    QTRY_VERIFY(w->findChild<QPushButton*>("Command_SaveAll")->isEnabled());
    QVERIFY(!CancelOf(w)->isEnabled());
}

void TestCancel::quickSetup_data() {
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("cancelOn");
    QTest::addColumn<QStringList>("sent"); // from the first command on
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("between tasks")
        << QStringList{"Check_Date", "Check_CalPassword", "Check_ClearCal"} << "A0103270905"
        << QStringList{kSetup, "A0103270905", kExit}
        << QStringList{"Date Set\r\nCancelled: 1 of 3 selected tasks run\r\n"};
    QTest::newRow("inside the specifications store")
        << QStringList{"Check_Specs"} << "Ws1,1,12"
        << QStringList{kSetup, "ps", kCalibrate, "Ws1,0,11", "Ws1,1,12", kExit, kExit}
        << QStringList{"Cancelled after 2 of 5 values stored",
                       "Cancelled: 1 of 1 selected tasks run\r\n"};
}

void TestCancel::quickSetup() {
    QFETCH(QStringList, ticked);
    QFETCH(QString, cancelOn);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, messages);
    SimBench b;
    b.sim.model.setClock([&b] { return b.f.clock; });
    QPlainTextEdit status;
    b.f.context->setStatusBox(&status);
    QuickSetupFrame frame(*b.f.context, &status);
    frame.show();
    const QString path = b.f.settings.dirPath() + "/factory.spec";
    WriteTestFile(path,
                  WriteSpecFile("2.1", WholeSpecTable({{"R001", "11", "12", "13", "14", "15"}})));
    b.f.settings.store().write("DefaultSpec", path);
    for (const QString& name : ticked)
        frame.findChild<QCheckBox*>(name)->setChecked(true);
    CancelOn(b.sim, &frame, cancelOn);

    ClickControl(&frame, "Command_SetupTasks");

    QCOMPARE(b.log(), sent);
    QCOMPARE(b.sim.model.mode(), Mode::None);
    QCOMPARE(b.f.dialogs->texts(), messages);
    QCOMPARE(b.f.dialogs->shown.last().title, QString("Setup Tasks Not Completed"));
    QVERIFY(!CancelOf(&frame)->isEnabled());
    QVERIFY(frame.findChild<QPushButton*>("Command_SetupTasks")->isEnabled());
}

// Pressed while the second of three ports is asked: the third is never opened.
void TestCancel::autolocate() {
    AppFixture f;
    SimPort& first = f.addSim(2, Family::Foreign);
    SimPort& second = f.addSim(5, Family::K940);
    SimPort& third = f.addSim(9);
    f.context->settings().write("DVM1_CommPort", "7");
    LoadActiveInstrument(*f.context);
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();
    CancelOn(second, &w, "*IDN?");

    QVERIFY(!w.Locate_All());

    QVERIFY(third.model.commandLog().isEmpty());
    const auto passedOver = [&](int port) {
        return QString("COM%1 (%2): not a K500-series calibrator")
            .arg(port)
            .arg(f.context->settings().read(QString("COM%1").arg(port)));
    };
    QCOMPARE(w.statusLog(), QStringList({"Checking Serial Ports", "Checking Port 2",
                                         "Reply: " + first.model.identityText(), passedOver(2),
                                         "Checking Port 5", "Reply: " + second.model.identityText(),
                                         passedOver(5), "Cancelled: 2 of 3 ports checked"})
                                    .join("\r\n") +
                                "\r\n");
    QCOMPARE(w.findChild<QLabel*>("Label_Result")->text(), QString("Search Cancelled"));
    QCOMPARE(w.findChild<QLabel*>("Label_Progress")->text(),
             QString("Cancelled: 2 of 3 ports checked"));
    QVERIFY(!w.result().found);
    QCOMPARE(f.context->settings().read("DVM1_CommPort", ""), QString("7"));
    QCOMPARE(port.CommPort(), 7);
    QVERIFY(!CancelOf(&w)->isEnabled());
    QVERIFY(w.findChild<QPushButton*>("Command_Retry")->isEnabled());
}

// Pressed while the first of two USB devices is asked: the second is never asked, and the
// current device is the one from before the search.
void TestCancel::usbSearch() {
    UsbSims sims;
    AppFixture f;
    sims.attachTo(f.context->links());
    LoadActiveInstrument(*f.context);
    SimPort& first = sims.plug(0, "FT000001", Family::Foreign, "Other meter");
    SimPort& second = sims.plug(1, "FT000002");
    UsbDevice saved;
    saved.SerialNumber = "FTSAVED";
    f.context->links().usb().current = saved;
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();
    CancelOn(first, &w, "*IDN?");

    QVERIFY(!w.Locate_DVM_USB());

    QVERIFY(second.model.commandLog().isEmpty());
    QCOMPARE(w.statusLog(), QString("USB Device \"Other meter\" Found: \r\n"
                                    "Cancelled: 1 of 2 USB devices checked\r\n"));
    QCOMPARE(f.context->links().usb().current.SerialNumber, QString("FTSAVED"));
    QVERIFY(!CancelOf(&w)->isEnabled());
}

QTEST_MAIN(TestCancel)
#include "tst_cancel.moc"
