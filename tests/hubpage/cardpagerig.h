#pragma once

// What the tests of a hub page's card share: a simulator saved as the page's hub (its token in
// the keyring of with-keyring.sh), the page open over the window's sessions with an injected
// clock, and a way to wait for the page to settle.

#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsessions.h"

#include "hubstorerig.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

struct CardPageRig
{
    static inline const QString kHubID = QStringLiteral("hub-card-1");
    static inline const QDateTime kNow{QDate(2026, 12, 16), QTime(7, 0, 0), Qt::UTC};

    HubStoreRig rig;
    std::unique_ptr<HubSim> sim;
    std::unique_ptr<HubPageModel> page;
    QDateTime now = kNow;
    QString token = QStringLiteral("sim-token-owner"); // whom the page speaks for

    ~CardPageRig()
    {
        page.reset();
        sim.reset();
    }

    // Starts the simulator (`prepare` may change its state first), saves it and opens the page;
    // false when any step fails. Returns once the first load and the monitor's sweep are over.
    bool open(const std::function<void(HubSim &)> &prepare = {})
    {
        using namespace std::chrono_literals;
        sim = startSimulatedHub(kHubID);
        if (!sim)
            return false;
        if (prepare)
            prepare(*sim);
        KnownHub hub;
        hub.hubID = kHubID;
        hub.name = QStringLiteral("Maple House");
        hub.host = QStringLiteral("127.0.0.1");
        hub.port = sim->port();
        hub.memberName = QStringLiteral("Study computer");
        hub.createdAt = kNow;
        if (!rig.save(hub, token))
            return false;
        page = std::make_unique<HubPageModel>();
        HubPageModel::Options o;
        o.monitorTiming.probeTimeout = 3000ms;
        o.monitorTiming.retryDelay = 10ms;
        o.monitorTiming.sweepInterval = 1h;
        o.clock = [this] { return now; };
        page->setOptions(o);
        page->setSessions(rig.sessions.get());
        page->setHubStore(rig.store.get());
        page->setHubID(kHubID);
        QSignalSpy finished(page.get(), &HubPageModel::loadFinished);
        page->open();
        return page->session() && QTest::qWaitFor([&] { return settled() && finished.size() > 0; }, 15000);
    }

    bool settled() const { return !page->isReloading() && !page->monitor()->isChecking(); }

    // One probe of the page's monitor, then whatever load it started.
    bool sweep()
    {
        awaitTask(page->monitor()->sweep({page->hub()}));
        return QTest::qWaitFor([&] { return settled(); }, 15000);
    }

    // The simulator's hub description changed by `change`.
    void changeHub(const std::function<void(QJsonObject &)> &change)
    {
        QJsonObject info = sim->hubInfo();
        change(info);
        sim->setHubInfo(info);
    }
};
