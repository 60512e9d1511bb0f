#include "AppFixture.h"
#include "CalBackup.h"
#include "CalDataGroup.h"
#include "CommandRunner.h"
#include "FormCalFactors.h"
#include "FormSpecifications.h"
#include "SerialPortObject.h"
#include "SpecFile.h"
#include "SpecGroup.h"
#include "StartOptions.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Mode = k500sim::CalibratorModel::Mode;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The command line in-process, on a simulated K500 at serial port 3 (the stored link).
struct Cli {
    Cli() : sim(f.addSim(3)) {
        f.settings.store().write("DVM1_CommPort", "3");
        LoadActiveInstrument(*f.context);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Runs `arguments` (the program name left out) and returns the exit code.
    int run(const QStringList& arguments) {
        StartOptions options;
        if (const std::optional<int> code =
                ParseStartOptions(QStringList{"k500setup"} + arguments, options))
            return *code;
        out.clear();
        err.clear();
        QTextStream o(&out);
        QTextStream e(&err);
        CommandIo io{o, e, false, [this]() -> std::optional<QString> {
                         if (answers.isEmpty())
                             return std::nullopt;
                         return answers.takeFirst();
                     }};
        sim.model.clearCommandLog();
        return RunCommand(options, *f.context, io);
    }
    QStringList sent() const { return sim.model.commandLog(); }
    QStringList setCals() const { return sent().filter(QRegularExpression("^CALIBRATION:SETCAL")); }
    k500sim::CalDataGroup& data() { return sim.model.calData(); }
    // The specifications window on the same calibrator, its first reading done.
    FormSpecifications* specWindow() {
        port.setCommPort(3);
        f.context->activeDriver()->SetCommControl(&port);
        auto* w = f.context->window<FormSpecifications>(
            [this] { return new FormSpecifications(*f.context); });
        w->show();
        QCoreApplication::processEvents();
        return w;
    }

    AppFixture f;
    SimPort& sim;
    SerialPortObject port{&f.context->settings()};
    QTemporaryDir dir;
    QString out;
    QString err;
    QStringList answers; // typed at the terminal, in order
};

QStringList prints() {
    QStringList out;
    for (int r = 1; r <= 149; ++r)
        out << QStringLiteral("CAL:PRINT %1").arg(r);
    return out;
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void parsing_data();
    void parsing();
    void helpIsTheDocumentedText();
    void identify();
    void gpibAddressOutsideTheOptionsRange_data();
    void gpibAddressOutsideTheOptionsRange();
    void backupEqualsTheWindowsFile();
    void compare();
    void restoreSendsOnlyChangedValuesAfterABackup();
    void restoreAsks_data();
    void restoreAsks();
    void restoreWithoutABackup_data();
    void restoreWithoutABackup();
    void specBackupEqualsTheWindowsFile();
    void specBackupRefusesUnreadRows_data();
    void specBackupRefusesUnreadRows();
    void specRestore_data();
    void specRestore();
    void silentCalibrator_data();
    void silentCalibrator();
    void fileErrors_data();
    void fileErrors();
    void backupNamesAndPruning();
    void runsWithoutADisplay();
};

void TestCommands::parsing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit"); // -1: goes on
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("file");
    QTest::newRow("windows") << QStringList{} << -1 << ""
                             << "";
    QTest::newRow("backup") << QStringList{"backup", "a.cal"} << -1 << "backup"
                            << "a.cal";
    QTest::newRow("restore --yes --port")
        << QStringList{"restore", "--yes", "--port", "/dev/x", "a.cal"} << -1 << "restore"
        << "a.cal";
    QTest::newRow("identify") << QStringList{"identify"} << -1 << "identify"
                              << "";
    QTest::newRow("unknown command") << QStringList{"erase"} << 2 << ""
                                     << "";
    QTest::newRow("backup without file") << QStringList{"backup"} << 2 << ""
                                         << "";
    QTest::newRow("identify with file") << QStringList{"identify", "a.cal"} << 2 << ""
                                        << "";
    QTest::newRow("two links") << QStringList{"identify", "--gpib", "4", "--usb", "A1"} << 2 << ""
                               << "";
    QTest::newRow("spec-restore --yes")
        << QStringList{"spec-restore", "--yes", "a.spec"} << -1 << "spec-restore"
        << "a.spec";
    QTest::newRow("spec-backup without file") << QStringList{"spec-backup"} << 2 << ""
                                              << "";
    QTest::newRow("link without command") << QStringList{"--port", "/dev/x"} << 2 << ""
                                          << "";
}

void TestCommands::parsing() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exit);
    QFETCH(QString, command);
    QFETCH(QString, file);
    StartOptions options;
    const std::optional<int> code =
        ParseStartOptions(QStringList{"k500setup"} + arguments, options);
    QCOMPARE(code.value_or(-1), exit);
    if (exit == -1) {
        QCOMPARE(options.command, command);
        QCOMPARE(options.file, file);
    }
}

// The manual page takes in docs/k500setup-commands.txt: it must say what --help says.
void TestCommands::helpIsTheDocumentedText() {
    const QByteArray docs = readAll(QStringLiteral(K500_SOURCE_DIR "/docs/k500setup-commands.txt"));
    QCOMPARE(QString::fromUtf8(docs), CommandsHelpText());
    QProcess p;
    p.start(QStringLiteral(K500SETUP_PATH), {"--help"});
    QVERIFY(p.waitForFinished(10000));
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(CommandsHelpText()));
}

void TestCommands::identify() {
    Cli c;
    QCOMPARE(c.run({"identify"}), 0);
    QCOMPARE(c.out, QString("Raroredodi,K524,100123,V2.04\n"));
    QCOMPARE(c.sent(), QStringList{"*IDN?"});
}

void TestCommands::gpibAddressOutsideTheOptionsRange_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("0") << "0";
    QTest::newRow("25") << "25";
    QTest::newRow("not a number") << "x";
}

// The command line takes the addresses the options window takes, and sends nothing else.
void TestCommands::gpibAddressOutsideTheOptionsRange() {
    QFETCH(QString, address);
    Cli c;
    QCOMPARE(c.run({"identify", "--gpib", address}), 2);
    QVERIFY(c.err.contains(address + " is not a GPIB address (1 to 24)"));
    QVERIFY(c.sent().isEmpty());
}

void TestCommands::backupEqualsTheWindowsFile() {
    Cli c;
    QVERIFY(c.data().setFactor(5, 1, -77)); // not just the factory values
    QCOMPARE(c.run({"backup", c.path("cli.cal")}), 0);
    QCOMPARE(c.sent(), prints());
    QVERIFY(c.err.contains("Range 149 of 149"));

    SerialPortObject port(&c.f.context->settings());
    port.setCommPort(3);
    c.f.context->activeDriver()->SetCommControl(&port);
    auto* w = c.f.context->window<FormCalFactors>([&] { return new FormCalFactors(*c.f.context); });
    w->show();
    QTest::mouseClick(w->findChild<QPushButton*>("Command_LoadAllCalFactors"), Qt::LeftButton);
    c.f.dialogs->saveAnswers << c.path("window.cal");
    QTest::mouseClick(w->findChild<QPushButton*>("Command_FileSave"), Qt::LeftButton);
    const QByteArray window = readAll(c.path("window.cal"));
    QVERIFY(window.contains("005: ") && window.contains(",-77,"));
    QCOMPARE(readAll(c.path("cli.cal")), window);
}

void TestCommands::compare() {
    Cli c;
    QCOMPARE(c.run({"backup", c.path("b.cal")}), 0);
    QCOMPARE(c.run({"compare", c.path("b.cal")}), 0);
    QVERIFY(c.out.isEmpty());
    QCOMPARE(c.sent(), prints()); // compare stores nothing

    const qint32 before = c.data().factors(2).value(0);
    QVERIFY(c.data().setFactor(2, 0, 4321));
    QVERIFY(c.data().setFactor(41, 2, 120));
    QCOMPARE(c.run({"compare", c.path("b.cal")}), 1);
    const QStringList lines = c.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("range\tfactor\tfile\tcalibrator"));
    QVERIFY(lines[1].startsWith("002: ") &&
            lines[1].endsWith(QStringLiteral("\t0\t%1\t4321").arg(before)));
    QVERIFY(lines[2].startsWith("041: ") && lines[2].contains("\t2\t") &&
            lines[2].endsWith("\t120"));
}

// The file differs from the calibrator in two values: exactly those are stored, inside setup
// mode, after the state before was written to the backups folder.
void TestCommands::restoreSendsOnlyChangedValuesAfterABackup() {
    Cli c;
    c.f.context->setBackupFolder(c.path("backups"));
    QCOMPARE(c.run({"backup", c.path("before.cal")}), 0);
    QByteArray file = readAll(c.path("before.cal"));
    QList<QByteArray> lines = file.split('\n');
    const qint32 old3 = c.data().factors(3).value(1);
    const qint32 old101 = c.data().factors(101).value(61);
    lines[2].replace("," + QByteArray::number(old3) + ",", ",555,");
    QList<QByteArray> values = lines[100].split(',');
    values[62] = "-9"; // index 61 of range 101: the label and " " take field 0
    lines[100] = values.join(',');
    WriteTestFile(c.path("changed.cal"), lines.join('\n'));

    QCOMPARE(c.run({"restore", "--yes", c.path("changed.cal")}), 0);
    QCOMPARE(c.setCals(),
             (QStringList{"CALIBRATION:SETCAL 1,3,555", "CALIBRATION:SETCAL 61,101,-9"}));
    QCOMPARE(c.sent().first(), QString("*IDN?"));
    QCOMPARE(c.sent().mid(1, 149), prints()); // read before anything is stored
    QCOMPARE(c.sent().last(), QString("CAL:PASSWORD 0"));
    QCOMPARE(c.data().factors(3).value(1), 555);
    QCOMPARE(c.data().factors(101).value(61), -9);
    QCOMPARE(c.sim.model.mode(), Mode::None);

    const QStringList backups = QDir(c.path("backups")).entryList(QDir::Files);
    QCOMPARE(backups, QStringList{"K524-100123-20270301-090500.cal"});
    QCOMPARE(readAll(c.path("backups/") + backups[0]), readAll(c.path("before.cal")));
    QVERIFY(c.err.contains("backed up to"));
    QVERIFY(old3 != 555 && old101 != -9);
}

void TestCommands::restoreAsks_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("stored");
    QTest::newRow("y") << QStringList{"y"} << true;
    QTest::newRow("yes") << QStringList{" YES "} << true;
    QTest::newRow("n") << QStringList{"n"} << false;
    QTest::newRow("Enter") << QStringList{""} << false;
    QTest::newRow("end of input") << QStringList{} << false;
}

void TestCommands::restoreAsks() {
    QFETCH(QStringList, answers);
    QFETCH(bool, stored);
    Cli c;
    WriteTestFile(c.path("one.cal"), "001: x , 7,\r\n");
    c.answers = answers;
    QCOMPARE(c.run({"restore", c.path("one.cal")}), 0);
    QVERIFY(c.err.startsWith("Store the calibration factors of"));
    QCOMPARE(c.setCals(), stored ? QStringList{"CALIBRATION:SETCAL 0,1,7"} : QStringList{});
    if (!stored)
        QVERIFY(c.sent().isEmpty());
}

// The backups folder cannot be made (a file stands in its place): --yes does not go on; a
// technician asked may.
void TestCommands::restoreWithoutABackup_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("exit");
    QTest::addColumn<bool>("stored");
    QTest::newRow("--yes stops") << QStringList{"--yes"} << QStringList{} << 3 << false;
    QTest::newRow("No stops") << QStringList{} << QStringList{"y", "n"} << 3 << false;
    QTest::newRow("Yes goes on") << QStringList{} << QStringList{"y", "y"} << 0 << true;
}

void TestCommands::restoreWithoutABackup() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, answers);
    QFETCH(int, exit);
    QFETCH(bool, stored);
    Cli c;
    WriteTestFile(c.path("blocked"), "a file, not a folder");
    c.f.context->setBackupFolder(c.path("blocked/backups"));
    WriteTestFile(c.path("one.cal"), "001: x , 7,\r\n");
    c.answers = answers;
    QCOMPARE(c.run(QStringList{"restore"} + arguments + QStringList{c.path("one.cal")}), exit);
    QVERIFY(c.err.contains("The calibration factors could not be backed up first. Go on anyway?"));
    QCOMPARE(c.setCals(), stored ? QStringList{"CALIBRATION:SETCAL 0,1,7"} : QStringList{});
    QCOMPARE(c.sent().contains("SYSTEM:PASSWORD 5820163"), stored);
}

void TestCommands::specBackupEqualsTheWindowsFile() {
    Cli c;
    c.sim.model.spec().setValue(5, 3, 12.25); // not just the factory values
    QCOMPARE(c.run({"spec-backup", c.path("cli.spec")}), 0);
    QCOMPARE(c.sent(), QStringList{"ps"});

    FormSpecifications* w = c.specWindow();
    c.f.dialogs->saveAnswers << c.path("window.spec");
    QTest::mouseClick(w->findChild<QPushButton*>("Command_FileSave"), Qt::LeftButton);
    const QByteArray window = readAll(c.path("window.spec"));
    QCOMPARE(window.count("\r\n"), 71);
    QVERIFY(window.contains(",12.25,"));
    QCOMPARE(readAll(c.path("cli.spec")), window);
}

void TestCommands::specBackupRefusesUnreadRows_data() {
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("rows");
    QTest::newRow("a row missing, one with noise") << false
                                                   << "2 specification rows were not "
                                                      "read: 13, 40";
    // The link waits out the 10 s time-out of "ps".
    QTest::newRow("cut short in row 69") << true << "2 specification rows were not read: 69, 70";
}

// A backup silently missing rows would restore a table with holes: none is written.
void TestCommands::specBackupRefusesUnreadRows() {
    QFETCH(bool, cut);
    QFETCH(QString, rows);
    Cli c;
    QByteArray listing = c.sim.model.handle("ps");
    if (cut) {
        c.sim.server.setFaults({.cutAt = int(listing.indexOf("R069")) + 20});
    } else {
        QList<QByteArray> lines = listing.split('\r');
        lines[39].insert(6, '\xa5');
        lines.removeAt(12);
        c.sim.model.setFixedReply("ps", lines.join('\r'));
    }
    QCOMPARE(c.run({"spec-backup", c.path("out.spec")}), 2);
    QCOMPARE(c.sent(), QStringList{"ps"});
    QVERIFY2(c.err.contains(rows + "; nothing written"), qPrintable(c.err));
    QVERIFY(!QFile::exists(c.path("out.spec")));
}

void TestCommands::specRestore_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("stored");
    QTest::newRow("--yes") << QStringList{"--yes"} << QStringList{} << true;
    QTest::newRow("n") << QStringList{} << QStringList{"n"} << false;
}

// Two values of a backup changed: the calibrator takes them, and the commands are those of
// the window's "Load from File" and "Save To Meter" with the same file.
void TestCommands::specRestore() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, answers);
    QFETCH(bool, stored);
    Cli c;
    QCOMPARE(c.run({"spec-backup", c.path("before.spec")}), 0);
    QByteArray file = readAll(c.path("before.spec"));
    QList<QByteArray> lines = file.split('\n');
    QList<QByteArray> fields = lines[3].split(','); // row 3; the version line comes first
    fields[2] = "123.5";                            // column 2: field 0 is the label
    lines[3] = fields.join(',');
    fields = lines[70].split(',');
    fields[1] = " 42";
    lines[70] = fields.join(',');
    lines[0] = "Version 7b9x\r";
    WriteTestFile(c.path("changed.spec"), lines.join('\n'));
    const double old3 = c.sim.model.spec().value(3, 1);

    c.answers = answers;
    QCOMPARE(c.run(QStringList{"spec-restore"} + arguments + QStringList{c.path("changed.spec")}),
             0);
    if (!stored) {
        QVERIFY(c.err.startsWith("Store the specifications of"));
        QVERIFY(c.sent().isEmpty());
        QCOMPARE(c.sim.model.spec().value(3, 1), old3);
        return;
    }
    QVERIFY(old3 != 123.5);
    QCOMPARE(c.sim.model.spec().value(3, 1), 123.5);
    QCOMPARE(c.sim.model.spec().value(70, 0), 42.0);
    QCOMPARE(c.sim.model.spec().information(), QByteArray("Spec 7b9 01/03/27"));
    QCOMPARE(c.sim.model.mode(), Mode::None);
    const QStringList cli = c.sent();
    QCOMPARE(cli.first(), QString("CALIBRATE:PASSWORD 6917"));
    QVERIFY(cli.contains("Ws3,1,123.5") && cli.contains("Ws70,0,42"));

    FormSpecifications* w = c.specWindow();
    c.sim.model.clearCommandLog();
    QVERIFY(w->FileLoad(c.path("changed.spec")));
    QVERIFY(w->Command_SaveAll_Click());
    QCOMPARE(cli, c.sent());
}

void TestCommands::silentCalibrator_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("identify") << QStringList{"identify"} << QStringList{"*IDN?"};
    QTest::newRow("backup") << QStringList{"backup", "out.cal"} << QStringList{"CAL:PRINT 1"};
    QTest::newRow("restore") << QStringList{"restore", "--yes", "in.cal"} << QStringList{"*IDN?"};
    QTest::newRow("spec-backup") << QStringList{"spec-backup", "out.spec"} << QStringList{"ps"};
    QTest::newRow("spec-restore") << QStringList{"spec-restore", "--yes", "in.spec"}
                                  << QStringList{"CALIBRATE:PASSWORD 6917"};
}

// Gives up at the first command left unanswered, writes no file and stores nothing.
void TestCommands::silentCalibrator() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, sent);
    Cli c;
    c.f.context->setBackupFolder(c.path("backups"));
    WriteTestFile(c.path("in.cal"), "001: x , 7,\r\n");
    WriteTestFile(c.path("in.spec"), "Version\r\nx , 7,\r\n");
    c.sim.server.setFaults({.silent = true});
    for (QString& a : arguments)
        if (a.endsWith(".cal") || a.endsWith(".spec"))
            a = c.path(a);
    QCOMPARE(c.run(arguments), 2);
    QCOMPARE(c.sent(), sent);
    QVERIFY(!QFile::exists(c.path("out.cal")) && !QFile::exists(c.path("out.spec")));
    QVERIFY(!QFile::exists(c.path("backups")));
    QVERIFY(c.err.contains("did not answer"));
}

void TestCommands::fileErrors_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::newRow("compare: missing") << "compare" << QByteArray();
    QTest::newRow("restore: missing") << "restore" << QByteArray();
    QTest::newRow("restore: NUL byte") << "restore" << QByteArray("001: x , 1,\0\r\n", 14);
    QByteArray tooLong;
    for (int i = 1; i <= 151; ++i)
        tooLong += QByteArray::number(i) + " , 1,\r\n";
    QTest::newRow("restore: more than 149 lines") << "restore" << tooLong;
    QTest::newRow("spec-restore: missing") << "spec-restore" << QByteArray();
    QByteArray tooManyRows;
    for (int i = 1; i <= kSpecFileMaxRows + 1; ++i)
        tooManyRows += "r , 1,\n";
    QTest::newRow("spec-restore: too many rows") << "spec-restore" << tooManyRows;
}

void TestCommands::fileErrors() {
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);
    Cli c;
    const QString file = c.path(command.startsWith("spec-") ? "f.spec" : "f.cal");
    if (!bytes.isEmpty())
        WriteTestFile(file, bytes);
    QCOMPARE(c.run({command, "--yes", file}), 3);
    QVERIFY(c.sent().isEmpty());
    QVERIFY(c.err.contains(file));
}

void TestCommands::backupNamesAndPruning() {
    const QDateTime when(QDate(2026, 12, 7), QTime(6, 52, 3));
    QCOMPARE(BackupFileName("Raroredodi,K524,100123,V2.04", when),
             QString("K524-100123-20261207-065203.cal"));
    QCOMPARE(BackupFileName("Maker, K 5/24 ,12:3,V1", when),
             QString("K_5_24-12_3-20261207-065203.cal"));
    QVERIFY(BackupFileName("TIMEOUT", when).isEmpty());

    QTemporaryDir dir;
    QStringList names;
    for (int day = 1; day <= 5; ++day)
        names << QStringLiteral("K524-1-202701%1-120000.cal").arg(day, 2, 10, QChar('0'));
    names << "K524-1-20270105-120000-2.cal" // the second within that second: the newest
          << "mine.cal"
          << "K524-1-notastamp.cal";
    for (const QString& n : names)
        WriteTestFile(dir.filePath(n), "x");
    PruneBackups(dir.path(), 3);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{"K524-1-20270104-120000.cal", "K524-1-20270105-120000-2.cal",
                          "K524-1-20270105-120000.cal", "K524-1-notastamp.cal", "mine.cal"}));
}

// The real program against the real simulator, with no display of any kind.
void TestCommands::runsWithoutADisplay() {
    QTemporaryDir dir;
    QProcess sim;
    sim.start(QStringLiteral(K500SIM_PATH), {"--pty", dir.filePath("pty")});
    QVERIFY(sim.waitForReadyRead(10000));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(K500SETUP_PATH),
              {"backup", "--port", dir.filePath("pty"), dir.filePath("out.cal")});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray file = readAll(dir.filePath("out.cal"));
    QCOMPARE(file.count("\r\n"), 149);
    QVERIFY(file.startsWith("001: "));
    QVERIFY(cli.readAllStandardError().contains("Range 149 of 149"));
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
