#pragma once

#include <QString>

class LinkContext;
class SerialPortObject;

// Sends a command on the serial port and collects its reply, lines joined by CR.
// PacketEndCondition 0: the reply is the first non-empty line; 1: every line up to and
// including the first one that holds "*" (a status code). Returns the reply, "TIMEOUT" when
// the reply is not complete within timeout seconds of silence, or an empty text when
// nothing could be sent or the port failed.
QString SerialTransact(LinkContext& links, SerialPortObject* port, const QString& command,
                       bool WaitForAck, short timeout, short PacketEndCondition);

// The next complete line without its line-end characters, or empty when none arrives
// within wait seconds (the partial text stays buffered).
QString SerialReadLine(LinkContext& links, SerialPortObject* port, short wait);
// The same, waiting up to ms milliseconds.
QString SerialReadLineWithin(LinkContext& links, SerialPortObject* port, int ms);
