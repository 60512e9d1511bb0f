#pragma once

#include "AppContext.h"
#include "CalBackup.h"
#include "CommandLink.h"
#include "CommandProgress.h"
#include "CommandRunner.h"
#include "FileCheck.h"
#include "UnansweredWrites.h"

#include <QTextStream>

#include <optional>

// One command's run: the driver, the streams and the settings of the run. RunCommand makes
// one; the commands of the factors and of the specifications are in files of their own.
class CommandRun {
public:
    CommandRun(const StartOptions& options, AppContext& context, CommandIo& io)
        : m_options(options), m_context(context), m_io(io), m_dvm(*context.activeDriver()),
          m_link(context) {}

    int exec();

private:
    int identify();
    int backup();
    int compareWithFile();
    int restore();
    int specBackup();
    int specRestore();

    // Before anything is sent: the file, the link, the instrument.
    std::optional<int> checkFiles();
    std::optional<int> askIdentity();

    int fail(int code, const QString& why) {
        m_io.err << "k500setup: " << why << '\n';
        m_io.err.flush();
        return code;
    }
    int noAnswer(const CalFactorsRead& factors) {
        return fail(kExitNoAnswer, QStringLiteral("the calibrator did not answer for range %1 (%2)")
                                       .arg(factors.unanswered.constFirst())
                                       .arg(m_link.describe()));
    }
    // A store that its watch for a silent calibrator ended.
    int stoppedAnswering(int stored, qsizetype total) {
        return fail(kExitNoAnswer,
                    QStringLiteral("the calibrator stopped answering (%1); the store was stopped "
                                   "after %2 unanswered values in a row, %3 of %4 values stored")
                        .arg(m_link.describe())
                        .arg(UnansweredWrites::kToStop)
                        .arg(stored)
                        .arg(total));
    }
    int signalNumber() const { return m_io.interrupted ? m_io.interrupted() : 0; }
    bool interrupted() const { return signalNumber() != 0; }
    // The command was ended by a signal; `howFar` says what was done.
    int endedBySignal(const QString& howFar);
    void note(const QString& text) {
        m_io.err << text << '\n';
        m_io.err.flush();
    }
    CalFactorsRead readFactors() {
        CommandProgress progress(m_io.err, m_io.errIsTerminal, m_io.columns);
        return ReadCalFactorRows(
            m_dvm, [&](int r) { progress.step(r, kCalRanges); }, [this] { return interrupted(); });
    }
    int readInterrupted(const CalFactorsRead& factors, const QString& outcome) {
        return endedBySignal(QStringLiteral("%1 of %2 ranges read; %3")
                                 .arg(factors.rows.size())
                                 .arg(kCalRanges)
                                 .arg(outcome));
    }
    // The backup in front of a store could not be made: --yes never goes on without it, a
    // technician is asked. The exit code when the command stops.
    // The guard before a store: the values far beyond their factor's history in the service
    // records are listed, and stop the store unless --accept-unusual is given.
    std::optional<int> guardChanges(const QList<CalFactorChange>& changes);
    std::optional<int> goOnWithoutBackup(const QString& what, const QString& error, int code) {
        note(QStringLiteral("%1 not backed up: %2").arg(what, error));
        const QString question =
            QStringLiteral("The %1 could not be backed up first. Go on anyway?")
                .arg(what.toLower());
        if (m_options.yes) {
            note(question + QStringLiteral(" No (--yes never goes on without it)"));
            return code;
        }
        if (!ask(question))
            return code;
        return std::nullopt;
    }
    bool ask(const QString& question) {
        m_io.err << question << " [y/N] ";
        m_io.err.flush();
        const std::optional<QString> answer = m_io.readLine ? m_io.readLine() : std::nullopt;
        if (!answer)
            m_io.err << '\n';
        const QString a = answer.value_or(QString()).trimmed().toLower();
        return a == QLatin1String("y") || a == QLatin1String("yes");
    }
    static QString orNone(const QString& text) {
        return text.isEmpty() ? QStringLiteral("(none)") : text;
    }

    const StartOptions& m_options;
    AppContext& m_context;
    CommandIo& m_io;
    IDVM& m_dvm;
    CommandLink m_link;
    QString m_identity;
    CheckedCalFile m_calFile;
    CheckedSpecFile m_specFile;
};
