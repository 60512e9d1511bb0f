/*
 * Recognises five setup commands by their shape and answers nullopt for anything else, so other
 * groups can take it. Outside setup mode, a recognised command is refused with whatever
 * requireMode returns, before it has any effect.
 */
#include "AdminGroup.h"

#include "CalibratorModel.h"

#include <QRegularExpression>

namespace k500sim {

namespace {

// DDMMYYhhmm as the instrument takes it; an invalid date or time is refused.
std::optional<QDateTime> parseStamp(const QByteArray& digits) {
    static const QRegularExpression tenDigits(QStringLiteral("^\\d{10}$"));
    const QString text = QString::fromLatin1(digits);
    if (!tenDigits.match(text).hasMatch())
        return std::nullopt;
    // The fields run day, month, year (added to 2000), hour and minute. QDate rejects day 31 in
    // month 02, so such a stamp answers *9.
    const QDate date(2000 + text.mid(4, 2).toInt(), text.mid(2, 2).toInt(), text.left(2).toInt());
    const QTime time(text.mid(6, 2).toInt(), text.mid(8, 2).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace

std::optional<QByteArray> AdminGroup::handle(CalibratorModel& model, const QByteArray& command) {
    const bool setDate = command.toUpper().startsWith("SYSTEM:SETDATE");
    const bool shortDate = command.size() == 11 && command.startsWith('A');
    const bool password = command.size() > 1 && command.startsWith('K');
    const bool clear = command == "CC";
    const bool wipe = command == "OBxtjtp";
    if (!setDate && !shortDate && !password && !clear && !wipe)
        return std::nullopt;
    if (auto refused = model.requireMode(CalibratorModel::Mode::Setup))
        return *refused;

    if (wipe) {
        ++m_wipes;
        // The wipe is counted, the model is silenced for kWipeSilenceMs, and the reply is empty.
        model.setUnresponsiveFor(kWipeSilenceMs);
        return QByteArray();
    }
    if (clear) {
        ++m_clears;
        // The clear is counted even when no clear action has been set.
        if (m_clearFactors)
            m_clearFactors();
        return CalibratorModel::status(0);
    }
    if (password) {
        static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
        const QString text = QString::fromLatin1(command.mid(1));
        if (!digits.match(text).hasMatch())
            return CalibratorModel::status(9);
        m_userPassword = text;
        return CalibratorModel::status(0);
    }
    // "SYSTEM:SETDATE" is 14 characters, so the stamp starts after it; the short form's stamp
    // starts after its leading A.
    const auto when = parseStamp(setDate ? command.mid(14).trimmed() : command.mid(1));
    if (!when)
        return CalibratorModel::status(9);
    model.setInstrumentTime(*when);
    return CalibratorModel::status(0);
}

} // namespace k500sim
