/*
 * Wraps one handler's traffic with the calibrator: sending through the active driver, sorting
 * replies into record outcomes, guarding factor sends against the service history, and writing
 * store records. Everything checks closing() first, so once the window is unloading or the links
 * shut down nothing goes out and nothing is recorded. recordAdjustmentStore ties the reply's
 * outcome to what AdjustmentFactors keeps or drops.
 */
#include "Conversation.h"

#include "IDVM.h"
#include "LinkWait.h"
#include "StoreGuardQuestion.h"

namespace {
constexpr short kEndAtStatusCode = 1;
}

QString Conversation::send(const QString& command, short timeout, bool waitForAck) {
    IDVM* driver = m_context.activeDriver();
    // No driver or a closing window sends nothing and gives the empty reply, which valueOutcome
    // and recordStore read as "not answered".
    if (!driver || closing())
        return {};
    return driver->SendString(command, waitForAck, timeout, kEndAtStatusCode);
}

QString Conversation::valueOutcome(const QString& reply) {
    // An empty reply or one holding "TIMEOUT" is unanswered; otherwise a reply containing "*0"
    // counts as stored and any other as refused.
    if (reply.isEmpty() || reply.contains(QLatin1String("TIMEOUT")))
        return QLatin1String(RecordOutcome::NotAnswered);
    return QLatin1String(reply.contains(QLatin1String("*0")) ? RecordOutcome::Stored
                                                             : RecordOutcome::Refused);
}

void Conversation::recordStore(const QString& detail, const QString& reply,
                               const QList<RecordValue>& values) {
    // A handler that never got the window's operation, or a store that sent nothing, leaves no
    // record.
    if (!m_operation || reply.isEmpty())
        return;
    RecordedOperation op;
    op.kind = QLatin1String(RecordKind::AdjustStore);
    const QString outcome = valueOutcome(reply);
    // The record's own outcome says Done where the values say Stored; a refusal or no answer is
    // carried over as it is.
    op.outcome = outcome == QLatin1String(RecordOutcome::Stored)
                     ? QLatin1String(RecordOutcome::Done)
                     : outcome;
    op.detail = detail;
    op.values = values;
    m_context.recorder().record(op, m_context.activeDriver());
}

bool Conversation::mayStoreFactor(const RecordValue& value, const QString& title) {
    IDVM* driver = m_context.activeDriver();
    if (closing())
        return false;
    // With no driver to ask, or a range number of 0 or below, the factor goes without a look at
    // its history.
    if (!driver || value.range <= 0)
        return true;
    return MayStoreDespiteHistory(m_context, m_window, *driver, {value},
                                  {title, QStringLiteral("Send it all the same?")},
                                  [this] { return closing(); });
}

void Conversation::recordAdjustmentStore(const QString& detail, const QString& reply,
                                         AdjustmentFactors& factors) {
    const QString outcome = valueOutcome(reply);
    recordStore(detail, reply, factors.values(outcome));
    // An unanswered store keeps the taken factors, so a later store of the same adjustment still
    // records them.
    if (reply.isEmpty() || outcome == QLatin1String(RecordOutcome::NotAnswered))
        return;
    if (outcome == QLatin1String(RecordOutcome::Stored))
        factors.stored();
    else
        factors.clear();
}

void Conversation::pause(int ms) {
    // The pause is skipped once the window is closing.
    if (!closing())
        LinkSleep(ms);
}
