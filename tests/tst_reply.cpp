/*
 * Table-driven checks of four reply helpers: SplitReplyLines, SplitReplyFields, GeneralNumber and
 * LeadingNumber. Each *_data slot adds named rows of input and expected output, and QtTest runs
 * the slot of the same name once per row, taking the row's columns with QFETCH.
 */
#include "NumberFormat.h"
#include "Reply.h"

#include <QTest>

class TestReply : public QObject {
    Q_OBJECT
private slots:
    void splitLines_data();
    void splitLines();
    void splitFields_data();
    void splitFields();
    void generalNumber_data();
    void generalNumber();
    void leadingNumber_data();
    void leadingNumber();
};

void TestReply::splitLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // CR, LF and CR LF each end a line, and a final terminator adds no empty line, though empty
    // text still gives one empty line. Each line that ended in a terminator is trimmed; a last
    // fragment without one is kept as it is.
    QTest::newRow("two lines") << "A\rB\r" << QStringList{"A", "B"};
    QTest::newRow("empty line between") << "A\r\rB" << QStringList{"A", "", "B"};
    QTest::newRow("no CR") << "just text" << QStringList{"just text"};
    QTest::newRow("empty") << "" << QStringList{""};
    QTest::newRow("lone CR") << "\r" << QStringList{""};
    QTest::newRow("trimmed, CR LF") << "  A  \r\nB" << QStringList{"A", "B"};
    QTest::newRow("ends CR LF") << "A\r\n" << QStringList{"A"};
    QTest::newRow("lone LF") << "A\nB\n" << QStringList{"A", "B"};
    QTest::newRow("last fragment untrimmed") << "A\r  B  " << QStringList{"A", "  B  "};
    QTest::newRow("status after data")
        << "1.0000\r0.9998\r*0\r" << QStringList{"1.0000", "0.9998", "*0"};
}

void TestReply::splitLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitReplyLines(text), lines);
}

void TestReply::splitFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("fields");
    // Leading blanks go from every field but the last, while blanks before a separator stay. A
    // trailing separator adds no empty field, and LF is dropped while CR stays inside a field.
    QTest::newRow("three") << "1,2,3"
                           << "," << QStringList{"1", "2", "3"};
    QTest::newRow("last kept as is") << "1,2.5, 3"
                                     << "," << QStringList{"1", "2.5", " 3"};
    QTest::newRow("leading blanks") << " 1, 2"
                                    << "," << QStringList{"1", " 2"};
    QTest::newRow("blank before separator stays") << "7 ,8"
                                                  << "," << QStringList{"7 ", "8"};
    QTest::newRow("empty") << ""
                           << "," << QStringList{""};
    QTest::newRow("trailing separator") << "1,2,"
                                        << "," << QStringList{"1", "2"};
    QTest::newRow("CR stays inside") << "a\r\nb,c"
                                     << "," << QStringList{"a\rb", "c"};
    QTest::newRow("empty fields") << ",,"
                                  << "," << QStringList{"", ""};
}

void TestReply::splitFields() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, fields);
    QCOMPARE(SplitReplyFields(text, separator), fields);
}

void TestReply::generalNumber_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Up to 15 significant digits are written plainly. Values below 1E-06 or from 1E+15 upward use
    // a mantissa, E, a sign and a two-digit exponent. Rounding to 15 digits turns 0.1 + 0.2 into
    // 0.3 and 1/3 into fifteen threes.
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("integer") << 998004.0 << "998004";
    QTest::newRow("fraction") << 0.001 << "0.001";
    QTest::newRow("negative") << -12.5 << "-12.5";
    QTest::newRow("smallest plain") << 0.000001 << "0.000001";
    QTest::newRow("small") << 1e-7 << "1E-07";
    QTest::newRow("small mantissa") << -1.5e-9 << "-1.5E-09";
    QTest::newRow("largest plain") << 123456789012345.0 << "123456789012345";
    QTest::newRow("large") << 1e15 << "1E+15";
    QTest::newRow("fifteen digits") << 0.1 + 0.2 << "0.3";
    QTest::newRow("1/3") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("hundreds") << 400.0 << "400";
}

void TestReply::generalNumber() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(GeneralNumber(value), text);
}

void TestReply::leadingNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // Reads the number at the start after leading blanks and ignores what follows. An E with no
    // digits after it ends the number, so "2E" gives 2. Text with no number gives 0, overflow
    // gives an infinity of the number's sign, and underflow gives 0.
    QTest::newRow("plain") << "10.02" << 10.02;
    QTest::newRow("unit after") << "9.98mA" << 9.98;
    QTest::newRow("blank first") << "  -3.5 V" << -3.5;
    QTest::newRow("exponent") << "1.5E3x" << 1500.0;
    QTest::newRow("lonely E") << "2E" << 2.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("point first") << ".5" << 0.5;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("too large") << "1e999" << qInf();
    QTest::newRow("too large, negative") << "-1e999 V" << -qInf();
    QTest::newRow("too many digits") << QString(400, '9') << qInf();
    QTest::newRow("too small") << "1e-999" << 0.0;
}

void TestReply::leadingNumber() {
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(LeadingNumber(text), value);
}

QTEST_GUILESS_MAIN(TestReply)
#include "tst_reply.moc"
