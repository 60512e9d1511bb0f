// The specification table as text: the calibrator's "ps" listing, the cells that can be
// sent, and the ".spec" file. Pure reading and writing, no calibrator.
#include "SpecFile.h"
#include "SpecListing.h"

#include <QTest>

#include <optional>

using Rows = QList<QStringList>;

class TestSpecFile : public QObject {
    Q_OBJECT
private slots:
    // Fixes the default locale to UK English, so the number text the expected rows hold does not
    // depend on the machine running the tests.
    void initTestCase();

    // The "ps" listing and the cells that can be sent.
    void listing_data();
    void listing();
    void cellNumber_data();
    void cellNumber();

    // The ".spec" file.
    void fileRead_data();
    void fileRead();
    void fileRowLimit();
    void fileWrite();
    void fileRoundTrip_data();
    void fileRoundTrip();
};

void TestSpecFile::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// Each case pairs a raw "ps" reply with the rows expected from it. A line "Rn ..." fills
// rows[n-1]. Lines whose number is skipped leave empty rows in their place. A line whose number
// has already been seen is dropped. Status lines such as "*0" are passed over.
void TestSpecFile::listing_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Rows>("rows");
    QTest::newRow("one row, status passed over")
        << "R001 2V DC,10,20\r*0\r" << Rows{{"R001 2V DC", "10", "20"}};
    // Row 1 is never delivered here, so the expected list opens with an empty row at index 0
    // rather than shifting R002 up.
    QTest::newRow("first data line R002 leaves row 1 empty")
        << "R002 a,1\rR003 b,2\r*0\r" << Rows{{}, {"R002 a", "1"}, {"R003 b", "2"}};
    // The lines arrive as 1, 3, 2, 3. The rows are still placed by number, and the later "R003
    // c2,4" loses to the first R003.
    QTest::newRow("rows by number, a number given again is passed over")
        << "R001 a,1\rR003 c,3\rR002 b,2\rR003 c2,4\r*0\r"
        << Rows{{"R001 a", "1"}, {"R002 b", "2"}, {"R003 c", "3"}};
    // A comma with nothing after it counts as a value of 0, so "1,2," gives three values: 1, 2, 0.
    QTest::newRow("trailing comma gives 0") << "R001 a,1,2,\r" << Rows{{"R001 a", "1", "2", "0"}};
    // Values are written back in shortest form. "0010.50" becomes 10.5. " 0 7 " loses its blanks,
    // including the inner one, and becomes 7. "-3.25e1" becomes -32.5.
    QTest::newRow("padded numbers, blanks, exponent")
        << "R001 a ,0010.50, 0 7 ,-3.25e1\r" << Rows{{"R001 a", "10.5", "7", "-32.5"}};
    // Out-of-range values make the whole row empty, but the row keeps its slot. That holds even
    // for 1e-999, which is too small rather than too large.
    QTest::newRow("beyond a double's range leaves the row empty")
        << "R001 a,1e999,-1e999,1e-999\r" << Rows{{}};
    QTest::newRow("ohm and micro codes") << QString("R001 10k\u00f4 4W,1\rR002 200\u00e4A DC,2\r")
                                         << Rows{{"R001 10kOhm 4W", "1"}, {"R002 200uA DC", "2"}};
    // "R1" and "R 2 x" are still placed as rows 1 and 2. "r003 y" has a lower-case r and is
    // dropped, so the later "R003,8" fills row 3.
    QTest::newRow("R1 and blanks in the number, lower case r ignored")
        << "R1,5\rR 2 x,6\rr003 y,7\rR003,8\r" << Rows{{"R1", "5"}, {"R 2 x", "6"}, {"R003", "8"}};
    // A label followed by 16 values is over the limit of 14, so row 1 is kept but left empty.
    QTest::newRow("more than 14 values leave the row empty")
        << "R001 a,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\r" << Rows{{}};
    QTest::newRow("row without a comma is left empty")
        << "R001 label only\rR002 b,3\r" << Rows{{}, {"R002 b", "3"}};
    // A reply with no "R" line, such as a time-out text, gives no rows at all, not a single empty
    // row.
    QTest::newRow("time-out") << "TIMEOUT" << Rows{};
    QTest::newRow("last line without CR") << "R001 a,4" << Rows{{"R001 a", "4"}};
}

void TestSpecFile::listing() {
    QFETCH(QString, reply);
    QFETCH(Rows, rows);
    // Only the rows are compared here; which rows count as unread is checked in tst_specrows.
    QCOMPARE(ParseSpecListing(reply).rows, rows);
}

// A cell is taken only when the whole text, after trimming, is a finite number that fits a signed
// 32-bit integer. Fractions inside that range count. Commas, trailing letters and lone signs are
// refused.
void TestSpecFile::cellNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "12" << true << 12.0;
    QTest::newRow("fraction, blanks") << "  12.5 " << true << 12.5;
    QTest::newRow("exponent") << "1.5E2" << true << 150.0;
    QTest::newRow("negative") << "-7" << true << -7.0;
    QTest::newRow("leading point") << ".25" << true << 0.25;
    // The bounds are inclusive: 2147483647 and -2147483648 pass, while 2147483648 one above fails.
    QTest::newRow("32-bit top") << "2147483647" << true << 2147483647.0;
    QTest::newRow("32-bit bottom") << "-2147483648" << true << -2147483648.0;
    QTest::newRow("above 32 bits") << "2147483648" << false << 0.0;
    // 1e10 parses as a double but lies outside the 32-bit range, so it is refused like any other
    // out-of-range value.
    QTest::newRow("1e10") << "1e10" << false << 0.0;
    QTest::newRow("trailing letters") << "12x" << false << 0.0;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("words") << "abc" << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    QTest::newRow("overflow") << "1e999" << false << 0.0;
}

void TestSpecFile::cellNumber() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const std::optional<double> got = SpecCellNumber(text);
    QCOMPARE(got.has_value(), valid);
    // A refused text has no value to compare, so the value column is read only when the case is
    // valid.
    if (valid)
        QCOMPARE(*got, value);
}

// Each case gives raw file bytes and the version and rows expected from them. A line beginning
// "version" in any case sets the version and takes no row. Lines beginning '#' take no row either.
// Every other line takes a row, but only the text up to the line's last comma is used.
void TestSpecFile::fileRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("version");
    QTest::addColumn<Rows>("rows");
    QTest::newRow("version only") << QByteArray("Version 3.0\r\n") << "3.0" << Rows{};
    // The case "version2.15  " shows that neither the blank after the word nor the trailing blanks
    // end up in the version, which reads "2.15".
    QTest::newRow("lower case, no blank, trailing blanks")
        << QByteArray("version2.15  \r\n") << "2.15" << Rows{};
    QTest::newRow("version anywhere, later wins, uses no row")
        << QByteArray("a,1,\r\nVERSION 1\r\nb,2,\r\nVersion 2\r\n") << "2"
        << Rows{{"a", "1"}, {"b", "2"}};
    // The comment line is skipped even though it holds commas, so "a , 5,6," becomes row 1.
    QTest::newRow("comment with commas uses no row")
        << QByteArray("#x,1,2,\r\na , 5,6,\r\n") << "" << Rows{{"a", "5", "6"}};
    // The blank line and the line with no comma each take an empty row in order, so "d" lands in
    // row 4.
    QTest::newRow("blank lines and lines without comma use a row")
        << QByteArray("a,1,\r\n\r\nno comma\r\nd,4,\r\n") << ""
        << Rows{{"a", "1"}, {}, {}, {"d", "4"}};
    // In "a , 5,6,7", nothing follows the last comma except "7", so the 7 is dropped.
    QTest::newRow("text after the last comma ignored")
        << QByteArray("a , 5,6,7\r\n") << "" << Rows{{"a", "5", "6"}};
    // In "a,5,,6,", the empty text between two commas keeps its column, giving a, 5, "", 6.
    QTest::newRow("empty value keeps its column")
        << QByteArray("a,5,,6,\r\n") << "" << Rows{{"a", "5", "", "6"}};
    // The label plus 14 values makes 15 columns. Values 15 and 16 are cut off without an error.
    QTest::newRow("fifteen columns at most")
        << QByteArray("a,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,\r\n") << ""
        << Rows{{"a", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"}};
    // A bare CR, a bare LF and end of file each end a line.
    QTest::newRow("CR, LF and no end")
        << QByteArray("a,1,\rb,2,\nc,3,") << "" << Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    // Rows with no comma at the end of the file are dropped rather than kept as empty rows.
    QTest::newRow("trailing rows without commas leave no rows")
        << QByteArray("a,1,\r\n\r\nx\r\n") << "" << Rows{{"a", "1"}};
    QTest::newRow("empty file") << QByteArray() << "" << Rows{};
    // Bytes are taken one to one as Latin-1 characters, so 0x01, 0xff and 0x80 survive as they
    // are.
    QTest::newRow("control and high bytes")
        << QByteArray("\x01,\xff\x80,\n") << ""
        << Rows{{QString::fromLatin1("\x01"), QString::fromLatin1("\xff\x80")}};
    QTest::newRow("tabs are blanks") << QByteArray("\ta\t,\t7\t,\r\n") << "" << Rows{{"a", "7"}};
}

void TestSpecFile::fileRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, version);
    QFETCH(Rows, rows);
    const SpecFileContent content = ReadSpecFile(bytes);
    QCOMPARE(content.version, version);
    QCOMPARE(content.rows, rows);
    // None of these inputs is an error; only the row limit below sets one.
    QVERIFY(content.error.isEmpty());
}

// Writes five rows more than the limit. Reading is expected to keep exactly kSpecFileMaxRows rows,
// the last one being "r<limit>", and to report an error that names the limit.
void TestSpecFile::fileRowLimit() {
    QByteArray bytes;
    for (int r = 1; r <= kSpecFileMaxRows + 5; ++r)
        bytes += "r" + QByteArray::number(r) + ",1,\n";
    const SpecFileContent content = ReadSpecFile(bytes);
    QCOMPARE(content.rows.size(), kSpecFileMaxRows);
    QCOMPARE(content.rows.last(), (QStringList{QString("r%1").arg(kSpecFileMaxRows), "1"}));
    QVERIFY(content.error.contains(QString::number(kSpecFileMaxRows)));
    // Blank lines past the limit write nothing and are no reason to stop.
    const SpecFileContent blanks = ReadSpecFile("a,1,\n" + QByteArray(kSpecFileMaxRows + 5, '\n'));
    QVERIFY(blanks.error.isEmpty());
    QCOMPARE(blanks.rows.size(), 1);
}

// The version is trimmed and written after "Version ". Each row is written as its label, then " ,
// ", then every non-empty value followed by a comma. Empty values are left out. Values are not
// trimmed, so " 3 " stays padded.
void TestSpecFile::fileWrite() {
    const Rows rows{{"R001 2V DC", "10", "", "20", ""},
                    {"", "", "", ""},
                    {"#looks like a comment", "1"},
                    {"Version-ish label", "2"},
                    {"R005 tail", " 3 "}};
    // Labels starting with '#' or "Version" get a leading blank, so reading the file back does not
    // take them for a comment or a version line. The empty row becomes just " , ".
    QCOMPARE(WriteSpecFile("  2.15 ", rows), QByteArray("Version 2.15\r\n"
                                                        "R001 2V DC , 10,20,\r\n"
                                                        " , \r\n"
                                                        " #looks like a comment , 1,\r\n"
                                                        " Version-ish label , 2,\r\n"
                                                        "R005 tail ,  3 ,\r\n"));
    // An empty version still writes the "Version " line, and no rows write nothing more.
    QCOMPARE(WriteSpecFile(QString(), {}), QByteArray("Version \r\n"));
}

// Each case writes a version and rows, reads them back, and gives the rows expected. Empty values
// vanish on writing, so later values move left: {a,1,"",3} returns as {a,1,3}.
void TestSpecFile::fileRoundTrip_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Rows>("back");
    QTest::newRow("gaps close up")
        << "1.0" << Rows{{"a", "1", "", "3"}, {"b"}} << Rows{{"a", "1", "3"}, {"b"}};
    QTest::newRow("labels like comments and versions")
        << "" << Rows{{"#x", "1"}, {"version 9", "2"}} << Rows{{"#x", "1"}, {"version 9", "2"}};
    QTest::newRow("high characters") << QString("v\u00e9") << Rows{{QString("10k\u00f4"), "5"}}
                                     << Rows{{QString("10k\u00f4"), "5"}};
    // CR and LF inside cells are written as blanks, so "x\ny" and "1\r2" come back as "x y" and "1
    // 2". The version "a\rb" becomes "a b".
    QTest::newRow("line ends inside cells become blanks")
        << "a\rb" << Rows{{"x\ny", "1\r2"}} << Rows{{"x y", "1 2"}};
}

void TestSpecFile::fileRoundTrip() {
    QFETCH(QString, version);
    QFETCH(Rows, rows);
    QFETCH(Rows, back);
    const SpecFileContent content = ReadSpecFile(WriteSpecFile(version, rows));
    // The version is expected back with each CR replaced by a blank, the same way cells are
    // treated.
    QCOMPARE(content.version, QString(version).replace('\r', ' '));
    QCOMPARE(content.rows, back);
}

QTEST_MAIN(TestSpecFile)
#include "tst_specfile.moc"
