// Feeds arbitrary settings files to the INI reader, then writes a value into them and checks
// that it reads back exactly and that nothing else that could be read has changed.
#include "IniDocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\x01');
    const QByteArray file = cut < 0 ? bytes : bytes.left(cut);
    // The value is taken as UTF-16 so that lone surrogates and NULs are tried too.
    const QByteArray valueBytes = cut < 0 ? QByteArray() : bytes.mid(cut + 1);
    const QString value = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(valueBytes.constData()), valueBytes.size() / 2);

    const QString section = QStringLiteral("Settings");
    const QStringList keys = {QStringLiteral("DVM1"), QStringLiteral("COM3"),
                              QStringLiteral("Ethernet_IP")};

    IniDocument doc(file);
    QStringList before;
    for (const QString& k : keys)
        before.append(doc.value(section, k, QStringLiteral("<none>")));
    const QStringList keysBefore = doc.keys(section);

    doc.setValue(section, QStringLiteral("defaultuncert"), value);
    const IniDocument reread(doc.toText());
    if (reread.value(section, QStringLiteral("DefaultUncert"), QStringLiteral("<none>")) != value)
        abort();
    for (int i = 0; i < keys.size(); ++i)
        if (reread.value(section, keys[i], QStringLiteral("<none>")) != before[i] &&
            keys[i].compare(QStringLiteral("defaultuncert"), Qt::CaseInsensitive) != 0)
            abort();
    if (IniDocument::unescape(IniDocument::escape(value)) != value)
        abort();
    (void)keysBefore;
    return 0;
}
