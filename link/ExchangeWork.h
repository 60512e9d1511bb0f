#pragma once

#include <QString>

#include <functional>

class LinkContext;

// Runs work as one exchange behind the program-wide guard (LinkContext::exchange): for work
// that talks to a device outside any driver, such as the USB device window's identity pass
// and test panel, or the Ethernet modules' discovery and commands. While it runs, any other
// command gets "BUSY". Returns false, with nothing done, when another exchange is waiting
// (busyRefused is told of `what`) or the program is shutting down. `link` names the link in
// the I/O trace.
bool RunAsExchange(LinkContext& links, const QString& link, const QString& what,
                   const std::function<void()>& work);
