// The calibration-factor window, driven as the technician drives it, against the simulated
// calibrator.
#include "AppFixture.h"
#include "AtomicFile.h"
#include "CalDataGroup.h"
#include "CalFile.h"
#include "CalGrid.h"
#include "Calibrator_Setup.h"
#include "FactorTexts.h"
#include "FileSizeLimit.h"
#include "FormCalFactors.h"
#include "GridCellEditor.h"
#include "IDVM.h"
#include "SerialPortObject.h"
#include "Twips.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <optional>

using Mode = k500sim::CalibratorModel::Mode;
using k500sim::CalDataGroup;

namespace {

// Object names of the seven action buttons, Exit excluded, in the order the window tests compare
// with. allActionsEnabled lists disabled names in this order, so a result equal to kActions means
// all seven were disabled.
const QStringList kActions = {"Command_LoadAllCalFactors", "Command_SaveAll", "Command_FileLoad",
                              "Command_FileSave",          "Command_Backup",  "Command_Restore",
                              "Command_ClearAll"};
// The commands the window is expected to send: kSetup enters setup mode, kCalibrate enters
// calibration mode, and kExit leaves the mode, after which the model reports Mode::None.
const QString kSetup = QStringLiteral("SYSTEM:PASSWORD 5820163");
const QString kCalibrate = QStringLiteral("CALIBRATE:PASSWORD 6917");
const QString kExit = QStringLiteral("CAL:PASSWORD 0");
// The background the window gives a cell whose value was refused or not taken.
const QColor kRed(255, 0, 0);

// The 149 print commands a full load sends, ranges 1 to 149 in order.
QStringList prints() {
    QStringList out;
    for (int r = 1; r <= 149; ++r)
        out << QStringLiteral("CAL:PRINT %1").arg(r);
    return out;
}

// Line i reads "i , 10i," (or a note without a comma after line 149).
QByteArray numberedLines(int count, bool commasAfter149 = true) {
    QByteArray bytes;
    for (int i = 1; i <= count; ++i) {
        if (i > 149 && !commasAfter149)
            bytes += "trailing note\r\n";
        else
            bytes += QByteArray::number(i) + " , " + QByteArray::number(i * 10) + ",\r\n";
    }
    return bytes;
}

// A file the load takes whole, with the values of `lines`: line k's values (the text after its
// first comma) go to range k under its own label, and every other range has none.
QByteArray wholeFile(const QByteArray& lines) {
    const QList<CalFileRow> rows = ReadCalFile(lines).rows;
    QByteArray bytes;
    for (int r = 1; r <= 149; ++r) {
        bytes += RangeRowLabel(short(r)).toLatin1() + " , ";
        // rows.value yields an empty row past the end of the parsed lines, and mid(1) drops the
        // label cell, keeping only the values.
        for (const QString& value : rows.value(r - 1).mid(1))
            bytes += value.toLatin1() + ',';
        bytes += "\r\n";
    }
    return bytes;
}

// Answers at once from an in-process simulated calibrator, for the paths where a serial line
// would only cost time and for replies a serial link never delivers (a "*0" among the data
// lines, the link's own "TIMEOUT"). `hook` sees every command first and may answer it.
class ModelDriver : public IDVM {
public:
    explicit ModelDriver(k500sim::CalibratorModel& model) : m_model(model) {}
    QString SendString(const QString& command, bool, short, short) override {
        sent << command;
        if (hook)
            if (std::optional<QString> reply = hook(command))
                return *reply;
        // The model's reply bytes are taken as Latin-1, matching how the command was encoded.
        return QString::fromLatin1(m_model.handle(command.toLatin1())).remove(QLatin1Char('\n'));
    }
    void SetGPIBAddress(short) override {}
    void Initialise() override {}
    QString GetDescription() override { return QStringLiteral("model"); }
    bool CheckIdentity(const QString&) override { return true; }
    // Goes through SendString, so identity queries are logged in sent and seen by the hook like
    // any other command.
    QString Identify() override { return SendString(QStringLiteral("*IDN?"), true, 5, 0); }
    void SetCommControl(SerialPortObject*) override {}
    QString Read() override { return {}; }
    void SetInterfaceType(short) override {}
    short GetInterfaceType() override { return InterfaceSerial; }
    void SetRange(const QString&, double) override {}
    void SetUSBDevice() override {}
    void SetEthernetDevice() override {}

    // Every command in the order sent, including those the hook answered.
    QStringList sent;
    // Returns a reply to answer the command itself, or std::nullopt to let the model answer it.
    std::function<std::optional<QString>(const QString&)> hook;

private:
    k500sim::CalibratorModel& m_model;
};

// The window on a simulated K500: over a pseudo-terminal on port 3 like the real line, or
// straight into the model when the line adds nothing to what a test checks.
struct CalWindow {
    enum Line { Direct, OverPty };
    // Over the pseudo-terminal, a simulator is added on port 3, the active instrument's driver is
    // loaded and given the serial port on 3. Directly, a ModelDriver over ownModel becomes the
    // active driver; ownership moves to the context, while driver keeps a raw pointer for the hook
    // and the log. The window is fetched from the context's factory in both cases.
    explicit CalWindow(Line line = Direct) : port(&f.context->settings()) {
        if (line == OverPty) {
            sim = &f.addSim(3);
            model = &sim->model;
            LoadActiveInstrument(*f.context);
            port.setCommPort(3);
            f.context->activeDriver()->SetCommControl(&port);
        } else {
            auto made = std::make_unique<ModelDriver>(ownModel);
            driver = made.get();
            f.context->setActiveDriver(std::move(made));
            model = &ownModel;
        }
        f.context->setStatusBox(&status);
        window =
            f.context->window<FormCalFactors>([this] { return new FormCalFactors(*f.context); });
    }

    CalGrid& grid() const { return *window->grid(); }
    CalDataGroup& data() const { return model->calData(); }
    QPushButton* button(const QString& name) const { return window->findChild<QPushButton*>(name); }
    // Fails with the button's name when it is missing or disabled. Being a QVERIFY2 inside a
    // helper, the failure returns from click only, not from the calling test.
    void click(const QString& name) {
        QPushButton* b = button(name);
        QVERIFY2(b && b->isEnabled(), qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Directly, the driver's own log; over the line, the model's log of what reached it through
    // the pseudo-terminal.
    QStringList sent() const { return driver ? driver->sent : model->commandLog(); }
    void clearSent() {
        if (driver)
            driver->sent.clear();
        // The model's log is cleared in both modes, so sent() starts empty either way.
        model->clearCommandLog();
    }
    // True when the cell wears the editor's edit mark, which is how the window shows a value
    // waiting to be sent.
    bool marked(int r, int c) const {
        return grid().CellBackColor(r, c) == GridCellEditor::editMark();
    }
    bool plain(int r, int c) const { return grid().CellBackColor(r, c) == grid().normalColour(); }
    // Cells from..to of row r, with trailing empty cells removed and inner ones kept: "5", "",
    // "7", "" gives {"5", "", "7"}. Columns 1 to 66 are the value columns.
    QStringList row(int r, int from = 1, int to = 66) const {
        QStringList out;
        for (int c = from; c <= to; ++c)
            out << grid().TextMatrix(r, c);
        while (!out.isEmpty() && out.constLast().isEmpty())
            out.removeLast();
        return out;
    }
    // Any failure to write the whole file ends the entire test run through qFatal, since no case
    // can go on without its input.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a test file");
        return file.fileName();
    }
    // Loads a file holding the values of `lines` (wholeFile), as a technician marks cells by
    // loading a backup.
    void loadFile(const QByteArray& lines) { loadRawFile(wholeFile(lines)); }
    // Queues the file as the open dialog's next answer, then clicks Load from File, which consumes
    // it.
    void loadRawFile(const QByteArray& bytes) {
        f.dialogs->openAnswers << writeFile(QStringLiteral("in.cal"), bytes);
        click(QStringLiteral("Command_FileLoad"));
    }
    // Names of the action buttons that are disabled; empty means all seven are enabled.
    QStringList allActionsEnabled() const {
        QStringList off;
        for (const QString& name : kActions)
            if (!button(name)->isEnabled())
                off << name;
        return off;
    }

    // ownModel is declared before f, so it is built before the fixture and destroyed after it; the
    // ModelDriver the context owns still refers to it until then.
    k500sim::CalibratorModel ownModel;
    AppFixture f;
    // port's initializer reads f.context's settings, which works because f is declared, and so
    // initialized, earlier.
    SerialPortObject port;
    QPlainTextEdit status;
    QTemporaryDir dir;
    // sim is set only over the pseudo-terminal, and driver only in direct mode; model points at
    // whichever model answers.
    SimPort* sim = nullptr;
    ModelDriver* driver = nullptr;
    k500sim::CalibratorModel* model = nullptr;
    FormCalFactors* window = nullptr; // owned by the context
};

} // namespace

class TestCalWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    // The window.
    void opensEmpty();
    void loadFromCalibrator();
    void loadReplies_data();
    void loadReplies();
    void loadStopsWhenTheCalibratorFallsSilent();
    void loadStopsWhenWindowCloses();
    void save_data();
    void save();
    void saveNothingMarked();
    void saveStopsOnPasswordNeeded();
    void saveOtherReplies_data();
    void saveOtherReplies();
    void saveNeedsSetupMode();
    void saveKeepsACellEditedMeanwhile();
    void backupAndRestore_data();
    void backupAndRestore();
    void storeFailures_data();
    void storeFailures();
    void clearMeter();
    void destructiveOperationsBackUpFirst_data();
    void destructiveOperationsBackUpFirst();
    void compareWithFile();
    void fileSave();
    void fileSaveBeforeAnyLoad();
    void fileSaveFailures_data();
    void fileSaveFailures();
    void fileRoundTripClosesGaps();
    void fileLoad_data();
    void fileLoad();
    void fileLoadLeavesGridWhenNothingRead_data();
    void fileLoadLeavesGridWhenNothingRead();
    void editorKeys();
    void decimalCommaKeepsTheRow();
    void resizeKeepsMargins_data();
    void resizeKeepsMargins();
};

void TestCalWindow::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// Before any load the grid is 24 columns by 71 rows, the cell editor is hidden and empty, and
// nothing has been sent.
void TestCalWindow::opensEmpty() {
    CalWindow w;
    QCOMPARE(w.window->windowTitle(), QString("Calibration Factors"));
    QVERIFY(w.window->windowFlags().testFlag(Qt::Window));
    QCOMPARE(w.grid().Cols(), 24);
    QCOMPARE(w.grid().Rows(), 71);
    auto* edit = w.window->findChild<QLineEdit*>("Text_Edit");
    QVERIFY(edit && edit->text().isEmpty() && !edit->isVisible());
    const QStringList captions = {"Load from Calibrator",
                                  "Save To Calibrator",
                                  "Load from File",
                                  "Save to File",
                                  "Backup Meter to Secondary Cal Storage",
                                  "Restore Meter from Secondary Cal storage",
                                  "Clear Meter"};
    for (int i = 0; i < kActions.size(); ++i)
        QCOMPARE(w.button(kActions[i])->text(), captions[i]);
    QCOMPARE(w.button("Command_Exit")->text(), QString("Exit"));
    QVERIFY(w.allActionsEnabled().isEmpty());
    QVERIFY(w.sent().isEmpty());
    // Exit unloads the window.
    QPointer<FormCalFactors> window = w.window;
    w.window->show();
    w.click("Command_Exit");
    // QTRY_VERIFY keeps the event loop running while it polls, so a deletion that happens after
    // the click returns still counts.
    QTRY_VERIFY(window.isNull());
}

void TestCalWindow::loadFromCalibrator() {
    CalWindow w(CalWindow::OverPty);
    w.window->show();
    QString progressAt50;
    QStringList disabledDuringLoad;
    bool hourglass = false;
    // w.window is the connection's context, so the lambda is disconnected if the window goes. At
    // range 50 it records the progress label, the disabled buttons and whether the wait cursor is
    // up, all while the load is still in progress.
    QObject::connect(&w.sim->server, &k500sim::PtyServer::commandReceived, w.window,
                     [&](const QString& command) {
                         if (command != "CAL:PRINT 50")
                             return;
                         progressAt50 = w.window->findChild<QLabel*>("Label_Progress")->text();
                         disabledDuringLoad = w.allActionsEnabled();
                         hourglass = QApplication::overrideCursor() &&
                                     QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                     });
    w.click("Command_LoadAllCalFactors");

    QCOMPARE(w.sent(), prints());
    QCOMPARE(progressAt50, QString("Range 50 of 149"));
    QCOMPARE(disabledDuringLoad, kActions);
    QVERIFY(hourglass);
    // After the load the override cursor is gone, all buttons are enabled again and the progress
    // label is cleared.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(w.allActionsEnabled().isEmpty());
    QVERIFY(w.window->findChild<QLabel*>("Label_Progress")->text().isEmpty());

    // 67 columns are the label column plus 66 value columns; 150 rows are the header row plus 149
    // ranges.
    QCOMPARE(w.grid().Cols(), 67);
    QCOMPARE(w.grid().Rows(), 150);
    QCOMPARE(w.grid().TextMatrix(0, 0), QString());
    QCOMPARE(w.grid().TextMatrix(0, 1), QString("Positive"));
    QCOMPARE(w.grid().TextMatrix(0, 2), QString("Negative"));
    QCOMPARE(w.grid().TextMatrix(0, 3), QString("Zero"));
    QCOMPARE(w.grid().TextMatrix(0, 4), QString("Misc"));
    QCOMPARE(w.grid().TextMatrix(0, 5), QString("10Hz"));
    QCOMPARE(w.grid().TextMatrix(0, 29), QString("1MHz"));
    QCOMPARE(w.grid().TextMatrix(0, 30), QString());
    QCOMPARE(w.grid().TextMatrix(0, 66), QString());
    // Header sizes are set in twips and converted to pixels for this window: 2000 for the label
    // column width and 450 for the header row height.
    QCOMPARE(w.grid().verticalHeader()->width(), TwipsToPixelsX(w.window, 2000));
    QCOMPARE(w.grid().horizontalHeader()->height(), TwipsToPixelsY(w.window, 450));

    // Each row's label comes from RangeRowLabel, and its values are the model's factors as texts()
    // renders them.
    for (int r = 1; r <= 149; ++r) {
        QCOMPARE(w.grid().TextMatrix(r, 0), RangeRowLabel(short(r)));
        QCOMPARE(w.row(r), texts(w.data().factors(r)));
    }
    QCOMPARE(w.row(1).size(), 4);    // four values; column 5 on empty
    QCOMPARE(w.row(6).size(), 0);    // only the status line
    QCOMPARE(w.row(101).size(), 66); // every column
    // A loaded cell is plain, not marked, since it already matches the calibrator.
    for (int c = 1; c <= 66; ++c)
        QVERIFY(w.plain(101, c));
}

// reply replaces the model's answer for range 7 only. A trailing "*0" ends a good reply, and the
// window itself drops line feeds and trims blanks. Any line that is not a whole number, such as
// noise, an echoed command or a decimal, makes the whole range unread. No status line, TIMEOUT or
// nothing at all do the same. Lines past 66 are dropped without the range counting as unread.
void TestCalWindow::loadReplies_data() {
    QTest::addColumn<QString>("reply"); // for range 7
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<bool>("unread"); // the range is marked and reported as not read
    QTest::newRow("status only") << "*0\r" << QStringList{} << false;
    QTest::newRow("four values") << "1\r2\r3\r4\r*0\r" << QStringList{"1", "2", "3", "4"} << false;
    // An inner "*0" leaves its own column empty; only the last one ends the reply, giving 5,
    // empty, 7.
    QTest::newRow("*0 among the lines") << "5\r*0\r7\r*0\r" << QStringList{"5", "", "7"} << false;
    QTest::newRow("trimmed, line feeds") << "  12  \r\n-4\n*0" << QStringList{"12", "-4"} << false;
    QTest::newRow("no status line") << "1\r2" << QStringList{} << true;
    QTest::newRow("TIMEOUT") << "TIMEOUT" << QStringList{} << true;
    QTest::newRow("nothing") << "" << QStringList{} << true;
    QTest::newRow("noise glued to a factor") << "\x7f\x13"
                                                "500306\r-7\r*0\r"
                                             << QStringList{} << true;
    QTest::newRow("the command echoed") << "CAL:PRINT 7\r1\r2\r*0\r" << QStringList{} << true;
    QTest::newRow("a decimal") << "1.5\r2\r*0\r" << QStringList{} << true;
    QStringList many;
    QString manyReply;
    for (int i = 1; i <= 70; ++i) {
        manyReply += QString::number(i) + '\r';
        if (i <= 66)
            many << QString::number(i);
    }
    QTest::newRow("more lines than columns") << manyReply + "*0\r" << many << false;
}

void TestCalWindow::loadReplies() {
    QFETCH(QString, reply);
    QFETCH(QStringList, row);
    QFETCH(bool, unread);
    CalWindow w;
    w.driver->hook = [&](const QString& command) -> std::optional<QString> {
        if (command == "CAL:PRINT 7")
            return reply;
        return std::nullopt;
    };
    w.click("Command_LoadAllCalFactors");
    QCOMPARE(w.sent(), prints());
    QCOMPARE(w.grid().TextMatrix(7, 0), QString("007: Unused"));
    QCOMPARE(w.row(7), row);
    // The reply for range 7 must not spill into the next row.
    QCOMPARE(w.row(8), QStringList{});
    QCOMPARE(w.row(5), texts(w.data().factors(5)));
    // A valid row-label colour is how the grid marks a range that was not read.
    QCOMPARE(w.grid().RowLabelColour(7).isValid(), unread);
    QVERIFY(!w.grid().RowLabelColour(5).isValid());
    QCOMPARE(w.f.dialogs->texts(), unread ? QStringList{"1 range was not read: 7"} : QStringList{});
    if (!unread)
        return;
    // Saving that grid asks first; No (the default) writes nothing.
    const QString path = w.dir.filePath("partial.cal");
    w.f.dialogs->saveAnswers << path;
    w.click("Command_FileSave");
    QCOMPARE(w.f.dialogs->shown.size(), 2);
    QCOMPARE(w.f.dialogs->shown[1].defaultButton, QMessageBox::No);
    QVERIFY(w.f.dialogs->shown[1].text.startsWith("1 of the ranges could not be read"));
    QVERIFY(w.f.dialogs->fileAsks.isEmpty());
    QVERIFY(!QFile::exists(path));
    // Yes saves it.
    w.f.dialogs->answers << QMessageBox::Yes;
    w.click("Command_FileSave");
    QVERIFY(QFile::exists(path));
}

// A calibrator that stops answering part way: three silent ranges end the load, with one
// message for all of it.
void TestCalWindow::loadStopsWhenTheCalibratorFallsSilent() {
    CalWindow w(CalWindow::OverPty);
    connect(&w.sim->server, &k500sim::PtyServer::commandReceived, w.window,
            [&](const QString& command) {
                if (command == "CAL:PRINT 3")
                    w.sim->server.setFault("silent");
            });
    // Range 2's reply holds a non-number, so range 2 counts as not read even though it answered;
    // that is why the unread list starts at 2.
    w.model->setFixedReply("CAL:PRINT 2", "1\rnoise\r*0\r");
    w.click("Command_LoadAllCalFactors");
    // Ranges 1 to 3, then no more: after the time-out the line is to be put back in step
    // first, and a line that does not answer the identity never gets ranges 4 and 5 (each
    // counts as unanswered, and the third in a row ends the load).
    QCOMPARE(w.sent(),
             (QStringList{"CAL:PRINT 1", "CAL:PRINT 2", "CAL:PRINT 3", "*IDN?", "*IDN?"}));
    QCOMPARE(w.row(1), texts(w.data().factors(1)));
    for (int r = 2; r <= 5; ++r) {
        QCOMPARE(w.row(r), QStringList{});
        QVERIFY(w.grid().RowLabelColour(r).isValid());
    }
    QCOMPARE(w.f.dialogs->texts(),
             QStringList{"The calibrator stopped answering at range 5; the load was stopped "
                         "there.\r\n4 ranges were not read: 2, 3, 4, 5"});
    QVERIFY(w.allActionsEnabled().isEmpty());
}

void TestCalWindow::loadStopsWhenWindowCloses() {
    CalWindow w;
    w.window->show();
    QPointer<FormCalFactors> window = w.window;
    w.driver->hook = [&](const QString& command) -> std::optional<QString> {
        // The window closes from inside the send of range 10. The model still answers that range,
        // and the load must send nothing more afterwards.
        if (command == "CAL:PRINT 10")
            window->close();
        return std::nullopt;
    };
    w.click("Command_LoadAllCalFactors");
    QCOMPARE(w.sent(), prints().mid(0, 10));
    QTRY_VERIFY(window.isNull());
}

// Cells are marked by loading a file, as a technician restoring a backup does.
void TestCalWindow::save_data() {
    // Each SETCAL is "index,range,value", where index is the grid column minus one, sent row by
    // row and column by column. Halves round to even as in CalFactorValue. A value the calibrator
    // answers "*9" for turns red and the save moves on. Columns 63 to 66 are never sent and turn
    // grey, with a "does not store" tooltip.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("sent"); // the SETCAL commands, in order
    QTest::addColumn<QStringList>("red");  // "row,col"
    QTest::addColumn<QStringList>("grey"); // "row,col": past what the calibrator stores
    QTest::addColumn<QString>("note");     // the message after the save, if any

    QTest::newRow("banker's rounding")
        << QByteArray("001: 200mv DC , 12.5,13.5,-2.5,1e3,\r\n")
        << QStringList{"CALIBRATION:SETCAL 0,1,12", "CALIBRATION:SETCAL 1,1,14",
                       "CALIBRATION:SETCAL 2,1,-2", "CALIBRATION:SETCAL 3,1,1000"}
        << QStringList{} << QStringList{} << QString();
    // 99999999 is past what the model accepts, so only that cell goes red, and 5 is still sent
    // after it.
    QTest::newRow("refused value goes red, the save goes on")
        << QByteArray(" , 99999999,5,\r\n")
        << QStringList{"CALIBRATION:SETCAL 0,1,99999999", "CALIBRATION:SETCAL 1,1,5"}
        << QStringList{"1,1"} << QStringList{} << QString();
    // The first three are typed over after the load (see save()).
    QTest::newRow("not numbers are never sent")
        << QByteArray(" , 0,0,0,5,\r\n") << QStringList{"CALIBRATION:SETCAL 3,1,5"}
        << QStringList{"1,1", "1,2", "1,3"} << QStringList{}
        << QString("3 marked cells were not sent and are shown in red:\n"
                   "- 3 not holding a number from -2147483648 to 2147483647");
    QTest::newRow("rows in order, columns in order")
        << QByteArray(" , 1,\r\n , 2,3,\r\n")
        << QStringList{"CALIBRATION:SETCAL 0,1,1", "CALIBRATION:SETCAL 0,2,2",
                       "CALIBRATION:SETCAL 1,2,3"}
        << QStringList{} << QStringList{} << QString();

    // Range 101 holds all 66 factors; columns 63 to 66 are never sent, and nothing was
    // refused, so nothing is red and there is nothing to warn of.
    QByteArray wide;
    for (int r = 1; r <= 100; ++r)
        wide += "x\r\n";
    wide += "101: Bandwidth , ";
    QStringList wideSent;
    for (int i = 0; i < 66; ++i) {
        wide += QByteArray::number(i * 10) + ',';
        // Only indices 0 to 61, that is columns 1 to 62, are expected to be sent.
        if (i <= 61)
            wideSent << QStringLiteral("CALIBRATION:SETCAL %1,101,%2").arg(i).arg(i * 10);
    }
    wide += "\r\n";
    QTest::newRow("column 63 on") << wide << wideSent << QStringList{}
                                  << QStringList{"101,63", "101,64", "101,65", "101,66"}
                                  << QString();
}

void TestCalWindow::save() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, red);
    QFETCH(QStringList, grey);
    QFETCH(QString, note);
    CalWindow w;
    w.loadFile(file);
    QVERIFY(w.f.dialogs->shown.isEmpty());
    // Overwrites the loaded 0s with text that is not a qint32: a word, a number past the largest,
    // and a number with trailing text. Each is marked as edited, so the save has to judge it.
    if (QTest::currentDataTag() == QByteArray("not numbers are never sent")) {
        const QStringList typed{"abc", "3000000000", "7x"};
        for (int c = 1; c <= 3; ++c) {
            w.grid().setTextMatrix(1, c, typed[c - 1]);
            w.grid().setCellMark(1, c, CellMark::Edited);
        }
    }
    w.clearSent();
    QStringList disabled;
    // Records the disabled buttons at each SETCAL, so the check sees their state while the save is
    // in progress.
    w.driver->hook = [&](const QString& command) -> std::optional<QString> {
        if (command.startsWith("CALIBRATION:SETCAL"))
            disabled = w.allActionsEnabled();
        return std::nullopt;
    };
    w.click("Command_SaveAll");

    // A save always opens with kSetup and closes with kExit, which also leaves the model in
    // Mode::None.
    QCOMPARE(w.sent(), QStringList{kSetup} + sent + QStringList{kExit});
    QCOMPARE(disabled, kActions);
    QVERIFY(w.button("Command_Exit")->isEnabled());
    QVERIFY(w.allActionsEnabled().isEmpty());
    QCOMPARE(w.model->mode(), Mode::None);
    for (int r = 1; r < w.grid().Rows(); ++r)
        for (int c = 1; c < w.grid().Cols(); ++c) {
            if (w.grid().TextMatrix(r, c).isEmpty())
                continue;
            const QString at = QStringLiteral("%1,%2").arg(r).arg(c);
            // Red for refused or not taken, grey for past what the calibrator stores, and the
            // plain colour for everything else.
            const QColor expected = red.contains(at)    ? kRed
                                    : grey.contains(at) ? FormCalFactors::notStoredMark()
                                                        : w.grid().normalColour();
            QVERIFY2(w.grid().CellBackColor(r, c) == expected, qPrintable("cell " + at));
            QCOMPARE(w.grid().CellToolTip(r, c).contains("does not store"), grey.contains(at));
        }
    QCOMPARE(w.f.dialogs->texts(), note.isEmpty() ? QStringList{} : QStringList{note});
    if (!note.isEmpty())
        QCOMPARE(w.f.dialogs->shown[0].icon, QMessageBox::Warning);
    // What was accepted is what the calibrator now holds.
    if (QTest::currentDataTag() == QByteArray("banker's rounding"))
        QCOMPARE(w.data().factors(1), (QList<qint32>{12, 14, -2, 1000}));
    if (QTest::currentDataTag() == QByteArray("column 63 on"))
        QCOMPARE(w.data().factors(101).value(61), 610);
}

// After a full load nothing is marked, so the save just enters and leaves setup mode and shows no
// message.
void TestCalWindow::saveNothingMarked() {
    CalWindow w;
    w.click("Command_LoadAllCalFactors");
    w.clearSent();
    w.click("Command_SaveAll");
    QCOMPARE(w.sent(), (QStringList{kSetup, kExit}));
    QVERIFY(w.f.dialogs->shown.isEmpty());
}

// Over the serial line: the calibrator drops out of setup mode in the middle of a save.
void TestCalWindow::saveStopsOnPasswordNeeded() {
    CalWindow w(CalWindow::OverPty);
    w.loadFile(" , 1,2,3,4,\r\n");
    bool dropped = false;
    QObject::connect(&w.sim->server, &k500sim::PtyServer::commandReceived, w.window,
                     [&](const QString& command) {
                         if (command == "CALIBRATION:SETCAL 1,1,2" && !dropped) {
                             dropped = true;
                             w.model->handle("CAL:PASSWORD 0");
                         }
                     });
    w.click("Command_SaveAll");
    QStringList log = w.sent();
    log.removeAll("CAL:PASSWORD 0");
    QCOMPARE(log, (QStringList{kSetup, "CALIBRATION:SETCAL 0,1,1", "CALIBRATION:SETCAL 1,1,2"}));
    // Even after stopping, the save still ends by sending kExit.
    QCOMPARE(w.sent().constLast(), kExit);
    QCOMPARE(w.f.dialogs->texts(), QStringList{"Password Needed"});
    QCOMPARE(w.f.dialogs->shown[0].title, QString("K500SETUP"));
    // The accepted cell turns plain. The refused cell and the two never sent keep their marks
    // instead of turning red, so the next save retries all three.
    QVERIFY(w.plain(1, 1));
    QVERIFY(w.marked(1, 2) && w.marked(1, 3) && w.marked(1, 4));

    // The cells left marked go with the next save.
    w.clearSent();
    w.click("Command_SaveAll");
    QCOMPARE(w.sent(), (QStringList{kSetup, "CALIBRATION:SETCAL 1,1,2", "CALIBRATION:SETCAL 2,1,3",
                                    "CALIBRATION:SETCAL 3,1,4", kExit}));
    QVERIFY(w.plain(1, 2) && w.plain(1, 3) && w.plain(1, 4));
    QCOMPARE(w.data().factors(1), (QList<qint32>{1, 2, 3, 4}));
}

// Only a reply that begins exactly with "*0" counts as accepted; text after it is allowed, but a
// leading blank is not. Every other reply turns the cell red without a message, and the save goes
// on.
void TestCalWindow::saveOtherReplies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("*0 and more") << "*0 ok\r" << true;
    QTest::newRow("TIMEOUT") << "TIMEOUT" << false;
    QTest::newRow("nothing") << "" << false;
    QTest::newRow("*5") << "*5\r" << false;
    QTest::newRow("blank before the code") << " *0\r" << false;
    QTest::newRow("*6") << "*6\r" << false;
}

void TestCalWindow::saveOtherReplies() {
    QFETCH(QString, reply);
    QFETCH(bool, accepted);
    CalWindow w;
    w.loadFile(" , 1,2,\r\n");
    w.driver->hook = [&](const QString& command) -> std::optional<QString> {
        if (command == "CALIBRATION:SETCAL 0,1,1")
            return reply;
        return std::nullopt;
    };
    w.click("Command_SaveAll");
    // mid(1) skips the opening kSetup.
    QCOMPARE(w.sent().mid(1),
             (QStringList{"CALIBRATION:SETCAL 0,1,1", "CALIBRATION:SETCAL 1,1,2", kExit}));
    QCOMPARE(w.grid().CellBackColor(1, 1), accepted ? w.grid().normalColour() : kRed);
    QVERIFY(w.plain(1, 2));
    QVERIFY(w.f.dialogs->shown.isEmpty());
}

void TestCalWindow::saveNeedsSetupMode() {
    CalWindow w;
    w.loadFile(" , 1,\r\n");
    w.clearSent();
    // The setup password is refused, so the save sends no SETCAL and not even kExit. The cell
    // stays marked, and the buttons come back.
    w.model->setFixedReply("SYSTEM:PASSWORD 5820163", "*9\r");
    w.click("Command_SaveAll");
    QCOMPARE(w.sent(), QStringList{kSetup});
    QCOMPARE(w.f.dialogs->texts(), QStringList{"Error entering setup mode"});
    QCOMPARE(w.f.dialogs->shown[0].title, QString("K500SETUP"));
    QCOMPARE(w.f.dialogs->shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(w.marked(1, 1));
    QVERIFY(w.allActionsEnabled().isEmpty());
}

void TestCalWindow::saveKeepsACellEditedMeanwhile() {
    CalWindow w;
    w.loadFile(" , 1,\r\n");
    // The cell is retyped while its old value is being sent. Once the old value is accepted, the
    // newer text and its mark must stay, so the new value goes with a later save.
    w.driver->hook = [&](const QString& command) -> std::optional<QString> {
        if (command == "CALIBRATION:SETCAL 0,1,1") {
            w.grid().setTextMatrix(1, 1, "99");
            w.grid().setCellMark(1, 1, CellMark::Edited);
        }
        return std::nullopt;
    };
    w.click("Command_SaveAll");
    QCOMPARE(w.grid().TextMatrix(1, 1), QString("99"));
    QVERIFY(w.marked(1, 1));
}

// Each row gives the button, its question, the question's title, the command it must send, and the
// status text left afterwards.
void TestCalWindow::backupAndRestore_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("status");
    QTest::newRow("backup") << "Command_Backup"
                            << "This will copy the active calibration factors for all ranges to "
                               "EEPROM backup - please confirm"
                            << "Backup Calibration"
                            << "CB"
                            << "Cal Factors backed up ok";
    QTest::newRow("restore") << "Command_Restore"
                             << "This will copy the EEPROM backup calibration factors over the "
                                "current active calibration factors - please confirm"
                             << "Restore Calibration"
                             << "CR"
                             << "Cal Factors restored";
}

// Over the serial line, reload included.
void TestCalWindow::backupAndRestore() {
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(QString, title);
    QFETCH(QString, command);
    QFETCH(QString, status);
    CalWindow w(CalWindow::OverPty);
    const qint32 factory = w.data().factors(2).value(0);
    // Only the active factor changes, written straight into the model, so CB and CR give different
    // results for range 2.
    QVERIFY(w.data().setFactor(2, 0, 4321));
    w.status.setPlainText("earlier text");
    w.f.dialogs->answers << QMessageBox::Yes;
    w.click(button);

    QCOMPARE(w.f.dialogs->texts(), QStringList{question});
    const ScriptedDialogs::Shown& asked = w.f.dialogs->shown[0];
    QCOMPARE(asked.title, title);
    QCOMPARE(asked.icon, QMessageBox::Question);
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(asked.defaultButton, QMessageBox::No);
    // The sequence is calibration mode, the store command, leaving the mode, then a full reload so
    // the grid shows what the calibrator now holds.
    QCOMPARE(w.sent(), QStringList({kCalibrate, command, kExit}) + prints());
    // The status box is replaced, not appended to: the earlier text is gone.
    QCOMPARE(w.status.toPlainText(), status);
    QCOMPARE(w.model->mode(), Mode::None);
    // After CB both copies hold 4321; after CR the backup, still at the factory value, has
    // overwritten the active 4321.
    const qint32 now = command == "CB" ? 4321 : factory;
    QCOMPARE(w.data().factors(2).value(0), now);
    QCOMPARE(w.data().backupFactors(2).value(0), now);
    QCOMPARE(w.grid().TextMatrix(2, 1), QString::number(now));
    QVERIFY(w.allActionsEnabled().isEmpty());
}

// refuse names a command whose reply is fixed to "*9". Answering No sends nothing and leaves the
// status alone. A refused password stops everything with the setup-mode message, even though
// calibration mode was asked for. A refused CB or CR still leaves the mode and reloads, with the
// error in the status box.
void TestCalWindow::storeFailures_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("refuse"); // the command answered "*9"
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message"); // after the question
    QTest::newRow("backup: No sends nothing")
        << "Command_Backup" << false << "" << QStringList{} << "earlier"
        << "";
    QTest::newRow("restore: No sends nothing")
        << "Command_Restore" << false << "" << QStringList{} << "earlier"
        << "";
    QTest::newRow("backup: calibration mode refused")
        << "Command_Backup" << true << kCalibrate << QStringList{kCalibrate} << "earlier"
        << "Error entering setup mode";
    QTest::newRow("backup refused, still reloaded")
        << "Command_Backup" << true << "CB" << (QStringList{kCalibrate, "CB", kExit} + prints())
        << "Error - Cal not backed up"
        << "";
    QTest::newRow("restore refused, still reloaded")
        << "Command_Restore" << true << "CR" << (QStringList{kCalibrate, "CR", kExit} + prints())
        << "Error - Cal not restored"
        << "";
}

void TestCalWindow::storeFailures() {
    QFETCH(QString, button);
    QFETCH(bool, yes);
    QFETCH(QString, refuse);
    QFETCH(QStringList, sent);
    QFETCH(QString, status);
    QFETCH(QString, message);
    CalWindow w;
    w.status.setPlainText("earlier");
    if (!refuse.isEmpty())
        w.model->setFixedReply(refuse.toLatin1(), "*9\r");
    if (yes)
        w.f.dialogs->answers << QMessageBox::Yes;
    w.click(button);
    QCOMPARE(w.sent(), sent);
    QCOMPARE(w.status.toPlainText(), status);
    // mid(1) skips the question itself, leaving only what came after it.
    QCOMPARE(w.f.dialogs->texts().mid(1), message.isEmpty() ? QStringList{} : QStringList{message});
    // The grid has 150 rows only when a reload happened, which is when more than three commands
    // were sent; otherwise it still has its initial 71.
    QCOMPARE(w.grid().Rows(), sent.size() > 3 ? 150 : 71);
    QVERIFY(w.allActionsEnabled().isEmpty());
}

// "Clear Meter" runs the clear-factors task behind its own question, then reloads.
void TestCalWindow::clearMeter() {
    CalWindow w;
    w.click("Command_ClearAll");
    // No answer is queued, so the default No is taken and nothing is sent.
    QCOMPARE(w.f.dialogs->shown.size(), 1);
    QCOMPARE(w.f.dialogs->shown[0].title, QString("Clear Calibration"));
    QCOMPARE(w.f.dialogs->shown[0].defaultButton, QMessageBox::No);
    QVERIFY(w.sent().isEmpty());

    // The hook plays the clear command: "*6" outside setup mode, otherwise it zeroes the model's
    // factors and answers "*0".
    w.driver->hook = [&](const QString& command) -> std::optional<QString> {
        if (command != "CC")
            return std::nullopt;
        if (w.model->mode() != Mode::Setup)
            return QString("*6\r");
        w.data().clearFactors();
        return QString("*0\r");
    };
    w.f.dialogs->answers << QMessageBox::Yes;
    w.click("Command_ClearAll");
    QCOMPARE(w.sent(), QStringList({kSetup, "CC", kExit}) + prints());
    QCOMPARE(w.status.toPlainText(), QString("Calibration Factors Cleared"));
    QCOMPARE(w.row(1), (QStringList{"0", "0", "0", "0"}));
}

// command is the mode password each operation sends right after the backup read. status is the
// operation's own status text, which comes before the backup note.
void TestCalWindow::destructiveOperationsBackUpFirst_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command"); // what follows the backup
    QTest::addColumn<QString>("status");
    QTest::newRow("restore") << "Command_Restore" << kCalibrate << "Cal Factors restored\n";
    QTest::newRow("clear") << "Command_ClearAll" << kSetup << "Calibration Factors Cleared\n";
    QTest::newRow("save") << "Command_SaveAll" << kSetup << "";
}

// The active factors are read and written to the backups folder before they are replaced;
// the status box says where. "Backup Meter to Secondary Cal Storage" replaces none.
void TestCalWindow::destructiveOperationsBackUpFirst() {
    QFETCH(QString, button);
    QFETCH(QString, command);
    QFETCH(QString, status);
    CalWindow w;
    w.f.context->setBackupFolder(w.dir.filePath("backups"));
    // A loaded value gives Save something to send. The queued Yes answers the question that
    // restore and clear ask.
    w.loadFile("001: x , 7,\r\n");
    w.f.dialogs->answers << QMessageBox::Yes;
    w.click(button);
    const QString file = w.dir.filePath("backups/K524-100123-20270301-090500.cal");
    // An identity query and all 149 prints come first, reading the active factors before anything
    // replaces them.
    QCOMPARE(w.sent().mid(0, 150), QStringList{"*IDN?"} + prints());
    QCOMPARE(w.sent().value(150), command);
    QCOMPARE(w.status.toPlainText(), status + "Calibration factors backed up to " + file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A fresh CalDataGroup supplies the factory factor, which the model still held when the backup
    // was read.
    QVERIFY(f.readAll().startsWith("001: " + RangeName(1).toLatin1() + " , " +
                                   QByteArray::number(CalDataGroup().factors(1).value(0)) + ","));

    w.clearSent();
    w.f.dialogs->answers << QMessageBox::Yes;
    w.click("Command_Backup");
    // Backup to secondary storage replaces no active factors, so its first command is already the
    // calibration password.
    QCOMPARE(w.sent().first(), kCalibrate);
}

// The calibrator read afresh; the cells that differ from the file get a colour of their own
// and the file's value in their tooltip, and a message says how many.
void TestCalWindow::compareWithFile() {
    CalWindow w;
    w.click("Command_LoadAllCalFactors");
    const QString path = w.dir.filePath("before.cal");
    w.f.dialogs->saveAnswers << path;
    w.click("Command_FileSave");
    const qint32 before = w.data().factors(2).value(0);
    QVERIFY(w.data().setFactor(2, 0, 4321));
    // Range 41, index 2, is grid column 3; only the two changed cells differ from the saved file.
    QVERIFY(w.data().setFactor(41, 2, 120));
    w.clearSent();
    w.f.dialogs->openAnswers << path;
    w.click("Command_Compare");
    QCOMPARE(w.sent(), prints());
    QCOMPARE(w.f.dialogs->texts(), QStringList{"2 values differ from the file"});
    QCOMPARE(w.grid().TextMatrix(2, 1), QString("4321"));
    QCOMPARE(w.grid().CellBackColor(2, 1), FormCalFactors::differsMark());
    QCOMPARE(w.grid().CellBackColor(41, 3), FormCalFactors::differsMark());
    QCOMPARE(w.grid().CellToolTip(2, 1), QStringLiteral("File: %1").arg(before));
    QVERIFY(w.plain(2, 2) && w.plain(41, 2));
    QVERIFY(w.allActionsEnabled().isEmpty());

    // The file's NUL gets it refused before any print is sent.
    w.f.dialogs->openAnswers << w.writeFile("bad.cal", QByteArray("x\0", 2));
    w.clearSent();
    w.click("Command_Compare");
    QVERIFY(w.f.dialogs->texts().last().startsWith("Calibration Settings Not Loaded\n\nThe file "
                                                   "was refused: line 1: holds a NUL byte"));
    QVERIFY(w.sent().isEmpty());
}

void TestCalWindow::fileSave() {
    CalWindow w;
    w.click("Command_LoadAllCalFactors");
    const QString path = w.dir.filePath("backup.cal");
    w.f.dialogs->saveAnswers << path;
    w.click("Command_FileSave");
    QVERIFY(w.f.dialogs->shown.isEmpty());
    QCOMPARE(w.f.dialogs->fileAsks.size(), 1);
    // The initial name follows the DefaultCalFileName pattern.
    QCOMPARE(w.f.dialogs->fileAsks[0].initial, QString("CalibratorBackup-01Mar27.cal"));
    QCOMPARE(w.f.dialogs->fileAsks[0].filter, QString("Cal Files (*.cal)"));
    QCOMPARE(w.f.dialogs->fileAsks[0].defaultSuffix, QString("cal"));

    // The expected file is built in the writer's format: label, " , ", each factor followed by a
    // comma, then CR LF. A range without factors is just its label and " , ".
    QByteArray expected;
    for (int r = 1; r <= 149; ++r) {
        expected += RangeRowLabel(short(r)).toLatin1() + " , ";
        for (qint32 v : w.data().factors(r))
            expected += QByteArray::number(v) + ',';
        expected += "\r\n";
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    QVERIFY(expected.startsWith("001: 200mv DC , "));
    QVERIFY(expected.contains("\r\n006: Unused , \r\n"));
}

void TestCalWindow::fileSaveBeforeAnyLoad() {
    CalWindow w;
    const QString path = w.dir.filePath("empty.cal");
    w.f.dialogs->saveAnswers << path;
    w.click("Command_FileSave");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The unloaded grid has 70 rows below the header, each with an empty label and no values, and
    // each is written as " , ".
    QByteArray expected;
    for (int i = 0; i < 70; ++i)
        expected += " , \r\n";
    QCOMPARE(file.readAll(), expected);
}

void TestCalWindow::fileSaveFailures_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancelled") << "cancel";
    QTest::newRow("folder is a plain file") << "folder";
    QTest::newRow("disk full") << "full";
    QTest::newRow("a FIFO by that name") << "fifo";
}

// Each way of failing must show one critical "Backup not saved" and leave the earlier backup
// intact. Cancelling queues no path. A path under a plain file cannot be created. A file-size
// limit in force only during the click makes the write fail. A FIFO sits where the file would go.
// QDir::Files does not list the FIFO, so no other file, such as a temporary one, may be left
// behind.
void TestCalWindow::fileSaveFailures() {
    QFETCH(QString, how);
    CalWindow w;
    w.click("Command_LoadAllCalFactors");
    const QString previous = w.writeFile("backup.cal", "previous backup\r\n");
    if (how == "folder")
        w.f.dialogs->saveAnswers << previous + "/new.cal";
    else if (how == "full")
        w.f.dialogs->saveAnswers << previous;
    const QString fifo = w.dir.filePath("pipe.cal");
    if (how == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        w.f.dialogs->saveAnswers << fifo;
    }
    {
        std::optional<FileSizeLimit> limit;
        if (how == "full")
            limit.emplace(4096); // well under the grid's text
        w.click("Command_FileSave");
    }
    QCOMPARE(w.f.dialogs->texts(), QStringList{"Backup not saved"});
    QCOMPARE(w.f.dialogs->shown[0].icon, QMessageBox::Critical);
    QFile file(previous);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("previous backup\r\n"));
    QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files), QStringList{"backup.cal"});
    // The FIFO must still be a FIFO, not replaced by a regular file.
    if (how == "fifo") // still the FIFO it was, not a file in its place
        QVERIFY(!QFileInfo(fifo).isFile() && QFileInfo::exists(fifo));
}

void TestCalWindow::fileRoundTripClosesGaps() {
    CalWindow w;
    w.window->show();
    w.click("Command_LoadAllCalFactors");
    const QStringList before1 = w.row(1);
    // Empty the second factor of range 1 with the cell editor, leaving a gap.
    w.grid().setCurrentCell(1, 2);
    w.grid().setFocus();
    QTest::keyClick(&w.grid(), Qt::Key_Space);
    auto* edit = w.window->findChild<QLineEdit*>("Text_Edit");
    QTRY_VERIFY(edit->isVisible());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(w.row(1), (QStringList{before1[0], "", before1[2], before1[3]}));

    const QString path = w.dir.filePath("round.cal");
    w.f.dialogs->saveAnswers << path;
    // The writer drops empty values, so after saving and loading, range 1's last two values move
    // one column left and the gap is gone.
    w.click("Command_FileSave");
    w.f.dialogs->openAnswers << path;
    w.click("Command_FileLoad");
    QVERIFY(w.f.dialogs->shown.isEmpty());
    QCOMPARE(w.row(1), (QStringList{before1[0], before1[2], before1[3]}));
    for (int r = 1; r <= 149; ++r) {
        QCOMPARE(w.grid().TextMatrix(r, 0), RangeRowLabel(short(r)));
        if (r != 1)
            QCOMPARE(w.row(r), texts(w.data().factors(r)));
        // Each loaded value is marked, and the cell just past the last value is plain.
        for (int c = 1; c <= int(w.row(r).size()); ++c)
            QVERIFY(w.marked(r, c));
        QVERIFY(w.plain(r, int(w.row(r).size()) + 1));
    }
}

void TestCalWindow::fileLoad_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("cells"); // "row,col=text"; every other value cell is empty
    QTest::addColumn<QString>("refused");   // why the file is refused; empty when it is loaded
    // Every range's line in its place, `line` k replacing range k's.
    const auto whole = [](const QMap<int, QByteArray>& lines, const QByteArray& end = "\r\n") {
        QByteArray bytes;
        for (int r = 1; r <= 149; ++r)
            bytes +=
                lines.value(r, QStringLiteral("%1: r , ").arg(r, 3, 10, QChar('0')).toLatin1()) +
                end;
        return bytes;
    };
    QStringList labels;
    // Expected label cells for every range except 3; for example range 7 gives "7,0=007: r", the
    // label without its " , ".
    for (int r = 1; r <= 149; ++r)
        if (r != 3)
            labels << QStringLiteral("%1,0=%2: r").arg(r).arg(r, 3, 10, QChar('0'));
    QTest::newRow("the file's label, values trimmed")
        << whole({{3, "003: 20V DC ,  7  ,8 ,"}})
        << labels + QStringList{"3,0=003: 20V DC", "3,1=7", "3,2=8"} << QString();
    QTest::newRow("line feeds only")
        << whole({{3, "003: 20V DC , 5,6,"}}, "\n")
        << labels + QStringList{"3,0=003: 20V DC", "3,1=5", "3,2=6"} << QString();
    QByteArray wide = "003: w , ";
    QStringList wideCells = labels + QStringList{"3,0=003: w"};
    for (int i = 1; i <= 66; ++i) {
        wide += QByteArray::number(i) + ',';
        wideCells << QStringLiteral("3,%1=%1").arg(i);
    }
    // Sixty-six values fill every value column of range 3.
    QTest::newRow("66 values") << whole({{3, wide}}) << wideCells << QString();

    // Refusals: a line that does not begin with its own range's label, a line with no comma, text
    // after the last comma, a value that is not a whole number, more than 66 values, an empty
    // file, or a line past 149.
    QTest::newRow("a line out of its place")
        << whole({{1, "003: 20V DC , 5,6,"}}) << QStringList{} << "line 1: begins \"003: 20V DC";
    QTest::newRow("a line without a comma")
        << whole({{2, "002: no comma"}}) << QStringList{} << "line 2: has no comma after its label";
    QTest::newRow("text after the last comma")
        << whole({{3, "003: a , 7,8 ,tail"}}) << QStringList{} << "line 3: ends in \"tail\"";
    QTest::newRow("non-ASCII value") << whole({{1, "001: \xb5 , 5\xb5,"}}) << QStringList{}
                                     << QString::fromUtf8("line 1: value 1 (\"5µ\") is not a "
                                                          "whole number");
    QTest::newRow("more values than columns")
        << whole({{1, "001: w , " + QByteArray("1,").repeated(67)}}) << QStringList{}
        << "line 1: holds more than 66 values";
    QTest::newRow("empty file") << QByteArray() << QStringList{} << "the file is empty";
    QTest::newRow("200 lines") << numberedLines(200) << QStringList{} << "line 1: begins \"1 , 10,";
    QTest::newRow("lines past 149") << whole({}) + "150: r , 1,\r\n"
                                    << QStringList{} << "line 150: the file goes on past";
}

// A file is loaded only when it is whole (FileCheck.h, as the command line takes it): each
// value then marked in its range's row; otherwise nothing is loaded and the message says why.
void TestCalWindow::fileLoad() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, cells);
    QFETCH(QString, refused);
    CalWindow w;
    w.loadRawFile(bytes);
    // The open dialog is asked with the same filter and suffix whether or not the file is then
    // refused.
    QCOMPARE(w.f.dialogs->fileAsks.value(0).filter, QString("Cal Files (*.cal)"));
    QCOMPARE(w.f.dialogs->fileAsks.value(0).defaultSuffix, QString("cal"));
    QVERIFY(w.sent().isEmpty());
    QVERIFY(w.allActionsEnabled().isEmpty());
    if (!refused.isEmpty()) {
        const QStringList texts = w.f.dialogs->texts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith("Calibration Settings Not Loaded\n\nThe file was refused: ") &&
                     texts[0].contains(refused),
                 qPrintable(texts[0]));
        QCOMPARE(w.f.dialogs->shown[0].icon, QMessageBox::Critical);
        // Before the load no row has a label, so an empty label shows the grid was left as it was.
        QVERIFY(w.grid().TextMatrix(1, 0).isEmpty()); // the grid as it was
        return;
    }
    QVERIFY(w.f.dialogs->shown.isEmpty());
    QCOMPARE(w.grid().Cols(), 67);
    QCOMPARE(w.grid().Rows(), 150);
    QCOMPARE(w.grid().TextMatrix(0, 1), QString("Positive"));
    QMap<QPair<int, int>, QString> want;
    for (const QString& cell : cells) {
        // Each entry is "row,col=text"; the part before "=" is split on the comma into row and
        // column.
        const qsizetype eq = cell.indexOf('=');
        const QStringList at = cell.left(eq).split(',');
        want.insert({at[0].toInt(), at[1].toInt()}, cell.mid(eq + 1));
    }
    for (int r = 1; r <= 149; ++r)
        for (int c = 0; c <= 66; ++c) {
            const QString expected = want.value({r, c});
            QCOMPARE(w.grid().TextMatrix(r, c), expected);
            if (c > 0)
                QCOMPARE(w.marked(r, c), !expected.isEmpty());
        }
    QVERIFY(w.sent().isEmpty());
    QVERIFY(w.allActionsEnabled().isEmpty());
}

void TestCalWindow::fileLoadLeavesGridWhenNothingRead_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancelled") << "cancel";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("binary") << "binary";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("very long line after the first") << "long";
    QTest::newRow("larger than any file of ours") << "large";
    QTest::newRow("a pipe, which would never end") << "pipe";
}

// A file that is not one of ours, or no file at all: the grid and its unsent edits stay.
void TestCalWindow::fileLoadLeavesGridWhenNothingRead() {
    QFETCH(QString, how);
    CalWindow w;
    // A loaded, marked 42 gives the grid an unsent edit that every failed load must leave alone.
    w.loadFile(" , 42,\r\n");
    // missing names a file that does not exist; binary holds NUL bytes; folder names a directory.
    // long has a 200000-byte second line; large adds kMaxCalFileBytes newlines after 149 good
    // lines, so the file is over kMaxCalFileBytes. pipe is a FIFO that no writer ever opens.
    if (how == "missing")
        w.f.dialogs->openAnswers << w.dir.filePath("nothing.cal");
    else if (how == "binary")
        w.f.dialogs->openAnswers << w.writeFile("image.cal",
                                                QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11));
    else if (how == "folder")
        w.f.dialogs->openAnswers << w.dir.path();
    else if (how == "long")
        w.f.dialogs->openAnswers << w.writeFile("long.cal", "a , 1,\r\n" + QByteArray(200000, '7') +
                                                                ",\r\nb , 2,\r\n");
    else if (how == "large")
        w.f.dialogs->openAnswers << w.writeFile(
            "large.cal", numberedLines(149) + QByteArray(kMaxCalFileBytes, '\n'));
    else if (how == "pipe") {
        const QString fifo = w.dir.filePath("pipe.cal");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        w.f.dialogs->openAnswers << fifo;
    }
    w.click("Command_FileLoad");
    const QStringList texts = w.f.dialogs->texts();
    QCOMPARE(texts.size(), 1);
    // Cancelling gives the bare title; every refused file adds the reason after it.
    if (how == "cancel")
        QCOMPARE(texts[0], QString("Calibration Settings Not Loaded"));
    else
        QVERIFY2(texts[0].startsWith("Calibration Settings Not Loaded\n\nThe file was refused: "),
                 qPrintable(texts[0]));
    QCOMPARE(w.grid().TextMatrix(1, 1), QString("42"));
    QVERIFY(w.marked(1, 1));
}

// The cell editor as this window uses it: typing appends after a double-click.
void TestCalWindow::editorKeys() {
    CalWindow w;
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window));
    w.click("Command_LoadAllCalFactors");
    const QString old2 = w.grid().TextMatrix(2, 1);
    const QString old3 = w.grid().TextMatrix(3, 1);
    auto* edit = w.window->findChild<QLineEdit*>("Text_Edit");

    w.grid().setCurrentCell(1, 1);
    w.grid().setFocus();
    // Typing on the focused grid opens the editor with the typed key as its whole text, replacing
    // the old value.
    QTest::keyClicks(&w.grid(), "5");
    QTRY_VERIFY(edit->isVisible());
    QCOMPARE(edit->text(), QString("5"));
    // Down commits the edit and moves the current cell to row 2.
    QTest::keyClick(edit, Qt::Key_Down); // ends the edit and moves down
    QCOMPARE(w.grid().TextMatrix(1, 1), QString("5"));
    QVERIFY(w.marked(1, 1));
    QCOMPARE(w.grid().Row(), 2);

    const QPoint at = w.grid().cellRect(2, 1).center();
    QTest::mouseClick(w.grid().viewport(), Qt::LeftButton, {}, at);
    // A double-click opens the editor on the cell's existing text, so the typed 77 is appended to
    // it.
    QTest::mouseDClick(w.grid().viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(edit->isVisible());
    QTest::keyClicks(edit, "77");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(w.grid().TextMatrix(2, 1), old2 + "77");
    QVERIFY(w.marked(2, 1));

    w.grid().setCurrentCell(3, 1);
    w.grid().setFocus();
    QTest::keyClicks(&w.grid(), "9");
    QTRY_VERIFY(edit->isVisible());
    // Escape drops the edit, so the cell keeps its old text and stays unmarked.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(w.grid().TextMatrix(3, 1), old3);
    QVERIFY(w.plain(3, 1));

    w.clearSent();
    w.click("Command_SaveAll");
    // The 2V DC gain with 77 appended is beyond what the calibrator stores: refused, red.
    QCOMPARE(w.sent(), (QStringList{kSetup, "CALIBRATION:SETCAL 0,1,5",
                                    "CALIBRATION:SETCAL 0,2," + old2 + "77", kExit}));
    QVERIFY(w.plain(1, 1));
    QCOMPARE(w.grid().CellBackColor(2, 1), kRed);
    // The accepted 5 is now the model's first factor of range 1.
    QCOMPARE(w.data().factors(1).value(0), 5);
}

// A factor typed with a decimal comma is not taken: nothing is sent for it, and a file saved
// afterwards has every value of the row in its own column.
void TestCalWindow::decimalCommaKeepsTheRow() {
    CalWindow w;
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window));
    w.click("Command_LoadAllCalFactors");
    const QStringList before = w.row(1);
    auto* edit = w.window->findChild<QLineEdit*>("Text_Edit");
    w.grid().setCurrentCell(1, 2);
    w.grid().setFocus();
    QTest::keyClicks(&w.grid(), "1");
    QTRY_VERIFY(edit->isVisible());
    // The text becomes "1,5", which is not a number with a decimal point. The cell keeps its old
    // text and turns red instead of being marked.
    QTest::keyClicks(edit, ",5");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(w.row(1), before);
    QCOMPARE(w.grid().CellBackColor(1, 2), kRed);

    w.clearSent();
    w.click("Command_SaveAll");
    // A red cell is not marked, so the save sends nothing for it and shows no message.
    QCOMPARE(w.sent(), (QStringList{kSetup, kExit}));
    QVERIFY(w.f.dialogs->shown.isEmpty());
    const QString path = w.dir.filePath("comma.cal");
    w.f.dialogs->saveAnswers << path;
    w.click("Command_FileSave");
    w.f.dialogs->openAnswers << path;
    w.click("Command_FileLoad");
    // Saving and reloading gives the same row, so no comma from the typed text reached the file,
    // where it would have split a value into two columns.
    QCOMPARE(w.row(1), before);
    // The next row is unchanged as well.
    QCOMPARE(w.row(2), texts(w.data().factors(2)));
}

void TestCalWindow::resizeKeepsMargins_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("follows");
    QTest::newRow("large") << QSize(1100, 700) << true;
    QTest::newRow("small") << QSize(500, 300) << true;
    // At 40 by 40 the window is too small for the grid to follow, so it keeps its earlier size.
    QTest::newRow("too small to follow") << QSize(40, 40) << false;
}

void TestCalWindow::resizeKeepsMargins() {
    QFETCH(QSize, size);
    QFETCH(bool, follows);
    CalWindow w;
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window));
    w.window->resize(800, 600);
    // The QTRY forms wait, because the window system may apply a resize after resize() returns.
    QTRY_COMPARE(w.window->size(), QSize(800, 600));
    const QSize before = w.grid().size();
    w.window->resize(size);
    QTRY_COMPARE(w.window->size(), size);
    // The grid keeps a margin of 1000 twips in each direction, converted to pixels for this
    // window, so its size is the window size minus these margins.
    const QSize margins(TwipsToPixelsX(w.window, 1000), TwipsToPixelsY(w.window, 1000));
    QCOMPARE(w.grid().size(), follows ? size - margins : before);
    if (follows) {
        auto* exit = w.button("Command_Exit");
        // The Exit button must sit below the grid's bottom edge after the resize.
        QVERIFY(exit->mapTo(w.window, QPoint(0, 0)).y() > w.grid().geometry().bottom());
    }
}

QTEST_MAIN(TestCalWindow)
#include "tst_calwindow.moc"
