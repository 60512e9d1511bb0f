// The location log names every device the search tried and passed over, and why; the
// start-up repeats those lines when it gives up.
#include "AppFixture.h"
#include "FormAutoLocate.h"
#include "FormMain.h"
#include "LinkWait.h"
#include "PortMap.h"
#include "SerialPortObject.h"
#include "UsbSims.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>

namespace {

// Splits the status log on CRLF and drops empty pieces, so a trailing line break adds no empty
// entry at the end.
QStringList logLines(const FormAutoLocate& w) {
    return w.statusLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Takes every permission away from a file for as long as it lives.
class NoAccess {
public:
    // Members are set in declaration order, so m_mode reads the current permissions before m_ok
    // clears them; m_ok records whether the clearing worked.
    explicit NoAccess(const QString& path)
        : m_path(path), m_mode(QFile::permissions(path)), m_ok(QFile::setPermissions(path, {})) {}
    // Puts back the permissions saved at construction when the guard goes out of scope.
    ~NoAccess() { QFile::setPermissions(m_path, m_mode); }
    bool ok() const { return m_ok; }

private:
    QString m_path;
    QFile::Permissions m_mode;
    bool m_ok;
};

// Gets the name of the group that owns path from stat and getgrgid; it returns an empty string if
// stat fails or the group id has no entry.
QString groupOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const group* owner = ::getgrgid(info.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
}

} // namespace

class TestLocateLog : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after each test function and after each data row.
    void cleanup() { EndLinkShutdown(); }
    void unusableDeviceIsNamed_data();
    void unusableDeviceIsNamed();
    void absentDefaultDeviceIsLeftOut();
    void startupNamesEveryDeviceTried();
};

// Each row names how the test builds the device mapped to COM3, and the text the log should give
// after "COM3 (path): ".
void TestLocateLog::unusableDeviceIsNamed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // "%group" stands for the device's group
    QTest::newRow("/dev/null") << "null"
                               << "not a serial device";
    QTest::newRow("directory") << "directory"
                               << "is a directory";
    QTest::newRow("regular file") << "file"
                                  << "is a regular file";
    QTest::newRow("FIFO without a writer") << "fifo"
                                           << "is a FIFO";
    QTest::newRow("no such path") << "missing"
                                  << "no such file";
    QTest::newRow("a folder on the way shuts the user out")
        << "closed folder"
        << "permission denied - give your user read and write access to the device";
    QTest::newRow("serial device refusing the user")
        << "closed device"
        << "permission denied - add your user to the group '%group' that owns the device "
           "(sudo adduser $USER %group), then log in again";
}

void TestLocateLog::unusableDeviceIsNamed() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    AppFixture f;
    QTemporaryDir dir;
    QString device = dir.filePath("ttyTEST");
    // Declared before port and w, so it is destroyed after them and the permissions stay cleared
    // through Locate_All and every check.
    std::unique_ptr<NoAccess> closed;
    if (kind == "null") {
        device = "/dev/null";
    } else if (kind == "directory") {
        QVERIFY(QDir().mkpath(device));
    } else if (kind == "file") {
        QVERIFY(QFile(device).open(QIODevice::WriteOnly));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(device).constData(), 0666), 0);
    } else if (kind == "closed folder") {
        QVERIFY(QDir().mkpath(dir.filePath("shut")));
        device = dir.filePath("shut/ttyTEST");
        // The folder loses its permissions, not the device path inside it, so reaching ttyTEST
        // through the folder is refused.
        closed = std::make_unique<NoAccess>(dir.filePath("shut"));
    } else if (kind == "closed device") {
        // The canonical path resolves any symlink, so both the expected log line and the group
        // lookup use the real device.
        device = QFileInfo(f.addSim(3).server.slavePath()).canonicalFilePath();
        reason.replace("%group", groupOf(device));
        closed = std::make_unique<NoAccess>(device);
    }
    // If the permissions could not be cleared, the row would not be testing a refused device.
    QVERIFY(!closed || closed->ok());
    f.mapPort(3, device);
    const OrdinaryUser user; // root is held to permissions as anyone else
    QVERIFY(user.ok());
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();

    QVERIFY(!w.Locate_All());
    // For the "fifo" row this gives "COM3 (<dir>/ttyTEST): is a FIFO".
    const QString line = "COM3 (" + device + "): " + reason;
    QCOMPARE(logLines(w),
             (QStringList{"Checking Serial Ports", line, "No Meter Found on serial ports"}));
    // The same line must also appear in passedOver.
    QCOMPARE(w.result().passedOver, QStringList{line});
    QVERIFY(w.PortList().isEmpty());
    QVERIFY(!port.PortOpen());
}

// A port left to the default table whose device is not there (nothing plugged in) is not
// worth a line; a device the settings name is.
void TestLocateLog::absentDefaultDeviceIsLeftOut() {
    // Searches from COM16 down to COM2 and stops at the first port whose default device path is
    // missing. COM1 is left out because it is mapped explicitly below. For example, if the default
    // device for 16 is missing, absent is 16.
    int absent = 0;
    for (int n = 16; n >= 2 && !absent; --n)
        if (!QFileInfo::exists(DefaultSerialDevicePath(n)))
            absent = n;
    if (!absent)
        QSKIP("every default serial device exists here");
    AppFixture f;
    f.mapPort(absent, QString()); // back to the default table
    f.mapPort(1, "/dev/does-not-exist");
    SerialPortObject port(&f.context->settings());
    FormAutoLocate w(*f.context, &port);
    w.show();

    QVERIFY(!w.Locate_All());
    // The only port line is the mapped COM1; the absent default port adds nothing.
    QCOMPARE(logLines(w),
             (QStringList{"Checking Serial Ports", "COM1 (/dev/does-not-exist): no such file",
                          "No Meter Found on serial ports"}));
}

void TestLocateLog::startupNamesEveryDeviceTried() {
    AppFixture f;
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    f.mapPort(2, "/dev/null");
    f.mapPort(5, fifo);
    // The simulator on COM7 has the "echo" fault, which the final message reports as "did not
    // answer".
    QVERIFY(f.addSim(7).server.setFault("echo"));
    // Reads the device path that addSim stored under COM7, so the expected text matches the
    // settings.
    const QString terminal = f.context->settings().read("COM7");
    LoadActiveInstrument(*f.context);
    {
        // The window exists only inside this block and is destroyed before the dialog texts are
        // compared.
        FormMain w(*f.context);
        QVERIFY(!w.Load());
    }
    // The message gives each device tried on its own line, after a blank line, in port order 2, 5,
    // 7.
    QCOMPARE(f.dialogs->texts(),
             QStringList{"Calibrator Not Found. Please restart program.\n\n"
                         "COM2 (/dev/null): not a serial device\n"
                         "COM5 (" +
                         fifo + "): is a FIFO\nCOM7 (" + terminal + "): did not answer"});
}

QTEST_MAIN(TestLocateLog)
#include "tst_locatelog.moc"
