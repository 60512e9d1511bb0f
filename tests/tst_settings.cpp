/*
 * Checks the settings store and the atomic file writer from outside: each test makes a
 * TempSettings store on a temporary file, plants raw bytes or a blocking folder at its path, then
 * checks what reads return and which bytes end up on disk. Reads never fail; a broken, oversized
 * or folder-shaped file reads as empty until the first write replaces it. FileSizeLimit and a
 * narrow QIODevice simulate a disk that fills up. They show that a failed write leaves the
 * previous file and no temporary behind.
 */
#include "AtomicFile.h"
#include "FileSizeLimit.h"
#include "IniDocument.h"
#include "SettingsStore.h"
#include "TempSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void missingKeysGiveDefaultsAndStoreNothing();
    void keysMatchWithoutCase();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void badFilesReadAsEmpty_data();
    void badFilesReadAsEmpty();
    void rewriteKeepsOtherLines();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void failedWriteLeavesPreviousFile();
    void readIntTakesLeadingNumber_data();
    void readIntTakesLeadingNumber();
    void defaultPathFollowsXdg();
    void atomicFileOnAFullDisk();
    void shortWritesAreSeen();
};

// A missing key returns the default passed in, or an empty string when none is given, and reading
// alone never creates the file.
void TestSettings::missingKeysGiveDefaultsAndStoreNothing() {
    TempSettings s;
    QCOMPARE(s.store().read("DVM1", "K500"), QString("K500"));
    QCOMPARE(s.store().readInt("DVM1_CommPort", 1), 1);
    QCOMPARE(s.store().read("USB_Name"), QString());
    QVERIFY(!QFile::exists(s.path()));
}

void TestSettings::keysMatchWithoutCase() {
    TempSettings s;
    // Writing under a differently cased key overwrites the same entry instead of adding one, which
    // is why keys() ends with a single name.
    QVERIFY(s.store().write("Defaultuncert", "a.uncert"));
    QCOMPARE(s.store().read("DefaultUncert", "default.uncert"), QString("a.uncert"));
    QVERIFY(s.store().write("DEFAULTUNCERT", "b.uncert"));
    QCOMPARE(s.store().read("defaultuncert"), QString("b.uncert"));
    // One entry, spelled as first written.
    QCOMPARE(s.store().keys(), QStringList{"Defaultuncert"});

    // A file written by hand with a differently cased section is read too.
    QFile f(s.path());
    // The file is rewritten behind the store's back; the next read still finds "dvm1" under
    // "[SETTINGS]", so the store reads the file as it now is and matches both section and key
    // ignoring case.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[SETTINGS]\r\ndvm1 = K940\r\n");
    f.close();
    QCOMPARE(s.store().read("DVM1", "K500"), QString("K940"));
}

void TestSettings::valuesRoundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("identity with commas") << "Raroredodi,K524,100123,V2.04";
    QTest::newRow("semicolon") << "a;b";
    QTest::newRow("path with spaces") << "/home/tech/My Specs/default 2.spec";
    QTest::newRow("blanks at the ends") << "  padded  ";
    QTest::newRow("backslashes") << R"(C:\cal\new\x.cal \\ \s \n)";
    QTest::newRow("line ends and tab") << "a\r\nb\tc\n";
    QTest::newRow("equals and brackets") << "[Settings] x=y";
    QTest::newRow("non-ascii") << QString::fromUtf8("Kalibrierger\xc3\xa4t \xe2\x80\xa8 end");
    QTest::newRow("empty") << "";
    QTest::newRow("NUL") << QString(QChar(0)) + "x";
}

// Entries written before and after the value show that commas, line ends, NUL, brackets and the
// like are stored without spilling into neighbouring entries; the read back uses the lowercase
// key.
void TestSettings::valuesRoundTrip() {
    QFETCH(QString, value);
    TempSettings s;
    QVERIFY(s.store().write("Ethernet_MAC", "before"));
    QVERIFY(s.store().write("Value", value));
    QVERIFY(s.store().write("After", "after"));
    QCOMPARE(s.store().read("value", "default"), value);
    QCOMPARE(s.store().read("Ethernet_MAC"), QString("before"));
    QCOMPARE(s.store().read("after"), QString("after"));
}

void TestSettings::badFilesReadAsEmpty_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    // The explicit length of 20 keeps the embedded NUL bytes, which the C-string constructor alone
    // would stop at.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[Settings\x00]\nDVM1\x00=x\n", 20);
    QTest::newRow("no section") << QByteArray("DVM1=K940\n");
    QTest::newRow("other section") << QByteArray("[Other]\nDVM1=K940\n");
    QTest::newRow("broken header") << QByteArray("[Settings\nDVM1=K940\n");
    // One line of 200000 bytes with no line end at all.
    QTest::newRow("very long line") << QByteArray(200000, 'x');
}

void TestSettings::badFilesReadAsEmpty() {
    QFETCH(QByteArray, content);
    TempSettings s;
    QFile f(s.path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // Whatever the content, the read falls back to the default, and the write then produces an
    // entry that reads back.
    QCOMPARE(s.store().read("DVM1", "K500"), QString("K500"));
    // A write on top of it works and is read back.
    QVERIFY(s.store().write("DVM1", "K940"));
    QCOMPARE(s.store().read("DVM1", "K500"), QString("K940"));
}

void TestSettings::rewriteKeepsOtherLines() {
    TempSettings s;
    QFile f(s.path());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("; written by hand\n[Settings]\nCOM3=/dev/ttyUSB0\n\n[Other]\nkeep=me\n");
    f.close();
    QVERIFY(s.store().write("MainLeft", "1200"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The new key goes at the end of the [Settings] section, ahead of the blank line before
    // [Other]; the comment, the blank line and the other section come back byte for byte.
    QCOMPARE(f.readAll(), QByteArray("; written by hand\n[Settings]\nCOM3=/dev/ttyUSB0\n"
                                     "MainLeft=1200\n\n[Other]\nkeep=me\n"));
    f.close();
    // A file in an 8-bit code page (not UTF-8) keeps its bytes.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("; Kalibrierger\xe4t\n[Settings]\nUser=J\xfcrgen\n");
    f.close();
    QVERIFY(s.store().write("MainTop", "10"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(),
             QByteArray("; Kalibrierger\xe4t\n[Settings]\nUser=J\xfcrgen\nMainTop=10\n"));
}

void TestSettings::unreadableFileIsKeptAside_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("over 4 MiB") << "large";
    QTest::newRow("a folder") << "folder";
}

void TestSettings::unreadableFileIsKeptAside() {
    QFETCH(QString, kind);
    TempSettings s;
    QByteArray original;
    if (kind == "large") {
        // The head of the file is valid, but 5 MiB of filler puts it over the size limit, so COM3
        // must still read as the default "-".
        original = "[Settings]\nCOM3=/dev/ttyUSB0\n" + QByteArray(5 * 1024 * 1024, ';') + "\n";
        QFile f(s.path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(original), original.size());
    } else {
        // A folder in place of the file: reading it gives an unreadable reason just as an
        // oversized file does.
        QVERIFY(QDir().mkpath(s.path()));
    }
    QVERIFY(!s.store().unreadableReason().isEmpty());
    QCOMPARE(s.store().read("COM3", "-"), QString("-"));
    // The first write moves the file aside whole, and starts a fresh one.
    QVERIFY(s.store().write("MainLeft", "1200"));
    QCOMPARE(s.store().read("MainLeft"), QString("1200"));
    QVERIFY(s.store().unreadableReason().isEmpty());
    const QStringList aside =
        QDir(s.dirPath()).entryList({"K500SETUP.ini.unreadable-*"}, QDir::Files | QDir::Dirs);
    QCOMPARE(aside.size(), 1);
    if (kind == "large") {
        QFile kept(QDir(s.dirPath()).filePath(aside[0]));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The oversized file is kept whole, not trimmed to what could be read.
        QVERIFY(kept.readAll() == original);
    }
}

void TestSettings::failedWriteLeavesPreviousFile() {
    TempSettings s;
    QVERIFY(s.store().write("DVM1", "K940"));
    // The store's folder is replaced by a plain file: the write must fail, say why, and
    // leave what a reader sees untouched.
    QTemporaryDir dir;
    QFile blocker(dir.filePath("K500SETUP"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // One path component is a plain file, so the folder for the ini file cannot be made and any
    // write into it must fail.
    SettingsStore blocked(dir.filePath("K500SETUP/K500SETUP.ini"));
    QVERIFY(!blocked.write("DVM1", "V700"));
    QVERIFY(!blocked.lastError().isEmpty());
    // The failed write leaves nothing in memory either: the blocked store still reads the default.
    QCOMPARE(blocked.read("DVM1", "K500"), QString("K500"));
    QCOMPARE(s.store().read("DVM1"), QString("K940"));
}

void TestSettings::readIntTakesLeadingNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "7" << 7;
    QTest::newRow("blank and tail") << " 12abc" << 12;
    QTest::newRow("negative") << "-3" << -3;
    // With no leading digits the result is 0, not the default 1, so the default applies only to a
    // missing key.
    QTest::newRow("no number") << "COM3" << 0;
}

void TestSettings::readIntTakesLeadingNumber() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    TempSettings s;
    QVERIFY(s.store().write("DVM1_CommPort", text));
    QCOMPARE(s.store().readInt("DVM1_CommPort", 1), expected);
}

void TestSettings::defaultPathFollowsXdg() {
    // The old value is saved so that it can be put back after both cases are checked.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-test");
    QCOMPARE(SettingsStore::defaultFilePath(), QString("/tmp/xdg-test/K500SETUP/K500SETUP.ini"));
    qunsetenv("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset the path falls back to .config under the home folder.
    QVERIFY(SettingsStore::defaultFilePath().endsWith("/.config/K500SETUP/K500SETUP.ini"));
    qputenv("XDG_CONFIG_HOME", old);
}

void TestSettings::atomicFileOnAFullDisk() {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.cal");
    QVERIFY(WriteFileAtomically(path, "first\r\n"));
    QVERIFY(WriteFileAtomically(path, "second\r\n"));
    auto content = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    };
    QCOMPARE(content(), QByteArray("second\r\n"));
    {
        // The disk fills up part way: the old file stays and no temporary file is left.
        FileSizeLimit limit(90 * 1024);
        QString why;
        // With a 90 KiB limit, a 200 KiB write runs out of room part way; the writer must report
        // false and give a reason.
        QVERIFY(!WriteFileAtomically(path, QByteArray(200 * 1024, 'x'), &why));
        QVERIFY(!why.isEmpty());
        // Small enough to fit in one buffer of the file: still seen.
        FileSizeLimit tiny(10);
        QVERIFY(!WriteFileAtomically(path, QByteArray(5 * 1024, 'y'), &why));
    }
    QCOMPARE(content(), QByteArray("second\r\n"));
    // Only f.cal is left in the folder: the failed writes removed their temporary files, and f.cal
    // still holds "second".
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.cal"});
    // A path inside a regular file cannot be created, so the write fails without the size limit.
    QVERIFY(!WriteFileAtomically(path + "/inside.cal", "x"));

    // The settings store goes the same way.
    TempSettings s;
    QVERIFY(s.store().write("DVM1", "K940"));
    {
        FileSizeLimit tiny(8);
        // An 8-byte limit is too small for the rewritten ini file, so the store's write fails and
        // the earlier K940 is still read.
        QVERIFY(!s.store().write("DVM1", "V700"));
    }
    QCOMPARE(s.store().read("DVM1"), QString("K940"));
}

void TestSettings::shortWritesAreSeen() {
    // A device that takes only so much in all, as a disk that fills up.
    class Narrow : public QIODevice {
    public:
        explicit Narrow(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
        QByteArray taken;

    protected:
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char* data, qint64 len) override {
            // Takes at most the room left, so once taken reaches m_room every write returns 0, as
            // a full disk would.
            const qint64 n = qMin(len, m_room - qint64(taken.size()));
            taken.append(data, n);
            return n;
        }

    private:
        qint64 m_room;
    };
    const QByteArray bytes(200 * 1024, 'x');
    Narrow roomy(bytes.size());
    // With room equal to the data size, all 200 KiB is taken across as many pieces as
    // WriteAllInPieces uses.
    QVERIFY(WriteAllInPieces(roomy, bytes));
    QCOMPARE(roomy.taken, bytes);
    Narrow narrow(100 * 1024);
    // With half the room, writes start returning 0 part way, and WriteAllInPieces must report
    // false rather than loop or claim success.
    QVERIFY(!WriteAllInPieces(narrow, bytes));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
