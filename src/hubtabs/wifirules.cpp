/*
 * Checks a Wi-Fi name and password before use and turns the hub's answers about its networks into
 * sentences for the user. The functions keep no state: the result depends on the arguments alone.
 * draftProblem judges a draft, with isRawKey deciding the one case that escapes the length rule.
 * failureMessage takes a caught exception, has refusal read the body of a bad status, and picks a
 * sentence by error code first and by status second.
 */
#include "hubtabs/wifirules.h"

#include "connection/hubapiclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace HubWiFiNetworksCard {

namespace {

// These limits count UTF-8 bytes, not characters: a name of 20 letters “é” takes 40 bytes and is
// too long.
constexpr qsizetype kMostNameBytes = 32;
constexpr qsizetype kFewestPassphraseBytes = 8;
constexpr qsizetype kMostPassphraseBytes = 63;
constexpr qsizetype kRawKeyDigits = 64;

bool isHexDigit(QChar c)
{
    // Spelled out as ASCII ranges because QChar's own digit test also accepts the digits of other
    // scripts.
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// A key of the refusal: absent, null, or a string; anything else makes the body unreadable.
bool readText(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

// draftProblem judges the name in this form, so its verdict holds only for a name that is trimmed
// the same way before it is used.
QString trimmedName(const QString &ssid)
{
    return ssid.trimmed();
}

// Returns the first problem found, or nothing when the draft is acceptable. The name is checked
// before the password, and the password is taken as typed, with spaces at its ends counted.
std::optional<QString> draftProblem(const QString &ssid, const QString &passphrase)
{
    const QString name = trimmedName(ssid);
    if (name.isEmpty())
        return u"Type the network's name."_s;
    if (name.toUtf8().size() > kMostNameBytes)
        return u"A Wi-Fi name is at most 32 bytes long."_s;
    if (passphrase.isEmpty())
        return u"The hub only joins networks that have a password."_s;
    // Has to come before the length check, which would refuse a raw key for being 64 bytes long.
    // 64 times “a” passes here; 64 times “z” is no key and fails below as too long.
    if (isRawKey(passphrase))
        return std::nullopt;
    const qsizetype bytes = passphrase.toUtf8().size();
    if (bytes >= kFewestPassphraseBytes && bytes <= kMostPassphraseBytes)
        return std::nullopt;
    return u"A Wi-Fi password is 8 to 63 characters long."_s;
}

// Hexadecimal digits are single ASCII code units and no combining mark is one, so a text of 64
// code units that are all digits is exactly a text of 64 user-perceived characters that are all
// digits.
bool isRawKey(const QString &text)
{
    return text.size() == kRawKeyDigits && std::all_of(text.begin(), text.end(), isHexDigit);
}

QString unavailableMessage(const std::optional<QString> &reason)
{
    // An absent reason compares unequal to both strings and so ends at the general sentence.
    if (reason == u"no-networkmanager"_s)
        return u"This hub's system manages its Wi-Fi without NetworkManager, so its networks can't be changed from "
               u"Corvel. Raspberry Pi OS Bookworm and later use it."_s;
    if (reason == u"not-installed"_s)
        return u"This hub was installed before it could change its own Wi-Fi networks. Updating it adds that."_s;
    return u"This hub can't change its Wi-Fi networks from Corvel."_s;
}

std::optional<HubRefusal> refusal(const QString &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
    // Valid JSON may also be an array, which has no keys to read, so it counts as unreadable too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    HubRefusal out;
    // One key of the wrong type discards the whole refusal: an error of "not_found" beside a
    // detail of 5 gives nothing. An empty object, in contrast, gives a refusal with all three
    // texts absent.
    if (!readText(object, u"error"_s, out.error) || !readText(object, u"detail"_s, out.detail)
        || !readText(object, u"reason"_s, out.reason))
        return std::nullopt;
    return out;
}

// Rethrows the stored exception to sort it by type, so `failure` must not be null. The ClientError
// handler has to stay first, because the catch-all would otherwise take such errors without
// reading their body.
QString failureMessage(const std::exception_ptr &failure, const QString &ssid)
{
    const QString reach = u"Corvel couldn't reach the hub: "_s;
    try {
        std::rethrow_exception(failure);
    } catch (const HubAPIClient::ClientError &e) {
        if (!e.isBadStatus())
            return reach + e.sentence();
        const std::optional<HubRefusal> refused = refusal(e.body());
        // Left empty when the body is unreadable or names no error. No code below matches then,
        // and the status decides.
        const QString code = refused ? refused->error.value_or(QString()) : QString();
        if (code == u"wifi_network_exists"_s)
            return u"This hub already knows a network called “%1”. To change its password, remove it and add it again."_s.arg(ssid);
        if (code == u"wifi_network_limit"_s)
            return u"This hub already knows as many networks as it keeps. Remove one it no longer needs first."_s;
        if (code == u"wifi_network_connected"_s)
            return u"The hub is connected through “%1” right now, so it can't forget it — nothing could reach the hub to "
                   u"undo that."_s.arg(ssid);
        if (code == u"wifi_change_pending"_s)
            return u"The hub is still applying another change to its networks. Try again in a moment."_s;
        // A code can match only if the body was parsed, so `refused` holds a value here and in the
        // next case without another test.
        if (code == u"wifi_unsupported"_s)
            return unavailableMessage(refused->reason);
        if (code == u"wifi_change_failed"_s)
            return refused->detail ? u"The hub's system refused: "_s + *refused->detail : u"The hub's system refused the change."_s;
        if (code == u"not_found"_s)
            return u"The hub doesn't know “%1” any more."_s.arg(ssid);
        // Reached only when no known code matched, so a code's own sentence wins over the status.
        // A 400 shows the hub's detail word for word; without a detail it falls through to the
        // error's own sentence.
        if (e.status() == 400 && refused && refused->detail)
            return *refused->detail;
        if (e.status() == 403)
            return u"This home's roles don't let you change the hub's Wi-Fi networks."_s;
        return e.sentence();
    } catch (const std::exception &e) {
        return reach + hubErrorSentence(e);
    } catch (...) {
        // Anything not derived from std::exception has no object to name here, so the current
        // exception is passed on as a pointer.
        return reach + hubErrorSentence(std::current_exception());
    }
}

QString limitMessage(qint64 maxNetworks)
{
    return u"This hub keeps %1 networks. Remove one it no longer needs to add another."_s.arg(maxNetworks);
}

QString nameFootnote(bool joinsOnly24GHz)
{
    if (joinsOnly24GHz)
        return u"Exactly as it's written, capitals and all. This hub joins 2.4 GHz networks only — for an iPhone's "
               u"hotspot, turn on Maximize Compatibility."_s;
    return u"Exactly as it's written, capitals and all."_s;
}

// `pending` separates a change the hub has taken on but not finished from one that is done, here
// and in forgottenNotice.
QString addedNotice(const QString &ssid, bool pending)
{
    if (pending)
        return u"The hub has “%1” and is still adding it. It shows up here in a moment."_s.arg(ssid);
    return u"Added. The hub joins “%1” when it's somewhere that network reaches."_s.arg(ssid);
}

QString forgottenNotice(const QString &ssid, bool pending)
{
    if (pending)
        return u"The hub is still forgetting “%1”."_s.arg(ssid);
    return u"The hub has forgotten “%1”."_s.arg(ssid);
}

QString removalTitle(const QString &ssid)
{
    // The name goes in with a single arg() call. Chaining a second one would also replace markers
    // inside the name itself, for example in a network called “Cafe %2”.
    return u"Remove “%1” from this hub?"_s.arg(ssid);
}

} // namespace HubWiFiNetworksCard
