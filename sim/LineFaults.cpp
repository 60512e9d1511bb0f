/*
 * Turns a fault's name and value, as typed on the command line, into one field of LineFaults. The
 * helpers write their output only on success, so a bad value leaves the field as it was.
 */
#include "LineFaults.h"

namespace k500sim {

namespace {

bool parseBool(const QString& text, bool* out) {
    const QString v = text.trimmed().toLower();
    // An empty value means on, so a bare "silent" turns that fault on; " On " does too.
    if (v.isEmpty() || v == u"1" || v == u"true" || v == u"on" || v == u"yes") {
        *out = true;
        return true;
    }
    if (v == u"0" || v == u"false" || v == u"off" || v == u"no") {
        *out = false;
        return true;
    }
    return false;
}

bool parseCount(const QString& text, int* out) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Negative or non-numeric text such as "-1" or "8ms" is refused.
    if (!ok || n < 0)
        return false;
    *out = n;
    return true;
}

} // namespace

bool LineFaults::set(const QString& name, const QString& value) {
    // Case, '-' and '_' are dropped, so "Hangup-Mid_Reply" becomes "hangupmidreply".
    const QString key = name.trimmed().toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (key == u"silent")
        return parseBool(value, &silent);
    if (key == u"garbage")
        return parseBool(value, &garbage);
    if (key == u"flood")
        return parseBool(value, &flood);
    if (key == u"split")
        return parseCount(value, &split);
    if (key == u"splitdelayms" || key == u"splitdelay")
        return parseCount(value, &splitDelayMs);
    if (key == u"crlf")
        return parseBool(value, &crlf);
    if (key == u"slowms" || key == u"slow")
        return parseCount(value, &slowMs);
    if (key == u"echo")
        return parseBool(value, &echo);
    if (key == u"hangupmidreply")
        return parseBool(value, &hangupMidReply);
    if (key == u"cutat")
        return parseCount(value, &cutAt);
    if (key == u"lateoncems" || key == u"lateonce")
        return parseCount(value, &lateOnceMs);
    return false;
}

} // namespace k500sim
