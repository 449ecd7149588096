// Runs the Qt Quick tests of the hub page on the real HubDetailView, in a real X server, over hub
// simulators on loopback with a real hub store whose tokens live in a private keyring (run under
// with-keyring.sh). `pageLab` starts a simulator of the kind a test needs and saves it as a
// claimed hub; `pageLab.screenshot` saves PNGs for a person to look at.

#include "design/typeface.h"
#include "eventstream.h"
#include "hubsim.h"
#include "hubstorerig.h"
#include "screenshot.h"

#include <QDir>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <QtQuickTest>

#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)

using namespace Qt::StringLiterals;

class PageLab : public QObject
{
    Q_OBJECT
    Q_PROPERTY(HubSessions *sessions READ sessions CONSTANT)
    Q_PROPERTY(QObject *store READ store CONSTANT)

public:
    PageLab() : m_rig(HubSocket::Timing{}) { }

    HubSessions *sessions() { return m_rig.sessions.get(); }
    QObject *store() { return m_rig.store.get(); }

    // Starts a simulator and saves it as a claimed hub; gives the saved hub's id. Kinds:
    // "normal"; "refused" (the member list is refused); "missing" (another hub answers there);
    // a hello variant of the event stream ("no-mqtt", "no-streams", …).
    Q_INVOKABLE QString startHub(const QString &kind)
    {
        const QString id = u"hub-view-"_s + QString::number(++m_count);
        auto sim = startSimulatedHub(kind == u"missing" ? u"hub-reinstalled"_s : id);
        if (!sim)
            return {};
        if (kind == u"refused") {
            SimScript refusal;
            refusal.status = 403;
            refusal.body = "{\"error\":\"forbidden\"}";
            sim->script("GET", u"api/v1/members"_s, refusal);
        }
        if (SimEventStream::helloVariants().contains(kind))
            SimEventStream::of(*sim)->setHelloVariant(kind);
        KnownHub hub;
        hub.hubID = id;
        hub.name = u"Maple House"_s;
        hub.host = sim->address().toString();
        hub.port = sim->port();
        hub.memberName = u"Study Computer"_s;
        hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
        if (!m_rig.save(hub, u"sim-token-owner"_s))
            return {};
        m_current = sim.get();
        m_sims.push_back(std::move(sim));
        return id;
    }
    // Requests the current simulator got for one method and path.
    Q_INVOKABLE int requests(const QString &method, const QString &path) const
    {
        return m_current ? int(m_current->requestsTo(method.toUtf8(), path).size()) : 0;
    }
    Q_INVOKABLE QString lastBody(const QString &method, const QString &path) const
    {
        const QList<SimRequest> all = m_current ? m_current->requestsTo(method.toUtf8(), path) : QList<SimRequest>();
        return all.isEmpty() ? QString() : QString::fromUtf8(all.last().body);
    }
    // The current simulator's MQTT traffic: `count` messages at `perSecond`.
    Q_INVOKABLE void startMqtt(int count, int perSecond)
    {
        if (m_current)
            SimEventStream::of(*m_current)->startMqtt(count, perSecond, 0);
    }
    // Stops the simulators and forgets the hubs.
    Q_INVOKABLE void reset()
    {
        settleQueuedWork();
        m_current = nullptr;
        m_sims.clear();
        for (const KnownHub &hub : QList<KnownHub>(m_rig.store->hubs()))
            awaitTask(m_rig.store->forget(hub));
    }

    // The whole window as a PNG, named after the appearance (screenshot.h).
    Q_INVOKABLE bool screenshot(QQuickItem *item, const QString &name) const
    {
        return saveScreenshot(item, u"hubpage-"_s + name);
    }

private:
    HubStoreRig m_rig;
    std::vector<std::unique_ptr<HubSim>> m_sims;
    HubSim *m_current = nullptr;
    int m_count = 0;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(u"Basic"_s); // as the app: the controls' pop-ups come from it
        registerAppFonts();
        m_lab = std::make_unique<PageLab>();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(u"qrc:/"_s);
        engine->rootContext()->setContextProperty(u"pageLab"_s, m_lab.get());
    }
    void cleanupTestCase()
    {
        if (m_lab)
            m_lab->reset();
        m_lab.reset();
    }

private:
    std::unique_ptr<PageLab> m_lab;
};

QUICK_TEST_MAIN_WITH_SETUP(hubpageview, Setup)

#include "tst_hubpageview_qml.moc"
