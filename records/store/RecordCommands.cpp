/*
 * Runs the "records" and "import" command lines against the records store, without a calibrator.
 * RunRecordsCommand first checks the whole line with refusalOf, so a bad line exits with code 2
 * before any store is opened, because opening one with a server forwards its spool. Otherwise a
 * RecordsRun opens the store named by the Records_Database setting together with the local file.
 * Exactly one of import, exportCsv, sync or list then runs and gives the exit code. Listing rows
 * go to the out stream; notes, errors and counts go to the err stream.
 */
#include "RecordCommands.h"

#include "AtomicFile.h"
#include "CalImport.h"
#include "Recorder.h"
#include "SettingsStore.h"

namespace {

constexpr int kDone = 0;
constexpr int kBadLine = 2;
constexpr int kFileError = 3;

// Times are printed in UTC in ISO form, to whole seconds.
QString timeText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

class RecordsRun {
public:
    // The store is opened while the run is made. Any message it gives on opening is written to err
    // at once, before the command itself runs.
    RecordsRun(const RecordsCommandLine& line, SettingsStore& settings, QTextStream& out,
               QTextStream& err, const QString& localFile)
        : m_line(line), m_settings(settings), m_out(out), m_err(err),
          m_store(settings.read(QStringLiteral("Records_Database")), localFile) {
        if (!m_store.message().isEmpty())
            note(m_store.message());
    }

    int list();
    int exportCsv();
    int sync();
    int import();

    void note(const QString& text) {
        m_err << text << '\n';
        m_err.flush();
    }

private:
    const RecordsCommandLine& m_line;
    SettingsStore& m_settings;
    QTextStream& m_out;
    QTextStream& m_err;
    RecordStore m_store;
};

// Fails with code 3 only when the store is unavailable while records are meant to be kept. With
// Records_Database off, the header is still printed and a note follows it.
int RecordsRun::list() {
    if (!m_store.available() && m_store.mode() != RecordStore::Mode::Off)
        return kFileError; // opening has said why
    // The header is written even when no record follows, so the output always starts with the
    // column names.
    m_out << "time\tserial\tmodel\tkind\ttechnician\tbench\toutcome\tvalues\n";
    const QList<ServiceRecord> listed =
        m_line.arguments.isEmpty() ? m_store.allRecords() : m_store.records(m_line.arguments[0]);
    for (const ServiceRecord& r : listed)
        m_out << timeText(r.time) << '\t' << r.serial << '\t' << r.model << '\t' << r.kind << '\t'
              << r.technician << '\t' << r.bench << '\t' << r.outcome << '\t' << r.valueCount
              << '\n';
    m_out.flush();
    if (m_store.mode() == RecordStore::Mode::Off)
        note(QStringLiteral("Records_Database is off: no records are kept"));
    return kDone;
}

// refusalOf has made sure there are exactly two arguments: a serial number, then a file. Unlike
// list, an off store fails here with code 3.
int RecordsRun::exportCsv() {
    const QString& serial = m_line.arguments[0];
    const QString& path = m_line.arguments[1];
    if (!m_store.available()) {
        if (m_store.mode() == RecordStore::Mode::Off)
            note(QStringLiteral("Records_Database is off: no records are kept"));
        return kFileError; // else opening has said why
    }
    // Lines end in CRLF and the text is UTF-8. A calibrator with no factor values still gives a
    // file holding only the header.
    QByteArray csv = "time,range,factor,value\r\n";
    const QList<FactorPoint> points = m_store.factorHistory(serial);
    for (const FactorPoint& p : points)
        csv += QStringLiteral("%1,%2,%3,%4\r\n")
                   .arg(timeText(p.time))
                   .arg(p.range)
                   .arg(p.factor)
                   .arg(p.value)
                   .toUtf8();
    QString why;
    // The whole text is written at once; on failure the reason goes to err and no count is
    // printed.
    if (!WriteFileAtomically(path, csv, &why)) {
        note(QStringLiteral("k500setup: cannot write %1: %2").arg(path, why));
        return kFileError;
    }
    note(QStringLiteral("%1 factor values of %2 written to %3")
             .arg(points.size())
             .arg(serial, path));
    return kDone;
}

int RecordsRun::sync() {
    // Only a store with a server forwards anything; any other mode returns 0.
    if (m_store.mode() != RecordStore::Mode::Server) {
        note(QStringLiteral("Records_Database names no server: nothing to forward"));
        return kDone;
    }
    // Opening the store has already forwarded what it could.
    const RecordStore::SyncResult result = m_store.sync();
    // The count adds what opening the store forwarded to what this call forwarded; for example, 4
    // at opening and 2 here print "6 records forwarded". Any record still waiting makes the exit
    // code 3.
    note(QStringLiteral("%1 records forwarded, %2 waiting")
             .arg(m_store.openingSync().forwarded + result.forwarded)
             .arg(result.pending));
    if (result.pending == 0)
        return kDone;
    note(QStringLiteral("k500setup: ") + result.message);
    return kFileError;
}

// Imports every file named. A file that fails does not stop the others; the exit code becomes 3 if
// any one failed.
int RecordsRun::import() {
    // Any one of the three flags counts as given. refusalOf has then already required a serial
    // number and a date that parses, and the same details apply to every file.
    const bool given =
        !m_line.serial.isEmpty() || !m_line.model.isEmpty() || !m_line.date.isEmpty();
    const QDateTime date = given ? ParseImportDate(m_line.date) : QDateTime();
    const RecordStamp stamp = RecordStamp::of(m_settings);
    int code = kDone;
    int added = 0;
    for (const QString& path : m_line.arguments) {
        ImportSource source{path, m_line.model, m_line.serial, date};
        // Without flags, each file's name must supply model, serial number and time. A name that
        // cannot is reported and skipped.
        if (!given && !ImportSourceOfBackupName(path, &source)) {
            note(QStringLiteral("%1: the name does not say model, serial number and time; give "
                                "--serial, --model and --date")
                     .arg(path));
            code = kFileError;
            continue;
        }
        const ImportResult result = ImportCalFile(m_store, source, stamp);
        note(result.message);
        // A record already in the store counts neither as added nor as a failure. For example,
        // three files of which one is already there and one fails give "1 of 3 files imported" and
        // code 3.
        if (result.status == ImportResult::Status::Added)
            ++added;
        else if (result.status != ImportResult::Status::AlreadyThere)
            code = kFileError;
    }
    note(QStringLiteral("%1 of %2 files imported").arg(added).arg(m_line.arguments.size()));
    return code;
}

// Why the command line cannot be run, checked before the records are opened (opening a store
// with a server forwards its spool); empty when it can.
QString refusalOf(const RecordsCommandLine& line) {
    // Checks run in order and the first that applies is returned. For import, --serial and a valid
    // --date are both required once any flag is given; --model alone is refused.
    const qsizetype arguments = line.arguments.size();
    if (line.command == QLatin1String("import")) {
        if (line.exportCsv || line.sync)
            return QStringLiteral("--export and --sync go with records");
        if (arguments == 0)
            return QStringLiteral("import takes one or more .cal files");
        const bool given = !line.serial.isEmpty() || !line.model.isEmpty() || !line.date.isEmpty();
        if (given && (line.serial.isEmpty() || !ParseImportDate(line.date).isValid()))
            return QStringLiteral("import --serial and --date go together (a date as "
                                  "2026-03-01 or 2026-03-01T14:05:00)");
        return {};
    }
    // For records, --export needs exactly two arguments, --sync none, and a plain listing at most
    // one. --export and --sync cannot be combined.
    if (!line.serial.isEmpty() || !line.model.isEmpty() || !line.date.isEmpty())
        return QStringLiteral("--serial, --model and --date go with import");
    if (line.exportCsv && line.sync)
        return QStringLiteral("records takes --export or --sync, not both");
    if (line.exportCsv && arguments != 2)
        return QStringLiteral("records --export takes a serial number and a file");
    if (line.sync && arguments != 0)
        return QStringLiteral("records --sync takes no argument");
    if (!line.exportCsv && !line.sync && arguments > 1)
        return QStringLiteral("records takes one serial number at most");
    return {};
}

} // namespace

bool IsRecordsCommand(const QString& command) {
    return command == QLatin1String("records") || command == QLatin1String("import");
}

int RunRecordsCommand(const RecordsCommandLine& line, SettingsStore& settings, QTextStream& out,
                      QTextStream& err, const QString& localFile) {
    // A refusal is reported with the program's prefix and exit code 2, and no store is opened.
    const QString refusal = refusalOf(line);
    if (!refusal.isEmpty()) {
        err << "k500setup: " << refusal << '\n';
        err.flush();
        return kBadLine;
    }
    RecordsRun run(line, settings, out, err, localFile);
    // import is chosen by the command name. For records, --export is tested before --sync, though
    // refusalOf never lets both through.
    if (line.command == QLatin1String("import"))
        return run.import();
    if (line.exportCsv)
        return run.exportCsv();
    if (line.sync)
        return run.sync();
    return run.list();
}
