#pragma once

#include "AdjustmentFactors.h"
#include "AppContext.h"
#include "WindowOperation.h"

#include <QPointer>
#include <QString>

#include <optional>

// One handler's exchanges with the calibrator, and the window's one operation while it lasts
// (WindowOperation): it keeps the window alive while the handler runs. Once the technician
// has closed the window nothing more is sent, and closing() tells the handler to stop before
// it touches the window or shows a message. A handler started while another exchange waits
// for its reply, or while another handler of the window is still at work (in a settling pause,
// say), sends nothing at all and stops the same way.
class Conversation {
public:
    Conversation(AppContext& context, QWidget* window) : m_context(context), m_window(window) {
        if (WindowOperation::mayStart(context, window))
            m_operation.emplace(context, window);
    }

    // Sends through the active driver; every command of these windows ends its reply at the
    // status code. An empty reply when nothing was sent.
    QString send(const QString& command, short timeout, bool waitForAck = true);
    // A fixed settling pause.
    void pause(int ms);
    // Records a store of the adjustment (its values, if any, each with its outcome) in the
    // service records, the calibrator's reply telling how it went; nothing when nothing was
    // sent.
    void recordStore(const QString& detail, const QString& reply,
                     const QList<RecordValue>& values = {});
    // The guard before a factor of a range is sent: true when it may go (in line with the
    // factor's history in the service records, no history, or the technician said Yes to the
    // question titled `title`). False once the window is closing.
    bool mayStoreFactor(const RecordValue& value, const QString& title);
    // Records the store ("a2") of an adjustment, its `reply` telling how it went, with the
    // factors the calibrator had taken into it; they are then the ranges' own when it kept
    // them, and given up unless the store went unanswered.
    void recordAdjustmentStore(const QString& detail, const QString& reply,
                               AdjustmentFactors& factors);
    // A value's outcome from the calibrator's reply to it.
    static QString valueOutcome(const QString& reply);
    bool closing() const {
        return !m_operation || m_operation->unloading() || m_context.links().shuttingDown();
    }

private:
    AppContext& m_context;
    QPointer<QWidget> m_window;
    std::optional<WindowOperation> m_operation;
};
