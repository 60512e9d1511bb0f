/*
 * Swaps the links' window hooks for the command's. The constructor saves the four hooks the
 * context had and installs replacements, and the destructor puts the saved ones back, so the swap
 * lasts exactly the object's life.
 */
#include "CommandHooks.h"

#include "AppContext.h"
#include "EthernetLink.h"
#include "GpibLibrary.h"

CommandHooks::CommandHooks(AppContext& context, QTextStream& err)
    : m_links(context.links()), m_gpibBlocking(m_links.gpibLibrary().blocking),
      m_gpibRegistrationFailed(m_links.gpibLibrary().registrationFailed),
      m_receiveProgress(m_links.receiveProgress),
      m_socketMessage(m_links.ethernet().socketMessage) {
    // Captures `err` by reference, so the stream must outlive this object while its hooks are
    // installed.
    const auto print = [&err](const QString& text) {
        err << "k500setup: " << text << '\n';
        err.flush();
    };
    m_links.gpibLibrary().blocking = nullptr;
    // Every GPIB call then fails as with no board, and the command says so.
    m_links.gpibLibrary().registrationFailed = print;
    m_links.receiveProgress = nullptr;
    m_links.ethernet().socketMessage = [print](const QString& text, bool) { print(text); };
}

CommandHooks::~CommandHooks() {
    m_links.gpibLibrary().blocking = m_gpibBlocking;
    m_links.gpibLibrary().registrationFailed = m_gpibRegistrationFailed;
    m_links.receiveProgress = m_receiveProgress;
    m_links.ethernet().socketMessage = m_socketMessage;
}
