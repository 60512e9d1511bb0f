// The Drift window as a technician uses it, on a real records file (support/DriftRecords.h,
// worked by hand): the plot's series, the figures beside it, the limit's date, the ranking
// and its double-click, the PDF (read back as text, and free of images) and PNG exports, and
// the keyboard's reach.
#include "AppContext.h"
#include "AppFixture.h"
#include "DriftRecords.h"
#include "FileSizeLimit.h"
#include "FormDrift.h"
#include "FormMain.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestFiles.h"

#include <QAction>
#include <QAreaSeries>
#include <QChart>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Collects the chart's series names in the chart's own order, so one QCOMPARE checks both which
// series are drawn and the order they are stacked and listed in.
QStringList seriesNames(const QChart* chart) {
    QStringList names;
    for (const QAbstractSeries* s : chart->series())
        names << s->name();
    return names;
}

// Returns the point count of the first series with that name. It returns -1 when no series has the
// name, or when that series is not an XY series (a QAreaSeries, for instance), so a comparison
// with a real count fails instead of passing on zero.
int points(const QChart* chart, const char* name) {
    for (QAbstractSeries* s : chart->series())
        if (s->name() == QLatin1String(name))
            if (auto* xy = qobject_cast<QXYSeries*>(s))
                return int(xy->count());
    return -1;
}

// Runs an external tool and returns its standard output decoded as UTF-8; standard error is
// dropped. If the tool cannot start, the result is empty and the checks on it fail. If it runs
// past 20 seconds, whatever output is buffered so far is returned.
QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each slot gets a fresh settings file, dialog script, context and shown window from init(). The
// records store is filled once in initTestCase() and shared by every slot, so the expected figures
// in each test hold only while no test changes the records.
class TestDriftWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensOnTheNewestRecordsRange();
    void plotsTheChosenFactor();
    void limitGivesTheDate_data();
    void limitGivesTheDate();
    void twoServicesNoLine();
    void rankingOpensThePlot();
    void exports();
    void closedDuringTheChooser();
    void keyboardReachesEverything();
    void noRecords();
    void openedFromTheMainWindow();

private:
    // Aborts the whole run with qFatal when the child is missing, because QVERIFY can only return
    // from a void function and this one returns a pointer.
    template <typename W> W* find(const char* name) {
        W* w = m_window->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no %s", name);
        return w;
    }
    // Gives the box focus first, as a user's pick would, and fails when the text is not among its
    // entries. settle() then lets the window redraw before the caller reads labels or the chart.
    void choose(const char* box, const QString& text) {
        auto* combo = find<QComboBox>(box);
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        combo->setFocus();
        combo->setCurrentIndex(index);
        settle();
    }
    // What the technician sees between two actions: the window drawn anew.
    static void settle() { QCoreApplication::processEvents(); }
    QString text(const char* label) { return find<QLabel>(label)->text(); }

    // Holds the records database and every exported file for the whole run; they are removed with
    // the test object.
    QTemporaryDir m_dir;
    // The window reads this store by reference, so it must outlive every window built on it.
    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<TempSettings> m_settings;
    // Non-owning: the context owns the dialogs, so this pointer is valid only between init() and
    // cleanup().
    ScriptedDialogs* m_dialogs = nullptr;
    std::unique_ptr<AppContext> m_context;
    // Declared last so that, even without cleanup(), it is destroyed before the context and store
    // it refers to.
    std::unique_ptr<FormDrift> m_window;
};

void TestDriftWindow::initTestCase() {
    // The database file lives in m_dir and is filled with the hand-worked records that every
    // expected figure below comes from.
    m_store = std::make_unique<RecordStore>(QString(), m_dir.filePath("records.sqlite"));
    DriftRecords::fill(*m_store);
}

void TestDriftWindow::init() {
    m_settings = std::make_unique<TempSettings>();
    auto dialogs = std::make_unique<ScriptedDialogs>();
    m_dialogs = dialogs.get();
    // m_dialogs is taken before the move, because the context then owns the dialogs.
    m_context = std::make_unique<AppContext>(m_settings->path(), std::move(dialogs));
    m_window = std::make_unique<FormDrift>(*m_context, *m_store);
    m_window->show();
    // Waiting until the window is exposed makes later clicks and Tab presses land on a drawn,
    // visible window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestDriftWindow::cleanup() {
    // The window goes first because it holds a reference to the context; the settings stay until
    // the next init() replaces them.
    m_window.reset();
    m_context.reset();
}

// The newest record is the store on range 3.
void TestDriftWindow::opensOnTheNewestRecordsRange() {
    QCOMPARE(m_window->windowTitle(), QString("Drift"));
    QCOMPARE(find<QComboBox>("serialBox")->currentText(), DriftRecords::kSerial);
    QCOMPARE(find<QComboBox>("rangeBox")->currentText(), QString("003: 20V DC"));
    QCOMPARE(find<QComboBox>("factorBox")->currentText(), QString("0"));
    // Imported at 400, read at 450 and 500, stored at 560: each with its mark, the value held
    // in steps (a rise and a level per record after the first: 7 points), and the line through
    // 400, 450, 560.
    QCOMPARE(points(m_window->chart(), "Read"), 2);
    QCOMPARE(points(m_window->chart(), "Stored"), 1);
    QCOMPARE(points(m_window->chart(), "Imported"), 1);
    QCOMPARE(points(m_window->chart(), "Value held"), 7);
    QCOMPARE(text("rateLabel"), QString("Rate: +20.00 counts a year"));
    QCOMPARE(text("ppmLabel"), QString("Rate in ppm: none, counts only (a value near zero)"));
    QCOMPARE(text("scatterLabel"), QString("Scatter: 24.49 counts"));
}

void TestDriftWindow::plotsTheChosenFactor() {
    choose("rangeBox", "001: 200mv DC");
    // Range 1 has factors 0, 1 and 2, which are used below and in the ranking.
    QCOMPARE(find<QComboBox>("factorBox")->count(), 3);
    choose("factorBox", "0");
    const QChart* chart = m_window->chart();
    QCOMPARE(seriesNames(chart), (QStringList{"Value held", "95 % prediction band",
                                              "Least-squares line", "Read", "Stored", "Imported"}));
    QCOMPARE(points(chart, "Read"), 2);
    QCOMPARE(points(chart, "Imported"), 1);
    // Choosing a range and then a factor redraws twice, so exactly two axes means each redraw
    // removed the previous plot's axes.
    QCOMPARE(chart->axes().size(), 2); // the last plot's, none left over
    // The line at the first and last services: 99996.67 and 100096.67.
    auto* line = qobject_cast<QXYSeries*>(chart->series().at(2));
    QVERIFY(qAbs(line->at(0).y() - 99996.667) < 0.01);
    QCOMPARE(text("servicesLabel"), QString("Services: 3, 2020-01-01 to 2028-01-01"));
    QCOMPARE(text("rateLabel"), QString("Rate: +12.50 counts a year"));
    QCOMPARE(text("ppmLabel"), QString("Rate: +125.00 ppm a year"));
    QCOMPARE(text("scatterLabel"), QString("Scatter: 8.16 counts"));
    // +100 counts against a first value of 100000 is 100 / 100000 = +1000.0 ppm.
    QCOMPARE(text("changeLabel"), QString("Change since the first: +100 counts (+1000.0 ppm)"));
    // With three services the line is drawn, so there is no notice; with no limit typed, there is
    // no forecast.
    QCOMPARE(text("noLineLabel"), QString());
    QCOMPARE(text("forecastLabel"), QString());
    QVERIFY(chart->title().contains("001: 200mv DC, factor 0"));
}

void TestDriftWindow::limitGivesTheDate_data() {
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("forecast");
    // 6000 ppm of a first value of 100000 is 600 counts, so this row and the next must give the
    // same date.
    QTest::newRow("6000 ppm") << "0"
                              << "6000"
                              << "ppm of the first value"
                              << "The band reaches the limit on 2041-03-26";
    QTest::newRow("600 counts") << "0"
                                << "600"
                                << "counts"
                                << "The band reaches the limit on 2041-03-26";
    QTest::newRow("not reached") << "0"
                                 << "20000"
                                 << "ppm of the first value"
                                 << "The data do not reach the limit within 20 years";
    // Factor 2 has a value near zero, so a limit in ppm is refused and counts are asked for
    // instead.
    QTest::newRow("ppm of an offset") << "2"
                                      << "100"
                                      << "ppm of the first value"
                                      << "A limit in ppm means nothing near zero: give it in "
                                         "counts";
}

void TestDriftWindow::limitGivesTheDate() {
    QFETCH(QString, factor);
    QFETCH(QString, limit);
    QFETCH(QString, unit);
    QFETCH(QString, forecast);
    choose("rangeBox", "001: 200mv DC");
    choose("factorBox", factor);
    choose("limitUnitBox", unit);
    auto* edit = find<QLineEdit>("limitEdit");
    edit->setFocus();
    // Types the limit one key at a time into the focused edit, as a technician would, rather than
    // setting the text at once.
    QTest::keyClicks(edit, limit);
    QCOMPARE(text("forecastLabel"), forecast);
    // Two "Limit" series are drawn whenever the limit is accepted, including when it is not
    // reached within 20 years. They are drawn only for the refused ppm row's message, which is the
    // only one containing "ppm", that none is drawn.
    QCOMPARE(seriesNames(m_window->chart()).count("Limit"), forecast.contains("ppm") ? 0 : 2);
}

void TestDriftWindow::twoServicesNoLine() {
    choose("rangeBox", "001: 200mv DC");
    // Factor 1 of range 1 has only two services, one read and one imported.
    choose("factorBox", "1");
    QCOMPARE(points(m_window->chart(), "Read"), 1);
    QCOMPARE(points(m_window->chart(), "Imported"), 1);
    QVERIFY(!seriesNames(m_window->chart()).contains("Least-squares line"));
    QVERIFY(!seriesNames(m_window->chart()).contains("95 % prediction band"));
    QVERIFY2(text("noLineLabel").startsWith("2 services: a line needs three"),
             qPrintable(text("noLineLabel")));
    QCOMPARE(text("rateLabel"), QString());
    // -20 counts on a first value of 100000 is -200.0 ppm; the change is given even with no line.
    QCOMPARE(text("changeLabel"), QString("Change since the first: -20 counts (-200.0 ppm)"));
}

// Clarity = |rate| / its standard error: range 1 factor 0 12.5 / 1.443 = 8.7; range 3
// factor 0 20 / 4.33 = 4.6; range 1 factor 2 1.25 / 0.433 = 2.9; range 1 factor 1 has two
// services and is left out.
void TestDriftWindow::rankingOpensThePlot() {
    auto* list = find<QTreeWidget>("rankingList");
    // The ranking stays empty until the Rank button is pressed.
    QCOMPARE(list->topLevelItemCount(), 0);
    QTest::mouseClick(find<QPushButton>("rankButton"), Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 3);
    QStringList rows;
    for (int i = 0; i < 3; ++i)
        rows << list->topLevelItem(i)->text(0) + " / " + list->topLevelItem(i)->text(1) + " / " +
                    list->topLevelItem(i)->text(5);
    QCOMPARE(rows, (QStringList{"001: 200mv DC / 0 / 8.7", "003: 20V DC / 0 / 4.6",
                                "001: 200mv DC / 2 / 2.9"}));
    // Column 4 of the top row is range 1, factor 0's rate in ppm a year, the same 125.00 shown on
    // its plot.
    QCOMPARE(list->topLevelItem(0)->text(4), QString("125.00"));

    // A double-click on the third opens range 1, factor 2 (a double-click's first press,
    // then the second).
    const QRect third = list->visualItemRect(list->topLevelItem(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(find<QComboBox>("rangeBox")->currentText(), QString("001: 200mv DC"));
    QCOMPARE(find<QComboBox>("factorBox")->currentText(), QString("2"));
    QCOMPARE(text("rateLabel"), QString("Rate: +1.25 counts a year"));

    // Enter on the second opens range 3.
    list->setFocus();
    // Selects the second row without the mouse, so Enter is tested as the keyboard's way to open a
    // ranked plot.
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(find<QComboBox>("rangeBox")->currentText(), QString("003: 20V DC"));
    QCOMPARE(text("rateLabel"), QString("Rate: +20.00 counts a year"));
}

void TestDriftWindow::exports() {
    choose("rangeBox", "001: 200mv DC");
    choose("factorBox", "0");
    // A limit is set so the exports must also carry the limit and forecast lines.
    QTest::keyClicks(find<QLineEdit>("limitEdit"), "6000");
    settle();
    const QString pdf = m_dir.filePath("drift.pdf");
    const QString png = m_dir.filePath("drift.png");
    // The answers are used in order: the first by the PDF export, the second by the PNG export.
    m_dialogs->saveAnswers = {pdf, png};
    QTest::mouseClick(find<QPushButton>("exportPdfButton"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("exportPngButton"), Qt::LeftButton);
    // Each export asks for a file name exactly once, and the PDF chooser offers "pdf" as its
    // suffix.
    QCOMPARE(m_dialogs->fileAsks.size(), 2);
    QCOMPARE(m_dialogs->fileAsks[0].defaultSuffix, QString("pdf"));
    QVERIFY(m_dialogs->texts().isEmpty());

    // The figures are text in the PDF, and the plot lines and shapes: no image in it.
    const QString words = run("pdftotext", {"-layout", pdf, "-"});
    for (const char* expected :
         {"100123, 001: 200mv DC, factor 0", "Rate: +12.50 counts a year",
          "Rate: +125.00 ppm a year", "Scatter: 8.16 counts", "Limit: 6000 ppm of the first value",
          "The band reaches the limit on 2041-03-26", "Least-squares line", "2028-01-01"})
        QVERIFY2(words.contains(QLatin1String(expected)), qPrintable(expected + (" in\n" + words)));
    // pdfimages -list prints two heading lines and then one line per image, so two lines means the
    // PDF holds no image.
    const QStringList images = run("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(images.size(), 2); // the heading lines of the list only

    const QImage image(png);
    QVERIFY(!image.isNull());
    // The PNG must have at least 520 by 340 pixels.
    QVERIFY(image.width() >= 520 && image.height() >= 340);

    // A file that cannot be written is said so.
    m_dialogs->saveAnswers = {m_dir.filePath("no/such/folder/drift.pdf")};
    QTest::mouseClick(find<QPushButton>("exportPdfButton"), Qt::LeftButton);
    QCOMPARE(m_dialogs->shown.size(), 1);
    QVERIFY(m_dialogs->shown[0].text.startsWith("Cannot write"));
    QCOMPARE(m_dialogs->shown[0].title, QString("Drift"));

    // A disk that fills part way leaves an earlier export as it was, and says so.
    WriteTestFile(pdf, "an earlier plot\n");
    m_dialogs->saveAnswers = {pdf};
    {
        // The limit holds only inside this block, for the one click.
        const FileSizeLimit fullDisk(4096); // the plot is larger
        QTest::mouseClick(find<QPushButton>("exportPdfButton"), Qt::LeftButton);
    }
    QCOMPARE(m_dialogs->shown.size(), 2);
    QVERIFY(m_dialogs->shown[1].text.startsWith("Cannot write"));
    QFile earlier(pdf);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    // The earlier contents are intact, so the export may replace its target only after the new
    // file has been written in full.
    QCOMPARE(earlier.readAll(), QByteArray("an earlier plot\n"));
}

// The window closed while the chooser is up writes nothing.
void TestDriftWindow::closedDuringTheChooser() {
    // Ownership passes from the unique_ptr to the context, so closing the window can delete it
    // without a second delete. cleanup() then resets an empty pointer.
    QPointer<FormDrift> window = m_window.release();
    m_context->loaded(window);
    const QString pdf = m_dir.filePath("closed.pdf");
    m_dialogs->saveAnswers = {pdf};
    // The scripted chooser closes the window while its file is being asked for, and then still
    // answers with the PDF path.
    m_dialogs->onFileAsk = [&window](const ScriptedDialogs::FileAsk&) { window->close(); };
    QTest::mouseClick(window->findChild<QPushButton*>("exportPdfButton"), Qt::LeftButton);
    // QTRY_VERIFY keeps processing events, up to its timeout, until the window has been deleted.
    QTRY_VERIFY(window.isNull());
    QVERIFY(!QFile::exists(pdf));
    // No error message appears either, for a window that is gone.
    QVERIFY(m_dialogs->shown.isEmpty());
}

// Every input is named by its label, and Tab reaches every control.
void TestDriftWindow::keyboardReachesEverything() {
    // Each input must be the buddy of some label. The unit box has no label, so it is checked by
    // its accessible name instead.
    const QList<QLabel*> labels = m_window->findChildren<QLabel*>();
    for (const char* name : {"serialBox", "rangeBox", "factorBox", "limitEdit", "rankingList"}) {
        QWidget* input = m_window->findChild<QWidget*>(QLatin1String(name));
        const bool named = std::any_of(labels.begin(), labels.end(),
                                       [input](QLabel* l) { return l->buddy() == input; });
        QVERIFY2(named, name);
    }
    QCOMPARE(find<QComboBox>("limitUnitBox")->accessibleName(), QString("Limit unit"));

    QStringList reached;
    QWidget* w = find<QComboBox>("serialBox");
    w->setFocus();
    // Forty Tab presses, more than there are controls, so the focus goes round the whole chain.
    // Each widget's name is recorded before it is left.
    for (int i = 0; i < 40; ++i) {
        reached << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (const char* name :
         {"serialBox", "rangeBox", "factorBox", "limitEdit", "limitUnitBox", "exportPdfButton",
          "exportPngButton", "rankButton", "rankingList", "rateLabel", "forecastLabel"})
        QVERIFY2(reached.contains(QLatin1String(name)), qPrintable(reached.join(' ')));
    // The buttons have mnemonics.
    QCOMPARE(find<QPushButton>("exportPdfButton")->text(), QString("Export &PDF..."));
    QCOMPARE(find<QPushButton>("rankButton")->text(), QString("Ran&k Factors"));
}

void TestDriftWindow::noRecords() {
    // A new, empty database in the temporary directory. The window is never shown; its widgets are
    // read directly, and it is destroyed before the store it refers to.
    RecordStore empty(QString(), m_dir.filePath("empty.sqlite"));
    FormDrift window(*m_context, empty);
    QCOMPARE(window.findChild<QComboBox*>("serialBox")->count(), 0);
    QCOMPARE(window.findChild<QLabel*>("noLineLabel")->text(), QString("No service records yet."));
    // With no records, nothing is plotted at all.
    QVERIFY(window.chart()->series().isEmpty());
}

// View > Drift opens the window once, on the records the settings name.
void TestDriftWindow::openedFromTheMainWindow() {
    // The fixture has its own settings and context, separate from the ones init() built.
    AppFixture f;
    // With records turned off in the settings, the window explains why it has nothing to show.
    f.settings.store().write("Records_Database", "off");
    FormMain main(*f.context);
    auto* action = main.findChild<QAction*>("MenuViewDrift");
    QVERIFY(action);
    QCOMPARE(action->text(), QString("&Drift"));
    action->trigger();
    FormDrift* drift = f.context->findWindow<FormDrift>();
    QVERIFY(drift);
    QVERIFY(drift->isVisible());
    QCOMPARE(drift->findChild<QLabel*>("noLineLabel")->text(),
             QString("No service records are kept (Records_Database is off)."));
    // A second trigger finds the window already open and does not make another.
    action->trigger();
    QCOMPARE(f.context->findWindow<FormDrift>(), drift);
}

QTEST_MAIN(TestDriftWindow)
#include "tst_driftwindow.moc"
