#include "hubpage/hubtab.h"

using namespace Qt::StringLiterals;
using Stream = HubSocket::Stream;

namespace HubTab {

QList<Tab> all()
{
    return {Overview, Devices, Zigbee, People, Ai};
}

QString rawValue(Tab tab)
{
    switch (tab) {
    case Overview:
        return u"overview"_s;
    case Devices:
        return u"devices"_s;
    case Zigbee:
        return u"zigbee"_s;
    case People:
        return u"people"_s;
    case Ai:
        return u"ai"_s;
    }
    return {};
}

std::optional<Tab> fromRawValue(const QString &raw)
{
    for (Tab tab : all())
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

QString title(Tab tab)
{
    switch (tab) {
    case Overview:
        return u"Overview"_s;
    case Devices:
        return u"Devices"_s;
    case Zigbee:
        return u"Zigbee & MQTT"_s;
    case People:
        return u"People & access"_s;
    case Ai:
        return u"AI"_s;
    }
    return {};
}

QSet<Stream> streams(Tab tab)
{
    switch (tab) {
    case Overview:
        return {Stream::Zigbee};
    case Devices:
        return {Stream::Zigbee, Stream::Ai};
    case Zigbee:
        return {Stream::Mqtt, Stream::Zigbee};
    case People:
        return {};
    case Ai:
        return {Stream::Ai};
    }
    return {};
}

} // namespace HubTab

QList<HubTabOption> HubTabOption::all()
{
    QList<HubTabOption> options;
    for (HubTab::Tab tab : HubTab::all())
        options.append({tab, HubTab::title(tab)});
    return options;
}
