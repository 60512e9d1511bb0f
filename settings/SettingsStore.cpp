/*
 * Keeps named values in one section of an INI file, reading the whole file through IniDocument on
 * every call and writing it back through WriteFileAtomically. A write first moves an unreadable
 * file aside, then loads what is there, sets the one key and replaces the file, so other sections
 * and lines survive.
 */
#include "SettingsStore.h"

#include "AtomicFile.h"
#include "IniDocument.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// A settings file is a few hundred bytes; anything this large is not ours to parse.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
} // namespace

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString SettingsStore::defaultFilePath() {
    // A relative XDG_CONFIG_HOME is ignored, as is an unset one; both fall back to ~/.config.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/%1/%1.ini").arg(QLatin1String(kAppName));
}

QByteArray SettingsStore::load() const {
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An oversized file reads as empty, so every key gives its fallback; the read is capped too in
    // case the file grows after the size check.
    if (file.size() > kMaxFileSize)
        return {};
    return file.read(kMaxFileSize);
}

QString SettingsStore::read(const QString& key, const QString& fallback) const {
    return IniDocument(load()).value(QLatin1String(kSection), key, fallback);
}

int SettingsStore::readInt(const QString& key, int fallback) const {
    // Numbers are stored as text; a value that does not start with a number reads as 0,
    // as a leading-number conversion would.
    const QString text = read(key, QString::number(fallback)).trimmed();
    // Only a leading sign and ASCII digits are kept: "42abc" gives 42, while "abc", a lone "-" or
    // a number beyond int range fail toInt and give 0, not the fallback. A missing key does give
    // the fallback, because its text is the fallback's digits.
    qsizetype end = 0;
    if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
        ++end;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    bool ok = false;
    const int value = text.left(end).toInt(&ok);
    return ok ? value : 0;
}

QStringList SettingsStore::keys() const {
    return IniDocument(load()).keys(QLatin1String(kSection));
}

QString SettingsStore::unreadableReason() const {
    const QFileInfo info(m_filePath);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    if (info.size() > kMaxFileSize)
        return QStringLiteral("it is larger than %1 MiB").arg(kMaxFileSize / (1024 * 1024));
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return {};
}

QString SettingsStore::keepAsideIfUnreadable() {
    if (unreadableReason().isEmpty())
        return {};
    const QString aside = m_filePath + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(m_filePath, aside)) {
        m_lastError = QStringLiteral("cannot move the unreadable %1 aside").arg(m_filePath);
        return {};
    }
    return aside;
}

bool SettingsStore::write(const QString& key, const QString& value) {
    m_lastError.clear();
    // Once the file is moved aside, load finds no file, so the new file holds only this one key.
    if (!unreadableReason().isEmpty() && keepAsideIfUnreadable().isEmpty())
        return false; // an unreadable file is never overwritten
    IniDocument doc(load());
    doc.setValue(QLatin1String(kSection), key, value);
    const QByteArray text = doc.toText();

    const QFileInfo info(m_filePath);
    // Creates the folder on the first write; mkpath also succeeds when it exists already.
    if (!QDir().mkpath(info.absolutePath())) {
        m_lastError = QStringLiteral("cannot create %1").arg(info.absolutePath());
        return false;
    }
    return WriteFileAtomically(m_filePath, text, &m_lastError);
}
