// Automatic updates. Switching them takes "hub.update".
//
// While automatic updates are on and nothing blocks them, the hub goes through the steps of
// state()["updateSteps"] on the simulator's clock, one every `afterSeconds`: each step replaces
// the last attempt ("last", with "untilInSeconds" turned into an "until" time) and may install a
// "version", which also moves the quiet window on by a day. Without steps of its own the hub
// postpones once because the home is in use, then waits for a new build to settle, then installs
// it, half a minute apart.
#include "routes_common.h"

using namespace sim;

namespace {

QJsonArray defaultSteps()
{
    return QJsonArray{
        QJsonObject{{str("afterSeconds"), 30}, {str("last"), QJsonObject{{str("outcome"), str("postponed")}, {str("reason"), str("in_use")}}}},
        QJsonObject{{str("afterSeconds"), 30}, {str("last"), QJsonObject{{str("outcome"), str("waiting")}, {str("untilInSeconds"), 30}}}},
        QJsonObject{{str("afterSeconds"), 30}, {str("version"), str("1.8.3")}},
    };
}

QJsonArray steps(HubSim &hub)
{
    return hub.state().contains(str("updateSteps")) ? list(hub, "updateSteps") : defaultSteps();
}

void applyStep(HubSim &hub, const QJsonObject &step)
{
    QJsonObject update = object(hub, "systemUpdate");
    QJsonObject automatic = update.value(str("automatic")).toObject();
    if (step.contains(str("last"))) {
        QJsonObject last = step.value(str("last")).toObject();
        last.insert(str("at"), nowText(hub));
        if (last.contains(str("untilInSeconds")))
            last.insert(str("until"), hub.clock().now().addSecs(last.take(str("untilInSeconds")).toInteger()).toString(Qt::ISODate));
        automatic.insert(str("last"), last);
    }
    if (step.contains(str("version"))) {
        QJsonObject info = hub.hubInfo();
        info.insert(str("version"), step.value(str("version")));
        hub.setHubInfo(info);
        automatic.remove(str("last"));
        QJsonObject window = automatic.value(str("window")).toObject();
        for (const char *end : {"from", "to"}) {
            const QDateTime at = QDateTime::fromString(window.value(str(end)).toString(), Qt::ISODate);
            if (at.isValid())
                window.insert(str(end), at.addDays(1).toString(Qt::ISODate));
        }
        automatic.insert(str("window"), window);
        addActivity(hub, QStringLiteral("hub.updated"), QStringLiteral("The hub updated itself to ") + step.value(str("version")).toString() + QLatin1Char('.'));
    }
    update.insert(str("automatic"), automatic);
    setValue(hub, "systemUpdate", update);
}

// Runs the next step when it is due; a hub whose updates are off or blocked looks again later.
void scheduleNextStep(HubSim &hub)
{
    const int next = hub.state().value(str("updateProgress")).toInt();
    const QJsonArray all = steps(hub);
    if (next >= all.size())
        return;
    const qint64 seconds = all.at(next).toObject().value(str("afterSeconds")).toInteger(30);
    hub.clock().after(std::max<qint64>(1, seconds) * 1000, [&hub, next] {
        const QJsonObject automatic = object(hub, "systemUpdate").value(str("automatic")).toObject();
        const QJsonArray current = steps(hub);
        if (automatic.value(str("enabled")).toBool() && !automatic.contains(str("blocked"))
            && hub.state().value(str("updateProgress")).toInt() == next && next < current.size()) {
            applyStep(hub, current.at(next).toObject());
            setValue(hub, "updateProgress", next + 1);
        }
        scheduleNextStep(hub);
    });
}

SimResponse setAutomaticUpdates(HubSim &hub, const SimRequest &, const Captures &, const QJsonObject &body)
{
    if (!body.value(str("enabled")).isBool())
        return badRequest(QStringLiteral("invalid_body"), QStringLiteral("enabled must be true or false."));
    QJsonObject update = object(hub, "systemUpdate");
    QJsonObject automatic = update.value(str("automatic")).toObject();
    automatic.insert(str("enabled"), body.value(str("enabled")));
    update.insert(str("automatic"), automatic);
    setValue(hub, "systemUpdate", update);
    return SimResponse::json(QJsonObject{{str("automatic"), automatic}});
}

} // namespace

void registerUpdateRoutes(HubSim &hub)
{
    const auto p = [](const char *path) { return QString::fromLatin1(path); };
    hub.route("GET", p("api/v1/system/update"), stateObject("systemUpdate"));
    hub.route("PUT", p("api/v1/system/update/automatic"), needs("hub.update", withBody<setAutomaticUpdates>));
    scheduleNextStep(hub);
}
