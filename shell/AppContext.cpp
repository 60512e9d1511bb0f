#include "AppContext.h"

#include "DriverFactory.h"
#include "EthernetLink.h"
#include "FocusHistory.h"
#include "FormProgress.h"
#include "GpibLibrary.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

AppContext::AppContext(const QString& settingsFile, std::unique_ptr<Dialogs> dialogs)
    : m_settings(settingsFile), m_links(&m_settings), m_dialogs(std::move(dialogs)) {
    m_links.receiveProgress = [this](const QString& soFar) { ReportReceiveProgress(*this, soFar); };
    TrackWindowFocus();
    m_links.busyRefused = [this](const QString&) {
        if (m_statusBox)
            m_statusBox->setPlainText(QLatin1String(kBusyStatus));
    };
    m_links.ethernet().socketMessage = [this](const QString& text, bool warning) {
        this->dialogs().message(nullptr, text, QLatin1String(Dialogs::kAppTitle),
                                warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    };
    connectGpib();
}

void AppContext::connectGpib() {
    GpibLibrary& gpib = m_links.gpibLibrary();
    // The library's calls hold the thread for up to the device time-out.
    gpib.blocking = [](bool blocked) {
        if (blocked)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };
    gpib.registrationFailed = [this](const QString& message) {
        dialogs().message(nullptr, message, QLatin1String(Dialogs::kAppTitle),
                          QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
        // The program ends: nothing more is sent, every wait and window loop returns.
        m_links.beginShutdown();
        QCoreApplication::exit(EXIT_FAILURE);
    };
}

AppContext::~AppContext() {
    // Windows still loaded go before the links and the driver they use.
    for (qsizetype i = m_windows.size() - 1; i >= 0; --i)
        delete m_windows[i].data();
    m_links.receiveProgress = nullptr;
    m_links.busyRefused = nullptr;
    m_links.ethernet().socketMessage = nullptr;
    m_links.gpibLibrary().blocking = nullptr;
    m_links.gpibLibrary().registrationFailed = nullptr;
}

bool AppContext::refuseWhileBusy() {
    if (!m_links.exchanging() && m_links.mayHoldOperation())
        return false;
    if (m_links.busyRefused)
        m_links.busyRefused(QString());
    return true;
}

void AppContext::whenLinkFree(QWidget* window, std::function<void()> read) {
    // Posted, so that the event that asked for the read (a show, an activation) has been
    // handled in full before the read lets other events through.
    static const char* const kPosted = "k500ReadPosted";
    if (window->property(kPosted).toBool())
        return;
    window->setProperty(kPosted, true);
    QTimer::singleShot(0, window, [this, window, read = std::move(read)]() mutable {
        window->setProperty(kPosted, false);
        // Asked again when it runs: queued behind an exchange, it may run after a close.
        if (!isUnloading(window))
            m_links.whenFree(window, [this, window, read = std::move(read)] {
                if (!isUnloading(window))
                    read();
            });
    });
}

namespace {
// Every loaded window is unloaded when it closes: the window's own close handling runs first,
// and only a close it accepted unloads it.
class UnloadOnClose : public QObject {
public:
    UnloadOnClose(AppContext& context, QWidget* window) : QObject(window), m_context(context) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || watched != parent())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        // QObject::event is public; through it the window's closeEvent decides.
        static_cast<QObject*>(window)->event(event);
        if (event->isAccepted())
            m_context.unload(window);
        return true;
    }

private:
    AppContext& m_context;
};
} // namespace

void AppContext::loaded(QWidget* window) {
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    new UnloadOnClose(*this, window);
}

QList<QWidget*> AppContext::loadedWindows() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : m_windows)
        if (w && !isUnloading(w))
            out.append(w);
    return out;
}

bool AppContext::isUnloading(const QWidget* window) const {
    for (const QPointer<QWidget>& w : m_unloading)
        if (w == window)
            return true;
    return false;
}

namespace {
const char* const kBusyProperty = "k500BusyHandlers";
int busyCount(const QWidget* window) {
    return window->property(kBusyProperty).toInt();
}
} // namespace

void AppContext::unload(QWidget* window) {
    if (!window || isUnloading(window))
        return;
    window->hide();
    m_unloading.removeAll(nullptr);
    m_unloading.append(window);
    if (busyCount(window) == 0)
        window->deleteLater();
}

void AppContext::handlerFinished(QWidget* window) {
    if (busyCount(window) == 0 && isUnloading(window))
        window->deleteLater();
}

WindowBusy::WindowBusy(AppContext& context, QWidget* window)
    : m_context(context), m_window(window) {
    m_window->setProperty(kBusyProperty, busyCount(m_window) + 1);
}

WindowBusy::~WindowBusy() {
    if (!m_window)
        return;
    m_window->setProperty(kBusyProperty, busyCount(m_window) - 1);
    m_context.handlerFinished(m_window);
}

FormProgress* AppContext::progressWindow() {
    return window<FormProgress>([this] { return new FormProgress; });
}

QString StoredInstrumentModel(AppContext& context) {
    return context.settings().read(QStringLiteral("DVM1"), QStringLiteral("K500"));
}

void LoadActiveInstrument(AppContext& context) {
    context.setActiveDriver(
        CreateInstrumentDriver(StoredInstrumentModel(context), context.links()));
}

void ReportReceiveProgress(AppContext& context, const QString& soFar) {
    // The window is created hidden when it did not exist; only a shown one is filled.
    FormProgress* progress = context.progressWindow();
    if (progress->isVisible())
        progress->ProgressText(soFar);
    if (QLabel* panel = context.activityPanel()) {
        QString bars = panel->text() + QLatin1Char('|');
        if (bars.size() > 25)
            bars.clear();
        panel->setText(bars);
    }
}
