#pragma once

#include <QString>
#include <QTextStream>

#include <functional>

class AppContext;
class LinkContext;

// For as long as a command runs, what the links would show in a window goes to the command's
// standard error instead, and nothing touches the window system, which a command does not
// have: the GPIB library's blocking calls show no busy pointer, its quitting messages and the
// Ethernet socket's messages are printed, and no progress window is fed. The hooks the
// context had are given back afterwards.
class CommandHooks {
public:
    CommandHooks(AppContext& context, QTextStream& err);
    ~CommandHooks();
    CommandHooks(const CommandHooks&) = delete;
    CommandHooks& operator=(const CommandHooks&) = delete;

private:
    LinkContext& m_links;
    std::function<void(bool)> m_gpibBlocking;
    std::function<void(const QString&)> m_gpibRegistrationFailed;
    std::function<void(const QString&)> m_receiveProgress;
    std::function<void(const QString&, bool)> m_socketMessage;
};
