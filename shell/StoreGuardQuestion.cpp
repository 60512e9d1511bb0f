/*
 * Runs the context's store guard and, when it names any values, asks the technician in a Warning
 * box whether to store them anyway.
 */
#include "StoreGuardQuestion.h"

#include "AppContext.h"

#include <QMessageBox>

bool MayStoreDespiteHistory(AppContext& context, QWidget* window, IDVM& dvm,
                            const QList<RecordValue>& values, const StoreGuardQuestion& ask,
                            const std::function<bool()>& stopped) {
    const QStringList unusual = context.unusualValues(dvm, values);
    // Checked before the empty test: the guard may have waited on the calibrator's identity, and a
    // stop then refuses even a store with nothing unusual.
    if (stopped())
        return false;
    if (unusual.isEmpty())
        return true;
    // With 23 unusual values, 20 are listed, followed by "and 3 more".
    QStringList listed = unusual.mid(0, kListedUnusualValues);
    if (unusual.size() > kListedUnusualValues)
        listed << QStringLiteral("and %1 more").arg(unusual.size() - kListedUnusualValues);
    const QString opening =
        unusual.size() == 1
            ? QStringLiteral("This value is far beyond its factor's history in the service "
                             "records:")
            : QStringLiteral("These values are far beyond their factor's history in the service "
                             "records:");
    const QMessageBox::StandardButton answer = context.dialogs().message(
        window,
        QStringLiteral("%1\n\n%2\n\n%3").arg(opening, listed.join(QLatin1Char('\n')), ask.question),
        ask.title, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Asked again because the operation may have been stopped while the box waited for the
    // technician.
    return answer == QMessageBox::Yes && !stopped();
}
