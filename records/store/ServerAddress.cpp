#include "RecordDatabase.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

ServerAddress ServerAddress::parse(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^postgres(?:ql)?://(?:([^@/]*)@)?([^/:?]*)(?::(\d+))?/([^?/]+)(?:\?(.*))?$)"));
    ServerAddress address;
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) {
        address.error = QStringLiteral("\"%1\" is not of the form "
                                       "postgresql://user@host[:port]/dbname")
                            .arg(text);
        return address;
    }
    const auto decoded = [](const QString& part) {
        return QUrl::fromPercentEncoding(part.toUtf8());
    };
    address.user = decoded(m.captured(1));
    address.host = decoded(m.captured(2));
    // No port gives an empty capture, and toInt makes it 0.
    address.port = m.captured(3).toInt();
    address.database = decoded(m.captured(4));
    const QUrlQuery query(m.captured(5));
    if (query.hasQueryItem(QStringLiteral("host")))
        address.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("port")))
        address.port = query.queryItemValue(QStringLiteral("port")).toInt();
    return address;
}
