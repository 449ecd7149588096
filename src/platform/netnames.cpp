/*
 * Decides whether a text is acceptable as a host by checking its form, without any lookup. A colon
 * selects the IPv6 path, where QHostAddress parses the literal. Anything else is split at its dots
 * and checked label by label, which also admits IPv4 literals, since their parts are labels made
 * of digits.
 */
#include "platform/netnames.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

bool isValidLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63)
        return false;
    // The empty check above must come first: front() and back() need at least one character.
    if (label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-'))
        return false;
    for (const QChar c : label) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool isValidHostName(const QString &host)
{
    // 254 leaves room for 253 characters and the optional final dot.
    if (host.isEmpty() || host.size() > 254)
        return false;
    if (host.contains(QLatin1Char(':'))) {
        // An IPv6 literal, optionally with a zone such as "%eth0".
        const qsizetype percent = host.indexOf(QLatin1Char('%'));
        if (percent >= 0) {
            static const QRegularExpression zone(QStringLiteral("^[A-Za-z0-9_.]{1,32}$"));
            if (!zone.match(host.mid(percent + 1)).hasMatch())
                return false;
        }
        QHostAddress address;
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    QStringView name(host);
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    // split() keeps empty parts, so "a..b" yields an empty label and is rejected.
    for (const QStringView label : name.split(QLatin1Char('.'))) {
        if (!isValidLabel(label))
            return false;
    }
    return true;
}
