// The specification window, driven as the technician drives it, against the simulated
// calibrator.
#include "AppFixture.h"
#include "AtomicFile.h"
#include "CalGrid.h"
#include "FileSizeLimit.h"
#include "FormProgress.h"
#include "FormSpecifications.h"
#include "GridCellEditor.h"
#include "SerialPortObject.h"
#include "SpecFile.h"
#include "SpecGroup.h"
#include "Twips.h"

#include <QBuffer>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>
#include <sys/resource.h>

using Rows = QList<QStringList>;

namespace {

const QColor kMark = GridCellEditor::editMark();
// The colours Save To Meter leaves on a cell. Green marks the cell the calibrator answered "*6"
// to. Red marks a cell refused with "*9" or not sent because its text is not a number. Blue marks
// a cell that got any other reply.
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// The specification window on a K500 at port 3, with a status box standing in for the main
// window's.
struct SpecWindow {
    // The window is created but not shown, so nothing is sent until open() or a test shows it. The
    // status box is handed to the context before the window exists.
    SpecWindow() : sim(f.addSim(3)), port(&f.context->settings()) {
        LoadActiveInstrument(*f.context);
        port.setCommPort(3);
        f.context->activeDriver()->SetCommControl(&port);
        f.context->setStatusBox(&status);
        window = f.context->window<FormSpecifications>(
            [this] { return new FormSpecifications(*f.context); });
        grid = window->findChild<CalGrid*>("CalGrid");
        edit = window->findChild<QLineEdit*>("Text_Edit");
        version = window->findChild<QLineEdit*>("Text_Version");
    }
    // Shows the window and lets its first reading of the calibrator run; the log starts
    // empty afterwards.
    void open() {
        window->show();
        QCoreApplication::processEvents();
        model().clearCommandLog();
    }
    k500sim::CalibratorModel& model() { return sim.model; }
    QStringList sent() const { return sim.model.commandLog(); }
    void click(const char* name) {
        auto* b = window->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(b && b->isEnabled(), name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Types a text into a cell as the technician does: the first key opens the editor.
    void type(int row, int col, const QString& text) {
        grid->setCurrentCell(row, col);
        QTest::keyClick(grid, text.at(0).toLatin1());
        QTest::keyClicks(edit, text.mid(1));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QStringList messages() const { return f.dialogs->texts(); }

    AppFixture f;
    SimPort& sim;
    SerialPortObject port;
    QPlainTextEdit status;
    FormSpecifications* window; // owned by the context
    CalGrid* grid;
    QLineEdit* edit;
    QLineEdit* version;
};

// Returns an empty path when the file cannot be written in full, so callers can check with
// isEmpty().
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A file that cannot be read yields a marker text rather than an empty array, so it never matches
// expected contents, including empty ones.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A ".spec" file of the calibrator's 70 rows with `count` values of 1.5, fourteen to a row.
QByteArray fileWithValues(int count, const QByteArray& version) {
    QByteArray bytes = "Version " + version + "\r\n";
    for (int row = 1; row <= 70; ++row) {
        bytes += "R" + QByteArray::number(row) + " , ";
        for (int c = 0; c < 14 && count > 0; ++c, --count)
            bytes += "1.5,";
        bytes += "\r\n";
    }
    return bytes;
}

// The rest of the calibrator's 70 rows, from row `from` on, without values.
QByteArray emptyRowsFrom(int from) {
    QByteArray bytes;
    for (int row = from; row <= 70; ++row)
        bytes += "R" + QByteArray::number(row) + " , \r\n";
    return bytes;
}

} // namespace

class TestSpecWindow : public QObject {
    Q_OBJECT
private slots:
    // Fixes the locale so the number texts shown in the grid and sent in commands do not depend on
    // the machine.
    void initTestCase();

    // The window.
    void windowLoadReadsCalibrator();
    void layoutAndCaptions();
    void gridKeepsMargins();
    void forcedListing();
    void editReplacesSelectedText();
    void saveSendsMarkedCells();
    void saveOutcomes_data();
    void saveOutcomes();
    void setupPasswordNeededStopsSave();
    void informationCommand_data();
    void informationCommand();
    void rowsBeyond70AreNeverSent();
    void saveWithNothingMarked();
    void calibrationModeRefused();
    void informationRefused();
    void clear_data();
    void clear();
    void fileSave();
    void decimalCommaKeepsTheRow();
    void fileSaveFails_data();
    void fileSaveFails();
    void roundTripThroughFile();
    void fileLoadButton();
    void fileLoad300Rows();
    void fileLoadBadInput_data();
    void fileLoadBadInput();
    void setupTaskPathAsksNothing();
    void closedDuringSave();
};

void TestSpecWindow::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// Being constructed must send nothing; showing the window starts the reading. The grid then holds
// a header row plus 70 rows, and 15 columns: a label and 14 values. "0035.00" is shown as "35".
void TestSpecWindow::windowLoadReadsCalibrator() {
    SpecWindow s;
    QCOMPARE(s.window->windowTitle(), QString("Specifications"));
    QVERIFY(s.window->windowFlags().testFlag(Qt::Window));
    QVERIFY(s.sent().isEmpty()); // nothing before it is shown
    // While the listing arrives the progress window is up, counting lines up to 60.
    // (The check is queued behind the reading, so it runs inside the reading's wait.)
    s.window->show();
    bool progressSeen = false;
    // Runs as soon as the event loop turns. That happens while the reading waits for its reply, so
    // the progress window can be seen in mid-read, counting lines up to 60.
    QTimer::singleShot(0, [&] {
        auto* progress = s.f.context->findWindow<FormProgress>();
        progressSeen = progress && progress->isVisible() && progress->countsLines() &&
                       progress->findChild<QProgressBar*>("ProgressBar1")->maximum() == 60;
    });
    QCoreApplication::processEvents();
    QCOMPARE(s.sent(), QStringList{"ps"});
    QVERIFY(progressSeen);
    // Once the reading ends, the progress window is gone from the context.
    QVERIFY(!s.f.context->findWindow<FormProgress>());
    QCOMPARE(s.grid->Rows(), 71);
    QCOMPARE(s.grid->Cols(), 15);
    QCOMPARE(s.grid->TextMatrix(1, 0), QString("R001 200mV DC"));
    QCOMPARE(s.grid->TextMatrix(1, 1), QString("35"));
    QCOMPARE(s.grid->TextMatrix(1, 2), QString("10"));
    QCOMPARE(s.grid->TextMatrix(1, 3), QString("0"));
    QCOMPARE(s.grid->TextMatrix(6, 0), QString("R006 200uA DC"));
    QCOMPARE(s.grid->TextMatrix(26, 0), QString("R026 1kOhm"));
    QCOMPARE(s.grid->TextMatrix(12, 13), QString("800"));
    QCOMPARE(s.grid->CellBackColor(1, 1), s.grid->normalColour());
    QVERIFY(s.version->text().isEmpty());
    for (const char* name : {"Command_LoadAllCalFactors", "Command_SaveAll", "Command_ClearAll",
                             "Command_FileLoad", "Command_FileSave", "Command_Exit"})
        QVERIFY2(s.window->findChild<QPushButton*>(name)->isEnabled(), name);
    // Showing it again reads nothing more.
    s.window->hide();
    s.window->show();
    QCoreApplication::processEvents();
    QCOMPARE(s.sent(), QStringList{"ps"});
}

// Checks the button captions, the Version label and its buddy, the column headings and the header
// sizes given in twips. Exit is then expected to remove the window from the context and delete it.
void TestSpecWindow::layoutAndCaptions() {
    SpecWindow s;
    s.open();
    const QList<std::pair<const char*, const char*>> captions = {
        {"Command_LoadAllCalFactors", "Load From Meter"},
        {"Command_SaveAll", "Save To Meter"},
        {"Command_ClearAll", "Clear Meter"},
        {"Command_FileLoad", "Load from File"},
        {"Command_FileSave", "Save to File"},
        {"Command_Exit", "Exit"}};
    for (const auto& [name, caption] : captions)
        QCOMPARE(s.window->findChild<QPushButton*>(name)->text(), QString(caption));
    auto* label = s.window->findChild<QLabel*>("Label1");
    QCOMPARE(label->text().remove('&'), QString("Version"));
    QCOMPARE(label->buddy(), s.version);
    QCOMPARE(s.grid->TextMatrix(0, 1), QString("ppm Reading (DC-40Hz)"));
    QCOMPARE(s.grid->TextMatrix(0, 2), QString("ppm Range (DC-40Hz)"));
    QCOMPARE(s.grid->TextMatrix(0, 9), QString("ppm Reading (2-20kHz)"));
    QCOMPARE(s.grid->TextMatrix(0, 14), QString("ppm Range (100kHz+)"));
    QCOMPARE(s.grid->verticalHeader()->width(), TwipsToPixelsX(s.grid, 2400));
    QCOMPARE(s.grid->horizontalHeader()->height(), TwipsToPixelsY(s.grid, 550));
    // Exit unloads the window.
    QPointer<FormSpecifications> alive(s.window);
    s.click("Command_Exit");
    QVERIFY(!s.f.context->findWindow<FormSpecifications>());
    // The window is deleted through a posted deferred delete, so the posted events are run before
    // checking that the QPointer has cleared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
}

// The grid is expected to fill the window less a 1000-twip margin. At 96 dpi that is 1000 / 15 =
// 66.7, rounded to 67 pixels. When the window is smaller than the margin, the grid keeps its
// previous size.
void TestSpecWindow::gridKeepsMargins() {
    SpecWindow s;
    if (s.window->logicalDpiX() != 96 || s.window->logicalDpiY() != 96)
        QSKIP("the pixel sums below hold at 96 dots per inch");
    s.open();
    // 1000 twips are 66.7 pixels.
    s.window->resize(900, 500);
    QCOMPARE(s.grid->width(), 900 - 67);
    QCOMPARE(s.grid->height(), 500 - 67);
    s.window->resize(700, 420);
    QCOMPARE(s.grid->width(), 700 - 67);
    QCOMPARE(s.grid->height(), 420 - 67);
    // Too small for the margin: the grid keeps its size.
    s.window->resize(60, 60);
    QCOMPARE(s.grid->width(), 700 - 67);
    QCOMPARE(s.grid->height(), 420 - 67);
}

// The forced reply has rows out of order, an empty line and a repeated R002. The grid gets header
// + 3 rows. Row 1's trailing comma gives a 0 in column 3 and nothing after it. Row 2 keeps "b"
// with 0010.50 shown as 10.5.
void TestSpecWindow::forcedListing() {
    SpecWindow s;
    s.open();
    s.model().setFixedReply("ps",
                            "R001 a,1,2,\rR003 early,9\rR002 b,0010.50\r\rR002 again,5\r*0\r");
    s.click("Command_LoadAllCalFactors");
    QCOMPARE(s.sent(), QStringList{"ps"});
    QCOMPARE(s.grid->Rows(), 4);
    QCOMPARE(s.grid->TextMatrix(1, 0), QString("R001 a"));
    QCOMPARE(s.grid->TextMatrix(1, 3), QString("0"));
    QCOMPARE(s.grid->TextMatrix(1, 4), QString());
    QCOMPARE(s.grid->TextMatrix(2, 0), QString("R002 b"));
    QCOMPARE(s.grid->TextMatrix(2, 1), QString("10.5"));
    // A reply without row 1 leaves it empty.
    s.model().setFixedReply("ps", "R002 x,1\r*0\r");
    s.click("Command_LoadAllCalFactors");
    QCOMPARE(s.grid->Rows(), 3);
    QCOMPARE(s.grid->TextMatrix(1, 0), QString());
}

// A click selects the cell and a double-click opens the editor with the whole text selected.
// Typing therefore replaces "35" rather than adding to it. Return stores "41" and marks the cell.
void TestSpecWindow::editReplacesSelectedText() {
    SpecWindow s;
    s.open();
    const QPoint at = s.grid->cellRect(1, 1).center();
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(s.grid->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    QVERIFY(s.edit->isVisible());
    QCOMPARE(s.edit->selectedText(), QString("35"));
    QTest::keyClicks(s.edit, "41");
    QTest::keyClick(s.edit, Qt::Key_Return);
    QCOMPARE(s.grid->TextMatrix(1, 1), QString("41"));
    QCOMPARE(s.grid->CellBackColor(1, 1), kMark);
}

// Save To Meter is expected to enter calibration mode, then send one write per marked cell. Grid
// column c is sent as c - 1, so (1,1) goes as "Ws1,0" and (3,14) as "Ws3,13". After the writes
// come the information command and the leave command. Accepted cells return to the normal colour.
void TestSpecWindow::saveSendsMarkedCells() {
    SpecWindow s;
    s.open();
    s.type(1, 1, "12.5");
    s.type(3, 14, "7");
    s.click("Command_SaveAll");
    QCOMPARE(s.sent(), (QStringList{"CALIBRATE:PASSWORD 6917", "Ws1,0,12.5", "Ws3,13,7",
                                    "&05Spec ___ 01/03/27", "CAL:PASSWORD 0"}));
    QVERIFY(s.messages().isEmpty());
    QCOMPARE(s.model().spec().value(1, 0), 12.5);
    QCOMPARE(s.model().spec().value(3, 13), 7.0);
    QCOMPARE(s.model().spec().information(), QByteArray("Spec ___ 01/03/27"));
    QCOMPARE(s.model().mode(), k500sim::CalibratorModel::Mode::None);
    QCOMPARE(s.grid->CellBackColor(1, 1), s.grid->normalColour());
    QCOMPARE(s.grid->CellBackColor(3, 14), s.grid->normalColour());
    QVERIFY(s.window->findChild<QPushButton*>("Command_SaveAll")->isEnabled());
    // Read back, the calibrator has the new values.
    s.click("Command_LoadAllCalFactors");
    QCOMPARE(s.grid->TextMatrix(1, 1), QString("12.5"));
    QCOMPARE(s.grid->TextMatrix(3, 14), QString("7"));
}

// The typed text goes into cell (2,5), sent as index 4. "forced" replaces the calibrator's answer
// to that write. The colour and message columns give the outcome: accepted, refused in red, other
// reply in blue, or not sent at all.
void TestSpecWindow::saveOutcomes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("forced"); // a reply forced for the write, or none
    QTest::addColumn<QString>("write");     // the write sent, or none
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("notSentMessage");
    QTest::newRow("accepted") << "8" << QByteArray() << "Ws2,4,8" << QColor() << false;
    // Blanks are trimmed and the exponent is worked out, so "1.5E2 " is sent as 150.
    QTest::newRow("blank and exponent")
        << "1.5E2 " << QByteArray() << "Ws2,4,150" << QColor() << false;
    QTest::newRow("refused by the calibrator")
        << "100000" << QByteArray() << "Ws2,4,100000" << kRed << false;
    QTest::newRow("negative refused") << "-5" << QByteArray() << "Ws2,4,-5" << kRed << false;
    QTest::newRow("any other reply") << "9" << QByteArray("*4\r") << "Ws2,4,9" << kBlue << false;
    QTest::newRow("garbage reply") << "9" << QByteArray("E\rX*\r") << "Ws2,4,9" << kBlue << false;
    // Texts that are not whole numbers within the 32-bit range are never sent. They turn red and
    // are named in one message after the save.
    QTest::newRow("not a number") << "12x" << QByteArray() << QString() << kRed << true;
    QTest::newRow("beyond 32 bits") << "3e9" << QByteArray() << QString() << kRed << true;
}

void TestSpecWindow::saveOutcomes() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, forced);
    QFETCH(QString, write);
    QFETCH(QColor, colour);
    QFETCH(bool, notSentMessage);
    SpecWindow s;
    s.open();
    // The forced reply is keyed by the exact write text, so a case whose cell is not sent needs
    // none.
    if (!forced.isEmpty())
        s.model().setFixedReply(write.toLatin1(), forced);
    s.type(2, 5, typed);
    // The good cell (2,6), sent as "Ws2,5,4", must still be written whatever happened to the cell
    // before it.
    s.type(2, 6, "4"); // a good cell after it still goes
    s.click("Command_SaveAll");
    QStringList expected{"CALIBRATE:PASSWORD 6917"};
    if (!write.isEmpty())
        expected << write;
    expected << "Ws2,5,4"
             << "&05Spec ___ 01/03/27"
             << "CAL:PASSWORD 0";
    QCOMPARE(s.sent(), expected);
    QCOMPARE(s.grid->CellBackColor(2, 5), colour.isValid() ? colour : s.grid->normalColour());
    QCOMPARE(s.grid->CellBackColor(2, 6), s.grid->normalColour());
    // The typed text stays in the cell even when it was refused or not sent.
    QCOMPARE(s.grid->TextMatrix(2, 5), typed);
    QCOMPARE(s.model().spec().value(2, 5), 4.0);
    if (notSentMessage) {
        QCOMPARE(s.messages(), QStringList{"1 marked cell was not sent: the text is not a number "
                                           "from -2147483648 to 2147483647. It is shown in red."});
    } else {
        QVERIFY(s.messages().isEmpty());
    }
}

// The second write is answered "*6". The third write and the information command are then skipped,
// but the leave command is still sent. The cell before the stop is back to normal, the refused
// cell is green, and the unsent cell keeps its mark.
void TestSpecWindow::setupPasswordNeededStopsSave() {
    SpecWindow s;
    s.open();
    s.type(1, 1, "1");
    s.type(1, 2, "2");
    s.type(1, 3, "3");
    s.model().setFixedReply("Ws1,1,2", "*6\r");
    s.click("Command_SaveAll");
    QCOMPARE(s.sent(),
             (QStringList{"CALIBRATE:PASSWORD 6917", "Ws1,0,1", "Ws1,1,2", "CAL:PASSWORD 0"}));
    QCOMPARE(s.messages(), QStringList{"Setup Password Needed"});
    QCOMPARE(s.f.dialogs->shown.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(s.f.dialogs->shown.first().title, QString(Dialogs::kAppTitle));
    QCOMPARE(s.grid->CellBackColor(1, 1), s.grid->normalColour());
    QCOMPARE(s.grid->CellBackColor(1, 2), kGreen);
    QCOMPARE(s.grid->CellBackColor(1, 3), kMark);
    QVERIFY(s.model().spec().information().isEmpty());
    QCOMPARE(s.model().mode(), k500sim::CalibratorModel::Mode::None);
    QVERIFY(s.window->findChild<QPushButton*>("Command_SaveAll")->isEnabled());
}

// The information text carries "Spec" plus the file's version only when more than 100 cells are
// sent and a version is present. The test expects "2.15" to appear as "2.1", its first three
// characters; otherwise the underscores stand in its place.
void TestSpecWindow::informationCommand_data() {
    QTest::addColumn<int>("cells");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("information");
    QTest::newRow("101 cells carry the version")
        << 101 << QByteArray("2.15") << QByteArray("Spec 2.1 01/03/27");
    QTest::newRow("100 cells do not")
        << 100 << QByteArray("2.15") << QByteArray("Spec ___ 01/03/27");
    QTest::newRow("101 cells, no version")
        << 101 << QByteArray() << QByteArray("Spec ___ 01/03/27");
}

void TestSpecWindow::informationCommand() {
    QFETCH(int, cells);
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, information);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "n.spec", fileWithValues(cells, version));
    SpecWindow s;
    s.open();
    s.window->FileLoad(path);
    QCOMPARE(s.version->text(), QString(version));
    s.window->Command_SaveAll_Click();
    const QStringList sent = s.sent();
    QCOMPARE(sent.filter(QRegularExpression("^Ws")).size(), cells);
    // The leave command comes last, so the information command is the next to last.
    QCOMPARE(sent.at(sent.size() - 2), "&05" + QString(information));
    QCOMPARE(s.model().spec().information(), information);
    // Fourteen to a row: the last value written is the last cell of the file.
    QCOMPARE(sent.filter(QRegularExpression("^Ws")).last(),
             QString("Ws%1,%2,1.5").arg((cells - 1) / 14 + 1).arg((cells - 1) % 14));
    QVERIFY(s.messages().isEmpty());
}

// The calibrator has 70 rows: a file with more is refused whole, so nothing of it is sent.
void TestSpecWindow::rowsBeyond70AreNeverSent() {
    QTemporaryDir dir;
    QByteArray bytes = "Version 9.9\r\n";
    for (int r = 1; r <= 72; ++r)
        bytes += "R" + QByteArray::number(r) + " , 2.5,\r\n";
    const QString path = writeFile(dir, "long.spec", bytes);
    SpecWindow s;
    s.open();
    QVERIFY(!s.window->FileLoad(path));
    QCOMPARE(s.messages(), QStringList{"Error loading specifications: line 72: the file goes on "
                                       "past row 70, the calibrator's last"});
    QCOMPARE(s.grid->Rows(), 2);
    s.click("Command_SaveAll");
    QVERIFY(s.sent().filter(QRegularExpression("^Ws")).isEmpty());
}

// With nothing marked, calibration mode is still entered and left, but no write or information
// command goes out.
void TestSpecWindow::saveWithNothingMarked() {
    SpecWindow s;
    s.open();
    s.click("Command_SaveAll");
    QCOMPARE(s.sent(), (QStringList{"CALIBRATE:PASSWORD 6917", "CAL:PASSWORD 0"}));
    QVERIFY(s.messages().isEmpty());
}

// When entering calibration mode is refused, the save stops at once. Not even the leave command is
// sent, and the typed cell keeps its mark.
void TestSpecWindow::calibrationModeRefused() {
    SpecWindow s;
    s.open();
    s.type(1, 1, "5");
    s.model().setFixedReply("CALIBRATE:PASSWORD 6917", "*9\r");
    s.click("Command_SaveAll");
    QCOMPARE(s.sent(), QStringList{"CALIBRATE:PASSWORD 6917"});
    QCOMPARE(s.messages(), QStringList{"Error entering setup mode"});
    QCOMPARE(s.grid->CellBackColor(1, 1), kMark);
}

// A refused information command gives a message, whose trailing blank is part of the expected
// text. The calibrator is still left, and the value already written stays written.
void TestSpecWindow::informationRefused() {
    SpecWindow s;
    s.open();
    s.type(1, 1, "5");
    s.model().setFixedReply("&05Spec ___ 01/03/27", "*9\r");
    s.click("Command_SaveAll");
    QCOMPARE(s.messages(), QStringList{"Set Information Failed "});
    QCOMPARE(s.sent().last(), QString("CAL:PASSWORD 0"));
    QCOMPARE(s.model().spec().value(1, 0), 5.0);
}

// A confirmed clear enters setup mode, sends "WS", leaves, and reads the table back with "ps".
// Answering No sends nothing. A refused setup mode stops after the password. A refused clear still
// leaves and reads back, but reports the failure in the status box.
void TestSpecWindow::clear_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QByteArray>("setupReply"); // forced, or none
    QTest::addColumn<QByteArray>("clearReply"); // forced, or none
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("messages");
    const QString question = "This will clear specifications for all ranges - please confirm";
    QTest::newRow("confirmed") << true << QByteArray() << QByteArray()
                               << QStringList{"SYSTEM:PASSWORD 5820163", "WS", "CAL:PASSWORD 0",
                                              "ps"}
                               << "Specifications cleared ok" << QStringList{question};
    QTest::newRow("answered No") << false << QByteArray() << QByteArray() << QStringList{}
                                 << "before" << QStringList{question};
    QTest::newRow("setup mode refused")
        << true << QByteArray("*9\r") << QByteArray() << QStringList{"SYSTEM:PASSWORD 5820163"}
        << "before" << QStringList{question, "Error entering setup mode"};
    QTest::newRow("clear refused")
        << true << QByteArray() << QByteArray("*9\r")
        << QStringList{"SYSTEM:PASSWORD 5820163", "WS", "CAL:PASSWORD 0", "ps"}
        << "Error - Specifications not cleared" << QStringList{question};
}

void TestSpecWindow::clear() {
    QFETCH(bool, yes);
    QFETCH(QByteArray, setupReply);
    QFETCH(QByteArray, clearReply);
    QFETCH(QStringList, sent);
    QFETCH(QString, status);
    QFETCH(QStringList, messages);
    SpecWindow s;
    s.open();
    s.status.setPlainText("before");
    if (!setupReply.isEmpty())
        s.model().setFixedReply("SYSTEM:PASSWORD 5820163", setupReply);
    if (!clearReply.isEmpty())
        s.model().setFixedReply("WS", clearReply);
    // Queues the answer to the confirmation question; Yes and No pick the two paths.
    s.f.dialogs->answers = {yes ? QMessageBox::Yes : QMessageBox::No};
    s.click("Command_ClearAll");
    QCOMPARE(s.sent(), sent);
    QCOMPARE(s.status.toPlainText(), status);
    QCOMPARE(s.messages(), messages);
    const auto& ask = s.f.dialogs->shown.first();
    QCOMPARE(ask.title, QString("Clear Specifications"));
    QCOMPARE(ask.icon, QMessageBox::Question);
    QCOMPARE(ask.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(ask.defaultButton, QMessageBox::No);
    // Only a successful clear changes the table: the model counts one clear, and the reading shows
    // 0 where 35 was.
    const bool cleared = status == "Specifications cleared ok";
    QCOMPARE(s.model().spec().clears(), cleared ? 1 : 0);
    QCOMPARE(s.grid->TextMatrix(1, 1), QString(cleared ? "0" : "35"));
    QCOMPARE(s.model().mode(), k500sim::CalibratorModel::Mode::None);
    QVERIFY(s.window->findChild<QPushButton*>("Command_ClearAll")->isEnabled());
}

void TestSpecWindow::fileSave() {
    QTemporaryDir dir;
    SpecWindow s;
    // The reply is forced before open(), so the window's first reading already uses it.
    s.model().setFixedReply("ps", "R001 2V DC,10,20\rR002 1k\xF4,5\r*0\r");
    s.open();
    s.version->setText(" 2.15 ");
    s.type(2, 3, "7.25");
    const QString path = dir.filePath("out.spec");
    s.f.dialogs->saveAnswers = {path};
    s.click("Command_FileSave");
    QCOMPARE(s.f.dialogs->fileAsks.size(), 1);
    const auto& ask = s.f.dialogs->fileAsks.first();
    // The file chooser is offered a suggested name and the .spec filter and suffix.
    QCOMPARE(ask.initial, QString("DMMBackup-01Mar27.spec"));
    QVERIFY(ask.filter.contains("*.spec"));
    QCOMPARE(ask.defaultSuffix, QString("spec"));
    // The gap before 7.25 is not written.
    QCOMPARE(readFile(path), QByteArray("Version 2.15\r\n"
                                        "R001 2V DC , 10,20,\r\n"
                                        "R002 1kOhm , 5,7.25,\r\n"));
    QVERIFY(s.messages().isEmpty());
    // Cancelling the chooser writes nothing and says nothing.
    s.click("Command_FileSave");
    QVERIFY(s.messages().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.spec"});
}

// A figure typed with a decimal comma is not taken, so the file keeps the row's figures in
// their columns.
void TestSpecWindow::decimalCommaKeepsTheRow() {
    QTemporaryDir dir;
    SpecWindow s;
    s.model().setFixedReply("ps", "R001 2V DC,10,20,30\r*0\r");
    s.open();
    // The comma text is refused when it is entered: the cell keeps "20" and turns red. It is not
    // marked, so the file keeps 10,20,30 in place and Save To Meter has nothing to write.
    s.type(1, 2, "1,5");
    QCOMPARE(s.grid->TextMatrix(1, 2), QString("20"));
    QCOMPARE(s.grid->CellBackColor(1, 2), kRed);
    const QString path = dir.filePath("comma.spec");
    s.f.dialogs->saveAnswers = {path};
    s.click("Command_FileSave");
    QCOMPARE(readFile(path), QByteArray("Version \r\nR001 2V DC , 10,20,30,\r\n"));
    s.click("Command_SaveAll");
    QCOMPARE(s.sent(), (QStringList{"CALIBRATE:PASSWORD 6917", "CAL:PASSWORD 0"}));
    QVERIFY(s.messages().isEmpty());
}

// A save can fail because the target's folder is a plain file, or because the disk fills partway
// through. In the second case, writes are limited to 1024 bytes, far short of the whole table.
void TestSpecWindow::fileSaveFails_data() {
    QTest::addColumn<bool>("fullDisk"); // otherwise the target's folder is a plain file
    QTest::newRow("folder is a file") << false;
    QTest::newRow("disk full part way") << true;
}

void TestSpecWindow::fileSaveFails() {
    QFETCH(bool, fullDisk);
    QTemporaryDir dir;
    const QByteArray previous = "Version 1.0\r\nold , 1,\r\n";
    const QString plain = writeFile(dir, "plain", previous);
    SpecWindow s;
    s.open(); // the calibrator's whole table: some five kilobytes
    // With a full disk, the target is the existing file "plain" itself, so a failed save must
    // leave its old contents untouched.
    s.f.dialogs->saveAnswers = {fullDisk ? plain : plain + "/x.spec"};
    {
        // The limit lives in the braces, so it holds only while the save runs and not for the
        // checks that follow.
        std::optional<FileSizeLimit> limit;
        if (fullDisk)
            limit.emplace(1024);
        s.click("Command_FileSave");
    }
    QCOMPARE(s.messages(), QStringList{"Backup not saved"});
    QCOMPARE(s.f.dialogs->shown.first().icon, QMessageBox::Critical);
    QCOMPARE(readFile(plain), previous);
    // Neither failure may leave another file behind in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"plain"});
}

// Saves the table read from the calibrator, with a version, and loads it back. Every label and
// value must match, and every value cell must be marked for sending. A file load must not read the
// calibrator.
void TestSpecWindow::roundTripThroughFile() {
    QTemporaryDir dir;
    SpecWindow s;
    s.open();
    s.version->setText("4.01");
    Rows before;
    for (int r = 1; r < s.grid->Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < 15; ++c)
            cells << s.grid->TextMatrix(r, c);
        before << cells;
    }
    const QString path = dir.filePath("trip.spec");
    s.f.dialogs->saveAnswers = {path};
    s.click("Command_FileSave");
    s.f.dialogs->openAnswers = {path};
    s.click("Command_FileLoad");
    QCOMPARE(s.version->text(), QString("4.01"));
    QCOMPARE(s.grid->Rows(), int(before.size()) + 1);
    for (int r = 1; r < s.grid->Rows(); ++r)
        for (int c = 0; c < 15; ++c) {
            QCOMPARE(s.grid->TextMatrix(r, c), before[r - 1][c]);
            if (c > 0)
                QCOMPARE(s.grid->CellBackColor(r, c), kMark);
        }
    QVERIFY(s.messages().isEmpty());
    QVERIFY(!s.sent().contains("ps")); // a file load does not read the calibrator
}

// The first click has no path queued, so the open chooser is cancelled and the typed 99 stays. The
// second loads the file: its comment line takes no row, its version fills the box, and only value
// cells are marked, never labels.
void TestSpecWindow::fileLoadButton() {
    QTemporaryDir dir;
    const QString path = writeFile(
        dir, "a.spec", "#made by hand\r\nVersion 3.0\r\nR1 row , 5,\r\n" + emptyRowsFrom(2));
    SpecWindow s;
    s.open();
    s.type(1, 1, "99");
    // Cancelled: the grid stays as it was.
    s.click("Command_FileLoad");
    QCOMPARE(s.grid->TextMatrix(1, 1), QString("99"));
    QCOMPARE(s.f.dialogs->fileAsks.size(), 1);
    QVERIFY(s.f.dialogs->fileAsks.first().filter.contains("*.spec"));
    QCOMPARE(s.f.dialogs->fileAsks.first().defaultSuffix, QString("spec"));
    QVERIFY(s.f.dialogs->fileAsks.first().initial.isEmpty());
    s.f.dialogs->openAnswers = {path};
    s.click("Command_FileLoad");
    QCOMPARE(s.version->text(), QString("3.0"));
    QCOMPARE(s.grid->Rows(), 71);
    QCOMPARE(s.grid->TextMatrix(1, 0), QString("R1 row"));
    QCOMPARE(s.grid->CellBackColor(1, 0), s.grid->normalColour());
    QCOMPARE(s.grid->TextMatrix(1, 1), QString("5"));
    QCOMPARE(s.grid->CellBackColor(1, 1), kMark);
    QCOMPARE(s.grid->TextMatrix(1, 2), QString());
    QVERIFY(s.messages().isEmpty());
}

// A file of more rows than the calibrator has is no file of its table: nothing is loaded.
void TestSpecWindow::fileLoad300Rows() {
    QTemporaryDir dir;
    QByteArray bytes = "Version 5\r\n# three hundred rows\r\n";
    for (int r = 1; r <= 300; ++r)
        bytes += "R" + QByteArray::number(r) + " , " + QByteArray::number(r) + ",\r\n";
    const QString path = writeFile(dir, "many.spec", bytes);
    SpecWindow s;
    s.open();
    QVERIFY(!s.window->FileLoad(path));
    QCOMPARE(s.messages(), QStringList{"Error loading specifications: line 73: the file goes on "
                                       "past row 70, the calibrator's last"});
    QCOMPARE(s.grid->Rows(), 2);
    QVERIFY(s.version->text().isEmpty());
}

// Each bad input is refused whole with one message. The grid is left with a header and one empty
// row, and the version is cleared.
void TestSpecWindow::fileLoadBadInput_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // empty when the file loads without one
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstLabel");
    QTest::newRow("missing") << "missing"
                             << "Error loading specifications: no such file" << 2 << "";
    QTest::newRow("folder") << "folder"
                            << "Error loading specifications: is a folder, not a file" << 2 << "";
    QTest::newRow("too large") << "large"
                               << "Error loading specifications: is far too large to be one of "
                                  "these files"
                               << 2 << "";
    QTest::newRow("too many rows") << "rows"
                                   << "Error loading specifications: line 1: the label \"r1\" is "
                                      "not that of row 1 (\"R001\")"
                                   << 2 << "";
    QTest::newRow("empty") << "empty"
                           << "Error loading specifications: the file holds no specification "
                              "rows: a .spec file has 70, one for each row of the table"
                           << 2 << "";
    QTest::newRow("very long line")
        << "long"
        << "Error loading specifications: line 1: is too long for a line of this file" << 2 << "";
    QTest::newRow("binary") << "binary"
                            << "Error loading specifications: line 2: holds a NUL byte: this is "
                               "not a text file"
                            << 2 << "";
}

void TestSpecWindow::fileLoadBadInput() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, rows);
    QFETCH(QString, firstLabel);
    QTemporaryDir dir;
    QString path = dir.filePath("x.spec");
    if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("x.spec"));
    } else if (kind == "large") {
        // kSpecFileMaxBytes + 1 bytes is one byte over the size limit.
        path = writeFile(dir, "x.spec", QByteArray(kSpecFileMaxBytes + 1, ','));
    } else if (kind == "rows") {
        QByteArray bytes;
        for (int r = 1; r <= kSpecFileMaxRows + 1; ++r)
            bytes += "r" + QByteArray::number(r) + ",\n";
        path = writeFile(dir, "x.spec", bytes);
    } else if (kind == "empty") {
        path = writeFile(dir, "x.spec", QByteArray());
    } else if (kind == "long") {
        path = writeFile(dir, "x.spec", "L," + QByteArray(2 * 1024 * 1024, '7') + ",8,\r\n");
    } else if (kind == "binary") {
        // The length 10 is given because the data holds a NUL byte, which would otherwise end the
        // string early. The NUL sits on the second line.
        path = writeFile(dir, "x.spec", QByteArray("R1\xfe,7,\n,\x00\x80\xff", 10));
    }
    QVERIFY(!path.isEmpty());
    SpecWindow s;
    s.open();
    // A version is set first, so the test can check that a refused load clears it.
    s.version->setText("old");
    s.window->FileLoad(path);
    QCOMPARE(s.messages(), message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(s.grid->Rows(), rows);
    QCOMPARE(s.grid->TextMatrix(1, 0), firstLabel);
    QVERIFY(s.version->text().isEmpty());
    QVERIFY(s.grid->TextMatrix(1, 1).isEmpty()); // refused whole: nothing marked to send
}

// The window is driven by direct calls with no event processing in between, and must raise no
// dialog and no file chooser. Row 1's "11,12,,13," keeps its empty column, so the writes go to
// indices 0, 1 and 3. The log holds a single "ps" ahead of the save sequence.
void TestSpecWindow::setupTaskPathAsksNothing() {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "default.spec",
                                   "Version 1.23\r\nR001 200mV DC , 11,12,,13,\r\nR002 , 21,\r\n" +
                                       emptyRowsFrom(3));
    SpecWindow s;
    // As the setup task drives it: shown, loaded from the file, saved, unloaded.
    s.window->show();
    QVERIFY(s.window->FileLoad(path));
    QVERIFY(s.window->Command_SaveAll_Click());
    s.f.context->unload(s.window);
    // The empty value keeps its column, so 13 goes to column index 3.
    QCOMPARE(s.sent(),
             (QStringList{"ps", "CALIBRATE:PASSWORD 6917", "Ws1,0,11", "Ws1,1,12", "Ws1,3,13",
                          "Ws2,0,21", "&05Spec ___ 01/03/27", "CAL:PASSWORD 0"}));
    QVERIFY(s.f.dialogs->shown.isEmpty());
    QVERIFY(s.f.dialogs->fileAsks.isEmpty());
    QCOMPARE(s.model().spec().value(1, 3), 13.0);
    // The window's own first reading, queued when it was shown, does not run again later.
    QCoreApplication::processEvents();
    QCOMPARE(s.sent().count("ps"), 1);
}

// Four cells are marked, then a close is queued to run inside the wait for the reply to the
// calibration password. The save must then send no writes, only the leave command, and raise no
// message. The window must be deleted once the deferred delete runs.
void TestSpecWindow::closedDuringSave() {
    SpecWindow s;
    s.open();
    for (int c = 1; c <= 4; ++c)
        s.type(1, c, QString::number(c));
    QPointer<FormSpecifications> alive(s.window);
    // The window is closed while the calibrator is being asked for calibration mode.
    QTimer::singleShot(0, s.window, [&] { s.window->close(); });
    s.window->Command_SaveAll_Click();
    QCOMPARE(s.sent(), (QStringList{"CALIBRATE:PASSWORD 6917", "CAL:PASSWORD 0"}));
    QCOMPARE(s.model().mode(), k500sim::CalibratorModel::Mode::None);
    QVERIFY(s.messages().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
}

QTEST_MAIN(TestSpecWindow)
#include "tst_specwindow.moc"
