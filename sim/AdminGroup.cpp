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
    const QDate date(2000 + text.mid(4, 2).toInt(), text.mid(2, 2).toInt(), text.left(2).toInt());
    const QTime time(text.mid(6, 2).toInt(), text.mid(8, 2).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace

std::optional<QByteArray> AdminGroup::handle(CalibratorModel& model, const QByteArray& command) {
    using Mode = CalibratorModel::Mode;
    const QByteArray upper = command.toUpper();
    QByteArray stamp;
    if (upper.startsWith("SYSTEM:SETDATE"))
        stamp = command.mid(14).trimmed();
    else if (command.size() == 11 && command.startsWith('A'))
        stamp = command.mid(1);
    else if (command.startsWith('K') && command.size() > 1)
        stamp.clear();
    else if (command == "OBxtjtp" || command == "CC")
        stamp.clear();
    else
        return std::nullopt;

    if (auto refused = model.requireMode(Mode::Setup))
        return *refused;

    if (command == "CC") {
        ++m_clears;
        if (m_clearFactors)
            m_clearFactors();
        return CalibratorModel::status(0);
    }
    if (command == "OBxtjtp") {
        ++m_wipes;
        model.setUnresponsiveFor(kWipeSilenceMs);
        return QByteArray();
    }
    if (command.startsWith('K') && !upper.startsWith("SYSTEM")) {
        static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
        const QString password = QString::fromLatin1(command.mid(1));
        if (!digits.match(password).hasMatch())
            return CalibratorModel::status(9);
        m_userPassword = password;
        return CalibratorModel::status(0);
    }
    const auto when = parseStamp(stamp);
    if (!when)
        return CalibratorModel::status(9);
    model.setInstrumentTime(*when);
    return CalibratorModel::status(0);
}

} // namespace k500sim
