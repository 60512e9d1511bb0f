// Text typed into the grids and the version box goes into ".cal" and ".spec" files, which
// hold one byte a character: a character they cannot hold is refused as it is entered, never
// written as "?".
#include "AppFixture.h"
#include "CalGrid.h"
#include "FormCalFactors.h"
#include "FormSpecifications.h"
#include "GridCellEditor.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Key presses that type `text`, one character each, as a keyboard layout that has them sends
// them (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One of the two grid windows, shown, with no calibrator: cell (1, 1) holds `kOld`, typed
// in as the technician does.
struct GridWindow {
    static constexpr const char* kOld = "12";

    explicit GridWindow(bool specs) {
        if (specs)
            window = f.context->window<FormSpecifications>(
                [this] { return new FormSpecifications(*f.context); });
        else
            window = f.context->window<FormCalFactors>(
                [this] { return new FormCalFactors(*f.context); });
        grid = window->findChild<CalGrid*>("CalGrid");
        edit = window->findChild<QLineEdit*>("Text_Edit");
        window->show();
        QCoreApplication::processEvents();
        type(kOld);
    }
    // The first key opens the editor on cell (1, 1), the rest go into it, Enter ends it.
    void type(const QString& text) {
        grid->setFocus();
        grid->setCurrentCell(1, 1);
        typeText(grid, text.left(1));
        typeText(edit, text.mid(1));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // "Save to File"; the file's line of row 1.
    QByteArray saveRow1() {
        const QString path = dir.filePath("out");
        f.dialogs->saveAnswers << path;
        QTest::mouseClick(window->findChild<QPushButton*>("Command_FileSave"), Qt::LeftButton);
        const QList<QByteArray> lines = readFile(path).split('\n');
        // A ".spec" file starts with its version line.
        return lines.value(qobject_cast<FormSpecifications*>(window) ? 1 : 0);
    }

    AppFixture f;
    QTemporaryDir dir;
    QWidget* window; // owned by the context
    CalGrid* grid;
    QLineEdit* edit;
};

} // namespace

class TestCellEntry : public QObject {
    Q_OBJECT
private slots:
    void typedIntoACell_data();
    void typedIntoACell();
    void versionBox();
};

void TestCellEntry::typedIntoACell_data() {
    QTest::addColumn<bool>("specs");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QByteArray>("written"); // row 1's values in the file
    for (const bool specs : {false, true}) {
        const char* window = specs ? "specifications: " : "factors: ";
        QTest::newRow(QByteArray(window).append("euro").constData())
            << specs << QString("5\u20ac") << false << QByteArray(" , 12,\r");
        QTest::newRow(QByteArray(window).append("ohm").constData())
            << specs << QString("1\u03a9") << false << QByteArray(" , 12,\r");
        QTest::newRow(QByteArray(window).append("CJK").constData())
            << specs << QString("7\u4e2d3") << false << QByteArray(" , 12,\r");
        QTest::newRow(QByteArray(window).append("micro sign fits").constData())
            << specs << QString("5\u00b5") << true << QByteArray(" , 5\xb5,\r");
    }
}

void TestCellEntry::typedIntoACell() {
    QFETCH(bool, specs);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QByteArray, written);
    GridWindow w(specs);
    QCOMPARE(w.grid->TextMatrix(1, 1), QString(GridWindow::kOld));
    w.type(typed);
    QVERIFY(!w.edit->isVisible());
    QCOMPARE(w.grid->TextMatrix(1, 1), taken ? typed : QString(GridWindow::kOld));
    QCOMPARE(w.grid->CellBackColor(1, 1),
             taken ? GridCellEditor::editMark() : GridCellEditor::refusedMark());
    if (!taken)
        QVERIFY2(w.grid->CellToolTip(1, 1).contains("cannot hold"),
                 qPrintable(w.grid->CellToolTip(1, 1)));
    QCOMPARE(w.saveRow1(), written);
    QVERIFY(w.f.dialogs->texts().isEmpty());
}

// The version goes into the file's first line: a keystroke or a paste of a character the file
// cannot hold does not get in.
void TestCellEntry::versionBox() {
    GridWindow w(true);
    auto* version = w.window->findChild<QLineEdit*>("Text_Version");
    version->setFocus();
    typeText(version, "2\u20ac1");
    QCOMPARE(version->text(), QString("21"));
    QGuiApplication::clipboard()->setText("\u03a9");
    QTest::keyClick(version, Qt::Key_V, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText("\u00b0");
    QTest::keyClick(version, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(version->text(), QString("21\u00b0"));
    w.saveRow1();
    QVERIFY(readFile(w.dir.filePath("out")).startsWith("Version 21\xb0\r\n"));
}

QTEST_MAIN(TestCellEntry)
#include "tst_cellentry.moc"
