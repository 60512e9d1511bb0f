/*
 * Tests the calibration history: reading dates, parsing the calibrator's history reply into
 * events, and the Form_CalHistory window over a simulated K500 on port 3. ParseCalHistory always
 * returns an undated leading event before the calibrator's own, and the table tests skip it. The
 * `HistoryWindow` fixture loads the instrument, hands the port to the driver and gets the window
 * from the context. Its `open()` shows the window, waits for the single read that activation runs
 * and clears the command log. Tests fix the reply with `answer()`, then press Update, click or key
 * through the events, and compare the two lists' items.
 */
#include "AppFixture.h"
#include "CalHistory.h"
#include "Form_CalHistory.h"
#include "SerialPortObject.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Lines end in carriage returns. Each DATE starts an event and the RANGE line after it lists that
// event's ranges. This reply parses to 01-Feb-20 with ranges 1, 2 and 41, then 05-Jun-21 with
// range 3.
const QByteArray kTwoEvents = "DATE 01/02/2020\rRANGE 1,2,41\rDATE 05/06/2021\rRANGE 3\r*0\r";

// One event as a test writes it: the date shown, then the ranges listed.
QStringList eventSummary(const CalEvent& event) {
    // HistoryDateText gives " --- " for an event without a valid date, as the tables below expect.
    return QStringList{HistoryDateText(event)} + CalibratedRangeItems(event);
}

// Copies the item texts in the order the list shows them, top first.
QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The history window on a K500 at port 3, shown and active; the reading that activation
// runs is over and the log is empty.
struct HistoryWindow {
    // The simulator is added before LoadActiveInstrument so that the instrument finds it on port
    // 3. The window is then created through the context's factory, which keeps it.
    HistoryWindow() : sim(f.addSim(3)), port(&f.context->settings()) {
        LoadActiveInstrument(*f.context);
        port.setCommPort(3);
        f.context->activeDriver()->SetCommControl(&port);
        window =
            f.context->window<Form_CalHistory>([this] { return new Form_CalHistory(*f.context); });
        events = window->findChild<QListWidget*>("List_CalEvents");
        ranges = window->findChild<QListWidget*>("ListView1");
    }
    // Returns true only if the window became active, a read finished, and that read sent exactly
    // one CALIBRATION:HISTORY. Clearing the log lets later checks see only their own commands.
    bool open() {
        window->show();
        if (!QTest::qWaitForWindowActive(window))
            return false;
        // The read runs once the activation is over.
        if (!QTest::qWaitFor([this] {
                // The wait ends once a command is logged and no exchange is still running on the
                // links.
                return !sim.model.commandLog().isEmpty() && !f.context->links().exchanging();
            }))
            return false;
        // Lets the reply's handling reach both lists before the caller compares them.
        QCoreApplication::processEvents();
        const bool asked = sim.model.commandLog() == QStringList{"CALIBRATION:HISTORY"};
        sim.model.clearCommandLog();
        return asked;
    }
    // Every later CALIBRATION:HISTORY gets this reply until another answer replaces it.
    void answer(const QByteArray& reply) { sim.model.setFixedReply("CALIBRATION:HISTORY", reply); }
    void update() {
        QTest::mouseClick(window->findChild<QPushButton*>("Command_Update"), Qt::LeftButton);
    }
    void select(int row) {
        QTest::mouseClick(events->viewport(), Qt::LeftButton, {},
                          events->visualItemRect(events->item(row)).center());
    }

    // f comes first because members are built in declaration order, and sim and port are built
    // from it.
    AppFixture f;
    SimPort& sim;
    SerialPortObject port;
    Form_CalHistory* window; // owned by the context
    QListWidget* events;
    QListWidget* ranges;
};

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void dates_data();
    void dates();
    void parse_data();
    void parse();

    void windowCaptions();
    void activationReads();
    void updateListsLatestFirst();
    void keyboardSelection();
    void repliesWithoutEvents_data();
    void repliesWithoutEvents();
    void loadingShownWhileAsking();
    void resizeRules();
    void exitUnloads();
};

void TestHistory::initTestCase() {
    // The default locale is fixed to UK English, so the date tests do not depend on the machine's
    // locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// A leading blank is accepted. Two-digit years 21 and 95 become 2021 and 1995. Impossible days or
// months, mixed separators, hours past 23 and three-digit years all fail.
void TestHistory::dates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("date"); // invalid when the text is not a date
    const QDateTime june5(QDate(2021, 6, 5), QTime(0, 0));
    QTest::newRow("day first") << " 05/06/2021" << june5;
    QTest::newRow("two-digit year, this century") << "5/6/21" << june5;
    QTest::newRow("two-digit year, last century")
        << "05/06/95" << QDateTime(QDate(1995, 6, 5), QTime(0, 0));
    QTest::newRow("dashes and month name") << "05-Jun-2021" << june5;
    QTest::newRow("dots") << "05.06.2021" << june5;
    QTest::newRow("year first") << "2021-06-05" << june5;
    QTest::newRow("with time") << "05/06/2021 14:30" << QDateTime(QDate(2021, 6, 5), QTime(14, 30));
    QTest::newRow("with seconds") << "05/06/2021 14:30:15"
                                  << QDateTime(QDate(2021, 6, 5), QTime(14, 30, 15));
    QTest::newRow("no such day") << "31/02/2021" << QDateTime();
    QTest::newRow("no such month") << "05/13/2021" << QDateTime();
    QTest::newRow("mixed separators") << "05/06-2021" << QDateTime();
    QTest::newRow("bad time") << "05/06/2021 25:00" << QDateTime();
    QTest::newRow("words") << "unknown" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("three-digit year") << "05/06/202" << QDateTime();
}

void TestHistory::dates() {
    QFETCH(QString, text);
    QFETCH(QDateTime, date);
    // The result is empty exactly when the expected date is invalid.
    const std::optional<QDateTime> read = ReadCalibratorDate(text);
    QCOMPARE(read.has_value(), date.isValid());
    if (read)
        QCOMPARE(*read, date);
}

void TestHistory::parse_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QList<QStringList>>("events"); // from event 1 on, as the calibrator lists
    // Each expected event is its date text followed by "name (number)" for each range.
    QTest::newRow("two events") << QString(kTwoEvents)
                                << QList<QStringList>{
                                       {"01-Feb-20", "200mv DC (1)", "2V DC (2)", "0R (41)"},
                                       {"05-Jun-21", "20V DC (3)"}};
    QTest::newRow("ranges before the first date are not shown")
        << "RANGE 5\rDATE 01/02/2020\rRANGE 4\r"
        << QList<QStringList>{{"01-Feb-20", "200V DC (4)"}};
    // Only 1 to 148 are kept: 0, 149, 150 and -3 are dropped, and the rest are listed in ascending
    // order.
    QTest::newRow("range limits") << "DATE 01/02/2020\rRANGE 0,149,150,-3,148,1\r"
                                  << QList<QStringList>{
                                         {"01-Feb-20", "200mv DC (1)", "Unused (148)"}};
    QTest::newRow("lower case keywords, blanks, unordered")
        << "date 01/02/2020\rrange  41 , 2,x,\r"
        << QList<QStringList>{{"01-Feb-20", "2V DC (2)", "0R (41)"}};
    // Halves round to the even neighbour: 2.5 to 2, 3.5 to 4 and 147.5 to 148.
    QTest::newRow("halves go to even numbers")
        << "DATE 01/02/2020\rRANGE 2.5,3.5,147.5\r"
        << QList<QStringList>{{"01-Feb-20", "2V DC (2)", "200V DC (4)", "Unused (148)"}};
    QTest::newRow("two dates without ranges") << "DATE 01/02/2020\rDATE 02/02/2020\r*0\r"
                                              << QList<QStringList>{{"01-Feb-20"}, {"02-Feb-20"}};
    // An unreadable date still starts an event, shown as " --- " with its ranges.
    QTest::newRow("invalid date keeps its ranges")
        << "DATE sometime\rRANGE 21\r" << QList<QStringList>{{" --- ", "200mV AC (21)"}};
    QTest::newRow("line feeds") << "DATE 01/02/2020\r\nRANGE 11\n"
                                << QList<QStringList>{{"01-Feb-20", "200uA DC (11)"}};
    // A reply with no DATE line still yields one more event after the leading one, undated and
    // without ranges.
    QTest::newRow("time-out") << "TIMEOUT" << QList<QStringList>{{" --- "}};
    QTest::newRow("status only") << "*0\r" << QList<QStringList>{{" --- "}};
    QTest::newRow("empty") << "" << QList<QStringList>{{" --- "}};
}

void TestHistory::parse() {
    QFETCH(QString, reply);
    QFETCH(QList<QStringList>, events);
    const QList<CalEvent> parsed = ParseCalHistory(reply);
    // The parsed list holds one event more than the table: element 0 is undated and is skipped by
    // starting the loop at 1.
    QCOMPARE(parsed.size(), events.size() + 1);
    QVERIFY(!parsed.first().dateValid);
    QList<QStringList> shown;
    for (qsizetype e = 1; e < parsed.size(); ++e)
        shown << eventSummary(parsed[e]);
    QCOMPARE(shown, events);
}

void TestHistory::windowCaptions() {
    HistoryWindow h;
    QCOMPARE(h.window->windowTitle(), QString("Calibration History"));
    QVERIFY(h.window->windowFlags().testFlag(Qt::Window));
    QCOMPARE(h.window->findChild<QPushButton*>("Command_Update")->text(), QString("Update"));
    QCOMPARE(h.window->findChild<QPushButton*>("Command_Exit")->text(), QString("Exit"));
    auto* date = h.window->findChild<QLabel*>("Label1");
    auto* ranges = h.window->findChild<QLabel*>("Label2");
    // The ampersands are removed because they mark mnemonics, and each label's buddy is the list
    // that mnemonic focuses.
    QCOMPARE(date->text().remove('&'), QString("Date"));
    QCOMPARE(date->buddy(), h.events);
    QCOMPARE(ranges->text().remove('&'), QString("Ranges Calibrated"));
    QCOMPARE(ranges->buddy(), h.ranges);
    // Nothing is asked before the window is shown.
    QVERIFY(h.sim.model.commandLog().isEmpty());
}

void TestHistory::activationReads() {
    HistoryWindow h;
    h.answer(kTwoEvents);
    QVERIFY(h.open());
    QCOMPARE(items(h.events), (QStringList{"05-Jun-21", "01-Feb-20"}));
    // Coming back from another window asks again, and shows the calibrator's new log.
    h.answer("DATE 07/07/2027\rRANGE 5\r*0\r");
    // Leaving for another window sends nothing, as the empty log shows. Coming back reads again
    // and replaces the list with the new single event.
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(h.sim.model.commandLog().isEmpty());
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window));
    QTRY_COMPARE(items(h.events), QStringList{"07-Jul-27"});
    QCOMPARE(h.sim.model.commandLog(), QStringList{"CALIBRATION:HISTORY"});
    QCOMPARE(items(h.ranges), QStringList{"1kV DC (5)"});
}

// After Update, row 0, the newest event, is current and its ranges are shown. events() counts
// three: the leading event plus the two from the reply.
void TestHistory::updateListsLatestFirst() {
    HistoryWindow h;
    QVERIFY(h.open());
    h.answer(kTwoEvents);
    h.update();
    QCOMPARE(h.sim.model.commandLog(), QStringList{"CALIBRATION:HISTORY"});
    QCOMPARE(items(h.events), (QStringList{"05-Jun-21", "01-Feb-20"}));
    QCOMPARE(h.events->currentRow(), 0);
    QCOMPARE(items(h.ranges), QStringList{"20V DC (3)"});
    h.select(1);
    QCOMPARE(items(h.ranges), (QStringList{"200mv DC (1)", "2V DC (2)", "0R (41)"}));
    h.select(0);
    QCOMPARE(items(h.ranges), QStringList{"20V DC (3)"});
    QCOMPARE(h.window->events().size(), 3);
    // Selecting reads nothing more.
    QCOMPARE(h.sim.model.commandLog(), QStringList{"CALIBRATION:HISTORY"});
}

void TestHistory::keyboardSelection() {
    HistoryWindow h;
    h.answer("DATE 01/01/2026\rRANGE 12\rDATE 01/01/2027\rRANGE 13\rDATE bad\rRANGE 14\r*0\r");
    QVERIFY(h.open());
    // The list runs in the reverse of the reply's order, not by date, so the bad date listed last
    // in the reply shows first.
    QCOMPARE(items(h.events), (QStringList{" --- ", "01-Jan-27", "01-Jan-26"}));
    QCOMPARE(items(h.ranges), QStringList{"200mA DC (14)"});
    h.events->setFocus();
    // Each Down moves the current row and shows that event's ranges without another read.
    QTest::keyClick(h.events, Qt::Key_Down);
    QCOMPARE(items(h.ranges), QStringList{"20mA DC (13)"});
    QTest::keyClick(h.events, Qt::Key_Down);
    QCOMPARE(items(h.ranges), QStringList{"2mA DC (12)"});
}

void TestHistory::repliesWithoutEvents_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("status only") << QByteArray("*0\r");
    QTest::newRow("refused") << QByteArray("*9\r");
    QTest::newRow("ranges without a date") << QByteArray("RANGE 1,2\r*0\r");
}

void TestHistory::repliesWithoutEvents() {
    QFETCH(QByteArray, reply);
    HistoryWindow h;
    h.answer(kTwoEvents);
    QVERIFY(h.open());
    // Two events are loaded first, so the check below sees an event-less reply replace them.
    QCOMPARE(items(h.ranges), QStringList{"20V DC (3)"});
    h.answer(reply);
    h.update();
    QCOMPARE(items(h.events), QStringList{" --- "});
    QVERIFY(items(h.ranges).isEmpty());
    // The two events are the leading one and the undated one the reply produced.
    QCOMPARE(h.window->events().size(), 2);
}

void TestHistory::loadingShownWhileAsking() {
    HistoryWindow h;
    h.answer(kTwoEvents);
    QVERIFY(h.open());
    // Queued now, so it runs inside the wait for the reply.
    QStringList during;
    // The zero-delay timer fires only when events are processed, so it catches the list as it
    // stands while Update waits for the reply.
    QTimer::singleShot(0, [&] { during = items(h.events); });
    h.update();
    QCOMPARE(during, QStringList{"Loading ..."});
    QCOMPARE(items(h.events), (QStringList{"05-Jun-21", "01-Feb-20"}));
}

void TestHistory::resizeRules() {
    HistoryWindow h;
    if (h.window->logicalDpiX() != 96 || h.window->logicalDpiY() != 96)
        QSKIP("the pixel sums below hold at 96 dots per inch (15 twips a pixel)");
    QVERIFY(h.open());
    auto* update = h.window->findChild<QPushButton*>("Command_Update");
    auto* exit = h.window->findChild<QPushButton*>("Command_Exit");
    const int eventsWidth = h.events->width();
    h.window->resize(600, 400);
    // At 600 by 400, the ranges list is the window width less the events list and 80 pixels, and
    // both lists are 293 pixels high.
    QCOMPARE(h.ranges->width(), 600 - eventsWidth - 80); // 1200 twips
    QCOMPARE(h.ranges->height(), 400 - 107);             // 1600 twips
    QCOMPARE(h.events->height(), 400 - 107);
    QCOMPARE(update->y(), 400 - 40); // 600 twips
    QCOMPARE(exit->y(), 400 - 40);
    QCOMPARE(h.events->width(), eventsWidth);
    // Too small for the lists: their sizes stay, the buttons still move.
    h.window->resize(150, 90);
    // At 150 by 90, the lists keep the sizes from the 600 by 400 layout, while the buttons follow
    // the bottom edge to 50.
    QCOMPARE(h.ranges->width(), 600 - eventsWidth - 80);
    QCOMPARE(h.ranges->height(), 400 - 107);
    QCOMPARE(update->y(), 90 - 40);
    QCOMPARE(exit->y(), 90 - 40);
}

// Exit removes the window from the context at once, and its deletion comes only when the
// deferred-delete events are sent. Closing sends no command.
void TestHistory::exitUnloads() {
    HistoryWindow h;
    QVERIFY(h.open());
    QPointer<Form_CalHistory> alive(h.window);
    QTest::mouseClick(h.window->findChild<QPushButton*>("Command_Exit"), Qt::LeftButton);
    QVERIFY(!h.f.context->findWindow<Form_CalHistory>());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
    QVERIFY(h.sim.model.commandLog().isEmpty());
}

// QTEST_MAIN builds the application object and runs each private slot as a test.
QTEST_MAIN(TestHistory)
#include "tst_history.moc"
