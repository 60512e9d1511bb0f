/*
 * Drives the date-and-time window against a simulated K500 calibrator, and also checks ClockStamp
 * on its own. Each test builds a DateWindow bench with the simulator's clock pinned, then shows,
 * activates or clicks named controls. It checks the commands the simulator logged, the clock
 * labels and the date and time pickers. Activation from another window of this application sends a
 * fresh "T" read and resets the pickers; coming back from another application does neither.
 * Setting the clock sends SYSTEM:PASSWORD, then SYSTEM:SETDATE with a ddMMyyHHmm stamp, then a "T"
 * re-read, then CAL:PASSWORD 0.
 */
#include "ClockStamp.h"
#include "FormDate.h"
#include "SimBench.h"

#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <qpa/qwindowsysteminterface.h>

namespace {
// The date window on a K500 at port 3, with the simulator's own clock fixed too.
struct DateWindow : SimBench {
    DateWindow() {
        // The lambda reads simNow on every call, so the model reports 2027-02-14 08:30:15 unless a
        // test changes simNow afterwards.
        sim.model.setClock([this] { return simNow; });
        window = new FormDate(*f.context);
        // The window is registered with the context here, before any test shows it or clicks it.
        f.context->loaded(window);
    }
    // This is the calibrator's clock as the window shows it. It stays "..." until a read answers.
    QString meterLabel() const { return window->findChild<QLabel*>("LabelMeterDate")->text(); }
    void click(const char* name) { ClickControl(window, QLatin1String(name)); }
    // These are the commands the simulator has received so far, in the order they arrived.
    QStringList sent() const { return log(); }

    QDateTime simNow = QDateTime(QDate(2027, 2, 14), QTime(8, 30, 15));
    FormDate* window; // owned by the context
};
} // namespace

class TestDate : public QObject {
    Q_OBJECT
private slots:
    void stamp_data();
    void stamp();
    void activationReadsBothClocks();
    void noReadOnReturnFromAnotherApplication();
    void otherWindowClosedDuringActivationRead();
    void setToComputerTime();
    void setToPickedTime();
    void clockReadOnceSetupModeAnswers();
    void refusedSetupStillLeaves();
    void unreadableReplies_data();
    void unreadableReplies();
};

void TestDate::stamp_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("stamp");
    // Seconds are dropped and each field is two digits: 2026-12-31 23:59:59 gives 31 12 26 23 59.
    QTest::newRow("year end") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << "3112262359";
    QTest::newRow("leading zeros") << QDateTime(QDate(2026, 12, 7), QTime(6, 52)) << "0712260652";
    QTest::newRow("midnight") << QDateTime(QDate(2031, 1, 5), QTime(0, 0)) << "0501310000";
}

void TestDate::stamp() {
    QFETCH(QDateTime, when);
    QFETCH(QString, stamp);
    QCOMPARE(ClockStamp(when.date(), when.time()), stamp);
}

void TestDate::activationReadsBothClocks() {
    DateWindow d;
    QCOMPARE(d.window->windowTitle(), QString("Date and Time"));
    d.window->show();
    QVERIFY(QTest::qWaitForWindowActive(d.window));
    // QTRY is needed because the activation read goes out and is answered asynchronously, after
    // the window becomes active.
    QTRY_COMPARE(d.sent(), QStringList{"T"});
    // The meter label shows the simulator's pinned time, while LabelDate and the pickers follow
    // the computer clock in f.clock.
    QCOMPARE(d.meterLabel(), ClockDisplay(QDateTime(QDate(2027, 2, 14), QTime(8, 30, 15))));
    QCOMPARE(d.window->findChild<QLabel*>("LabelDate")->text(), ClockDisplay(d.f.clock));
    auto* date = d.window->findChild<QDateEdit*>("DTPicker1");
    auto* time = d.window->findChild<QTimeEdit*>("DTPicker2");
    QCOMPARE(date->date(), d.f.clock.date());
    QCOMPARE(time->time().hour(), d.f.clock.time().hour());
    // A picked value is dropped when the technician comes back from another window.
    date->setDate(QDate(2030, 6, 1));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    d.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d.window));
    // A second "T" shows that activation from a window of this same application reads the clock
    // again.
    QTRY_COMPARE(d.sent(), (QStringList{"T", "T"}));
    QCOMPARE(date->date(), d.f.clock.date());
}

void TestDate::noReadOnReturnFromAnotherApplication() {
    DateWindow d;
    d.window->show();
    QVERIFY(QTest::qWaitForWindowActive(d.window));
    QTRY_COMPARE(d.sent(), QStringList{"T"});
    auto* date = d.window->findChild<QDateEdit*>("DTPicker1");
    date->setDate(QDate(2030, 6, 1));
    // The technician looks something up in another application and comes back.
    QWindowSystemInterface::handleWindowActivated(nullptr);
    QTRY_VERIFY(!QGuiApplication::focusWindow());
    QWindowSystemInterface::handleWindowActivated(d.window->windowHandle());
    QTRY_VERIFY(d.window->isActiveWindow());
    // The pause gives any unwanted read time to go out. The picked date must then still be
    // 2030-06-01.
    QTest::qWait(100);
    QCOMPARE(d.sent(), QStringList{"T"});
    QCOMPARE(date->date(), QDate(2030, 6, 1));
}

void TestDate::otherWindowClosedDuringActivationRead() {
    DateWindow d;
    auto* other = new QWidget;
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->show();
    QVERIFY(QTest::qWaitForWindowActive(other));
    QPointer<QWidget> gone(other);
    // The other window goes while the reply to the activation's read is still on its way.
    d.sim.server.setFaults({.slowMs = 300});
    // WA_DeleteOnClose deletes the widget on close, so the QPointer gone becomes null once "T"
    // arrives.
    connect(&d.sim.server, &k500sim::PtyServer::commandReceived, other, &QWidget::close);
    d.window->show();
    d.window->activateWindow();
    QTRY_COMPARE(d.sent(), QStringList{"T"});
    QTRY_VERIFY(!gone);
    // The late reply must still reach the window and fill the label after the other window has
    // gone.
    QTRY_COMPARE(d.meterLabel(), ClockDisplay(QDateTime(QDate(2027, 2, 14), QTime(8, 30, 15))));
    QVERIFY(d.window->isVisible());
}

void TestDate::setToComputerTime() {
    DateWindow d;
    // With 23:59:30 on the computer clock, the stamp is 3112262359. The calibrator keeps no
    // seconds, so it reads back 23:59.
    d.f.clock = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30));
    d.click("Command_SetTime");
    QCOMPARE(d.sent(), (QStringList{"SYSTEM:PASSWORD 5820163", "SYSTEM:SETDATE 3112262359", "T",
                                    "CAL:PASSWORD 0"}));
    QCOMPARE(d.sim.model.instrumentTime(), QDateTime(QDate(2026, 12, 31), QTime(23, 59)));
    QCOMPARE(d.meterLabel(), ClockDisplay(QDateTime(QDate(2026, 12, 31), QTime(23, 59))));
    // CAL:PASSWORD 0 at the end returns the simulated calibrator to no mode.
    QCOMPARE(d.sim.model.mode(), k500sim::CalibratorModel::Mode::None);
}

void TestDate::setToPickedTime() {
    DateWindow d;
    d.window->findChild<QDateEdit*>("DTPicker1")->setDate(QDate(2031, 1, 5));
    d.window->findChild<QTimeEdit*>("DTPicker2")->setTime(QTime(0, 0));
    d.click("Command_SetOtherTime");
    // value(1) is used because the password request is always sent first.
    QCOMPARE(d.sent().value(1), QString("SYSTEM:SETDATE 0501310000"));
    QCOMPARE(d.sim.model.instrumentTime(), QDateTime(QDate(2031, 1, 5), QTime(0, 0)));
}

// The computer's clock turns the year while the calibrator grants setup mode: it is set to
// the new minute, not one behind.
void TestDate::clockReadOnceSetupModeAnswers() {
    DateWindow d;
    d.f.clock = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    // The connection is tied to d.window, so it is dropped if the window goes. The clock jumps
    // only when the password command arrives.
    QObject::connect(&d.sim.server, &k500sim::PtyServer::commandReceived, d.window,
                     [&](const QString& command) {
                         if (command == "SYSTEM:PASSWORD 5820163")
                             d.f.clock = QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1));
                     });
    d.click("Command_SetTime");
    QCOMPARE(d.sent().value(1), QString("SYSTEM:SETDATE 0101270000"));
    QCOMPARE(d.sim.model.instrumentTime(), QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
}

void TestDate::refusedSetupStillLeaves() {
    DateWindow d;
    // The password request gets a fixed reply in place of the model's answer.
    d.sim.model.setFixedReply("SYSTEM:PASSWORD 5820163", "*9\r");
    d.click("Command_SetTime");
    // The clock command goes anyway, is refused, and nothing is re-read or shown.
    QCOMPARE(d.sent(), (QStringList{"SYSTEM:PASSWORD 5820163", "SYSTEM:SETDATE 0103270905",
                                    "CAL:PASSWORD 0"}));
    // "..." here means no read ever filled the label; the window was never shown, so no activation
    // read took place.
    QCOMPARE(d.meterLabel(), QString("..."));
    QVERIFY(d.f.dialogs->shown.isEmpty());
}

void TestDate::unreadableReplies_data() {
    // Each reply is one the window cannot parse: one lacks the date and time lines, one has a bad
    // date line, one has a bad time line.
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("four lines") << QByteArray("V2.04\rBuild\rK524\r*0\r");
    QTest::newRow("date line not a date")
        << QByteArray("V2.04\rBuild\rK524\rFeb-ish\r08:30:15\r*0\r");
    QTest::newRow("time line not a time")
        << QByteArray("V2.04\rBuild\rK524\r14/02/27\r25:61\r*0\r");
}

void TestDate::unreadableReplies() {
    QFETCH(QByteArray, reply);
    DateWindow d;
    d.sim.model.setFixedReply("T", reply);
    d.click("Command_ReadMeterTime");
    // All three cases end in the same label text.
    QCOMPARE(d.meterLabel(), QString("Invalid Reply"));
}

QTEST_MAIN(TestDate)
#include "tst_date.moc"
