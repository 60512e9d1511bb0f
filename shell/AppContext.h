#pragma once

#include "Dialogs.h"
#include "IDVM.h"
#include "LinkContext.h"
#include "ModalDialogs.h"
#include "ServiceRecorder.h"
#include "SettingsStore.h"

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class FormProgress;

// The process-wide objects: the settings store, the links' shared state, the one active
// instrument driver, the dialogs and the clock, and the windows that are loaded. main()
// makes one; each test makes its own with a store, dialogs and a clock of its own. Windows
// receive it when they are created.
class AppContext {
public:
    explicit AppContext(const QString& settingsFile = SettingsStore::defaultFilePath(),
                        std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>());
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    SettingsStore& settings() { return m_settings; }
    LinkContext& links() { return m_links; }
    Dialogs& dialogs() { return m_modalDialogs; }

    // Local time now; tests fix it.
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Where the calibration factors are backed up automatically before an operation that
    // destroys them. Empty (the default) makes no automatic backups; main() sets the
    // technician's folder, and tests a folder of their own when they want backups.
    QString backupFolder() const { return m_backupFolder; }
    void setBackupFolder(const QString& folder) { m_backupFolder = folder; }

    // Where finished reads and stores of the calibrator are recorded (the service records,
    // installed by main()); until then a recorder that keeps nothing.
    ServiceRecorder& recorder() { return m_recorder ? *m_recorder : m_noRecorder; }
    void setRecorder(ServiceRecorder* recorder) { m_recorder = recorder; }

    // The guard before a store of calibration factors (installed by main(); none in tests
    // unless they install one): the values far beyond their factor's history in the service
    // records, one line each, for the technician to be asked about before anything is sent.
    // Empty when all are in line, or there is no history or no guard. `identity` gives the
    // calibrator's "*IDN?" reply; the guard asks it only when it needs it.
    using StoreGuard = std::function<QStringList(const std::function<QString()>& identity,
                                                 const QList<RecordValue>& values)>;
    void setStoreGuard(StoreGuard guard) { m_storeGuard = std::move(guard); }
    QStringList unusualValues(const std::function<QString()>& identity,
                              const QList<RecordValue>& values) const {
        return m_storeGuard ? m_storeGuard(identity, values) : QStringList();
    }
    // The same for a store to the calibrator `dvm` talks to, asked who it is when needed.
    QStringList unusualValues(IDVM& dvm, const QList<RecordValue>& values) const {
        return unusualValues([&dvm] { return dvm.Identify().trimmed(); }, values);
    }

    // The active instrument driver; null until LoadActiveInstrument has run.
    IDVM* activeDriver() const { return m_activeDriver.get(); }
    void setActiveDriver(std::unique_ptr<IDVM> driver) { m_activeDriver = std::move(driver); }

    // Loaded windows, in the order they were loaded. Each kind exists once: window<W>()
    // returns the loaded one or creates it with make().
    template <typename W> W* window(const std::function<W*()>& make) {
        if (W* found = findWindow<W>())
            return found;
        W* made = make();
        loaded(made);
        return made;
    }
    template <typename W> W* findWindow() const {
        for (const QPointer<QWidget>& w : m_windows)
            if (auto* found = qobject_cast<W*>(w.data()); found && !isUnloading(found))
                return found;
        return nullptr;
    }
    void loaded(QWidget* window);
    QList<QWidget*> loadedWindows() const;

    // Unloads a window: hides it at once and deletes it once none of its handlers is running
    // (a handler waiting for the instrument keeps the window alive until it returns).
    void unload(QWidget* window);
    bool isUnloading(const QWidget* window) const;

    // The main window's status box Text_Status, where one-shot operations report their
    // outcome. Null when no main window exists (some tests).
    void setStatusBox(QPlainTextEdit* box) { m_statusBox = box; }
    QPlainTextEdit* statusBox() const { return m_statusBox; }

    // What the status box says when a command was refused because another is being answered.
    static constexpr const char* kBusyStatus = "Busy: the calibrator is answering another command";

    // True while an exchange is waiting for its reply, or another operation holds the link
    // (this code runs inside one of its waits or message boxes), and the status box then says
    // so. A handler that talks to the calibrator asks first: started now it would come between
    // the other's commands, and every command it sent would only be refused as busy.
    bool refuseWhileBusy();

    // Runs a read that a window starts by itself (on first show, on activation: see
    // WindowReads.h) after the event that started it has been handled and once no exchange is
    // waiting; a read asked for again meanwhile runs once. Nothing runs once the window is
    // unloading.
    void whenLinkFree(QWidget* window, std::function<void()> read);

    // The progress window and the status-bar panel that ReportReceiveProgress feeds.
    FormProgress* progressWindow();
    void setActivityPanel(QLabel* panel) { m_activityPanel = panel; }
    QLabel* activityPanel() const { return m_activityPanel; }

private:
    friend class WindowBusy;
    // The busy pointer around the GPIB library's blocking calls; its registration messages.
    void connectGpib();
    void handlerFinished(QWidget* window);

    SettingsStore m_settings;
    LinkContext m_links;
    std::unique_ptr<Dialogs> m_dialogs;
    ModalDialogs m_modalDialogs{*m_dialogs, m_links};
    std::function<QDateTime()> m_clock;
    QString m_backupFolder;
    ServiceRecorder* m_recorder = nullptr;
    NoRecorder m_noRecorder;
    StoreGuard m_storeGuard;
    std::unique_ptr<IDVM> m_activeDriver;
    QList<QPointer<QWidget>> m_windows;
    QList<QPointer<QWidget>> m_unloading;
    QPointer<QLabel> m_activityPanel;
    QPointer<QPlainTextEdit> m_statusBox;
};

// Marks a window's handler as running for as long as it lives. A handler that waits for the
// instrument opens one first: the event loop of the wait may close the window, and the window
// must outlive the handler. After a wait, unloading() tells the handler to stop early.
class WindowBusy {
public:
    WindowBusy(AppContext& context, QWidget* window);
    ~WindowBusy();
    WindowBusy(const WindowBusy&) = delete;
    WindowBusy& operator=(const WindowBusy&) = delete;
    bool unloading() const { return m_context.isUnloading(m_window); }
    QWidget* window() const { return m_window; }

private:
    AppContext& m_context;
    // A window is kept alive by its handlers; a frame inside one may still go with it.
    QPointer<QWidget> m_window;
};

// The stored instrument model: "DVM1" as it stands, "K500" when none is stored.
QString StoredInstrumentModel(AppContext& context);
// Makes the driver matching StoredInstrumentModel the active one.
void LoadActiveInstrument(AppContext& context);

// Called by the links with the reply gathered so far: fills the progress window when it is
// shown and moves the activity indicator of the main window's status bar.
void ReportReceiveProgress(AppContext& context, const QString& soFar);
