#pragma once

// The simulated hubs the benchmarks claim: the default fixture, each answering as a hub of its
// own ("bench-hub-N", named "Hub N").

#include "hubsim.h"

#include <QJsonObject>
#include <QtGlobal>

// Hub number `n` (from 1), listening on 127.0.0.1; null when it cannot listen.
inline HubSim *startBenchHub(int n, QObject *parent)
{
    auto *sim = new HubSim(parent);
    sim->loadDefaultFixture();
    QJsonObject info = sim->hubInfo();
    info.insert(QStringLiteral("hubId"), QStringLiteral("bench-hub-%1").arg(n));
    info.insert(QStringLiteral("name"), QStringLiteral("Hub %1").arg(n));
    sim->setHubInfo(info);
    if (!sim->start()) {
        delete sim;
        return nullptr;
    }
    return sim;
}

// The hub page's Software card asks the source-hosting service on the internet for the newest
// hub build. The benchmarks measure Corvel alone, so that question goes to a closed port on this
// machine (as in the tests) and fails at once, unless CORVEL_SOURCE_API_URL is set already.
inline constexpr char benchSourceAPIVariable[] = "CORVEL_SOURCE_API_URL";
inline constexpr char benchSourceAPI[] = "https://127.0.0.1:9";

inline void keepSourceCheckLocal()
{
    if (qEnvironmentVariableIsEmpty(benchSourceAPIVariable))
        qputenv(benchSourceAPIVariable, benchSourceAPI);
}
