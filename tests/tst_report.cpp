// The service report as a reader gets it: the PDF read back as text with poppler's
// pdftotext, its metadata with pdfinfo, its fonts with pdffonts, its images with pdfimages.
#include "FileSizeLimit.h"
#include "PdfText.h"
#include "ReportPaper.h"
#include "ServiceReportData.h"
#include "ServiceReportWriter.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// With Qt::ISODate, a trailing Z makes the result UTC.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QLatin1String(text), Qt::ISODate);
}

// A service of two hours: a read, a store of 120 factors (enough for more than one page), a
// setup task, a drift summary of two factors.
ServiceReportData sampleService() {
    ServiceReportData data;
    data.model = QStringLiteral("K520");
    data.serial = QStringLiteral("QX4471");
    data.firmware = QStringLiteral("4.12");
    data.serviceStart = utc("2026-11-02T08:15:00Z");
    data.serviceEnd = utc("2026-11-02T10:40:12Z");
    data.technicians = {QStringLiteral("mhollis")};
    data.benches = {QStringLiteral("bench-3")};
    data.programVersions = {QStringLiteral("k500setup 1.0")};
    data.links = {QStringLiteral("serial /dev/ttyUSB0")};
    data.madeAt = utc("2026-12-13T09:00:00Z");
    data.madeBy = QStringLiteral("k500setup 1.0");
    data.factorsKnown = true;
    data.asFoundAt = utc("2026-11-02T08:16:00Z");
    data.asLeftAt = utc("2026-11-02T10:38:00Z");
    // 30 ranges of 4 factors give 120 changes, each raising the factor by 37 counts. Range names
    // are the range zero-padded to three digits, so range 2 is "002: R2".
    for (int range = 1; range <= 30; ++range)
        for (int factor = 0; factor < 4; ++factor)
            data.changes.append(
                {range, QStringLiteral("%1: R%2").arg(range, 3, 10, QChar('0')).arg(range), factor,
                 500000 + range * 10 + factor, 500000 + range * 10 + factor + 37});
    // The change a test looks for, among the others: 500123 -> 500187, +64 counts, +128.0 ppm.
    data.changes[5].asFound = 500123;
    data.changes[5].asLeft = 500187;
    // 149 ranges minus the 30 changed leave 119, as the summary line reports.
    data.unchangedRanges = 119;
    data.stores.append({utc("2026-11-02T10:30:00Z"), QStringLiteral("Calibration factors"), true,
                        120, 120, QStringLiteral("stored")});
    data.tasks.append(
        {utc("2026-11-02T09:00:00Z"), QStringLiteral("Set the clock"), true, QString()});
    data.specInformation =
        ReportSpecInformation{utc("2026-11-02T09:30:00Z"), QStringLiteral("Spec rev C 2026"), true};
    // The rates here, 81.5 counts and 163.0 ppm a year, appear in the drift test's expected line.
    ReportDriftRow drift{21,
                         QStringLiteral("021: 200mV AC"),
                         4,
                         5,
                         81.5,
                         163.0,
                         QDate(2029, 3, 1),
                         {},
                         499600.0,
                         500010.0};
    // Five points a year apart; the first and last years become the plot's axis labels.
    for (int year = 0; year < 5; ++year)
        drift.points.append({QDate(2022 + year, 6, 1), 499600.0 + year * 82 + (year % 2) * 9});
    data.drift.append(drift);
    data.driftLimit = QStringLiteral("500 ppm from the first value");
    return data;
}

// A failed write only logs a warning and still returns the path, so the PDF tools that read it
// next fail the test.
QString written(const QTemporaryDir& dir, const ServiceReportData& data,
                ReportPaper paper = ReportPaper::A4) {
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    if (!WriteServiceReport(data, paper, path, &error))
        qWarning("report not written: %s", qPrintable(error));
    return path;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void readsBackAsText();
    void declaresPdfA();
    void failuresShownAsFailures_data();
    void failuresShownAsFailures();
    void serviceWithoutChanges_data();
    void serviceWithoutChanges();
    void driftPlotsAreDrawnNotPictures();
    void paper_data();
    void paper();
    void reportNumberNamesOneService();
    void unwritablePathRefused_data();
    void unwritablePathRefused();
    void failedWriteLeavesNothing();
};

void TestReport::readsBackAsText() {
    QTemporaryDir dir;
    const ServiceReportData data = sampleService();
    const QString path = written(dir, data);
    const QString text = PdfText(path);
    QVERIFY2(!text.isEmpty(), "pdftotext read nothing");

    QVERIFY(text.contains(QStringLiteral("QX4471")));
    QVERIFY(text.contains(QStringLiteral("K520")));
    QVERIFY(text.contains(QStringLiteral("mhollis")));
    QVERIFY(text.contains(QStringLiteral("Spec rev C 2026")));
    // Set without ligatures: a search for "Specification" finds it ("fi" is no one glyph).
    QVERIFY(text.contains(QStringLiteral("Specification table")));
    // The changed range's row: as found, as left, the change in counts and in ppm.
    const QString row = LineWith(text, QStringLiteral("500123"));
    QVERIFY2(row.contains(QStringLiteral("002: R2")), qPrintable(row));
    QVERIFY2(QRegularExpression(QStringLiteral("500123\\s+500187\\s+\\+64\\s+\\+128\\.0"))
                 .match(row)
                 .hasMatch(),
             qPrintable(row));
    QVERIFY(
        text.contains(QStringLiteral("120 factors changed in 30 ranges; 119 ranges unchanged")));

    // Every page names the report and its place in the whole; the end mark closes the last.
    const int pages = PdfPages(path);
    QVERIFY2(pages >= 2, "the sample is meant to run onto a second page");
    for (int page = 1; page <= pages; ++page) {
        const QString pageText = PdfText(path, page);
        QVERIFY2(pageText.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages)),
                 qPrintable(QStringLiteral("page %1").arg(page)));
        QVERIFY(pageText.contains(data.reportNumber()));
        QCOMPARE(pageText.contains(QStringLiteral("End of report ") + data.reportNumber()),
                 page == pages);
    }
    // The table's heading is repeated where it runs onto the next page.
    QVERIFY(PdfText(path, 2).contains(QStringLiteral("As found")));
}

void TestReport::declaresPdfA() {
    QTemporaryDir dir;
    const ServiceReportData data = sampleService();
    const QString path = written(dir, data);

    // With -meta, pdfinfo prints the XMP metadata, where the PDF/A identification sits.
    const QString xmp = RunPdfTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), path});
    // The identification schema, as an attribute or as an element.
    QVERIFY2(QRegularExpression(QStringLiteral("pdfaid:part(=\"|>)1")).match(xmp).hasMatch(),
             qPrintable(xmp));
    QVERIFY2(QRegularExpression(QStringLiteral("pdfaid:conformance(=\"|>)B")).match(xmp).hasMatch(),
             qPrintable(xmp));

    const QString info = RunPdfTool(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(LineWith(info, QStringLiteral("Title:")).contains(data.reportNumber()),
             qPrintable(info));
    QVERIFY(LineWith(info, QStringLiteral("Creator:")).contains(QStringLiteral("k500setup 1.0")));

    // Nothing translucent, which PDF/A-1 forbids: every graphics state opaque, no soft mask.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read as Latin-1 so that each byte maps to one character and the raw dictionaries can be
    // searched as text.
    const QString bytes = QString::fromLatin1(file.readAll());
    QVERIFY(bytes.contains(QStringLiteral("/S/GTS_PDFA1"))); // the output intent
    QVERIFY(!bytes.contains(QStringLiteral("/Transparency")));
    QRegularExpressionMatchIterator states =
        QRegularExpression(QStringLiteral("/(ca|CA|SMask) *(/?[\\w.]+)")).globalMatch(bytes);
    // At least one opacity entry must exist, so the loop below cannot pass without checking
    // anything. Each /ca or /CA must be 1.0 and each /SMask /None.
    QVERIFY(states.hasNext());
    while (states.hasNext()) {
        const QRegularExpressionMatch state = states.next();
        QVERIFY2(state.captured(2) == QLatin1String(state.captured(1) == "SMask" ? "/None" : "1.0"),
                 qPrintable(state.captured(0)));
    }

    // Every font is in the file: the rows after the two heading lines all say "yes" to "emb".
    const QStringList fonts =
        RunPdfTool(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(fonts.size() > 2, "no fonts listed");
    const int emb = int(fonts.first().indexOf(QStringLiteral("emb")));
    for (const QString& font : fonts.mid(2))
        QVERIFY2(font.mid(emb, 3) == QStringLiteral("yes"), qPrintable(font));
}

void TestReport::failuresShownAsFailures_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("expected");
    QTest::newRow("store stopped") << 0
                                   << QStringLiteral("Calibration factors at 2026-11-02 10:31:00 "
                                                     "UTC did not complete: 40 of 120 values");
    QTest::newRow("ranges not read")
        << 1 << QStringLiteral("2 ranges were not read: 012: R12, 013: R13");
    QTest::newRow("task failed") << 2 << QStringLiteral("The setup task Clear memory at");
    QTest::newRow("specification store failed")
        << 3 << QStringLiteral("information record was not stored");
}

void TestReport::failuresShownAsFailures() {
    QFETCH(int, failure);
    QFETCH(QString, expected);
    ServiceReportData data = sampleService();
    // The sample's successful store is removed, so the only store in the report is the failing one
    // added for case 0.
    data.stores.clear();
    switch (failure) {
    case 0:
        data.stores.append({utc("2026-11-02T10:31:00Z"), QStringLiteral("Calibration factors"),
                            false, 40, 120,
                            QStringLiteral("stopped: the calibrator stopped answering")});
        break;
    case 1:
        data.rangesNotRead = {QStringLiteral("012: R12"), QStringLiteral("013: R13")};
        break;
    case 2:
        data.tasks.append({utc("2026-11-02T09:10:00Z"), QStringLiteral("Clear memory"), false,
                           QStringLiteral("refused (*7)")});
        break;
    case 3:
        // specInformation is optional; here it is present and marked not stored.
        data.specInformation->stored = false;
        break;
    }
    QTemporaryDir dir;
    const QString text = PdfText(written(dir, data));
    QVERIFY2(text.contains(expected), qPrintable(text));
    // Any of the four failures must suppress the no-failure sentence.
    QVERIFY(!text.contains(QStringLiteral("The records show no failure")));
    if (failure == 0) {
        // The store's own line in the table of stores: failed, never done.
        const QString row = LineWith(text, QStringLiteral("2026-11-02 10:31:00"));
        QVERIFY2(row.contains(QStringLiteral("40 of 120")), qPrintable(row));
        QVERIFY2(row.contains(QStringLiteral("FAILED: stopped")), qPrintable(row));
        // The failed store's row says FAILED with the reason and the 40 of 120 values done, and
        // never Done.
        QVERIFY2(!row.contains(QStringLiteral("Done")), qPrintable(row));
    }
}

void TestReport::serviceWithoutChanges_data() {
    QTest::addColumn<bool>("factorsKnown");
    QTest::addColumn<QString>("expected");
    QTest::newRow("read, nothing changed")
        << true
        << QStringLiteral("No calibration factor was changed in this service (149 ranges "
                          "unchanged).");
    QTest::newRow("never read") << false
                                << QStringLiteral("No read or store of the calibration factors is "
                                                  "recorded in this service");
}

void TestReport::serviceWithoutChanges() {
    QFETCH(bool, factorsKnown);
    QFETCH(QString, expected);
    ServiceReportData data = sampleService();
    // true means the factors were read but none changed; false means no read or store is recorded
    // at all.
    data.factorsKnown = factorsKnown;
    data.changes.clear();
    data.unchangedRanges = 149;
    data.stores.clear();
    data.tasks.clear();
    // Emptying the optional leaves no specification record in the report.
    data.specInformation.reset();
    data.drift.clear();
    data.driftNote = QStringLiteral("No factor of this calibrator has three services yet.");
    QTemporaryDir dir;
    const QString path = written(dir, data);
    // Pages are wider than -layout lines: the sentence is read back as one paragraph.
    const QString text = PdfText(path).simplified();
    QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Nothing was stored in the calibrator in this service.")));
    QVERIFY(text.contains(QStringLiteral("The records show no failure in this service.")));
    QVERIFY(text.contains(data.driftNote));
    // With no changes, the changes table and its heading are left out.
    QVERIFY(!text.contains(QStringLiteral("Change (counts)")));
    // Without the 120 change rows, the report fits on one page.
    QCOMPARE(PdfPages(path), 1);
    QVERIFY(text.contains(QStringLiteral("Page 1 of 1")));
}

void TestReport::driftPlotsAreDrawnNotPictures() {
    QTemporaryDir dir;
    const QString path = written(dir, sampleService());
    const QString text = PdfText(path);
    const QString rate = LineWith(text, QStringLiteral("counts a year"));
    QVERIFY2(rate.contains(QStringLiteral("+81.5 counts a year (+163.00 ppm a year)")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Reaches the limit on 2029-03-01")));
    // The plot's axis labels are text; the plot itself no image.
    QVERIFY(text.contains(QStringLiteral("2022")));
    QVERIFY(text.contains(QStringLiteral("2026")));
    const QStringList images =
        RunPdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // pdfimages -list prints two heading lines and then one line per image, so exactly two lines
    // means the report contains no image.
    QCOMPARE(images.size(), 2); // the heading lines only
}

void TestReport::paper_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("pageSize");
    // With no choice, the locale decides: US and Canadian locales give letter, the others A4. For
    // A4 only the paper name is matched.
    QTest::newRow("German locale") << "de_DE" << QString() << "pts (A4)";
    QTest::newRow("US locale") << "en_US" << QString() << "612 x 792 pts (letter)";
    QTest::newRow("Canadian locale") << "fr_CA" << QString() << "612 x 792 pts (letter)";
    QTest::newRow("British locale") << "en_GB" << QString() << "pts (A4)";
    QTest::newRow("letter chosen") << "de_DE"
                                   << "Letter"
                                   << "612 x 792 pts (letter)";
    QTest::newRow("A4 chosen") << "en_US"
                               << "a4"
                               << "pts (A4)";
}

void TestReport::paper() {
    QFETCH(QString, locale);
    QFETCH(QString, choice);
    QFETCH(QString, pageSize);
    const std::optional<ReportPaper> chosen =
        choice.isEmpty() ? PaperForLocale(QLocale(locale)) : ParseReportPaper(choice);
    QVERIFY(chosen);
    QTemporaryDir dir;
    const QString info =
        RunPdfTool(QStringLiteral("pdfinfo"), {written(dir, sampleService(), *chosen)});
    QVERIFY2(LineWith(info, QStringLiteral("Page size:")).contains(pageSize), qPrintable(info));
    // A5 is not one of the offered papers.
    QVERIFY(!ParseReportPaper(QStringLiteral("a5")));
}

void TestReport::reportNumberNamesOneService() {
    const ServiceReportData one = sampleService();
    // The number is built from model, serial and service start to the second.
    QCOMPARE(one.reportNumber(), QStringLiteral("SR-K520-QX4471-20261102-081500"));
    ServiceReportData again = sampleService();
    // Neither the service end nor the time the report was made changes the number.
    again.serviceEnd = again.serviceEnd.addSecs(600); // more records of the same service
    again.madeAt = again.madeAt.addDays(30);          // made again, later
    QCOMPARE(again.reportNumber(), one.reportNumber());
    ServiceReportData other = sampleService();
    other.serial = QStringLiteral("QX4472");
    QVERIFY(other.reportNumber() != one.reportNumber());
    ServiceReportData later = sampleService();
    // A start one second later gives a different number.
    later.serviceStart = later.serviceStart.addSecs(1);
    QVERIFY(later.reportNumber() != one.reportNumber());
}

void TestReport::unwritablePathRefused_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing folder") << "no-such-folder/report.pdf";
    QTest::newRow("a folder at the path") << "folder";
    QTest::newRow("a file where the folder should be") << "plain-file/report.pdf";
}

void TestReport::unwritablePathRefused() {
    QFETCH(QString, relative);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    WriteTestFile(dir.filePath(QStringLiteral("plain-file")), "not a folder\n");
    // Hidden entries are listed too, so a leftover trial or temporary file would show up.
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString path = dir.filePath(relative);
    QString why;
    // Each bad path is refused with a reason before anything is written.
    QVERIFY(!ReportPathWritable(path, &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!WriteServiceReport(sampleService(), ReportPaper::A4, path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             before);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    // A good path passes the check.
    QVERIFY(ReportPathWritable(dir.filePath(QStringLiteral("report.pdf"))));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             before); // the check's own trial file is gone again
}

void TestReport::failedWriteLeavesNothing() {
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.pdf"));
    const QString earlier = dir.filePath(QStringLiteral("earlier.pdf"));
    WriteTestFile(earlier, "an earlier report\n");
    {
        // The size limit holds only inside this block, so the files are checked afterwards without
        // it.
        const FileSizeLimit fullDisk(4096); // the report is larger: the disk fills part way
        QString error;
        QVERIFY(!WriteServiceReport(sampleService(), ReportPaper::A4, fresh, &error));
        QVERIFY(!error.isEmpty());
        // Overwriting an existing file also fails under the limit.
        QVERIFY(!WriteServiceReport(sampleService(), ReportPaper::A4, earlier));
    }
    // The failed new report leaves no file behind, and the earlier report is still there.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("earlier.pdf")});
    QFile file(earlier);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The failed overwrite left the earlier content unchanged, byte for byte.
    QCOMPARE(file.readAll(), QByteArray("an earlier report\n"));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
