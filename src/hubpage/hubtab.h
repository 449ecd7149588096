#pragma once

// The tabs of a hub's page, in the order of the tab bar, and what each one needs of the hub's
// event stream. QML reads the tabs as `HubTab.Overview`, …; the raw values are the tabs' stable
// text names ("overview", "devices", "zigbee", "people", "ai").

#include "connection/hubsocket.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace HubTab {
Q_NAMESPACE
QML_ELEMENT
enum Tab { Overview, Devices, Zigbee, People, Ai };
Q_ENUM_NS(Tab)

// Every tab, in the tab bar's order.
QList<Tab> all();
QString rawValue(Tab tab);
// Only an exact raw value makes a tab.
std::optional<Tab> fromRawValue(const QString &raw);
// The tab bar's title.
QString title(Tab tab);
// The streams the tab shows: Overview zigbee; Devices zigbee and ai; Zigbee & MQTT mqtt and
// zigbee; People & access none (the stream is opened all the same); AI ai.
QSet<HubSocket::Stream> streams(Tab tab);
} // namespace HubTab

// One segment of the tab bar: a HubTab::Tab and its title.
struct HubTabOption
{
    Q_GADGET
    QML_VALUE_TYPE(hubTabOption)
    Q_PROPERTY(int value MEMBER value CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
public:
    int value = HubTab::Overview;
    QString label;

    // Every tab with its title, in the tab bar's order.
    static QList<HubTabOption> all();
    friend bool operator==(const HubTabOption &, const HubTabOption &) = default;
};
