/*
 * Tests the I/O trace in several ways. Commands and replies passing through the simulated bench
 * must reach the trace window's model in order, with link, direction, duration and outcome. The
 * CSV, whether saved from the window or written by a trace file, must read back through Python's
 * csv module and never begin a cell a spreadsheet would run. The window must filter by link,
 * pause, copy a selection and keep at most kMaxEntries rows, and the start options must parse.
 * Helpers flatten model rows into direction, text and outcome, then compare them as text, so a
 * failure prints readable lists.
 */
#include "DriverFactory.h"
#include "FormIoTrace.h"
#include "QuickSetupFrame.h"
#include "SimBench.h"
#include "StartOptions.h"
#include "TraceCsv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Direction = TraceEntry::Direction;

namespace {
// Compared literally against the bench log. In quickSetupRunEntryByEntry kEnter comes before each
// setup task and kLeave ends the run.
const QString kEnter = QStringLiteral("SYSTEM:PASSWORD 5820163");
const QString kLeave = QStringLiteral("CAL:PASSWORD 0");

// Only the parts of a TraceEntry that stay the same from run to run; time and duration are checked
// separately.
struct Line {
    Direction direction;
    QString text;
    QString outcome;
};

QList<Line> lines(const TraceModel& model) {
    QList<Line> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.append({model.entry(r).direction, model.entry(r).text, model.entry(r).outcome});
    return out;
}

// Applies VisibleControls so that a failing QCOMPARE prints CR and other control bytes readably.
// Comparing the joined strings also checks row count and order.
QString show(const QList<Line>& ls) {
    QStringList out;
    for (const Line& l : ls)
        out << TraceDirectionName(l.direction) + " " + VisibleControls(l.text) + " " + l.outcome;
    return out.join(QLatin1Char('\n'));
}

// The rows of a CSV file as Python's csv module reads them.
QList<QStringList> readCsvWithPython(const QString& path) {
    // Needs python3 on the path. If it fails or runs past 20 s, qFatal ends the whole test run,
    // not just this test.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    json.dump(list(csv.reader(f)), sys.stdout)\n"),
                  path});
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        qFatal("python3 could not read %s: %s", qPrintable(path),
               python.readAllStandardError().constData());
    QList<QStringList> rows;
    // The script prints a JSON array of rows; each row becomes one QStringList of cells.
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        rows.append(row.toVariant().toStringList());
    return rows;
}

// The CSV cells expected for an entry, in header order. A negative duration, as record() gives
// sent entries, becomes an empty cell.
QStringList fields(const TraceEntry& e) {
    return {TraceTimeText(e.time),
            e.link,
            TraceDirectionName(e.direction),
            e.text,
            e.durationMs < 0 ? QString() : QString::number(e.durationMs),
            e.outcome};
}

// Puts a Sent entry straight into the trace without going through any driver, with -1 as its
// duration.
void record(IoTrace& trace, const QString& link, const QString& text) {
    trace.record({QDateTime::currentDateTime(), link, Direction::Sent, text, -1, {}});
}
} // namespace

class TestTrace : public QObject {
    Q_OBJECT
private slots:
    void quickSetupRunEntryByEntry();
    void timeOutShowsWhatArrived();
    void nestedCommandShowsBusy();
    void csvReadsBack_data();
    void csvReadsBack();
    void csvCellsAreNeverFormulas_data();
    void csvCellsAreNeverFormulas();
    void windowFilterPauseCopyAndLimit();
    void startOptions_data();
    void startOptions();
};

void TestTrace::quickSetupRunEntryByEntry() {
    SimBench b;
    QPlainTextEdit status;
    b.f.context->setStatusBox(&status);
    // With the date and clear-cal tasks checked, the run sends the five commands listed below.
    QuickSetupFrame frame(*b.f.context, &status);
    auto* window = b.open<FormIoTrace>();
    frame.findChild<QCheckBox*>("Check_Date")->setChecked(true);
    frame.findChild<QCheckBox*>("Check_ClearCal")->setChecked(true);
    ClickControl(&frame, "Command_SetupTasks");

    const QStringList sent = {kEnter, "A0103270905", kEnter, "CC", kLeave};
    QCOMPARE(b.log(), sent);
    // QTRY because the window takes entries in later; each of the 5 commands gives a Sent row and
    // a Received row, so 10 rows.
    QTRY_COMPARE(window->model().rowCount(), 2 * sent.size());
    QList<Line> expected;
    for (const QString& command : sent)
        expected << Line{Direction::Sent, command, {}}
                 << Line{Direction::Received, "*0\r", "reply"};
    QCOMPARE(show(lines(window->model())), show(expected));
    for (int r = 0; r < window->model().rowCount(); ++r) {
        const TraceEntry& e = window->model().entry(r);
        QCOMPARE(e.link, QString("RS232 Port 3"));
        // Only received rows carry a duration.
        QCOMPARE(e.durationMs >= 0, e.direction == Direction::Received);
        if (r > 0)
            QVERIFY(e.time >= window->model().entry(r - 1).time);
    }
    // What the table shows: control bytes made visible.
    auto* view = window->findChild<QTableView*>("Grid_Trace");
    // Row 1 is the first reply: the model keeps the raw CR, while the table shows it as <CR>.
    QCOMPARE(view->model()->index(1, TraceModel::TextColumn).data().toString(), QString("*0<CR>"));
}

void TestTrace::timeOutShowsWhatArrived() {
    SimBench b;
    auto* window = b.open<FormIoTrace>();
    // Without the status line the exchange cannot complete, so it times out. The Received row must
    // still hold the partial text.
    b.sim.model.setFixedReply("CAL:PRINT 7", "12\r-4\r"); // the status line never comes
    QCOMPARE(b.f.context->activeDriver()->SendString("CAL:PRINT 7", true, 1, 1),
             QString("TIMEOUT"));
    QTRY_COMPARE(window->model().rowCount(), 2);
    const QList<Line> got = lines(window->model());
    QCOMPARE(got[1].direction, Direction::Received);
    QCOMPARE(got[1].outcome, QString("TIMEOUT"));
    QCOMPARE(got[1].text, QString("12\r-4\r"));
}

void TestTrace::nestedCommandShowsBusy() {
    SimBench b;
    auto* window = b.open<FormIoTrace>();
    b.sim.server.setFaults({.slowMs = 200});
    IDVM* dvm = b.f.context->activeDriver();
    // The simulator is slowed to 200 ms, so at 50 ms "T" is still awaiting its reply when "S0" is
    // issued from inside that wait.
    QTimer::singleShot(50, [&] { dvm->SendString("S0", true, 5, 1); });
    QVERIFY(dvm->SendString("T", true, 5, 1).endsWith("*0\r"));
    QTRY_COMPARE(window->model().rowCount(), 3);
    const QList<Line> got = lines(window->model());
    QCOMPARE(got[0].text, QString("T"));
    QCOMPARE(got[1].direction, Direction::NotSent);
    QCOMPARE(got[1].text, QString("S0"));
    QCOMPARE(got[1].outcome, QString("BUSY"));
    QCOMPARE(got[2].direction, Direction::Received);
    QCOMPARE(got[2].outcome, QString("reply"));
    // The nested command is traced as NotSent with BUSY between T and T's reply, and never reaches
    // the simulator.
    QCOMPARE(b.log(), QStringList{"T"});
}

void TestTrace::csvReadsBack_data() {
    QTest::addColumn<bool>("fromWindow");
    QTest::newRow("saved from the window") << true;
    QTest::newRow("--trace file") << false;
}

void TestTrace::csvReadsBack() {
    QFETCH(bool, fromWindow);
    SimBench b;
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.csv");
    auto* window = b.open<FormIoTrace>();
    // Opened only in the --trace file row. In the other row the file comes from the window's Save
    // button instead.
    TraceFile file(b.f.context->links().trace());
    if (!fromWindow)
        QVERIFY2(file.open(path), qPrintable(file.errorString()));

    // Commas, quotes, CR and a byte above 127 in a reply; a time-out; a refused command.
    b.sim.model.setFixedReply("X", "OPER \"PWR\", 10 V\r\xb5"
                                   "A, \"x\"\r*0\r");
    b.sim.model.setFixedReply("CAL:PRINT 3", "1,5\r");
    IDVM* dvm = b.f.context->activeDriver();
    QVERIFY(dvm->SendString("X", true, 5, 1).startsWith("OPER \"PWR\""));
    QCOMPARE(dvm->SendString("CAL:PRINT 3", true, 1, 1), QString("TIMEOUT"));
    b.f.context->links().trace().dropped("Ethernet 127.0.0.9", "stray,\"datagram\"\r",
                                         "not from 127.0.0.2");
    // Five rows: X sent, its reply, CAL:PRINT 3 sent, its timed-out partial reply, and the dropped
    // datagram.
    QTRY_COMPARE(window->model().rowCount(), 5);
    if (fromWindow) {
        // The queued answer stands in for the save dialog's chosen path.
        b.f.dialogs->saveAnswers << path;
        ClickControl(window, "Command_Save");
    }

    const QList<QStringList> rows = readCsvWithPython(path);
    QCOMPARE(rows.value(0),
             (QStringList{"Time", "Link", "Direction", "Text", "Duration (ms)", "Outcome"}));
    QCOMPARE(rows.size() - 1, window->model().rowCount());
    // The header plus the five trace rows.
    QCOMPARE(rows.size(), 6);
    for (int r = 0; r < window->model().rowCount(); ++r)
        QCOMPARE(rows[r + 1], fields(window->model().entry(r)));
    // The 0xB5 byte in the reply must come back as U+00B5 when Python reads the file as UTF-8.
    // Embedded quotes, commas and CRs survive the round trip.
    QCOMPARE(rows[2][3], QString("OPER \"PWR\", 10 V\r\u00b5A, \"x\"\r*0\r"));
    QCOMPARE(rows[4][3], QString("1,5\r"));
    QCOMPARE(rows[5][2], QString("Dropped"));
}

// Text starting with =, +, @ or - gets a leading apostrophe, while signed numbers such as -504617
// or +12.5 stay as they are. A cell holding a comma or a quote is wrapped in quotes with inner
// quotes doubled, as in the formula row.
void TestTrace::csvCellsAreNeverFormulas_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    QTest::newRow("formula") << "=HYPERLINK(\"http://x\")"
                             << "\"'=HYPERLINK(\"\"http://x\"\")\"";
    QTest::newRow("plus") << "+cmd|' /C calc'!A0"
                          << "'+cmd|' /C calc'!A0";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("minus text") << "-2+3"
                                << "'-2+3";
    QTest::newRow("negative number stays") << "-504617"
                                           << "-504617";
    QTest::newRow("signed decimal stays") << "+12.5"
                                          << "+12.5";
    QTest::newRow("plain text stays") << "Raroredodi,K524"
                                      << "\"Raroredodi,K524\"";
}

// A datagram from any host reaches the trace: opened in a spreadsheet, no cell of it runs.
void TestTrace::csvCellsAreNeverFormulas() {
    QFETCH(QString, text);
    QFETCH(QString, cell);
    TraceEntry e;
    e.time = QDateTime(QDate(2027, 3, 1), QTime(9, 5));
    e.link = "Ethernet 127.0.0.9:4000";
    e.direction = TraceEntry::Direction::Dropped;
    e.text = text;
    e.outcome = "=1+1";
    // The time is written with milliseconds and the duration cell is empty. The outcome =1+1 is
    // escaped too, so every column is covered and not just the text.
    QCOMPARE(TraceCsvRow(e),
             "2027-03-01 09:05:00.000,Ethernet 127.0.0.9:4000,Dropped," + cell + ",,'=1+1\r\n");
}

void TestTrace::windowFilterPauseCopyAndLimit() {
    AppFixture f;
    auto* window = new FormIoTrace(*f.context);
    f.context->loaded(window);
    window->show();
    IoTrace& trace = f.context->links().trace();
    auto* view = window->findChild<QTableView*>("Grid_Trace");

    // kMaxEntries + 5 entries alternate links, so odd numbers go to GPIB 5. The five oldest, 0 to
    // 4, must be dropped.
    for (int i = 0; i < TraceModel::kMaxEntries + 5; ++i)
        record(trace, i % 2 ? "GPIB 5" : "RS232 Port 3", QString::number(i));
    QTRY_COMPARE(window->model().rowCount(), TraceModel::kMaxEntries);
    QCOMPARE(window->model().entry(0).text, QString("5")); // the oldest went first

    auto* links = window->findChild<QComboBox*>("Combo_Link");
    QCOMPARE(links->currentText(), QString("All links"));
    links->setCurrentIndex(links->findText("GPIB 5"));
    // Filtering to GPIB 5 leaves every other row, and the first of them is 5.
    QCOMPARE(view->model()->rowCount(), TraceModel::kMaxEntries / 2);
    QCOMPARE(view->model()->index(0, TraceModel::TextColumn).data().toString(), QString("5"));

    // Paused, the table stands still; what came meanwhile shows on resuming, in order.
    ClickControl(window, "Check_Pause");
    record(trace, "GPIB 5", "held 1");
    record(trace, "GPIB 5", "held 2");
    // Two flush periods, so a paused table that still took updates would show it. Its last row
    // must still be kMaxEntries + 4.
    QTest::qWait(2 * FormIoTrace::kFlushMs);
    QCOMPARE(window->model().entry(TraceModel::kMaxEntries - 1).text,
             QString::number(TraceModel::kMaxEntries + 4));
    ClickControl(window, "Check_Pause");
    // On resuming, the two held entries are appended in order and the two oldest rows, 5 and 6,
    // are dropped.
    QTRY_COMPARE(window->model().entry(TraceModel::kMaxEntries - 2).text, QString("held 1"));
    QCOMPARE(window->model().entry(TraceModel::kMaxEntries - 1).text, QString("held 2"));

    // After that drop, the first GPIB 5 row in the filtered view is 7.
    view->selectRow(0);
    ClickControl(window, "Command_Copy");
    const QString copied = QApplication::clipboard()->text();
    QVERIFY(copied.startsWith(TraceCsvHeader()));
    QVERIFY(copied.endsWith(",GPIB 5,Sent,7,,\r\n"));
    // Header plus the one selected row, each ending in CRLF.
    QCOMPARE(copied.count("\r\n"), 2);

    // Closed, it stops listening.
    window->close();
    // Closing the window must stop the trace from collecting.
    QVERIFY(!trace.active());
}

void TestTrace::startOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    // Rows with -1 expect the parser to return no code so the program goes on. Rows with 0
    // (version) or 2 (usage errors) expect it to stop with that exit code.
    QTest::addColumn<int>("exitCode"); // -1: go on
    QTest::addColumn<QString>("traceFile");
    QTest::newRow("none") << QStringList{"k500setup"} << -1 << "";
    QTest::newRow("trace") << QStringList{"k500setup", "--trace", "/tmp/t.csv"} << -1
                           << "/tmp/t.csv";
    QTest::newRow("version") << QStringList{"k500setup", "--version"} << 0 << "";
    QTest::newRow("unknown option") << QStringList{"k500setup", "--bogus"} << 2 << "";
    QTest::newRow("stray argument") << QStringList{"k500setup", "x"} << 2 << "";
    QTest::newRow("trace without file") << QStringList{"k500setup", "--trace"} << 2 << "";
}

void TestTrace::startOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, traceFile);
    StartOptions options;
    // An empty optional means "continue"; value_or(-1) maps it onto the table's -1.
    const std::optional<int> code = ParseStartOptions(arguments, options);
    QCOMPARE(code.value_or(-1), exitCode);
    // Usage errors and --version must leave traceFile empty.
    QCOMPARE(options.traceFile, traceFile);
}

QTEST_MAIN(TestTrace)
#include "tst_trace.moc"
