/*
 * Describes the tabs in one table, from which their order, raw values and titles are read, while
 * streams() maps a tab to its event streams apart from it. HubTabOption::all() joins tabs and
 * titles for the tab bar.
 */
#include "hubpage/hubtab.h"

using namespace Qt::StringLiterals;
using Stream = HubSocket::Stream;

namespace HubTab {

namespace {

struct Named
{
    Tab tab;
    QString raw;
    QString title;
};

const QList<Named> &named()
{
    static const QList<Named> tabs{
        {Overview, u"overview"_s, u"Overview"_s},
        {Devices, u"devices"_s, u"Devices"_s},
        {Zigbee, u"zigbee"_s, u"Zigbee & MQTT"_s},
        {People, u"people"_s, u"People & access"_s},
        {Ai, u"ai"_s, u"AI"_s},
    };
    return tabs;
}

const Named &entry(Tab tab)
{
    // The enum value is the row number, so the rows of named() must keep the order of Tab: People
    // is 3 and finds the fourth row, "people".
    return named().at(int(tab));
}

} // namespace

QList<Tab> all()
{
    QList<Tab> tabs;
    for (const Named &n : named())
        tabs.append(n.tab);
    return tabs;
}

QString rawValue(Tab tab)
{
    return entry(tab).raw;
}

std::optional<Tab> fromRawValue(const QString &raw)
{
    for (const Named &n : named())
        if (n.raw == raw)
            return n.tab;
    return std::nullopt;
}

QString title(Tab tab)
{
    return entry(tab).title;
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
    // Reached only by a value outside the enum.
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
