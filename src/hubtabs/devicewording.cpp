/*
 * Turns device and schema records into the sentences the devices tab shows. The functions keep no
 * state and read only what they are given, so the same record gives the same words. The badge and
 * the longer recognition line branch on the same recognition source strings, and both fall back to
 * the capitalised adapter name for a source that matches none of them. Failures of agent requests
 * come in as exception pointers and leave as one sentence.
 */
#include "hubtabs/devicewording.h"

#include "connection/hubapiclient.h"
#include "records/schemas.h"

using namespace Qt::StringLiterals;

namespace HubDevicesTab {

QString statusLabel(const HubDeviceSummary &device)
{
    // Tested before the recognition, so a device that needs a review says so even when its source
    // is known.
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
    // Reached without a recognition and also with an unlisted source, because the chain above
    // returns only on a match.
    return capitalisedWords(device.adapter);
}

QString capitalisedWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // A digit counts as the start of a word too: in "3com hub" the 3 uses up the start, so the
    // result is "3com Hub".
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

namespace {

// "1 device" or "3 devices".
QString counted(qsizetype n, const QString &noun)
{
    // Only exactly 1 drops the "s", so 0 reads "0 devices".
    return QString::number(n) + u' ' + noun + (n == 1 ? QString() : u"s"_s);
}

} // namespace

QString offlineNote(const HubDeviceSummary &device)
{
    if (!device.offlineElsewhere)
        return u" · not answering"_s;
    if (!device.offlineElsewhere->network)
        return u" · on another Wi-Fi from the hub"_s;
    // Both optionals hold a value by now, since the two returns above took the empty cases.
    return u" · on “"_s + *device.offlineElsewhere->network + u"”, while the hub is on another Wi-Fi"_s;
}

QString recognitionSummary(const HubDeviceSummary &device)
{
    QString base;
    // A device without a recognition gets a string that equals none of the sources below, which
    // leads it to the adapter wording in the last branch.
    const QString source = device.recognition ? device.recognition->source : QString();
    if (source == u"static")
        base = u"Understood from its own description — no AI needed"_s;
    else if (source == u"custom-fields")
        base = u"Understood, with some settings shown as generic controls"_s;
    else if (source == u"ai")
        base = u"Mapped by the hub’s agent, and reused for every device of this model"_s;
    else if (source == u"imported")
        base = u"Using a schema somebody uploaded to this hub"_s;
    else if (source == u"none")
        base = u"The hub couldn’t place this device"_s;
    else
        base = capitalisedWords(device.adapter) + u" device"_s;
    // The note brings its own " · " separator, so it is appended directly.
    return device.online ? base : base + offlineNote(device);
}

QString mappingSummary(const HubMappingEntry &entry)
{
    const qsizetype n = entry.deviceIds.size();
    const QString devices = n == 0 ? u"no devices here right now"_s : counted(n, u"device"_s) + u" here"_s;
    // A rejected schema leaves out the endpoint count; with two devices it reads "Not in use — 2
    // devices here".
    if (entry.isRejected())
        return u"Not in use — "_s + devices;
    return counted(entry.endpoints, u"endpoint"_s) + u" · "_s + devices;
}

QString agentProblemMessage(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the type behind an exception_ptr is recovered; the pointer must not be
        // null.
        std::rethrow_exception(error);
    } catch (const HubAPIClient::ClientError &e) {
        if (e.isBadStatus() && e.status() == 409) {
            const QString body = e.body();
            if (body.contains(u"ai_not_configured"))
                return u"This hub has no AI key saved, so its agent can’t run. Add one on the AI tab."_s;
            if (body.contains(u"ai_disabled"))
                return u"Device recognition is switched off on this hub. Turn it on again on the AI tab."_s;
            if (body.contains(u"no_device"))
                return u"No device of that model is on the network right now, and the agent needs one to check a schema against."_s;
        }
    } catch (...) { }
    // Other exception types, other statuses and a 409 naming none of the three codes all end up
    // here.
    return hubErrorSentence(error);
}

} // namespace HubDevicesTab
