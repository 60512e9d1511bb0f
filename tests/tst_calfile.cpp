// The calibration-factor file and the typed factor value: pure reading and writing, no
// calibrator.
#include "CalFactorsValue.h"
#include "CalFile.h"

#include <QTest>

#include <optional>

// Pure tests of the factor-value parser, the file writer, the default file name and the file
// reader. None of them talks to a calibrator or a window, so each case is just input and expected
// output.
class TestCalFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    // Pure helpers.
    void factorValue_data();
    void factorValue();
    void fileWriter();
    void fileReader_data();
    void fileReader();
};

// Fixes the default QLocale to UK English before any case runs, so every case sees the same locale
// whatever the machine is set to.
void TestCalFile::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// Each row gives the cell text, whether CalFactorValue returns a value, and that value. Exact
// halves round to even: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2. Blanks around the number,
// a plus sign and an exponent are taken, and the qint32 range is checked after rounding. Trailing
// text, a decimal comma, hex, inf, nan, an overflowing exponent and a lone sign give no value.
void TestCalFile::factorValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("value");
    QTest::newRow("12.5 to even") << "12.5" << true << 12;
    QTest::newRow("13.5 to even") << "13.5" << true << 14;
    QTest::newRow("-2.5") << "-2.5" << true << -2;
    QTest::newRow("-3.5") << "-3.5" << true << -4;
    // Only an exact half goes to even: 12.51 is past the half, so it rounds up to 13.
    QTest::newRow("12.51") << "12.51" << true << 13;
    QTest::newRow("blanks") << " 7 " << true << 7;
    QTest::newRow("plus") << "+4" << true << 4;
    QTest::newRow("exponent") << "1e3" << true << 1000;
    // A leading point is still a number: .5 is an exact half, and 0 is its even neighbour.
    QTest::newRow(".5") << ".5" << true << 0;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // -2147483648.5 rounds to the even -2147483648, the smallest qint32, so it fits. The expected
    // value goes through a long long literal because 2147483648 alone does not fit in an int
    // before the minus applies.
    QTest::newRow("smallest by rounding") << "-2147483648.5" << true << int(-2147483648LL);
    // 2147483647.5 rounds to the even 2147483648, one past the largest qint32, so no value comes
    // back.
    QTest::newRow("past largest by rounding") << "2147483647.5" << false << 0;
    QTest::newRow("past smallest") << "-2147483649" << false << 0;
    QTest::newRow("3e9") << "3000000000" << false << 0;
    QTest::newRow("word") << "abc" << false << 0;
    QTest::newRow("number then text") << "12abc" << false << 0;
    QTest::newRow("comma decimal") << "1,5" << false << 0;
    QTest::newRow("hex") << "0x10" << false << 0;
    QTest::newRow("inf") << "inf" << false << 0;
    QTest::newRow("nan") << "nan" << false << 0;
    QTest::newRow("huge exponent") << "1e400" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
}

void TestCalFile::factorValue() {
    QFETCH(QString, text);
    QFETCH(bool, sent);
    QFETCH(int, value);
    const std::optional<qint32> got = CalFactorValue(text);
    QCOMPARE(got.has_value(), sent);
    // The optional is dereferenced only when a value is expected; on the refused rows it is empty.
    if (sent)
        QCOMPARE(*got, value);
}

// Written format: the label, " , ", each non-empty value followed by a comma, then CR LF. Empty
// values are dropped rather than kept as empty columns, so the second row's "", "5", "", " 6 ", ""
// becomes "5, 6 ,". Blanks inside a value are kept, and a row with only a label still gets " , ".
// Text is written as Latin-1, with the euro sign, which is outside it, written as "?".
void TestCalFile::fileWriter() {
    const QList<CalFileRow> rows = {{"001: 200mv DC", "100", "200", "-3", "0"},
                                    {"002: 2V DC", "", "5", "", " 6 ", ""},
                                    {"006: Unused"},
                                    {""},
                                    {"x", QString::fromUtf8("5µ"), QString::fromUtf8("€")}};
    QCOMPARE(WriteCalFile(rows), QByteArray("001: 200mv DC , 100,200,-3,0,\r\n"
                                            "002: 2V DC , 5, 6 ,\r\n"
                                            "006: Unused , \r\n"
                                            " , \r\n"
                                            "x , 5\xb5,?,\r\n"));
    // Default name: "CalibratorBackup-", the day as two digits, the English month abbreviation,
    // the year as two digits, then ".cal".
    QCOMPARE(DefaultCalFileName(QDate(2026, 12, 7)), QString("CalibratorBackup-07Dec26.cal"));
}

// The reader runs on a grid of four rows and three columns (the label plus two values), so the
// stop and cut-off cases need only a few lines. stop is a CalFileContent::Stop cast to int.
// stopLine is the 1-based line where reading stopped, or 0 when it read to the end.
void TestCalFile::fileReader_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows"); // each row's cells joined by "|"
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("stopLine");
    using Stop = CalFileContent::Stop;
    QTest::newRow("label and values") << QByteArray("003: 20V DC , 5,6,\r\n")
                                      << QStringList{"003: 20V DC|5|6"} << int(Stop::None) << 0;
    // Anything after the last comma is not a value: in "a , 1,2" only 1 is kept.
    QTest::newRow("text after the last comma")
        << QByteArray("a , 1,2\r\n") << QStringList{"a|1"} << int(Stop::None) << 0;
    // A line without a comma, blank or not, still takes a row with no cells, so later lines keep
    // their places.
    QTest::newRow("no comma, blank lines") << QByteArray("nothing\r\n\r\nb , 1,\r\n")
                                           << QStringList{"", "", "b|1"} << int(Stop::None) << 0;
    QTest::newRow("empty values kept in place")
        << QByteArray(" , ,5,\r\n") << QStringList{"||5"} << int(Stop::None) << 0;
    QTest::newRow("blanks, not tabs, trimmed")
        << QByteArray("  a  ,  7  ,\t8\t,\r\n") << QStringList{"a|7|\t8\t"} << int(Stop::None) << 0;
    QTest::newRow("every line end")
        << QByteArray("a , 1,\nb , 2,\rc , 3,\r\nd , 4,") << QStringList{"a|1", "b|2", "c|3", "d|4"}
        << int(Stop::None) << 0;
    QTest::newRow("empty") << QByteArray() << QStringList{} << int(Stop::None) << 0;
    QTest::newRow("past the last row")
        << QByteArray("a , 1,\r\nb , 2,\r\nc , 3,\r\nd , 4,\r\ne , 5,\r\nf , 6,\r\n")
        << QStringList{"a|1", "b|2", "c|3", "d|4"} << int(Stop::PastLastRow) << 5;
    QTest::newRow("past the last row without commas")
        << QByteArray("a , 1,\r\nb , 2,\r\nc , 3,\r\nd , 4,\r\nnote\r\n\r\n")
        << QStringList{"a|1", "b|2", "c|3", "d|4"} << int(Stop::None) << 0;
    QTest::newRow("NUL") << QByteArray("a , 1,\r\nb\0, 2,\r\n", 16) << QStringList{"a|1"}
                         << int(Stop::Unreadable) << 2;
    QTest::newRow("line too long")
        << (QByteArray("a , 1,\r\n") + QByteArray(kMaxCalLineLength + 1, ',')) << QStringList{"a|1"}
        << int(Stop::Unreadable) << 2;
    // Bytes are read as Latin-1, so each byte becomes the character with that code.
    QTest::newRow("Latin-1") << QByteArray("\xb5 , 5\xe9,\r\n")
                             << QStringList{QString::fromUtf8("µ|5é")} << int(Stop::None) << 0;
    // Builds "w , 1,2,3,4,5,", five values for a grid with room for two.
    QByteArray wide = "w , ";
    for (int i = 1; i <= 5; ++i)
        wide += QByteArray::number(i) + ',';
    // Values past the last column are dropped without a stop: only 1 and 2 are kept.
    QTest::newRow("columns run out") << wide << QStringList{"w|1|2"} << int(Stop::None) << 0;
}

void TestCalFile::fileReader() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    QFETCH(int, stop);
    QFETCH(int, stopLine);
    // A grid of four rows and three columns keeps the cases short.
    const CalFileContent content = ReadCalFile(bytes, 4, 3);
    QStringList got;
    // Each row's cells are joined with "|" so a whole read compares as one string list, with empty
    // cells showing as adjacent bars.
    for (const CalFileRow& row : content.rows)
        got << row.join(QLatin1Char('|'));
    QCOMPARE(got, rows);
    QCOMPARE(int(content.stop), stop);
    QCOMPARE(content.stopLine, stopLine);
}

QTEST_MAIN(TestCalFile)
#include "tst_calfile.moc"
