// Specification rows that the calibrator's "ps" listing did not deliver whole: left empty,
// their labels marked, named in one message, and a save to file asks first.
#include "AppFixture.h"
#include "CalGrid.h"
#include "FormSpecifications.h"
#include "SerialPortObject.h"
#include "SpecListing.h"
#include "UnreadRows.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using Rows = QList<QStringList>;
using Numbers = QList<int>;
using k500sim::LineFaults;

namespace {

// The specification window on a simulated K500 at port 3; `rows` is what its first reading,
// on a clean line, showed.
struct SpecRig {
    // The order of steps matters. The driver must have the port before the window's first reading
    // runs inside processEvents. The grid is captured as the clean reference. A listing is then
    // fetched straight from the model, and the log is cleared afterwards so tests see only their
    // own commands.
    SpecRig() : sim(f.addSim(3)), port(&f.context->settings()) {
        LoadActiveInstrument(*f.context);
        port.setCommPort(3);
        f.context->activeDriver()->SetCommControl(&port);
        window = f.context->window<FormSpecifications>(
            [this] { return new FormSpecifications(*f.context); });
        grid = window->findChild<CalGrid*>("CalGrid");
        window->show();
        QCoreApplication::processEvents();
        clean = shown();
        cleanListing = sim.model.handle("ps");
        sim.model.clearCommandLog();
    }
    // Row 0 is the header, so grid row r becomes shown()[r-1], and every column, label included,
    // is taken.
    Rows shown() const {
        Rows rows;
        for (int r = 1; r < grid->Rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->Cols(); ++c)
                cells << grid->TextMatrix(r, c);
            rows << cells;
        }
        return rows;
    }
    // QVERIFY2 fails the test, and returns from this helper, when the button is missing or
    // disabled.
    void click(const char* name) {
        auto* b = window->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(b && b->isEnabled(), name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Every row as it was read on the clean line but `unread`, which are empty and marked.
    void checkRows(const Numbers& unread) const {
        const Rows now = shown();
        QCOMPARE(now.size(), clean.size());
        // QStringList(n) holds n empty strings: the content an unread row must show in every
        // column.
        const QStringList empty(grid->Cols());
        for (int r = 1; r <= now.size(); ++r) {
            const bool read = !unread.contains(r);
            QCOMPARE(now[r - 1], read ? clean[r - 1] : empty);
            // Rows that were read must have no label colour at all, given as an invalid QColor.
            // Unread rows carry UnreadRowMark().
            QCOMPARE(grid->RowLabelColour(r), read ? QColor() : UnreadRowMark());
        }
    }

    AppFixture f;
    SimPort& sim;
    SerialPortObject port;
    FormSpecifications* window; // owned by the context
    CalGrid* grid;
    Rows clean;
    QByteArray cleanListing;
};

// Joins the numbers from..to with ", " as the warning lists them; numbers(12, 14) gives "12, 13,
// 14".
QString numbers(int from, int to) {
    QStringList out;
    for (int r = from; r <= to; ++r)
        out << QString::number(r);
    return out.join(", ");
}

// Gives an empty array when the file cannot be opened, so a missing file fails the comparison.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The clean listing with row 12 holding noise in a value, row 13 gone, a stray byte in the
// label of row 40 and two values of row 41 run together by a lost comma.
QByteArray noisyListing(QByteArray listing) {
    // Indices are zero-based, so lines[11] is row 12. The edits to rows 40 and 41 are made before
    // row 13 is removed. Removing it first would shift those rows down by one.
    QList<QByteArray> lines = listing.split('\r');
    lines[11].replace(",0150.00", ",01#0.00");
    lines[39].insert(6, '\xa5');
    // Finds the first comma, then removes the next comma after it. The first two values of row 41
    // are then run together.
    lines[40].remove(lines[40].indexOf(',', lines[40].indexOf(',') + 1), 1);
    lines.removeAt(12);
    return lines.join('\r');
}

} // namespace

class TestSpecRows : public QObject {
    Q_OBJECT
private slots:
    // Each case gives a reply, the rows expected and the numbers of rows that were not delivered
    // whole. An unread row keeps its place, but as an empty row.
    void listing_data();
    void listing();
    void noiseAndEchoNeverReachTheGrid_data();
    void noiseAndEchoNeverReachTheGrid();
    void cutListingKeepsTheRowsBeforeTheCut_data();
    void cutListingKeepsTheRowsBeforeTheCut();
    void saveToFileAsksFirst();
};

void TestSpecRows::listing_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Numbers>("unread");
    QTest::newRow("whole rows") << "R001 a,0010.50, 0 7 ,\rR002 b,-3.25e1\r*0\r"
                                << Rows{{"R001 a", "10.5", "7", "0"}, {"R002 b", "-32.5"}}
                                << Numbers{};
    // Row 2 is never sent, so it is listed as unread, while row 3 is still read into its own slot.
    QTest::newRow("a row missing, the rows after it still read")
        << "R001 a,1\rR003 c,3\r*0\r" << Rows{{"R001 a", "1"}, {}, {"R003 c", "3"}} << Numbers{2};
    QTest::newRow("first row missing")
        << "R002 b,2\r*0\r" << Rows{{}, {"R002 b", "2"}} << Numbers{1};
    // Unlike a skipped number, a repeated one is not unread: the first line gives the row and the
    // second is dropped.
    QTest::newRow("a number given twice: the first line stands")
        << "R001 a,1\rR001 x,9\r" << Rows{{"R001 a", "1"}} << Numbers{};
    // The echoed "ps" and the "*0" status are not data lines and are not counted as unread.
    QTest::newRow("echoed command and status passed over")
        << "ps\rR001 a,1\r*0\r" << Rows{{"R001 a", "1"}} << Numbers{};
    QTest::newRow("noise in a value")
        << "R001 a,1x\rR002 b,2\r" << Rows{{}, {"R002 b", "2"}} << Numbers{1};
    QTest::newRow("value without digits") << "R001 a,1,.\r" << Rows{{}} << Numbers{1};
    // A trailing comma gives 0 (see "whole rows"), but an empty value followed by another value
    // makes the row unread.
    QTest::newRow("empty value before the last") << "R001 a,1,,2\r" << Rows{{}} << Numbers{1};
    // "0010.5000020.00" is two numbers with their comma lost. It does not parse as one, so row 1
    // is unread.
    QTest::newRow("two numbers run together")
        << "R001 a,0010.5000020.00\r" << Rows{{}} << Numbers{1};
    QTest::newRow("beyond a double's range") << "R001 a,1e999\r" << Rows{{}} << Numbers{1};
    // One value more than the 14 the grid holds (see the next case) makes the row unread.
    QTest::newRow("more than 14 values")
        << "R001 a,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\r" << Rows{{}} << Numbers{1};
    QTest::newRow("14 values") << "R001 a,1,2,3,4,5,6,7,8,9,10,11,12,13,14\r"
                               << Rows{{"R001 a", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                        "11", "12", "13", "14"}}
                               << Numbers{};
    QTest::newRow("no comma") << "R001 label only\r" << Rows{{}} << Numbers{1};
    QTest::newRow("control and stray 8-bit characters in a label")
        << QString("R001 a\x01,1\rR002 b\u00a5,2\rR003 c*,3\rR004 10\u00f4 \u00e4A,4\r")
        << Rows{{}, {}, {}, {"R004 10Ohm uA", "4"}} << Numbers{1, 2, 3};
}

void TestSpecRows::listing() {
    QFETCH(QString, reply);
    QFETCH(Rows, rows);
    QFETCH(Numbers, unread);
    const SpecListing listing = ParseSpecListing(reply);
    QCOMPARE(listing.rows, rows);
    QCOMPARE(listing.unread, unread);
}

// The same noisy listing is delivered three ways: on a clean line, with the command echoed back,
// and late, in pieces and with CR LF line ends.
void TestSpecRows::noiseAndEchoNeverReachTheGrid_data() {
    QTest::addColumn<LineFaults>("faults");
    QTest::newRow("clean line") << LineFaults{};
    QTest::newRow("echo") << LineFaults{.echo = true};
    QTest::newRow("late, in pieces, CR LF")
        << LineFaults{.split = 700, .splitDelayMs = 20, .crlf = true, .slowMs = 300};
}

// On any of these lines, one "ps" must be sent and the same four rows left empty and marked. A
// single warning must name those rows, and Save To Meter must stay enabled. A second reading of
// the clean listing then clears every mark without a new message.
void TestSpecRows::noiseAndEchoNeverReachTheGrid() {
    QFETCH(LineFaults, faults);
    SpecRig s;
    s.sim.model.setFixedReply("ps", noisyListing(s.cleanListing));
    s.sim.server.setFaults(faults);
    s.click("Command_LoadAllCalFactors");
    QCOMPARE(s.sim.model.commandLog(), QStringList{"ps"});
    s.checkRows({12, 13, 40, 41});
    QCOMPARE(s.f.dialogs->texts(),
             QStringList{"4 specification rows were not read: 12, 13, 40, 41"});
    QCOMPARE(s.f.dialogs->shown[0].icon, QMessageBox::Warning);
    QVERIFY(s.window->findChild<QPushButton*>("Command_SaveAll")->isEnabled());
    // Read again on a line that has calmed down: every row, no mark, no message.
    s.sim.model.setFixedReply("ps", s.cleanListing);
    s.click("Command_LoadAllCalFactors");
    s.checkRows({});
    QCOMPARE(s.f.dialogs->texts().size(), 1);
}

// Each case gives a server fault and the first row expected unread; every row from it to row 70 is
// lost.
void TestSpecRows::cutListingKeepsTheRowsBeforeTheCut_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("firstUnread");
    // Cut inside the line of row 9: the link waits out the 10 s time-out.
    QTest::newRow("cut in row 9") << "cutAt" << 9;
    QTest::newRow("a reply of noise") << "garbage" << 1;
}

void TestSpecRows::cutListingKeepsTheRowsBeforeTheCut() {
    QFETCH(QString, fault);
    QFETCH(int, firstUnread);
    SpecRig s;
    // The cut offset is 20 bytes past the start of "R009" in the clean listing, so the line of row
    // 9 is broken. Rows 1 to 8 arrive whole.
    const QString cut = QString::number(s.cleanListing.indexOf("R009") + 20);
    QVERIFY(s.sim.server.setFault(fault, fault == "cutAt" ? cut : QString()));
    s.click("Command_LoadAllCalFactors");
    // Lists the unread rows firstUnread..70. For the cut, that is 9..70, so the message counts 71
    // - 9 = 62 rows.
    const Numbers unread = [&] {
        Numbers out;
        for (int r = firstUnread; r <= 70; ++r)
            out << r;
        return out;
    }();
    s.checkRows(unread);
    QCOMPARE(s.f.dialogs->texts(), QStringList{QString("%1 specification rows were not read: %2")
                                                   .arg(71 - firstUnread)
                                                   .arg(numbers(firstUnread, 70))});
}

// A table with rows not read is saved only when the technician says so; the file keeps each
// row in its place.
void TestSpecRows::saveToFileAsksFirst() {
    // The noisy load raises the warning, shown[0]. The first Save to File then asks the question,
    // shown[1], before any file chooser opens. With no Yes queued, nothing is written and no
    // chooser is asked for, even though a path is waiting in saveAnswers.
    SpecRig s;
    QTemporaryDir dir;
    const QString path = dir.filePath("partial.spec");
    s.sim.model.setFixedReply("ps", noisyListing(s.cleanListing));
    s.click("Command_LoadAllCalFactors");
    s.f.dialogs->saveAnswers << path;
    s.click("Command_FileSave");
    QCOMPARE(s.f.dialogs->shown.size(), 2);
    const auto& question = s.f.dialogs->shown[1];
    QCOMPARE(question.text, QString("4 of the specification rows could not be read from the "
                                    "calibrator: the file will not hold their values. Save "
                                    "anyway?"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QVERIFY(s.f.dialogs->fileAsks.isEmpty());
    QVERIFY(!QFile::exists(path));

    // With Yes queued, the second click saves to the path that was queued earlier.
    s.f.dialogs->answers << QMessageBox::Yes;
    s.click("Command_FileSave");
    const QList<QByteArray> lines = readFile(path).split('\n');
    // Splitting on LF leaves the CR on each piece and gives one empty piece after the final CR LF.
    QCOMPARE(lines.size(), 1 + 70 + 1); // the version line, 70 rows, nothing after the last
    QVERIFY(lines[11].startsWith("R011 "));
    // The version line is piece 0, so piece n is row n. Rows 12 and 13 are written as empty rows
    // in their places rather than dropped, which keeps R014 at piece 14.
    QCOMPARE(lines[12], QByteArray(" , \r"));
    QCOMPARE(lines[13], QByteArray(" , \r"));
    QVERIFY(lines[14].startsWith("R014 "));
}

QTEST_MAIN(TestSpecRows)
#include "tst_specrows.moc"
