// The "Service Records" window as a technician uses it: calibrators by serial number, the
// chosen one's records newest first, what a record read or stored, and the imports.
#include "AppFixture.h"
#include "FormDrift.h"
#include "FormServiceRecords.h"
#include "RecordSamples.h"
#include "RecordStore.h"
#include "TestFiles.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

const QDateTime kT0(QDate(2026, 2, 10), QTime(7, 45), Qt::UTC);

// Collects column c of every top-level row in list order, so a whole column can be compared at
// once.
QStringList column(const QTreeWidget* list, int c) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(c);
    return texts;
}

// A ".cal" file of 149 lines, range r holding r and r + 1.
QByteArray calFile() {
    QByteArray bytes;
    for (int r = 1; r <= 149; ++r)
        bytes += QByteArray::number(r).rightJustified(3, '0') + ": Range , " +
                 QByteArray::number(r) + "," + QByteArray::number(r + 1) + ",\r\n";
    return bytes;
}

// Seeds a local store with three records before the window opens: a read of 100123 at kT0, a store
// of 100123 one day later with two values, and a read of 099001 three days earlier.
struct RecordsWindow {
    RecordsWindow() {
        // An empty address gives a store with no server. It is destroyed before the window opens
        // the same file.
        RecordStore store(QString(), file());
        store.add(SampleRead("100123", kT0, 1, 3, 2));
        store.add(SampleStore("100123", kT0.addDays(1),
                              {{2, 1, {}, "55", "1002001", "stored"},
                               {0, 0, "information record", "&05Spec", {}, "refused"}}));
        store.add(SampleRead("099001", kT0.addDays(-3), 2, 1, 1));
        window = new FormServiceRecords(*f.context, file());
        f.context->loaded(window);
        window->show();
    }
    // The window is deleted while f, which holds the context the window was built with, is still
    // alive. The pointer is already null if the window was closed and destroyed, and deleting null
    // does nothing.
    ~RecordsWindow() { delete window.data(); }
    QString file() const { return dir.filePath("records.sqlite"); }
    // Finds a child of the window by object name. T defaults to QTreeWidget, the type of the three
    // lists.
    template <typename T = QTreeWidget> T* get(const char* name) const {
        return window->findChild<T*>(name);
    }
    void click(const char* name) { QTest::mouseClick(get<QPushButton>(name), Qt::LeftButton); }
    // Changes the current row as a user would. The tests rely on the window refilling the
    // dependent lists when this happens.
    void choose(const char* list, int row) {
        get(list)->setCurrentItem(get(list)->topLevelItem(row));
    }

    // Members are destroyed in reverse order, so the temporary folder holding records.sqlite
    // outlives the fixture and the window.
    QTemporaryDir dir;
    AppFixture f;
    QPointer<FormServiceRecords> window;
};

} // namespace

class TestRecordsWindow : public QObject {
    Q_OBJECT
private slots:
    void listsCalibratorsRecordsAndValues();
    void importBackupsOnce();
    void importFileWithSerialAndDate();
    void keyboardAndNames();
    void driftOfTheChosenCalibrator();
    void reportNotWrittenOnceClosed();
};

void TestRecordsWindow::listsCalibratorsRecordsAndValues() {
    RecordsWindow w;
    QCOMPARE(w.window->windowTitle(), QString("Service Records"));
    auto* calibrators = w.get("List_Calibrators");
    // Serials are sorted. Column 2 counts records: one for 099001 and two for 100123.
    QCOMPARE(column(calibrators, 0), (QStringList{"099001", "100123"}));
    QCOMPARE(column(calibrators, 2), (QStringList{"1", "2"}));
    w.choose("List_Calibrators", 1);
    auto* records = w.get("List_Records");
    // The store, one day after the read, comes first.
    QCOMPARE(column(records, 1), (QStringList{"store", "read"})); // newest first
    QCOMPARE(column(records, 0).first(), QString("2026-02-11 07:45:00"));
    // Column 5 counts values: 2 for the store and 6 for the read.
    QCOMPARE(column(records, 5), (QStringList{"2", "6"}));

    w.choose("List_Records", 0);
    auto* values = w.get("List_Values");
    // The store's two values: a stored factor, then a refused information record with no range or
    // factor.
    QCOMPARE(values->topLevelItemCount(), 2);
    QCOMPARE(values->topLevelItem(0)->text(0), QString("2"));
    QCOMPARE(values->topLevelItem(0)->text(1), QString("1"));
    QCOMPARE(values->topLevelItem(0)->text(3), QString("55"));
    QCOMPARE(values->topLevelItem(0)->text(4), QString("1002001"));
    QCOMPARE(values->topLevelItem(0)->text(5), QString("stored"));
    QCOMPARE(values->topLevelItem(1)->text(2), QString("information record"));
    w.choose("List_Records", 1);
    QCOMPARE(values->topLevelItemCount(), 6); // three ranges of two factors
    QCOMPARE(values->topLevelItem(5)->text(3), QString("1003001"));

    // A record made meanwhile (another program) shows after Refresh, the choice kept.
    RecordStore(QString(), w.file()).add(SampleRead("100123", kT0.addDays(5), 3, 1, 1));
    w.click("Command_Refresh");
    // After the refresh, 100123 is still the chosen calibrator.
    QCOMPARE(calibrators->currentItem()->text(0), QString("100123"));
    // The new read, five days after kT0, is now the newest.
    QCOMPARE(column(records, 1), (QStringList{"read", "store", "read"}));

    // A calibrator that gave no serial number: "(unknown)" lists its records alone.
    ServiceRecord unknown = SampleStore("", kT0.addDays(2), {{1, 0, {}, "7", "1", "stored"}});
    unknown.model.clear();
    RecordStore(QString(), w.file()).add(unknown);
    w.click("Command_Refresh");
    // "(unknown)" sorts ahead of the serial numbers.
    QCOMPARE(column(calibrators, 0), (QStringList{"(unknown)", "099001", "100123"}));
    w.choose("List_Calibrators", 0);
    // Times are shown in UTC in the form yyyy-MM-dd HH:mm:ss; this one is two days after kT0.
    QCOMPARE(column(records, 0), (QStringList{"2026-02-12 07:45:00"}));
    QCOMPARE(column(records, 1), (QStringList{"store"}));
}

void TestRecordsWindow::importBackupsOnce() {
    RecordsWindow w;
    QTemporaryDir backups;
    // Three backups: a valid file whose name gives model, serial and time; the same content with a
    // 150th line that cannot be read; and a file whose name gives no serial.
    WriteTestFile(backups.filePath("K524-200002-20260105-101500.cal"), calFile());
    WriteTestFile(backups.filePath("K524-200002-20260301-090000.cal"), calFile() + "x,y\r\n");
    WriteTestFile(backups.filePath("notes.cal"), calFile());
    w.f.context->setBackupFolder(backups.path());
    w.click("Command_ImportBackups");
    const QString said = w.get<QLabel>("Label_Status")->text();
    // Only the first backup is imported. The status names the file it could not use by name and
    // the line where the damaged file failed.
    QVERIFY2(said.contains("1 backups imported, 0 imported before") && said.contains("notes.cal") &&
                 said.contains("line 150"),
             qPrintable(said));
    QCOMPARE(column(w.get("List_Calibrators"), 0), (QStringList{"099001", "100123", "200002"}));
    w.choose("List_Calibrators", 2);
    QCOMPARE(column(w.get("List_Records"), 1), (QStringList{"import"}));
    // The time in the file name is read as local time and shown converted to UTC, so the expected
    // text follows the time zone of the machine running the test.
    QCOMPARE(
        column(w.get("List_Records"), 0),
        (QStringList{
            QDateTime(QDate(2026, 1, 5), QTime(10, 15)).toUTC().toString("yyyy-MM-dd HH:mm:ss")}));
    // A second import finds the same backup already imported and adds no second record.
    w.click("Command_ImportBackups");
    QVERIFY(
        w.get<QLabel>("Label_Status")->text().contains("0 backups imported, 1 imported before"));
    QCOMPARE(RecordStore(QString(), w.file()).records("200002").size(), 1);
}

void TestRecordsWindow::importFileWithSerialAndDate() {
    RecordsWindow w;
    WriteTestFile(w.dir.filePath("old.cal"), calFile());
    // With the serial and date fields empty, a message asks for them and no file chooser opens.
    w.click("Command_ImportFile"); // nothing typed yet
    QCOMPARE(w.f.dialogs->shown.size(), 1);
    QVERIFY(w.f.dialogs->shown[0].text.contains("serial number and date"));
    QVERIFY(w.f.dialogs->fileAsks.isEmpty());
    QTest::keyClicks(w.get<QLineEdit>("Text_Serial"), "300003");
    QTest::keyClicks(w.get<QLineEdit>("Text_Model"), "K501");
    // The trailing Z makes the typed time UTC, which is how it is stored.
    QTest::keyClicks(w.get<QLineEdit>("Text_Date"), "2024-06-30T12:00Z");
    // The answer the scripted open-file chooser will give.
    w.f.dialogs->openAnswers << w.dir.filePath("old.cal");
    w.click("Command_ImportFile");
    // All 149 lines of calFile become ranges of the new record.
    QVERIFY2(w.get<QLabel>("Label_Status")->text().contains("149 ranges imported for 300003"),
             qPrintable(w.get<QLabel>("Label_Status")->text()));
    const QList<ServiceRecord> r = RecordStore(QString(), w.file()).records("300003");
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].model, QString("K501"));
    QCOMPARE(r[0].time, QDateTime(QDate(2024, 6, 30), QTime(12, 0), Qt::UTC));
}

void TestRecordsWindow::keyboardAndNames() {
    RecordsWindow w;
    // Each text field needs a label whose buddy it is, so the label's shortcut key reaches the
    // field.
    for (const char* name : {"Text_Serial", "Text_Model", "Text_Date"}) {
        bool labelled = false;
        for (const QLabel* label : w.window->findChildren<QLabel*>())
            labelled |= label->buddy() == w.get<QLineEdit>(name);
        QVERIFY2(labelled, name);
    }
    for (const char* name : {"List_Calibrators", "List_Records", "List_Values"})
        QVERIFY(!w.get(name)->accessibleName().isEmpty());
    // Every button must have an & in its text, which gives it a keyboard shortcut.
    for (const QPushButton* b : w.window->findChildren<QPushButton*>())
        QVERIFY2(b->text().contains('&'), qPrintable(b->text()));
    // Close unloads it.
    w.click("Command_Exit");
    // The close may complete after the click returns, so the check waits until the pointer sees
    // the window destroyed.
    QTRY_VERIFY(w.window.isNull());
}

// "Drift..." opens the Drift window on the calibrator chosen here; Enter on a value of a factor
// opens that factor.
void TestRecordsWindow::driftOfTheChosenCalibrator() {
    RecordsWindow w;
    w.choose("List_Calibrators", 1);
    w.click("Command_Drift");
    // The Drift window is found through the context, not through this window's children.
    const QPointer<FormDrift> drift = w.f.context->findWindow<FormDrift>();
    QVERIFY(drift);
    QVERIFY(drift->isVisible());
    QCOMPARE(drift->windowTitle(), QString("Drift"));
    const auto* serial = drift->findChild<QComboBox*>("serialBox");
    QCOMPARE(serial->currentText(), QString("100123"));

    // The store is row 0 because it is newest; its first value is range 2, factor 1.
    w.choose("List_Records", 0); // the store: range 2, factor 1 stored as 55
    auto* values = w.get("List_Values");
    values->setCurrentItem(values->topLevelItem(0));
    QTest::keyClick(values, Qt::Key_Return);
    // Enter reuses the open Drift window rather than opening another.
    QCOMPARE(w.f.context->findWindow<FormDrift>(), drift.data()); // the same window
    QCOMPARE(drift->findChild<QComboBox*>("rangeBox")->currentData().toInt(), 2);
    QCOMPARE(drift->findChild<QComboBox*>("factorBox")->currentData().toInt(), 1);

    // Another calibrator, chosen here, is the one shown there.
    w.choose("List_Calibrators", 0);
    w.click("Command_Drift");
    QCOMPARE(serial->currentText(), QString("099001"));
    // The fixture does not own the Drift window, so the test deletes it.
    delete drift.data();
}

// The window closed while the report's chooser is up writes no report and says nothing.
void TestRecordsWindow::reportNotWrittenOnceClosed() {
    RecordsWindow w;
    w.choose("List_Calibrators", 1);
    const QString pdf = w.dir.filePath("report.pdf");
    // A save answer is queued, but the hook closes the window while the chooser is still being
    // asked.
    w.f.dialogs->saveAnswers << pdf;
    w.f.dialogs->onFileAsk = [&w](const ScriptedDialogs::FileAsk&) { w.window->close(); };
    w.click("Command_ServiceReport");
    // The chooser was asked exactly once.
    QCOMPARE(w.f.dialogs->fileAsks.size(), 1);
    QTRY_VERIFY(w.window.isNull());
    // No report file and no message: closing the window dropped the report quietly.
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(w.f.dialogs->shown.isEmpty());
}

QTEST_MAIN(TestRecordsWindow)
#include "tst_recordswindow.moc"
