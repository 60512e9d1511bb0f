/*
 * Tests the k500setup command line in two ways. In-process, the Cli helper runs ParseStartOptions
 * and RunCommand on a simulated K500, with standard output and error captured in strings and
 * terminal answers taken from a list. As the built program, the Program helper starts it with
 * QProcess against the k500sim program. The simulator's command log is the record of what reached
 * the calibrator, and validCal and validSpec build files the commands accept. Several tests check
 * that a command's file, or the commands it sends, match what the calibration-factor and
 * specification windows produce on the same calibrator.
 */
#include "AppFixture.h"
#include "CalBackup.h"
#include "CalDataGroup.h"
#include "Calibrator_Setup.h"
#include "CommandProgress.h"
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
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using Mode = k500sim::CalibratorModel::Mode;

namespace {

// The whole file, or an empty array when it cannot be opened, so a missing file reads the same as
// an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The command line in-process, on a simulated K500 at serial port 3 (the stored link).
struct Cli {
    // sim is bound in the initializer list, which works only because f is declared before sim.
    // Storing port 3 as the first instrument's serial link before LoadActiveInstrument lets
    // commands given without a link option reach the simulator.
    Cli() : sim(f.addSim(3)) {
        f.settings.store().write("DVM1_CommPort", "3");
        LoadActiveInstrument(*f.context);
    }
    // Paths inside the Cli's own temporary folder, which goes away with it.
    QString path(const QString& name) const { return dir.filePath(name); }
    // Runs `arguments` (the program name left out) and returns the exit code.
    int run(const QStringList& arguments) {
        // When parsing returns a code the run ends there with it, and out and err keep whatever
        // they held before.
        StartOptions options;
        if (const std::optional<int> code =
                ParseStartOptions(QStringList{"k500setup"} + arguments, options))
            return *code;
        // Each run starts with empty captures, so a test that runs several commands on one Cli
        // sees only the last one's text.
        out.clear();
        err.clear();
        QTextStream o(&out);
        QTextStream e(&err);
        // The reader lambda hands out the queued answers in order and returns nothing once they
        // run out, which the restore rows treat as the end of input.
        CommandIo io{o,
                     e,
                     false,
                     80,
                     [this]() -> std::optional<QString> {
                         if (answers.isEmpty())
                             return std::nullopt;
                         return answers.takeFirst();
                     },
                     interrupted};
        // Cleared before every command, so sent() holds only that command's exchanges and never
        // those of an earlier run.
        sim.model.clearCommandLog();
        return RunCommand(options, *f.context, io);
    }
    QStringList sent() const { return sim.model.commandLog(); }
    // Only the value-storing commands, in the order they were sent.
    QStringList setCals() const { return sent().filter(QRegularExpression("^CALIBRATION:SETCAL")); }
    // The simulator's own factor table, which tests change directly to make it differ from a file.
    k500sim::CalDataGroup& data() { return sim.model.calData(); }
    // The specifications window on the same calibrator, its first reading done.
    FormSpecifications* specWindow() {
        // The window talks through this Cli's SerialPortObject on port 3, set as the active
        // driver's link, so its commands land in the same simulator log as the command line's.
        port.setCommPort(3);
        f.context->activeDriver()->SetCommControl(&port);
        // The context builds the window through the lambda the first time it is asked for one.
        auto* w = f.context->window<FormSpecifications>(
            [this] { return new FormSpecifications(*f.context); });
        w->show();
        // Letting events run gives the window's reading on show the chance to finish before the
        // caller goes on.
        QCoreApplication::processEvents();
        return w;
    }

    // Declared first, as sim and port are both initialized from it.
    AppFixture f;
    SimPort& sim;
    // Used only by specWindow; the command line opens its own link.
    SerialPortObject port{&f.context->settings()};
    QTemporaryDir dir;
    QString out;
    QString err;
    QStringList answers; // typed at the terminal, in order
    // Returns the signal number to act on, or 0 for none, and stays empty unless a test sets it.
    std::function<int()> interrupted;
};

// Files the checks take: every range's or row's line in its place, values only where given.
QByteArray validCal(const QMap<int, QByteArray>& values = {}) {
    // One line for each range from 1 to 149: its RangeRowLabel, then " , ", then that range's
    // values, each ending in a comma. A range with no entry gets no values, so validCal({{1,
    // "7,"}}) gives a first line of the label, " , 7," and a CRLF.
    QByteArray bytes;
    for (int r = 1; r <= 149; ++r)
        bytes += RangeRowLabel(short(r)).toLatin1() + " , " + values.value(r) + "\r\n";
    return bytes;
}
QByteArray validSpec(const QMap<int, QByteArray>& values = {}) {
    // A version line comes first, then rows 1 to 70 labelled with three digits (7 becomes "R007
    // row"), which makes 71 lines.
    QByteArray bytes = "Version 2.0\r\n";
    for (int r = 1; r <= 70; ++r)
        bytes += QStringLiteral("R%1 row , ").arg(r, 3, 10, QChar('0')).toLatin1() +
                 values.value(r) + "\r\n";
    return bytes;
}

// The k500setup program itself, with settings and data folders of its own, no display.
struct Program {
    // Removing the display variables makes the program start as it would with no graphical
    // session. The XDG folders keep its settings and data inside the temporary folder.
    Program() {
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Starts k500sim with `arguments` and waits for its ready line.
    bool startSim(const QStringList& arguments) {
        // The simulator gets the same environment. waitForReadyRead gives false if nothing is
        // printed within 10 s.
        sim.setProcessEnvironment(env);
        sim.start(QStringLiteral(K500SIM_PATH), arguments);
        return sim.waitForReadyRead(10000);
    }
    // The settings file goes under XDG_CONFIG_HOME where the program reads it, in a [Settings]
    // group, and its folder is made first.
    void writeSettings(const QByteArray& lines) {
        QDir().mkpath(path("config/K500SETUP"));
        WriteTestFile(path("config/K500SETUP/K500SETUP.ini"), "[Settings]\n" + lines);
    }
    // Starts without waiting, for tests that read the program's output or signal it while it runs.
    void start(const QStringList& arguments) {
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(K500SETUP_PATH), arguments);
    }
    // Runs k500setup to its end; its exit code (-1 when it crashed).
    int run(const QStringList& arguments) {
        start(arguments);
        // -2 when the program has not ended within 120 s, which keeps a hang apart from a crash.
        if (!cli.waitForFinished(120000))
            return -2;
        // Only standard error is kept here; standard output stays in cli for a test to read.
        err = QString::fromLocal8Bit(cli.readAllStandardError());
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    }
    // A simulator still running is terminated and given 5 s to end, so a failed test does not
    // leave it behind.
    ~Program() {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess sim;
    QProcess cli;
    QString err;
};

// What the commands hand to the service records, kept in memory.
struct KeptRecords : ServiceRecorder {
    // Every record is kept and reported as written.
    bool record(const RecordedOperation& operation, IDVM*) override {
        operations.append(operation);
        return true;
    }
    // The kind and outcome of the last record, or nothing.
    QString last() const {
        // Kind and outcome are joined by one space, as in the rows' "store cancelled".
        return operations.isEmpty() ? QString()
                                    : operations.last().kind + ' ' + operations.last().outcome;
    }
    QList<RecordedOperation> operations;
};

// The reads a full backup sends, in order: CAL:PRINT 1 to CAL:PRINT 149.
QStringList prints() {
    QStringList out;
    for (int r = 1; r <= 149; ++r)
        out << QStringLiteral("CAL:PRINT %1").arg(r);
    return out;
}

} // namespace

// Each slot builds its own fixtures as locals, so no slot relies on state left by another.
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
    void nothingToStore_data();
    void nothingToStore();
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
    void refusedFilesSendNothing_data();
    void refusedFilesSendNothing();
    void foreignInstrument_data();
    void foreignInstrument();
    void interruptedCommand_data();
    void interruptedCommand();
    void sigintMidRestore();
    void sigintAtTheQuestion();
    void recordsCommandEndsOnASignal();
    void programGuardsRestore();
    void overEveryLink_data();
    void overEveryLink();
    void backupsKeptPerCalibrator();
    void specRestoreBacksUpTheTable();
    void factorsTheCalibratorNeverStores();
    void outputCheckedFirst_data();
    void outputCheckedFirst();
    void linkFailuresSayWhich_data();
    void linkFailuresSayWhich();
    void fullStandardOutput();
    void progressFitsTheTerminal_data();
    void progressFitsTheTerminal();
};

// An exit of -1 means parsing lets the program go on; only then must the parsed command and file
// equal the last two columns.
void TestCommands::parsing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit"); // -1: goes on
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("file");
    // No arguments at all goes on with no command and no file, the windows start.
    QTest::newRow("windows") << QStringList{} << -1 << ""
                             << "";
    QTest::newRow("backup") << QStringList{"backup", "a.cal"} << -1 << "backup"
                            << "a.cal";
    // Options may stand between the command and its file, and the last argument is still taken as
    // the file.
    QTest::newRow("restore --yes --port")
        << QStringList{"restore", "--yes", "--port", "/dev/x", "a.cal"} << -1 << "restore"
        << "a.cal";
    QTest::newRow("identify") << QStringList{"identify"} << -1 << "identify"
                              << "";
    // An unknown command, a backup with no file and an identify given a file are all usage errors,
    // exit 2.
    QTest::newRow("unknown command") << QStringList{"erase"} << 2 << ""
                                     << "";
    QTest::newRow("backup without file") << QStringList{"backup"} << 2 << ""
                                         << "";
    QTest::newRow("identify with file") << QStringList{"identify", "a.cal"} << 2 << ""
                                        << "";
    // Two link options at once are refused.
    QTest::newRow("two links") << QStringList{"identify", "--gpib", "4", "--usb", "A1"} << 2 << ""
                               << "";
    QTest::newRow("spec-restore --yes")
        << QStringList{"spec-restore", "--yes", "a.spec"} << -1 << "spec-restore"
        << "a.spec";
    QTest::newRow("spec-backup without file") << QStringList{"spec-backup"} << 2 << ""
                                              << "";
    // A link option with no command is refused too.
    QTest::newRow("link without command") << QStringList{"--port", "/dev/x"} << 2 << ""
                                          << "";
}

// The program name is put in front as argv[0]. value_or(-1) maps "goes on" onto the table's -1, so
// one compare covers both cases.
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
    // The text file must equal CommandsHelpText exactly, and the built program's --help output
    // must contain that text.
    const QByteArray docs = readAll(QStringLiteral(K500_SOURCE_DIR "/docs/k500setup-commands.txt"));
    QCOMPARE(QString::fromUtf8(docs), CommandsHelpText());
    QProcess p;
    p.start(QStringLiteral(K500SETUP_PATH), {"--help"});
    QVERIFY(p.waitForFinished(10000));
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(CommandsHelpText()));

    // The manual page says all that, and more: every command that begins a line of the help
    // (as its own entry) and every option the help names.
    const QString page =
        QString::fromUtf8(readAll(QStringLiteral(K500_SOURCE_DIR "/packaging/k500setup.1.in")));
    // Roff writes a hyphen as a backslash and a hyphen, so names are converted before they are
    // searched for in the page: "--yes" becomes "\-\-yes".
    const auto roff = [](QString name) { return name.replace('-', QStringLiteral("\\-")); };
    QSet<QString> commands;
    // These options must be in the page whether or not the help patterns below find them.
    QSet<QString> options{"--trace",    "--port", "--gpib", "--usb",
                          "--ethernet", "--yes",  "--help", "--version"};
    const QString help = CommandsHelpText();
    // A command is a lowercase word at the start of a help line after exactly two spaces. A third
    // space fails the [a-z] match, so deeper lines do not count as commands.
    for (const QRegularExpressionMatch& m :
         QRegularExpression("^  ([a-z][a-z-]*)", QRegularExpression::MultilineOption)
             .globalMatch(help))
        commands.insert(m.captured(1));
    // Every --word anywhere in the help counts as an option.
    for (const QRegularExpressionMatch& m : QRegularExpression("--[a-z][a-z-]*").globalMatch(help))
        options.insert(m.captured(0));
    // These names guard the patterns themselves: if the help's layout changed so that a pattern
    // missed them, the sets would shrink and the page checks would pass on less.
    for (const QString& named :
         {"identify", "spec-restore", "records", "import", "drift", "report"})
        QVERIFY2(commands.contains(named), qPrintable(named));
    for (const QString& named : {"--accept-unusual", "--export", "--limit-ppm", "--paper"})
        QVERIFY2(options.contains(named), qPrintable(named));
    // Each command must open a .B or a .BI line (BI? takes both), followed by a word boundary, so
    // "spec-restore" does not match a "spec-restore-x" entry.
    for (const QString& command : commands)
        QVERIFY2(page.contains(QRegularExpression(
                     "^\\.BI? " + QRegularExpression::escape(roff(command)) + "\\b",
                     QRegularExpression::MultilineOption)),
                 qPrintable(command));
    for (const QString& option : options)
        QVERIFY2(page.contains(roff(option)), qPrintable(option));
    // Each exit status, from 0 to 3 and 128 plus a signal's number, needs a bold line of its own.
    for (const QString& status :
         QStringList{".B 0\n", ".B 1\n", ".B 2\n", ".B 3\n", ".BI 128+ n\n"})
        QVERIFY2(page.contains(status), qPrintable(status));
    // The page must have these sections and must name the backups folder and XDG_DATA_HOME.
    for (const QString& section :
         QStringList{".SH COMMANDS", ".SH EXIT STATUS", ".SH FILES", ".SH ENVIRONMENT",
                     ".SH EXAMPLES", "K500SETUP/backups", "XDG_DATA_HOME"})
        QVERIFY2(page.contains(section), qPrintable(section));
}

void TestCommands::identify() {
    // identify prints the identity reply as it came, with one line end, and sends nothing but
    // *IDN?.
    Cli c;
    QCOMPARE(c.run({"identify"}), 0);
    QCOMPARE(c.out, QString("Raroredodi,K524,100123,V2.04\n"));
    QCOMPARE(c.sent(), QStringList{"*IDN?"});
}

void TestCommands::gpibAddressOutsideTheOptionsRange_data() {
    QTest::addColumn<QString>("address");
    // 0 and 25 lie just outside 1 to 24, and "x" is no number at all.
    QTest::newRow("0") << "0";
    QTest::newRow("25") << "25";
    QTest::newRow("not a number") << "x";
}

// The command line takes the addresses the options window takes, and sends nothing else.
void TestCommands::gpibAddressOutsideTheOptionsRange() {
    QFETCH(QString, address);
    Cli c;
    // The refusal comes with exit 2 before any exchange, so not even the identity query goes out.
    QCOMPARE(c.run({"identify", "--gpib", address}), 2);
    QVERIFY(c.err.contains(address + " is not a GPIB address (1 to 24)"));
    QVERIFY(c.sent().isEmpty());
}

void TestCommands::backupEqualsTheWindowsFile() {
    Cli c;
    // Range 5 factor 1 is set to -77, which both files must show as ",-77," on the 005 line.
    QVERIFY(c.data().setFactor(5, 1, -77)); // not just the factory values
    QCOMPARE(c.run({"backup", c.path("cli.cal")}), 0);
    // A backup is the identity query and then one CAL:PRINT per range, nothing more.
    QCOMPARE(c.sent(), QStringList{"*IDN?"} + prints());
    // Progress goes to standard error and reaches the last range.
    QVERIFY(c.err.contains("Range 149 of 149"));

    // The window gets its own link to the same simulator, reads every range, then saves through
    // the fixture's queued dialog answer.
    SerialPortObject port(&c.f.context->settings());
    port.setCommPort(3);
    c.f.context->activeDriver()->SetCommControl(&port);
    auto* w = c.f.context->window<FormCalFactors>([&] { return new FormCalFactors(*c.f.context); });
    w->show();
    QTest::mouseClick(w->findChild<QPushButton*>("Command_LoadAllCalFactors"), Qt::LeftButton);
    // The save answer is queued before the click, because the click opens the dialog.
    c.f.dialogs->saveAnswers << c.path("window.cal");
    QTest::mouseClick(w->findChild<QPushButton*>("Command_FileSave"), Qt::LeftButton);
    const QByteArray window = readAll(c.path("window.cal"));
    QVERIFY(window.contains("005: ") && window.contains(",-77,"));
    // The command line's backup and the window's saved file must be the same bytes.
    QCOMPARE(readAll(c.path("cli.cal")), window);
}

void TestCommands::compare() {
    Cli c;
    // A backup made just now matches the calibrator, so compare prints nothing, exits 0 and stores
    // nothing.
    QCOMPARE(c.run({"backup", c.path("b.cal")}), 0);
    QCOMPARE(c.run({"compare", c.path("b.cal")}), 0);
    QVERIFY(c.out.isEmpty());
    QCOMPARE(c.sent(), QStringList{"*IDN?"} + prints()); // compare stores nothing

    // The file's value of range 2 factor 0, which the difference line must show in its file
    // column.
    const qint32 before = c.data().factors(2).value(0);
    QVERIFY(c.data().setFactor(2, 0, 4321));
    QVERIFY(c.data().setFactor(41, 2, 120));
    // Two changed values give exit 1, a header and one tab-separated line per difference in range
    // order: label, factor index, file value, calibrator value. Range 2's line thus ends in a tab,
    // 0, a tab, the old value, a tab, and 4321.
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
    // Backups go to a folder inside the test's folder, so the single file written there can be
    // checked.
    c.f.context->setBackupFolder(c.path("backups"));
    QCOMPARE(c.run({"backup", c.path("before.cal")}), 0);
    QByteArray file = readAll(c.path("before.cal"));
    QList<QByteArray> lines = file.split('\n');
    const qint32 old3 = c.data().factors(3).value(1);
    const qint32 old101 = c.data().factors(101).value(61);
    // lines[2] is range 3's line; the old value of factor 1, with its commas around it, becomes
    // 555.
    lines[2].replace("," + QByteArray::number(old3) + ",", ",555,");
    // Range 101's line is lines[100].
    QList<QByteArray> values = lines[100].split(',');
    values[62] = "-9"; // index 61 of range 101: the label and " " take field 0
    lines[100] = values.join(',');
    WriteTestFile(c.path("changed.cal"), lines.join('\n'));

    // With --yes nothing is asked.
    QCOMPARE(c.run({"restore", "--yes", c.path("changed.cal")}), 0);
    // A store names factor, range and value, in that order: factor 1 of range 3 goes out as
    // "1,3,555". Only the two changed values are sent.
    QCOMPARE(c.setCals(),
             (QStringList{"CALIBRATION:SETCAL 1,3,555", "CALIBRATION:SETCAL 61,101,-9"}));
    QCOMPARE(c.sent().first(), QString("*IDN?"));
    // All 149 reads come straight after the identity query, before any store.
    QCOMPARE(c.sent().mid(1, 149), prints()); // read before anything is stored
    // The last command leaves setup mode, and the simulator's mode is back to none.
    QCOMPARE(c.sent().last(), QString("CAL:PASSWORD 0"));
    QCOMPARE(c.data().factors(3).value(1), 555);
    QCOMPARE(c.data().factors(101).value(61), -9);
    QCOMPARE(c.sim.model.mode(), Mode::None);

    // Exactly one backup, named after the calibrator's model, serial and a time stamp, holding
    // what the backup taken just before held.
    const QStringList backups = QDir(c.path("backups")).entryList(QDir::Files);
    QCOMPARE(backups, QStringList{"K524-100123-20270301-090500.cal"});
    QCOMPARE(readAll(c.path("backups/") + backups[0]), readAll(c.path("before.cal")));
    QVERIFY(c.err.contains("backed up to"));
    // Makes sure the file really differed, so the two stores could not have been skipped for
    // holding the same values.
    QVERIFY(old3 != 555 && old101 != -9);
}

void TestCommands::nothingToStore_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("said");
    // restore of a file equal to the calibrator reports 0 of 0 changed values.
    QTest::newRow("restore of what the calibrator holds") << "restore"
                                                          << "0 of 0 changed values stored";
    // spec-restore of a file with rows but no values reports 0 of 0 values.
    QTest::newRow("spec-restore of a file without values") << "spec-restore"
                                                           << "0 of 0 values stored";
}

// With nothing to store the calibrator is never unlocked: no access code, nothing to leave.
void TestCommands::nothingToStore() {
    QFETCH(QString, command);
    QFETCH(QString, said);
    Cli c;
    // restore gets a fresh backup, equal to the calibrator; spec-restore gets a file with every
    // row and no values.
    const QString file = c.path(command == "restore" ? "same.cal" : "empty.spec");
    if (command == "restore")
        QCOMPARE(c.run({"backup", file}), 0);
    else
        WriteTestFile(file, validSpec());
    QCOMPARE(c.run({command, "--yes", file}), 0);
    QVERIFY2(c.err.contains(said), qPrintable(c.err.right(300)));
    const QStringList sent = c.sent();
    // Some exchange did take place, so the absence below means something.
    QVERIFY(!sent.isEmpty());
    // None of the access commands may appear: neither the setup-mode or calibration-mode unlock
    // nor the command that leaves setup mode.
    for (const QString& code :
         {"SYSTEM:PASSWORD 5820163", "CALIBRATE:PASSWORD 6917", "CAL:PASSWORD 0"})
        QVERIFY2(!sent.contains(code), qPrintable(code));
}

void TestCommands::restoreAsks_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("stored");
    // Answers are trimmed and their case is ignored, so " YES " is a yes. An empty line, or no
    // input at all, counts as no.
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
    // One value, 7 for factor 0 of range 1, so a yes stores exactly "0,1,7".
    WriteTestFile(c.path("one.cal"), validCal({{1, "7,"}}));
    c.answers = answers;
    QCOMPARE(c.run({"restore", c.path("one.cal")}), 0);
    // The question is the first thing written to standard error.
    QVERIFY(c.err.startsWith("Store the calibration factors of"));
    QCOMPARE(c.setCals(), stored ? QStringList{"CALIBRATION:SETCAL 0,1,7"} : QStringList{});
    // Declined, the command stops after the identity query: the ranges are read only after a yes.
    if (!stored)
        QCOMPARE(c.sent(), QStringList{"*IDN?"});
}

// The backups folder cannot be made (a file stands in its place): --yes does not go on; a
// technician asked may.
void TestCommands::restoreWithoutABackup_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("exit");
    QTest::addColumn<bool>("stored");
    // --yes cannot answer the question about going on without a backup, so the command stops with
    // exit 3.
    QTest::newRow("--yes stops") << QStringList{"--yes"} << QStringList{} << 3 << false;
    // The first answer agrees to the store; the second declines to go on without a backup.
    QTest::newRow("No stops") << QStringList{} << QStringList{"y", "n"} << 3 << false;
    QTest::newRow("Yes goes on") << QStringList{} << QStringList{"y", "y"} << 0 << true;
}

void TestCommands::restoreWithoutABackup() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, answers);
    QFETCH(int, exit);
    QFETCH(bool, stored);
    Cli c;
    // A plain file named "blocked" makes "blocked/backups" impossible to create.
    WriteTestFile(c.path("blocked"), "a file, not a folder");
    c.f.context->setBackupFolder(c.path("blocked/backups"));
    WriteTestFile(c.path("one.cal"), validCal({{1, "7,"}}));
    c.answers = answers;
    QCOMPARE(c.run(QStringList{"restore"} + arguments + QStringList{c.path("one.cal")}), exit);
    QVERIFY(c.err.contains("The calibration factors could not be backed up first. Go on anyway?"));
    QCOMPARE(c.setCals(), stored ? QStringList{"CALIBRATION:SETCAL 0,1,7"} : QStringList{});
    // The setup-mode unlock is sent exactly when the store goes ahead.
    QCOMPARE(c.sent().contains("SYSTEM:PASSWORD 5820163"), stored);
}

void TestCommands::specBackupEqualsTheWindowsFile() {
    Cli c;
    // Row 5 column 3 is set to 12.25, which both files must show as ",12.25,".
    c.sim.model.spec().setValue(5, 3, 12.25); // not just the factory values
    QCOMPARE(c.run({"spec-backup", c.path("cli.spec")}), 0);
    // spec-backup reads the whole table with one "ps" after the identity query.
    QCOMPARE(c.sent(), (QStringList{"*IDN?", "ps"}));

    FormSpecifications* w = c.specWindow();
    c.f.dialogs->saveAnswers << c.path("window.spec");
    QTest::mouseClick(w->findChild<QPushButton*>("Command_FileSave"), Qt::LeftButton);
    const QByteArray window = readAll(c.path("window.spec"));
    // The version line and 70 rows make 71 line ends.
    QCOMPARE(window.count("\r\n"), 71);
    QVERIFY(window.contains(",12.25,"));
    QCOMPARE(readAll(c.path("cli.spec")), window);
}

void TestCommands::specBackupRefusesUnreadRows_data() {
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("rows");
    // Row 13 is dropped and row 40 gets noise, so both must be named.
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
    // The simulator's own "ps" reply is the starting point for both faults.
    QByteArray listing = c.sim.model.handle("ps");
    if (cut) {
        // The line is cut 20 bytes past the start of "R069", so rows 69 and 70 never arrive whole.
        c.sim.server.setFaults({.cutAt = int(listing.indexOf("R069")) + 20});
    } else {
        // Split at carriage returns, index 39 is row 40 and index 12 is row 13. The stray byte
        // goes into row 40 before row 13 is removed, so the indexes still match the rows.
        QList<QByteArray> lines = listing.split('\r');
        lines[39].insert(6, '\xa5');
        lines.removeAt(12);
        c.sim.model.setFixedReply("ps", lines.join('\r'));
    }
    // Exit 2, one "ps" only, and no output file at all.
    QCOMPARE(c.run({"spec-backup", c.path("out.spec")}), 2);
    QCOMPARE(c.sent(), (QStringList{"*IDN?", "ps"}));
    QVERIFY2(c.err.contains(rows + "; nothing written"), qPrintable(c.err));
    QVERIFY(!QFile::exists(c.path("out.spec")));
}

void TestCommands::specRestore_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("stored");
    // With --yes the table is stored; answering "n" stores nothing.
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
    // Row 70 is lines[70]. Field 1 is column 0, and its leading space is read past: the value
    // stored is 42.
    fields[1] = " 42";
    lines[70] = fields.join(',');
    // The version line changes as well; the information record the calibrator keeps takes it up.
    lines[0] = "Version 7b9x\r";
    WriteTestFile(c.path("changed.spec"), lines.join('\n'));
    // The value of row 3 column 1, the place field 2 of that row is stored to, sent as
    // "Ws3,1,123.5".
    const double old3 = c.sim.model.spec().value(3, 1);

    c.answers = answers;
    QCOMPARE(c.run(QStringList{"spec-restore"} + arguments + QStringList{c.path("changed.spec")}),
             0);
    if (!stored) {
        // Declined: only the identity query, and the row keeps its value.
        QVERIFY(c.err.startsWith("Store the specifications of"));
        QCOMPARE(c.sent(), QStringList{"*IDN?"});
        QCOMPARE(c.sim.model.spec().value(3, 1), old3);
        return;
    }
    QVERIFY(old3 != 123.5);
    QCOMPARE(c.sim.model.spec().value(3, 1), 123.5);
    QCOMPARE(c.sim.model.spec().value(70, 0), 42.0);
    QCOMPARE(c.sim.model.spec().information(), QByteArray("Spec 7b9 01/03/27"));
    QCOMPARE(c.sim.model.mode(), Mode::None);
    const QStringList cli = c.sent();
    // This test sets no backup folder, and the calibration-mode unlock follows the identity query
    // directly, with no table read first.
    QCOMPARE(cli.mid(0, 2), (QStringList{"*IDN?", "CALIBRATE:PASSWORD 6917"}));
    // Values go out as "Ws" then row, column and value; " 42" is sent as 42 with no space.
    QVERIFY(cli.contains("Ws3,1,123.5") && cli.contains("Ws70,0,42"));

    // The window loads and saves the same file. After its first reading the log is cleared, and
    // its commands must equal the command line's from the unlock on.
    FormSpecifications* w = c.specWindow();
    c.sim.model.clearCommandLog();
    QVERIFY(w->FileLoad(c.path("changed.spec")));
    QVERIFY(w->Command_SaveAll_Click());
    QCOMPARE(cli.mid(1), c.sent());
}

void TestCommands::silentCalibrator_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("identify") << QStringList{"identify"} << QStringList{"*IDN?"};
    QTest::newRow("backup") << QStringList{"backup", "out.cal"} << QStringList{"*IDN?"};
    QTest::newRow("restore") << QStringList{"restore", "--yes", "in.cal"} << QStringList{"*IDN?"};
    QTest::newRow("spec-backup") << QStringList{"spec-backup", "out.spec"} << QStringList{"*IDN?"};
    QTest::newRow("spec-restore") << QStringList{"spec-restore", "--yes", "in.spec"}
                                  << QStringList{"*IDN?"};
}

// Gives up at the first command left unanswered, writes no file and stores nothing.
void TestCommands::silentCalibrator() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, sent);
    Cli c;
    c.f.context->setBackupFolder(c.path("backups"));
    WriteTestFile(c.path("in.cal"), validCal({{1, "7,"}}));
    WriteTestFile(c.path("in.spec"), validSpec({{1, "7,"}}));
    // The simulator answers nothing at all.
    c.sim.server.setFaults({.silent = true});
    // File names become paths in the test folder: the in files are ready, and the out files must
    // not appear.
    for (QString& a : arguments)
        if (a.endsWith(".cal") || a.endsWith(".spec"))
            a = c.path(a);
    // Exit 2 after the identity query alone, and no other command.
    QCOMPARE(c.run(arguments), 2);
    QCOMPARE(c.sent(), sent);
    QVERIFY(!QFile::exists(c.path("out.cal")) && !QFile::exists(c.path("out.spec")));
    // Not even the backups folder is created.
    QVERIFY(!QFile::exists(c.path("backups")));
    QVERIFY(c.err.contains("did not answer"));
}

void TestCommands::fileErrors_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::newRow("compare: missing") << "compare" << QByteArray();
    QTest::newRow("restore: missing") << "restore" << QByteArray();
    // The length 14 is given, so the NUL in the middle of the literal is kept rather than ending
    // it.
    QTest::newRow("restore: NUL byte") << "restore" << QByteArray("001: x , 1,\0\r\n", 14);
    QByteArray tooLong;
    // 151 lines, more than the 149 ranges.
    for (int i = 1; i <= 151; ++i)
        tooLong += QByteArray::number(i) + " , 1,\r\n";
    QTest::newRow("restore: more than 149 lines") << "restore" << tooLong;
    QTest::newRow("spec-restore: missing") << "spec-restore" << QByteArray();
    QByteArray tooManyRows;
    // One row more than kSpecFileMaxRows.
    for (int i = 1; i <= kSpecFileMaxRows + 1; ++i)
        tooManyRows += "r , 1,\n";
    QTest::newRow("spec-restore: too many rows") << "spec-restore" << tooManyRows;
}

void TestCommands::fileErrors() {
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);
    Cli c;
    // The spec commands get a .spec name, the others .cal.
    const QString file = c.path(command.startsWith("spec-") ? "f.spec" : "f.cal");
    // Empty bytes write no file, so these rows cover a missing file; an empty file is a row of
    // refusedFilesSendNothing.
    if (!bytes.isEmpty())
        WriteTestFile(file, bytes);
    // A file that cannot be used gives exit 3 before any exchange, not even the identity query,
    // and the message names the file.
    QCOMPARE(c.run({command, "--yes", file}), 3);
    QVERIFY(c.sent().isEmpty());
    QVERIFY(c.err.contains(file));
}

void TestCommands::backupNamesAndPruning() {
    const QDateTime when(QDate(2026, 12, 7), QTime(6, 52, 3));
    // Model and serial come from the second and third fields of the identity, followed by the time
    // as yyyyMMdd-HHmmss and ".cal".
    QCOMPARE(BackupFileName("Raroredodi,K524,100123,V2.04", when),
             QString("K524-100123-20261207-065203.cal"));
    // The fields are trimmed at their ends, and inner spaces, slashes and colons become
    // underscores: " K 5/24 " gives "K_5_24" and "12:3" gives "12_3".
    QCOMPARE(BackupFileName("Maker, K 5/24 ,12:3,V1", when),
             QString("K_5_24-12_3-20261207-065203.cal"));
    // An identity without those fields gives an empty name.
    QVERIFY(BackupFileName("TIMEOUT", when).isEmpty());

    QTemporaryDir dir;
    QStringList names;
    // Five stamped backups of one calibrator, one day apart.
    for (int day = 1; day <= 5; ++day)
        names << QStringLiteral("K524-1-202701%1-120000.cal").arg(day, 2, 10, QChar('0'));
    names << "K524-1-20270105-120000-2.cal" // the second within that second: the newest
          << "mine.cal"
          << "K524-1-notastamp.cal";
    for (const QString& n : names)
        WriteTestFile(dir.filePath(n), "x");
    // Six stamped files and a limit of 3: the three oldest are removed, and the "-2" file counts
    // as the newest. Files whose names carry no stamp are never removed.
    PruneBackups(dir.path(), 3);
    // entryList sorts by name, so the "-2" file comes before the plain stamp of the same second.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{"K524-1-20270104-120000.cal", "K524-1-20270105-120000-2.cal",
                          "K524-1-20270105-120000.cal", "K524-1-notastamp.cal", "mine.cal"}));
}

// The real program against the real simulator, with no display of any kind.
void TestCommands::runsWithoutADisplay() {
    QTemporaryDir dir;
    QProcess sim;
    // The simulator offers a pseudo-terminal at "pty" and prints a line once it is ready.
    sim.start(QStringLiteral(K500SIM_PATH), {"--pty", dir.filePath("pty")});
    QVERIFY(sim.waitForReadyRead(10000));
    // The same environment the Program helper builds: no display, with settings and data in the
    // temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    QProcess cli;
    cli.setProcessEnvironment(env);
    // --port names the pty directly, with no stored settings.
    cli.start(QStringLiteral(K500SETUP_PATH),
              {"backup", "--port", dir.filePath("pty"), dir.filePath("out.cal")});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray file = readAll(dir.filePath("out.cal"));
    // One line per range, starting at range 001.
    QCOMPARE(file.count("\r\n"), 149);
    QVERIFY(file.startsWith("001: "));
    QVERIFY(cli.readAllStandardError().contains("Range 149 of 149"));
    // The simulator must end within 5 s of being asked to.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

void TestCommands::refusedFilesSendNothing_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    QMap<int, QByteArray> everyRange;
    // Every range holds three values, so the rows below can cut and reorder a complete file.
    for (int r = 1; r <= 149; ++r)
        everyRange.insert(r, "1,22,333,");
    const QByteArray full = validCal(everyRange);
    // A .spec file given to restore fails on its first line, the version line.
    QTest::newRow("restore: a .spec file")
        << "restore" << validSpec({{2, "5,"}}) << "line 1: begins \"Version 2.0\"";
    // A .cal file given to spec-restore fails on its first label.
    QTest::newRow("spec-restore: a .cal file")
        << "spec-restore" << validCal({{1, "5,"}})
        << "line 1: the label \"" + RangeRowLabel(1) + "\" is not that of row 1";
    QTest::newRow("restore: empty file") << "restore" << QByteArray() << "the file is empty";
    const qsizetype line100End = full.indexOf("\r\n", full.indexOf("\r\n100: ") + 2);
    QTest::newRow("restore: cut short in line 100")
        << "restore" << full.left(line100End - 1) << "line 100: ends in \"333\" with no comma";
    QTest::newRow("restore: 30 lines")
        << "restore" << full.left(full.indexOf("\r\n031: ") + 2) << "the file ends after line 30";
    QTest::newRow("restore: a bad value on line 90")
        << "restore" << validCal({{1, "7,"}, {90, "1,12x,3,"}}) << "line 90: value 2 (\"12x\")";
    // The reader trims spaces only: a tab among them is a value, and no number.
    QTest::newRow("restore: a value of blanks and a tab")
        << "restore" << validCal({{1, "7,"}, {40, "1, \t ,3,"}}) << "line 40: value 2 (\"\t\")";
    QList<QByteArray> lines = full.split('\n');
    std::swap(lines[1], lines[6]);
    QTest::newRow("restore: a line out of its place")
        << "restore" << lines.join('\n') << "line 2: begins \"007: ";
    // One more line, a 150th.
    QTest::newRow("compare: 150 lines") << "compare" << full + "150: x , 1,\r\n"
                                        << "line 150: the file goes on past line 149";
    const QByteArray spec = validSpec({{1, "5,"}});
    // Advances past 31 line ends, one for the version line and one for each of rows 1 to 30, so
    // spec.left(row31) stops after row 30.
    qsizetype row31 = 0;
    for (int i = 0; i < 31; ++i)
        row31 = spec.indexOf("\r\n", row31) + 2;
    QTest::newRow("spec-restore: 30 rows")
        << "spec-restore" << spec.left(row31) << "the file ends after row 30 (line 31)";
    QTest::newRow("spec-restore: a value that is no number")
        << "spec-restore" << validSpec({{12, "1.5,abc,"}}) << "line 13: value 2 (\"abc\")";
    // Fifteen values in row 3, one more than a row's 14.
    QTest::newRow("spec-restore: 15 values")
        << "spec-restore" << validSpec({{3, QByteArray("1,").repeated(15)}})
        << "line 4: holds more than 14 values";
}

// A file is checked whole before anything is sent: nothing reaches the calibrator, no backup
// is made, and the message names the line and why. The windows' "Load from File" refuses the
// same files with the same words.
void TestCommands::refusedFilesSendNothing() {
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    Cli c;
    c.f.context->setBackupFolder(c.path("backups"));
    const QString file = c.path("in.file");
    WriteTestFile(file, bytes);
    // Refused files give exit 3.
    QCOMPARE(c.run({command, "--yes", file}), 3);
    // The message starts with the file's path, then a colon and the reason.
    QVERIFY2(c.err.contains(file + ": " + why), qPrintable(c.err));
    QVERIFY(c.err.contains("nothing was sent"));
    QVERIFY(c.sent().isEmpty());
    // No backup folder was made.
    QVERIFY(!QFile::exists(c.path("backups")));

    // The specifications window's FileLoad fails, and its last message gives the same reason.
    if (command == "spec-restore") {
        FormSpecifications* w = c.specWindow();
        QVERIFY(!w->FileLoad(file));
        const QString shown = c.f.dialogs->texts().last();
        QVERIFY2(shown.startsWith("Error loading specifications: ") && shown.contains(why),
                 qPrintable(shown));
        return;
    }
    // The factors window's "Load from File", with the dialog answered, shows the same reason in
    // its first message and sends nothing. The log is cleared after the window is shown so that
    // only the load counts.
    SerialPortObject port(&c.f.context->settings());
    port.setCommPort(3);
    c.f.context->activeDriver()->SetCommControl(&port);
    auto* w = c.f.context->window<FormCalFactors>([&] { return new FormCalFactors(*c.f.context); });
    w->show();
    c.sim.model.clearCommandLog();
    c.f.dialogs->openAnswers << file;
    QTest::mouseClick(w->findChild<QPushButton*>("Command_FileLoad"), Qt::LeftButton);
    const QString shown = c.f.dialogs->texts().value(0);
    QVERIFY2(shown.startsWith("Calibration Settings Not Loaded") && shown.contains(why),
             qPrintable(shown));
    QVERIFY(c.sent().isEmpty());
}

void TestCommands::foreignInstrument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("identify") << QStringList{"identify"};
    QTest::newRow("backup") << QStringList{"backup", "out.cal"};
    QTest::newRow("compare") << QStringList{"compare", "in.cal"};
    QTest::newRow("restore") << QStringList{"restore", "--yes", "in.cal"};
    QTest::newRow("spec-backup") << QStringList{"spec-backup", "out.spec"};
    QTest::newRow("spec-restore") << QStringList{"spec-restore", "--yes", "in.spec"};
}

// Whatever answers is asked who it is first; an instrument the K500 driver does not take is
// told by its identity and sent nothing more.
void TestCommands::foreignInstrument() {
    QFETCH(QStringList, arguments);
    Cli c;
    c.f.context->setBackupFolder(c.path("backups"));
    WriteTestFile(c.path("in.cal"), validCal({{1, "7,"}}));
    WriteTestFile(c.path("in.spec"), validSpec({{1, "7,"}}));
    // Every identity query gets another maker's reply.
    c.sim.model.setFixedReply("*IDN?", "Othermaker,DMM4000,77,1.0\r");
    // Every argument with a dot is a file name and becomes a path in the test folder.
    for (QString& a : arguments)
        if (a.contains('.'))
            a = c.path(a);
    // Exit 2, the identity query only, and the reply is quoted in the message.
    QCOMPARE(c.run(arguments), 2);
    QCOMPARE(c.sent(), QStringList{"*IDN?"});
    QVERIFY2(
        c.err.contains("not a K500-series calibrator: it answered \"Othermaker,DMM4000,77,1.0\""),
        qPrintable(c.err));
    QVERIFY(!QFile::exists(c.path("out.cal")) && !QFile::exists(c.path("out.spec")));
    QVERIFY(!QFile::exists(c.path("backups")));
}

void TestCommands::interruptedCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("signalAfter"); // the command after which the signal comes
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("recorded"); // the last service record, kind and outcome
    // The file gives ranges 1 to 5 the values 1, 2, 3 for factors 0 to 2, so 15 values differ.
    // Stores go range by range, so "1,3,2" (factor 1 of range 3) is the 8th.
    QTest::newRow("restore, storing")
        << "restore"
        << "CALIBRATION:SETCAL 1,3,2" << SIGINT
        << "interrupted by SIGINT: 8 of 15 changed values stored, then setup mode left"
        << "store cancelled";
    // A signal while reading, before any store, reports how many ranges were read and leaves no
    // service record.
    QTest::newRow("restore, reading")
        << "restore"
        << "CAL:PRINT 10" << SIGTERM
        << "interrupted by SIGTERM: 10 of 149 ranges read; nothing stored"
        << "";
    // Rows 1 to 5 each get three values, 15 in all. "Ws2,0,1", row 2 column 0, is the 4th, and
    // "Ws5,2,3" is the 15th.
    QTest::newRow("spec-restore, storing")
        << "spec-restore"
        << "Ws2,0,1" << SIGHUP
        << "interrupted by SIGHUP: 4 of 15 values stored, then calibration mode left; the "
           "information record was not written"
        << "spec-store cancelled";
    // Every value stored: the information record that dates them is not.
    QTest::newRow("spec-restore, after the last value")
        << "spec-restore"
        << "Ws5,2,3" << SIGINT
        << "interrupted by SIGINT: 15 of 15 values stored, then calibration mode left; the "
           "information record was not written"
        << "spec-store cancelled";
    // The last range read, nothing stored yet: the calibrator is never unlocked at all.
    QTest::newRow("restore, after the last range")
        << "restore"
        << "CAL:PRINT 149" << SIGTERM << "interrupted by SIGTERM: nothing stored"
        << "store cancelled";
    // backup reports the ranges read and writes no file.
    QTest::newRow("backup, reading")
        << "backup"
        << "CAL:PRINT 3" << SIGINT << "interrupted by SIGINT: 3 of 149 ranges read; nothing written"
        << "read cancelled";
}

// A signal ends the command after the exchange under way: the access mode is left, how far it
// got is said, and the exit code is 128 + the signal's number.
void TestCommands::interruptedCommand() {
    QFETCH(QString, command);
    QFETCH(QString, signalAfter);
    QFETCH(int, signal);
    QFETCH(QString, said);
    QFETCH(QString, recorded);
    Cli c;
    c.f.context->setBackupFolder(c.path("backups"));
    KeptRecords kept;
    c.f.context->setRecorder(&kept);
    QMap<int, QByteArray> values;
    for (int r = 1; r <= 5; ++r)
        values.insert(r, "1,2,3,");
    WriteTestFile(c.path("in.cal"), validCal(values));
    WriteTestFile(c.path("in.spec"), validSpec(values));
    // Reports the signal from the moment the chosen command is in the simulator's log, and 0
    // before it.
    c.interrupted = [&c, signalAfter, signal] {
        return c.sent().contains(signalAfter) ? signal : 0;
    };
    // spec-restore reads in.spec, backup writes out.cal, and restore reads in.cal.
    const QString file = c.path(command == "spec-restore" ? "in.spec"
                                : command == "backup"     ? "out.cal"
                                                          : "in.cal");
    QStringList arguments{command, file};
    // backup asks nothing, so --yes goes only to the others.
    if (command != "backup")
        arguments.insert(1, "--yes");
    // The exit code is 128 plus the signal's number: 130 for SIGINT.
    QCOMPARE(c.run(arguments), 128 + signal);
    QVERIFY2(c.err.contains(said), qPrintable(c.err.right(300)));
    QCOMPARE(c.sim.model.mode(), Mode::None);
    const QStringList sent = c.sent();
    const qsizetype at = sent.indexOf(signalAfter);
    QVERIFY(at >= 0);
    // Nothing after the signal but leaving the access mode.
    const bool inMode = signalAfter.startsWith("CALIBRATION") || signalAfter.startsWith("Ws");
    const QStringList after = inMode ? QStringList{"CAL:PASSWORD 0"} : QStringList();
    QCOMPARE(sent.mid(at + 1), after);
    if (!inMode)
        QVERIFY(!sent.contains("SYSTEM:PASSWORD 5820163"));
    // No backup file is written, however far the command got.
    QVERIFY(!QFile::exists(c.path("out.cal")));
    // The last service record: a cancelled store or read, and none for a restore stopped while it
    // was still reading.
    QCOMPARE(kept.last(), recorded);
}

// Ctrl-C in the middle of a restore, to the program itself: it finishes the value under way,
// takes the calibrator out of setup mode and ends with 130; a second Ctrl-C changes nothing.
void TestCommands::sigintMidRestore() {
    Program p;
    // With --log the simulator writes each command it receives to sim.log, one per line.
    QVERIFY(p.startSim({"--pty", p.path("pty"), "--log", p.path("sim.log")}));
    QMap<int, QByteArray> values;
    // Six values on every range, stored despite their distance from the calibrator's because of
    // --accept-unusual below.
    for (int r = 1; r <= 149; ++r)
        values.insert(r, "11,22,33,44,55,66,");
    WriteTestFile(p.path("in.cal"), validCal(values));
    // Standard error becomes the read channel, so waitForReadyRead wakes on the progress text.
    p.cli.setReadChannel(QProcess::StandardError);
    // Values nothing like the calibrator's: the guard lets them through when told to.
    p.start({"restore", "--yes", "--accept-unusual", "--port", p.path("pty"), p.path("in.cal")});
    QByteArray err;
    // Waits until progress reaches value 20, or until 30 s pass with no new output.
    while (!err.contains("Value 20 of") && p.cli.waitForReadyRead(30000))
        err += p.cli.readAllStandardError();
    QVERIFY2(err.contains("Value 20 of"), err.constData());
    // Two SIGINTs in a row: the second must not cut short leaving setup mode.
    QCOMPARE(::kill(pid_t(p.cli.processId()), SIGINT), 0);
    QCOMPARE(::kill(pid_t(p.cli.processId()), SIGINT), 0);
    QVERIFY(p.cli.waitForFinished(30000));
    err += p.cli.readAllStandardError();
    QCOMPARE(p.cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.cli.exitCode(), 130);
    QVERIFY2(err.contains("interrupted by SIGINT: ") && err.contains("then setup mode left"),
             err.constData());
    const QList<QByteArray> log = readAll(p.path("sim.log")).trimmed().split('\n');
    // The last command the simulator got leaves setup mode.
    QCOMPARE(log.last(), QByteArray("CAL:PASSWORD 0"));
    // The bound is 149 + 2 + 894 = 1045, a full run's reads and stores and two more commands;
    // staying under it shows the stores stopped early.
    QVERIFY(log.size() < 149 + 2 + 149 * 6);
}

// Ctrl-C while restore waits for its answer ends the program at once: only the identity query
// was sent, nothing needs undoing.
void TestCommands::sigintAtTheQuestion() {
    Program p;
    QVERIFY(p.startSim({"--pty", p.path("pty"), "--log", p.path("sim.log")}));
    WriteTestFile(p.path("in.cal"), validCal({{1, "7,"}}));
    p.cli.setReadChannel(QProcess::StandardError);
    p.start({"restore", "--port", p.path("pty"), p.path("in.cal")});
    QByteArray err;
    // Waits for the question's "[y/N]" before signalling.
    while (!err.contains("[y/N]") && p.cli.waitForReadyRead(30000))
        err += p.cli.readAllStandardError();
    QVERIFY2(err.contains("[y/N]"), err.constData());
    QCOMPARE(::kill(pid_t(p.cli.processId()), SIGINT), 0);
    QVERIFY(p.cli.waitForFinished(10000));
    QCOMPARE(p.cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.cli.exitCode(), 130);
    // The log holds only the identity query.
    QCOMPARE(readAll(p.path("sim.log")), QByteArray("*IDN?\n"));
}

// The records commands hold no calibrator in an access mode, and each database write is a
// transaction: a signal ends them as it ends any program, here while the records server is
// being waited for.
void TestCommands::recordsCommandEndsOnASignal() {
    Program p;
    QTcpServer silent; // takes the connection and never answers
    QVERIFY(silent.listen(QHostAddress("127.0.0.1")));
    // The records database setting points at the silent server's port.
    p.writeSettings(QStringLiteral("Records_Database=postgresql://tech@127.0.0.1:%1/records\n")
                        .arg(silent.serverPort())
                        .toLatin1());
    p.start({"records", "--sync"});
    // The program has connected and is waiting when the signal comes.
    QVERIFY(silent.waitForNewConnection(30000));
    QCOMPARE(::kill(pid_t(p.cli.processId()), SIGTERM), 0);
    QVERIFY(p.cli.waitForFinished(30000));
    // CrashExit: the program ends by the signal itself, with no exit code of its own.
    QCOMPARE(p.cli.exitStatus(), QProcess::CrashExit);
}

// The program judges a restore against the service records it keeps, as its windows do: a value
// far beyond its factor's history (here the backup's reading) stops it before the calibrator
// is unlocked.
void TestCommands::programGuardsRestore() {
    Program p;
    QVERIFY(p.startSim({"--pty", p.path("pty"), "--log", p.path("sim.log")}));
    QCOMPARE(p.run({"backup", "--port", p.path("pty"), p.path("b.cal")}), 0);
    // Split at every comma, field 1 of the whole file is range 1's first value, factor 0, and it
    // gets a minus sign.
    QList<QByteArray> fields = readAll(p.path("b.cal")).split(',');
    const QByteArray gain = fields[1].trimmed(); // range 1, factor 0
    fields[1] = "-" + gain;
    WriteTestFile(p.path("turned.cal"), fields.join(','));
    // Without --accept-unusual the guard refuses with exit 2 and names the value as old -> new.
    QCOMPARE(p.run({"restore", "--yes", "--port", p.path("pty"), p.path("turned.cal")}), 2);
    QVERIFY2(p.err.contains("range 1, factor 0: " + gain + " -> -" + gain) &&
                 p.err.contains("1 unusual value: nothing stored"),
             qPrintable(p.err));
    // The calibrator was never unlocked.
    QVERIFY(!readAll(p.path("sim.log")).contains("SYSTEM:PASSWORD"));
}

void TestCommands::overEveryLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("identifyExit");
    // The foreign GPIB device must fail identify with exit 2; every other link passes.
    QTest::newRow("GPIB") << "gpib" << 0;
    QTest::newRow("GPIB, another maker's instrument") << "gpib foreign" << 2;
    QTest::newRow("GPIB, stored as the link") << "gpib stored" << 0;
    QTest::newRow("USB") << "usb" << 0;
    QTest::newRow("Ethernet") << "ethernet" << 0;
}

// The program over each link against the simulator: it asks who is there, reads every range
// and stores through setup mode.
void TestCommands::overEveryLink() {
    QFETCH(QString, link);
    QFETCH(int, identifyExit);
    Program p;
    QStringList choice;
    if (link.startsWith("gpib")) {
        // K500_GPIBSIM says what answers at GPIB address 15, and K500_GPIBSIM_LOG where the
        // commands sent to it are logged.
        p.env.insert("K500_GPIBSIM", link.contains("foreign") ? "15=foreign" : "15=k500");
        p.env.insert("K500_GPIBSIM_LOG", p.path("gpib.log"));
        // The settings point the GPIB library at the simulator's library. In the stored row GPIB
        // is also the saved interface, so no link option is given.
        p.writeSettings("GPIB_Library=" K500_GPIBSIM_PATH "\n" +
                        QByteArray(link.contains("stored") ? "DVM1_Interface=GPIB\n" : ""));
        if (!link.contains("stored"))
            choice = QStringList{"--gpib", "15"};
    } else if (link == "usb") {
        // The simulator builds a USB tree for a device with serial FT500077, and the two roots
        // make the program look for devices under it.
        QVERIFY(p.startSim({"--usb-tree", p.path("usb"), "--usb-serial", "FT500077"}));
        p.env.insert("K500_SYSFS_ROOT", p.path("usb/sys"));
        p.env.insert("K500_DEV_ROOT", p.path("usb/dev"));
        choice = QStringList{"--usb", "FT500077"};
        // A serial number that is not in the tree fails with exit 2.
        QCOMPARE(p.run({"identify", "--usb", "FT599999"}), 2);
        QVERIFY2(p.err.contains("no USB device with the serial number FT599999 is attached"),
                 qPrintable(p.err));
    } else {
        // A port taken from the process id, between 20000 and 39999, so that runs side by side
        // differ: pid 12345 gives 32345.
        const QString port = QString::number(20000 + QCoreApplication::applicationPid() % 20000);
        QVERIFY(p.startSim({"--module", "127.0.0.2", "--module-port", port}));
        choice = QStringList{"--ethernet", "127.0.0.2:" + port};
    }
    QCOMPARE(p.run(QStringList{"identify"} + choice), identifyExit);
    // The foreign device is sent the identity query and nothing more.
    if (identifyExit != 0) {
        QVERIFY2(p.err.contains("not a K500-series calibrator: it answered \"Othermaker"),
                 qPrintable(p.err));
        QCOMPARE(readAll(p.path("gpib.log")), QByteArray("*IDN?\n"));
        return;
    }
    QVERIFY(p.cli.readAllStandardOutput().startsWith("Raroredodi,K524,"));
    // Abort ends the row at the first failing check, so backup and restore are not checked over
    // GPIB.
    if (link.startsWith("gpib"))
        QEXPECT_FAIL("",
                     "A GPIB exchange reads one reply of at most 128 bytes (ibrd), and the "
                     "reply to CAL:PRINT 21 is longer: the read stops there",
                     Abort);
    QCOMPARE(p.run(QStringList{"backup"} + choice + QStringList{p.path("out.cal")}), 0);
    QCOMPARE(readAll(p.path("out.cal")).count("\r\n"), 149);
    QCOMPARE(p.run(QStringList{"restore", "--yes"} + choice + QStringList{p.path("out.cal")}), 0);
    // Restoring the backup just made finds nothing to change.
    QVERIFY2(p.err.contains("0 of 0 changed values stored"), qPrintable(p.err));
}

// The newest 100 backups of each calibrator are kept: a restore on one never removes
// another's.
void TestCommands::backupsKeptPerCalibrator() {
    Cli c;
    const QString folder = c.path("backups");
    c.f.context->setBackupFolder(folder);
    QDir().mkpath(folder);
    // One hundred backups for each of two serials, a minute apart, named as BackupFileName names
    // them.
    for (int i = 0; i < 100; ++i) {
        const QString stamp =
            QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i * 60).toString("yyyyMMdd-HHmmss");
        WriteTestFile(folder + "/K524-100123-" + stamp + ".cal", "mine");
        WriteTestFile(folder + "/K524-999999-" + stamp + ".cal", "another's");
    }
    // A .spec file with the same prefix, which must survive.
    WriteTestFile(folder + "/K524-100123-20260101-000000.spec", "the table");
    WriteTestFile(c.path("in.cal"), validCal({{1, "7,"}}));
    // The restore adds one backup for serial 100123, making 101; keeping 100 removes its oldest
    // and leaves the other serial's files alone.
    QCOMPARE(c.run({"restore", "--yes", c.path("in.cal")}), 0);
    const QDir dir(folder);
    QCOMPARE(dir.entryList({"K524-999999-*.cal"}).size(), 100);
    const QStringList mine = dir.entryList({"K524-100123-*.cal"}, QDir::Files, QDir::Name);
    QCOMPARE(mine.size(), 100);
    QCOMPARE(mine.last(), QString("K524-100123-20270301-090500.cal"));
    QCOMPARE(mine.first(), QString("K524-100123-20260101-000100.cal")); // the oldest went
    QVERIFY(dir.exists("K524-100123-20260101-000000.spec"));

    // Pruning counts each calibrator apart: 3 are left of each, and the .spec file stays.
    PruneBackups(folder, 3);
    QCOMPARE(dir.entryList({"K524-999999-*.cal"}).size(), 3);
    QCOMPARE(dir.entryList({"K524-100123-*.cal"}).size(), 3);
    QVERIFY(dir.exists("K524-100123-20260101-000000.spec"));
}

// The specification table about to be overwritten goes to the backups folder first.
void TestCommands::specRestoreBacksUpTheTable() {
    Cli c;
    c.sim.model.spec().setValue(5, 3, 12.25);
    QCOMPARE(c.run({"spec-backup", c.path("before.spec")}), 0);
    // The folder is set after spec-backup, so only spec-restore writes there.
    c.f.context->setBackupFolder(c.path("backups"));
    QCOMPARE(c.run({"spec-restore", "--yes", c.path("before.spec")}), 0);
    // With a backup folder, the table is read with "ps" between the identity query and the unlock.
    QCOMPARE(c.sent().mid(0, 3), (QStringList{"*IDN?", "ps", "CALIBRATE:PASSWORD 6917"}));
    const QString backup = c.path("backups/K524-100123-20270301-090500.spec");
    // The table's backup holds the same bytes as spec-backup wrote.
    QCOMPARE(readAll(backup), readAll(c.path("before.spec")));
    QVERIFY2(c.err.contains("Specifications backed up to " + backup), qPrintable(c.err));
}

// Factors 62 to 65 of range 101 are printed but never stored: a restore does not send or count
// them, and compare lists them apart without counting them as differences.
void TestCommands::factorsTheCalibratorNeverStores() {
    Cli c;
    QCOMPARE(c.run({"backup", c.path("b.cal")}), 0);
    QList<QByteArray> lines = readAll(c.path("b.cal")).split('\n');
    QList<QByteArray> fields = lines[100].split(',');
    QCOMPARE(fields.size(), 68); // the label, 66 values, the line end
    // Fields 63 to 66 are factors 62 to 65, because field 0 is the label; each is raised by 1000.
    for (int field = 63; field <= 66; ++field)
        fields[field] = QByteArray::number(fields[field].toInt() + 1000);
    lines[100] = fields.join(',');
    WriteTestFile(c.path("changed.cal"), lines.join('\n'));

    QCOMPARE(c.run({"restore", "--yes", c.path("changed.cal")}), 0);
    // None of them is sent.
    QVERIFY(c.setCals().isEmpty());
    QVERIFY2(c.err.contains("0 of 0 changed values stored"), qPrintable(c.err));

    // compare exits 0 and prints no difference lines; the four factors are only mentioned on
    // standard error.
    QCOMPARE(c.run({"compare", c.path("changed.cal")}), 0);
    QVERIFY(c.out.isEmpty());
    QVERIFY(c.err.contains("No differences"));
    QVERIFY2(c.err.contains("Not counted, as the calibrator never stores factors past 61: range "
                            "101 factor 62 (file "),
             qPrintable(c.err));
    // Each of the four is mentioned once.
    QCOMPARE(c.err.count("range 101 factor"), 4);
}

void TestCommands::outputCheckedFirst_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("why");
    // "." is the test folder itself.
    QTest::newRow("backup to a folder") << "backup"
                                        << "."
                                        << "it is a folder";
    // The pipe is the FIFO each row makes below.
    QTest::newRow("backup to a pipe") << "backup"
                                      << "pipe"
                                      << "it is not a regular file";
    QTest::newRow("backup to a device") << "backup"
                                        << "/dev/null"
                                        << "it is not a regular file";
    // The output's folder does not exist.
    QTest::newRow("spec-backup into a missing folder") << "spec-backup"
                                                       << "none/out.spec"
                                                       << "does not exist";
}

// The output path is checked before anything is sent.
void TestCommands::outputCheckedFirst() {
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(QString, why);
    Cli c;
    // The FIFO is made for every row, though only the pipe row writes to it.
    QCOMPARE(::mkfifo(QFile::encodeName(c.path("pipe")).constData(), 0600), 0);
    // Absolute targets stay as they are; the others are placed in the test folder.
    const QString path = target.startsWith('/') ? target : c.path(target);
    // Exit 3 before any exchange.
    QCOMPARE(c.run({command, path}), 3);
    QVERIFY2(c.err.contains("cannot write " + path + ": ") && c.err.contains(why),
             qPrintable(c.err));
    QVERIFY(c.sent().isEmpty());
}

void TestCommands::linkFailuresSayWhich_data() {
    QTest::addColumn<QString>("port"); // relative to the test's folder; empty: the simulator
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("why");
    // A relative "none" must be reported with its absolute path.
    QTest::newRow("missing") << "none"
                             << ""
                             << "no such file";
    QTest::newRow("a folder") << "."
                              << ""
                              << "is a directory";
    QTest::newRow("a pipe") << "pipe"
                            << ""
                            << "is a FIFO";
    QTest::newRow("not a serial device") << "/dev/null"
                                         << ""
                                         << "not a serial device";
    // The simulator rows reach it through the relative "s1.pty".
    QTest::newRow("silent") << ""
                            << "silent"
                            << "the calibrator did not answer (serial ";
    QTest::newRow("echo") << ""
                          << "echo"
                          << "the line sends back what is sent to it";
    QTest::newRow("noise") << ""
                           << "garbage"
                           << "characters came with no line end";
}

// A link that fails says how; a relative --port names a file of the working folder.
void TestCommands::linkFailuresSayWhich() {
    QFETCH(QString, port);
    QFETCH(QString, fault);
    QFETCH(QString, why);
    Cli c;
    // The FIFO for the pipe row.
    QCOMPARE(::mkfifo(QFile::encodeName(c.path("pipe")).constData(), 0600), 0);
    // s1.pty is a link in the test folder to the simulator's pty, the relative path the simulator
    // rows use.
    QVERIFY(QFile::link(c.sim.server.slavePath(), c.path("s1.pty")));
    const QString before = QDir::currentPath();
    // A relative --port is resolved in the working folder. It is set back right after the run,
    // before any check, so a failing check cannot leave it changed.
    QVERIFY(QDir::setCurrent(c.dir.path()));
    k500sim::LineFaults faults;
    // The row's fault name is set on the line.
    if (!fault.isEmpty())
        QVERIFY(faults.set(fault));
    c.sim.server.setFaults(faults);
    const int code = c.run({"identify", "--port", port.isEmpty() ? QString("s1.pty") : port});
    QDir::setCurrent(before);
    QCOMPARE(code, 2);
    QVERIFY2(c.err.contains(why), qPrintable(c.err));
    // A missing port is named with its full path.
    if (port == "none")
        QVERIFY(c.err.contains(c.path("none")));

    // The same relative path to the simulator works.
    c.sim.server.setFaults({});
    // With no faults, the same relative path gives a working identify.
    QVERIFY(QDir::setCurrent(c.dir.path()));
    const int ok = c.run({"identify", "--port", "s1.pty"});
    QDir::setCurrent(before);
    QCOMPARE(ok, 0);
}

// Results that cannot be written are a failure.
void TestCommands::fullStandardOutput() {
    Program p;
    QVERIFY(p.startSim({"--pty", p.path("pty")}));
    // /dev/full refuses every write, so the identity identify prints cannot be written.
    p.cli.setStandardOutputFile("/dev/full");
    // A result that cannot be written gives exit 3.
    QCOMPARE(p.run({"identify", "--port", p.path("pty")}), 3);
    QVERIFY2(p.err.contains("could not be written to standard output"), qPrintable(p.err));
}

void TestCommands::progressFitsTheTerminal_data() {
    QTest::addColumn<int>("columns");
    QTest::newRow("narrow") << 30;
    QTest::newRow("80") << 80;
    QTest::newRow("wide") << 200;
    // Twelve columns leave no room for a bar.
    QTest::newRow("too narrow for a bar") << 12;
}

void TestCommands::progressFitsTheTerminal() {
    QFETCH(int, columns);
    QString text;
    {
        // The scope ends before the text is read, so the stream is flushed and the progress has
        // finished.
        QTextStream err(&text);
        CommandProgress progress(err, true, columns, "Value");
        // Steps 1, 42, 83 and so on up to 1231: 31 updates of the count out of 1234.
        for (int n = 1; n <= 1234; n += 41)
            progress.step(n, 1234);
    }
    // Updates are split at carriage returns, one entry for each.
    const QStringList lines = text.split('\r', Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 10);
    // Every update, with any line feed removed, stays shorter than the width, so the last column
    // is never written.
    for (const QString& line : lines)
        QVERIFY2(QString(line).remove('\n').size() < columns, qPrintable(line));
    // From 20 columns the count is written in full, "Value 1 of 1234"; narrower than that, only
    // its start is checked.
    QVERIFY(lines.first().startsWith(columns >= 20 ? "Value 1 of 1234" : "Value 1 of"));
    // A bar of "#" appears from 29 columns: it is there at 30, 80 and 200, and absent at 12.
    QCOMPARE(lines.last().contains('#'), columns >= 29);
}

// QTEST_MAIN provides main, which makes the application object and runs every slot of
// TestCommands.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
