// What a screen reader hears of the hub page without asking, heard over AT-SPI as a reader hears
// it: the changes a user must hear come as announcements (a device that joined, the Zigbee
// network closing, the hub going offline and coming back, a step of an install done), and a page
// at rest — live MQTT traffic in the inspector, the pairing countdown running — sends next to
// nothing. The hub page runs over the hub simulator with its token in a private keyring. Runs
// under tests/support/accessibility/with-atspi.sh --keyring in an X server.
#include "design/typeface.h"
#include "hubpage/hubpagemodel.h"
#include "hubtabs/hubmqtttabmodel.h"
#include "install/installprogress.h"
#include "eventlistener.h"
#include "eventstream.h"
#include "hubstorerig.h"
#include "itemnamed.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubAiPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)

using namespace Qt::StringLiterals;

namespace {

const QString kHubID = u"hub-announce"_s;

QJsonObject zigbeeFrame(const QString &ieee, const QString &type, int second, const QString &name)
{
    return {{u"type"_s, u"zigbeeEvent"_s},
            {u"event"_s, QJsonObject{{u"at"_s, u"2026-12-16T07:00:%1Z"_s.arg(second, 2, 10, QLatin1Char('0'))},
                                     {u"type"_s, type},
                                     {u"ieee"_s, ieee},
                                     {u"name"_s, name}}}};
}

// The events, one line each, for a failure message.
QString described(const QList<accessibility::Event> &events)
{
    QStringList lines;
    for (const accessibility::Event &e : events)
        lines.append(u"%1s %2 %3 \"%4\" %5"_s.arg(e.at).arg(e.type, e.role, e.name.left(80)).arg(e.detail1));
    if (lines.size() > 40)
        lines = lines.mid(0, 20) + QStringList{u"…"_s} + lines.mid(lines.size() - 20);
    return lines.join(u'\n');
}

// Whether `wanted` are among `heard`, in their order (a banner that comes on screen is an alert,
// which readers speak too).
bool heardInOrder(const QStringList &heard, const QStringList &wanted)
{
    qsizetype at = 0;
    for (const QString &text : heard) {
        if (at < wanted.size() && text == wanted.at(at))
            ++at;
    }
    return at == wanted.size();
}

} // namespace

class TestAnnouncements : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void pageAtRest();
    void zigbeeNetwork();
    void hubOfflineAndBack();
    void installStepDone();

private:
    bool openPage();
    void closePage();
    bool shows(const QString &name) const;
    QQuickItem *item(const QString &name) const { return itemNamed(m_window->contentItem(), name); }
    // The Zigbee & MQTT tab, its pairing network open.
    bool openNetwork();

    QQmlEngine m_engine;
    std::unique_ptr<HubStoreRig> m_rig;
    std::unique_ptr<HubSim> m_sim;
    std::unique_ptr<QQuickWindow> m_window;
    HubPageModel *m_page = nullptr;
};

void TestAnnouncements::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == 1,
             "run under tests/support/accessibility/with-atspi.sh");
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    m_engine.addImportPath(u"qrc:/"_s);
}

void TestAnnouncements::cleanup()
{
    closePage();
}

// Live traffic streams into the inspector and the pairing countdown runs, with the keyboard
// outside the list: what a screen reader is sent meanwhile, per second.
void TestAnnouncements::pageAtRest()
{
    QVERIFY(openPage());
    QVERIFY(openNetwork());
    QQuickItem *card = item(u"mqttTraffic"_s);
    QVERIFY(card);
    auto *traffic = card->property("model").value<HubMqttTabModel *>();
    QVERIFY(traffic);
    QTRY_VERIFY_WITH_TIMEOUT(traffic->showsTraffic(), 15000);
    // The countdown and the newest rows of the inspector both in view.
    auto *scroller = item(u"pageScroller"_s);
    QVERIFY(scroller);
    const qreal y = card->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), QPointF()).y();
    scroller->setProperty("contentY", std::max<qreal>(0, y - 500));
    QVERIFY(item(u"countdown"_s)->isVisible());
    SimEventStream::of(*m_sim)->startMqtt(100000, 20, 0);
    QTRY_VERIFY_WITH_TIMEOUT(traffic->visibleCount() > 40, 15000);

    accessibility::EventListener listener(m_window.get());
    QString error;
    QVERIFY2(listener.start(&error), qPrintable(error));
    // About three seconds of traffic (a batch every 0.2 s) and of the countdown's seconds.
    const int before = traffic->visibleCount();
    QTRY_VERIFY_WITH_TIMEOUT(traffic->visibleCount() >= before + 60, 15000);
    const std::optional<QList<accessibility::Event>> heard = listener.stop(&error);
    QVERIFY2(heard, qPrintable(error));
    const double seconds = heard->isEmpty() ? 3.0 : std::max(3.0, heard->last().at);
    const double perSecond = double(heard->size()) / seconds;
    qInfo("at rest: %lld events in %.1f s, %.1f a second", qlonglong(heard->size()), seconds, perSecond);
    // Nothing a reader speaks but, now and then, the countdown read anew: no announcement, and no
    // name or description that changes (a row that comes on screen as the list lays out is not
    // spoken).
    QList<accessibility::Event> spoken;
    for (const accessibility::Event &e : *heard) {
        if (accessibility::isAnnouncement(e) || e.type == u"object:property-change:accessible-name"_s
            || e.type == u"object:property-change:accessible-description"_s)
            spoken.append(e);
    }
    qInfo("at rest: %lld of them spoken", qlonglong(spoken.size()));
    QVERIFY2(spoken.size() <= 1, qPrintable(described(*heard)));
    if (!spoken.isEmpty())
        QCOMPARE(spoken.first().name.left(22), u"The network is open — "_s);
}

// A device that joins and the network closing are announced, once each; the countdown's own
// name changes at most once in a short while.
void TestAnnouncements::zigbeeNetwork()
{
    QVERIFY(openPage());
    QVERIFY(openNetwork());
    accessibility::EventListener listener(m_window.get());
    QString error;
    QVERIFY2(listener.start(&error), qPrintable(error));

    m_sim->broadcast(zigbeeFrame(u"0x00158d0009a1b2c3"_s, u"joined"_s, 1, u"Hallway motion sensor"_s), u"zigbee"_s);
    m_sim->broadcast(zigbeeFrame(u"0x00158d0009a1b2c3"_s, u"interviewing"_s, 2, u"Hallway motion sensor"_s),
                     u"zigbee"_s);
    m_sim->broadcast(zigbeeFrame(u"0x00158d0009d4e5f6"_s, u"interview-failed"_s, 3, u"Porch light"_s), u"zigbee"_s);
    QTRY_VERIFY_WITH_TIMEOUT(shows(u"joinRows"_s), 10000);
    QMetaObject::invokeMethod(item(u"networkButton"_s), "clicked");
    QTRY_VERIFY_WITH_TIMEOUT(!shows(u"countdown"_s), 10000);

    const std::optional<QList<accessibility::Event>> heard = listener.stop(&error);
    QVERIFY2(heard, qPrintable(error));
    QCOMPARE(accessibility::announcements(*heard),
             QStringList({u"Hallway motion sensor joined the network"_s,
                          u"Porch light joined but wouldn’t answer. Reset it and pair it again."_s,
                          u"The network is closed."_s}));
}

// The hub stops answering and "Check again" finds it offline; it answers again and is online.
void TestAnnouncements::hubOfflineAndBack()
{
    QVERIFY(openPage());
    accessibility::EventListener listener(m_window.get());
    QString error;
    QVERIFY2(listener.start(&error), qPrintable(error));

    const quint16 port = m_sim->port();
    m_sim.reset();
    m_page->checkAgain();
    QTRY_COMPARE_WITH_TIMEOUT(m_page->connection(), HubConnection::Offline, 20000);
    m_sim = startSimulatedHub(kHubID, u"127.0.0.1"_s, port);
    QVERIFY(m_sim);
    m_page->checkAgain();
    QTRY_COMPARE_WITH_TIMEOUT(m_page->connection(), HubConnection::Online, 20000);

    const std::optional<QList<accessibility::Event>> heard = listener.stop(&error);
    QVERIFY2(heard, qPrintable(error));
    const QStringList said = accessibility::announcements(*heard);
    QVERIFY2(heardInOrder(said, {u"Maple House is offline."_s, u"Maple House is online again."_s}),
             qPrintable(said.join(u'\n')));
    QCOMPARE(said.count(u"Maple House is offline."_s), 1);
    QCOMPARE(said.count(u"Maple House is online again."_s), 1);
}

// An install's summary tells each step that gets done, not the ones done before it was shown.
void TestAnnouncements::installStepDone()
{
    InstallProgress progress(InstallStep::sshSteps());
    progress.advance(u"system"_s); // "Fetch the installer" done before the view
    QQmlComponent component(&m_engine);
    component.setData(R"(
        import Corvel.Design
        import Corvel.Install
        import QtQuick
        Window {
            id: window
            property alias progress: bar.progress
            width: 500
            height: 200
            title: "Install"
            color: CorvelPalette.panel
            InstallSummaryBar { id: bar; x: 20; y: 20; width: 460 }
        })",
                      QUrl(u"qrc:/announcements-install.qml"_s));
    m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(m_window, qPrintable(component.errorString()));
    m_window->setProperty("progress", QVariant::fromValue(&progress));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    accessibility::EventListener listener(m_window.get());
    QString error;
    QVERIFY2(listener.start(&error), qPrintable(error));
    progress.advance(u"runtime"_s);
    progress.advance(u"download"_s);
    QTRY_COMPARE(item(u"stepAnnouncer"_s)->property("sentence").toString(), u"Node.js 22 — done."_s);
    const std::optional<QList<accessibility::Event>> heard = listener.stop(&error);
    QVERIFY2(heard, qPrintable(error));
    QCOMPARE(accessibility::announcements(*heard),
             QStringList({u"Check the Pi — done."_s, u"Node.js 22 — done."_s}));
    m_window.reset();
}

bool TestAnnouncements::openPage()
{
    m_rig = std::make_unique<HubStoreRig>();
    m_sim = startSimulatedHub(kHubID);
    if (!m_sim)
        return false;
    SimEventStream::of(*m_sim)->setHelloVariant(u"all"_s);
    if (!m_rig->save(claimedMapleHouse(kHubID, m_sim->port()), u"sim-token-owner"_s))
        return false;
    QQmlComponent component(&m_engine);
    component.setData(R"(
        import Corvel.Design
        import Corvel.HubPage
        import QtQuick
        Window {
            width: 1000
            height: 1000
            title: "Maple House"
            color: CorvelPalette.panel
            HubDetailView { objectName: "hubPageView"; anchors.fill: parent }
        })",
                      QUrl(u"qrc:/announcements-page.qml"_s));
    m_window.reset(qobject_cast<QQuickWindow *>(component.beginCreate(m_engine.rootContext())));
    if (!m_window) {
        qWarning().noquote() << component.errorString();
        return false;
    }
    auto *view = m_window->findChild<QQuickItem *>(u"hubPageView"_s);
    view->setProperty("sessions", QVariant::fromValue(m_rig->sessions.get()));
    view->setProperty("hubStore", QVariant::fromValue<QObject *>(m_rig->store.get()));
    view->setProperty("hubID", kHubID);
    component.completeCreate();
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return false;
    m_page = view->property("model").value<HubPageModel *>();
    return m_page
        && QTest::qWaitFor([&] { return m_page->info() && !m_page->isBusy()
                                        && m_page->connection() == HubConnection::Online; }, 15000);
}

bool TestAnnouncements::openNetwork()
{
    m_page->setTab(HubTab::Zigbee);
    if (!QTest::qWaitFor([&] { return shows(u"networkButton"_s); }, 10000)) {
        qWarning("no network button");
        return false;
    }
    // The tab's streams are open once the inspector shows traffic.
    const auto live = [&] {
        QQuickItem *card = item(u"mqttTraffic"_s);
        auto *traffic = card ? card->property("model").value<HubMqttTabModel *>() : nullptr;
        return traffic && traffic->showsTraffic();
    };
    if (!QTest::qWaitFor(live, 15000)) {
        qWarning("the Zigbee tab's streams did not open");
        return false;
    }
    QMetaObject::invokeMethod(item(u"networkButton"_s), "clicked");
    if (!QTest::qWaitFor([&] { return shows(u"countdown"_s); }, 10000)) {
        qWarning("the network did not open");
        return false;
    }
    return true;
}

void TestAnnouncements::closePage()
{
    m_window.reset();
    m_page = nullptr;
    settleQueuedWork();
    m_sim.reset();
    if (m_rig) {
        m_rig.reset();
        awaitTask(TokenStore().remove(kHubID));
    }
}

bool TestAnnouncements::shows(const QString &name) const
{
    QQuickItem *found = item(name);
    return found && found->isVisible();
}

QTEST_MAIN(TestAnnouncements)
#include "tst_announcements.moc"
