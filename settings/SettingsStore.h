#pragma once

#include <QString>
#include <QStringList>

// The per-user settings store: named text values under the application name "K500SETUP"
// and the section "Settings", kept in an INI file.
//
// Every read goes to the file, so two stores on one file (or a technician editing it) never
// disagree, and a read stores nothing. Every write replaces the file atomically: a crash or a
// full disk leaves the previous file, never a truncated one. A missing, unreadable, empty or
// garbled file reads as empty, so every key gives its default.
class SettingsStore {
public:
    static constexpr const char* kAppName = "K500SETUP";
    static constexpr const char* kSection = "Settings";

    // A store on the given file. Tests and benchmarks always pass a file of their own.
    explicit SettingsStore(QString filePath);

    // $XDG_CONFIG_HOME/K500SETUP/K500SETUP.ini, or ~/.config/K500SETUP/K500SETUP.ini.
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }

    // Keys are matched without regard to letter case.
    QString read(const QString& key, const QString& fallback = QString()) const;
    int readInt(const QString& key, int fallback) const;
    bool write(const QString& key, const QString& value);
    QStringList keys() const;

    // Why the file cannot be read as a settings file (too large, cannot be opened), empty when
    // it can or when there is none. Such a file is never overwritten: the first write, or
    // start-up, moves it aside first.
    QString unreadableReason() const;
    // Moves an unreadable file aside as "<file>.unreadable-<yyyyMMdd-HHmmss>" and returns the
    // new path; empty when there was nothing to move, or when it could not be moved (then
    // lastError() says why).
    QString keepAsideIfUnreadable();

    // The text of the last failed write, empty after a good one.
    QString lastError() const { return m_lastError; }

private:
    QByteArray load() const;

    QString m_filePath;
    QString m_lastError;
};
