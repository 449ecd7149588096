/*
 * Judges whether a serial port is likely to be a Zigbee radio and makes a readable name from its
 * path. confidenceOf() looks for name fragments in the path first and consults the USB id table
 * only when none matches. displayName() strips the fixed parts of a by-id link and uses
 * looksLikeSerialNumber() to decide where the useful words end. Apart from constant tables there
 * is no state.
 */
#include "install/serialdevice.h"

#include <QSet>
#include <QStringList>

namespace {

const QSet<QString> &coordinatorIDs()
{
    static const QSet<QString> ids{QStringLiteral("1cf1:0030"), QStringLiteral("1cf1:0032"),
                                   QStringLiteral("0451:16a8"), QStringLiteral("0451:16c8")};
    return ids;
}

const QSet<QString> &genericBridgeIDs()
{
    static const QSet<QString> ids{QStringLiteral("10c4:ea60"), QStringLiteral("1a86:55d4"),
                                   QStringLiteral("1a86:7523"), QStringLiteral("0403:6001"),
                                   QStringLiteral("0403:6015"), QStringLiteral("0451:bef3")};
    return ids;
}

// Entries must be in lower case, since they are searched for in the lower-cased path; a match
// anywhere in it counts.
constexpr const char *kRadioNameFragments[] = {
    "zigbee", "zbdongle", "conbee", "raspbee", "slzb", "smlight", "deconz", "zzh", "skyconnect", "nabu_casa", "sonoff",
    "cc2531", "cc2652", "cc1352", "efr32", "ezsp", "cc2538", "zigate", "tubeszb", "zigstar", "electrolama",
};

const QLatin1String kByIdPrefix("/dev/serial/by-id/");

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

SerialDevice::Confidence SerialDevice::confidenceOf(const QString &path, const std::optional<QString> &usbIDs)
{
    const QString lower = path.toLower();
    for (const char *fragment : kRadioNameFragments) {
        if (lower.contains(QLatin1String(fragment)))
            return Coordinator;
    }
    // Without an id there is nothing left to compare, and a path that names no radio proves
    // nothing.
    if (!usbIDs)
        return Unidentified;
    return coordinatorIDs().contains(usbIDs->toLower()) ? Coordinator : Unidentified;
}

bool SerialDevice::isGenericBridge(const QString &usbIDs)
{
    return genericBridgeIDs().contains(usbIDs.toLower());
}

bool SerialDevice::looksLikeSerialNumber(QStringView part)
{
    if (part.size() < 6)
        return false;
    bool allNumbers = true;
    bool allHex = true;
    bool anyDigit = false;
    for (const QChar c : part) {
        if (!c.isNumber())
            allNumbers = false;
        if (!isHexDigit(c))
            allHex = false;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            anyDigit = true;
    }
    // "0a1b2c" passes as hexadecimal with a digit; "facade" is all hexadecimal letters but has no
    // digit, so it stays a word.
    return allNumbers || (allHex && anyDigit);
}

QString SerialDevice::displayName(const QString &path)
{
    // Without a slash lastIndexOf gives -1, and the whole path is kept.
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!path.startsWith(kByIdPrefix))
        return last;
    QString name = last;
    if (name.startsWith(QLatin1String("usb-")))
        name.remove(0, 4);
    // Searched from the end, so an earlier "-if" inside a product name survives.
    const qsizetype interface = name.lastIndexOf(QLatin1String("-if"));
    if (interface >= 0)
        name.truncate(interface);
    QStringList parts = name.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // At least one part is kept, even when it looks like a serial number itself. For example
    // "usb-Maker_Stick_0a1b2c3d-if00-port0" becomes "Maker_Stick_0a1b2c3d" and then "Maker Stick".
    while (parts.size() >= 2 && looksLikeSerialNumber(parts.last()))
        parts.removeLast();
    QString joined = parts.join(QLatin1Char(' '));
    // Spaces and tabs only, as the parts may carry them.
    qsizetype begin = 0;
    qsizetype end = joined.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(joined[begin]))
        ++begin;
    while (end > begin && blank(joined[end - 1]))
        --end;
    joined = joined.sliced(begin, end - begin);
    // A link such as "usb-_" leaves no words, so its raw name is shown instead of nothing.
    return joined.isEmpty() ? last : joined;
}

size_t qHash(const SerialDevice &device, size_t seed)
{
    // Mixing in has_value() tells a missing id from an empty one, which operator== also treats as
    // different.
    seed = qHashMulti(seed, device.path, int(device.confidence), device.usbIDs.has_value());
    return device.usbIDs ? qHash(*device.usbIDs, seed) : seed;
}
