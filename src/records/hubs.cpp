#include "records/hubs.h"

#include "records/text.h"

using namespace Qt::StringLiterals;

namespace {

template <typename T>
size_t hashOptional(const std::optional<T> &v, size_t seed)
{
    return v ? qHash(*v, seed ^ 0x9e3779b9u) : seed;
}

} // namespace

KnownHub KnownHub::decodeJson(json::Reader &r)
{
    KnownHub h;
    r.required("hubID"_L1, h.hubID);
    r.required("name"_L1, h.name);
    r.required("host"_L1, h.host);
    r.required("port"_L1, h.port);
    r.required("memberName"_L1, h.memberName);
    const QString created = r.required<QString>("createdAt"_L1);
    // Whole seconds only: the record is written to whole seconds, so a fraction would be lost on
    // the way back and the record would change on a round trip.
    if (created.contains(QLatin1Char('.')))
        throw json::DecodeError(r.pathOf("createdAt"_L1), QStringLiteral("is not a date and time to whole seconds"));
    const auto instant = parseHubTimestamp(created);
    if (!instant)
        throw json::DecodeError(r.pathOf("createdAt"_L1), QStringLiteral("is not a date and time"));
    // Written in UTC, and only the years 1 to 9999 can be written: a time with an offset that
    // falls outside them in UTC would come back as another time, so the record would change on
    // its first save.
    if (const int year = instant->date().year(); year < 1 || year > 9999)
        throw json::DecodeError(r.pathOf("createdAt"_L1), QStringLiteral("falls outside the years 1 to 9999 in UTC"));
    h.createdAt = *instant;
    return h;
}

void KnownHub::encodeJson(json::Writer &w) const
{
    w.put("hubID"_L1, hubID);
    w.put("name"_L1, name);
    w.put("host"_L1, host);
    w.put("port"_L1, port);
    w.put("memberName"_L1, memberName);
    w.put("createdAt"_L1, formatHubTimestamp(createdAt));
}

size_t qHash(const DiscoveredHub &hub, size_t seed)
{
    size_t h = qHash(hub.serviceName, seed);
    h = hashOptional(hub.hubID, h);
    h = hashOptional(hub.claimed, h);
    h = hashOptional(hub.host, h);
    h = hashOptional(hub.port, h);
    return h;
}
