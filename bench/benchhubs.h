#pragma once

// The simulated hubs the benchmarks claim: the default fixture, each answering as a hub of its
// own ("bench-hub-N", named "Hub N").

#include "hubsim.h"

#include <QJsonObject>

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
