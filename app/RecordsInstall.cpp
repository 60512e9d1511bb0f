/*
 * Gives the context a recorder whose reports go either to the main window's status box or to a
 * stream, and a store guard backed by the recorder's store.
 */
#include "RecordsInstall.h"

#include "AppContext.h"
#include "GuardHistory.h"
#include "Recorder.h"

void InstallRecorderForWindows(AppContext& context, Recorder& recorder) {
    recorder.report = [&context](const QString& text) {
        // The box is looked up at each report, so text is dropped while the context has no status
        // box.
        if (QPlainTextEdit* box = context.statusBox())
            box->appendPlainText(text);
    };
    context.setRecorder(&recorder);
}

void InstallRecorderForCommand(AppContext& context, Recorder& recorder, QTextStream& err) {
    recorder.report = [&err](const QString& text) {
        // Each line is flushed at once. The stream, like the recorder, must outlive the context's
        // use of them, since both are held by reference.
        err << "k500setup: " << text << '\n';
        err.flush();
    };
    context.setRecorder(&recorder);
}

void InstallStoreGuard(AppContext& context, Recorder& recorder) {
    context.setStoreGuard(
        [&recorder](const std::function<QString()>& identity, const QList<RecordValue>& values) {
            // The recorder is captured by reference and must stay alive for as long as the guard
            // may be called.
            return UnusualValueLines(recorder.store(), identity, values);
        });
}
