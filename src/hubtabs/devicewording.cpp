#include "hubtabs/devicewording.h"

namespace HubDevicesTab {

QString statusLabel(const HubDeviceSummary &device)
{
    if (device.needsReview)
        return QStringLiteral("Needs review");
    if (device.recognition) {
        const QString &source = device.recognition->source;
        if (source == u"static" || source == u"custom-fields")
            return QStringLiteral("Recognised");
        if (source == u"ai")
            return QStringLiteral("Mapped by AI");
        if (source == u"imported")
            return QStringLiteral("From a file");
        if (source == u"none")
            return QStringLiteral("Not recognised");
    }
    return capitalisedWords(device.adapter);
}

QString capitalisedWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            out.append(wordStart ? c.toUpper() : c.toLower());
            wordStart = false;
        } else {
            out.append(c);
            wordStart = true;
        }
    }
    return out;
}

} // namespace HubDevicesTab
