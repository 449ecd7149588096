// The radios card, the coordinator problem card and the Zigbee pairing card as a screen reader
// reads them over AT-SPI, in the real hub page over the hub simulator (its token in a private
// keyring): the Overview of a hub that stood a radio down, the Zigbee & MQTT tab with the
// network open and devices joining, and a hub whose coordinator's firmware is too old, with its
// error text shown. Runs under tests/support/accessibility/with-atspi.sh --keyring in an X server.
#include "design/typeface.h"
#include "hubpage/hubpagemodel.h"
#include "accessibilitywalk.h"
#include "eventstream.h"
#include "hubstorerig.h"
#include "simfixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// These link the static QML modules into the executable, so that the imports in the window built
// by openPage can be resolved.
Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)

using namespace Qt::StringLiterals;

namespace {

// Searches depth first through the visual children, not the QObject children, and returns the
// first match. Hidden items are found too, so being found does not mean being on screen.
QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    return nullptr;
}

QJsonObject zigbeeFrame(const QString &ieee, const QString &type, int second, const QString &name)
{
    // The second is padded to two digits to keep the time valid: 1 gives 07:00:01Z.
    return {{u"type"_s, u"zigbeeEvent"_s},
            {u"event"_s, QJsonObject{{u"at"_s, u"2026-12-16T07:00:%1Z"_s.arg(second, 2, 10, QLatin1Char('0'))},
                                     {u"type"_s, type},
                                     {u"ieee"_s, ieee},
                                     {u"name"_s, name}}}};
}

} // namespace

// Each test opens its own hub and page, and closes them before the next one starts. The engine is
// shared.
class TestRadiosZigbeeAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here stops the run before any test, so a missing accessibility setup is
        // reported once and not as confusing failures later.
        QVERIFY2(qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == 1,
                 "run under tests/support/accessibility/with-atspi.sh");
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
        QQuickStyle::setStyle(u"Basic"_s);
        registerAppFonts();
        m_engine.addImportPath(u"qrc:/"_s);
    }

    void standDownAndPairing()
    {
        QVERIFY(openPage([](HubSim &sim) { SimFixture::radioStandDown(sim); }));
        // The checking macros return from the slot on failure, so the page is closed by a guard,
        // not by a last line that might be skipped.
        const auto closeWindow = qScopeGuard([this] { closePage(); });
        QTRY_VERIFY_WITH_TIMEOUT(shows(u"standDownReport"_s), 15000);
        CORVEL_VERIFY_ACCESSIBLE(m_window.get());

        // The Zigbee & MQTT tab with the network open and devices joining.
        m_page->setTab(HubTab::Zigbee);
        QTRY_VERIFY_WITH_TIMEOUT(shows(u"networkButton"_s), 10000);
        // Waits until the simulator has recorded the subscriptions, because a frame broadcast
        // before anyone listens would be lost to the page.
        QTRY_VERIFY_WITH_TIMEOUT(SimEventStream::of(*m_sim)->subscribes().size() >= 2, 10000);
        // Emits the button's signal by name, without a mouse event. The wait above has already
        // shown that the item exists.
        QMetaObject::invokeMethod(itemNamed(m_window->contentItem(), u"networkButton"_s), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(shows(u"countdown"_s), 10000);
        // Two different addresses with two different event types put a joining device and a failed
        // one in the list for the same walk.
        m_sim->broadcast(zigbeeFrame(u"0x00158d0009a1b2c3"_s, u"interviewing"_s, 1, u"Hallway motion sensor"_s),
                         u"zigbee"_s);
        m_sim->broadcast(zigbeeFrame(u"0x00158d0009d4e5f6"_s, u"interview-failed"_s, 2, u"Porch light"_s), u"zigbee"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(u"joinRows"_s), 10000);
        CORVEL_VERIFY_ACCESSIBLE(m_window.get());
    }

    void coordinatorProblem()
    {
        QVERIFY(openPage([](HubSim &sim) { SimFixture::coordinatorProblem(sim); }));
        const auto closeWindow = qScopeGuard([this] { closePage(); });
        QTRY_VERIFY_WITH_TIMEOUT(shows(u"zigbeeProblemSection"_s), 15000);
        CORVEL_VERIFY_ACCESSIBLE(m_window.get());

        m_page->setTab(HubTab::Zigbee);
        QTRY_VERIFY_WITH_TIMEOUT(shows(u"errorDisclosure"_s), 10000);
        auto *disclosure = itemNamed(m_window->contentItem(), u"errorDisclosure"_s);
        QObject *state = disclosure->property("disclosure").value<QObject *>();
        // The conversion gives null if the property is absent or holds no object, so this check
        // must come before the toggle.
        QVERIFY(state);
        QMetaObject::invokeMethod(state, "toggle");
        QTRY_VERIFY_WITH_TIMEOUT(shows(u"errorDetail"_s), 10000);
        // The item counts as visible as soon as the reveal starts, so the walk waits for it to
        // settle.
        QTest::qWait(500); // the reveal ends
        CORVEL_VERIFY_ACCESSIBLE(m_window.get());
    }

private:
    bool openPage(const std::function<void(HubSim &)> &prepare)
    {
        m_rig = std::make_unique<HubStoreRig>();
        m_sim = startSimulatedHub(u"hub-a11y"_s);
        if (!m_sim)
            return false;
        // Runs before the page exists, so the first data the page fetches already holds the
        // prepared state.
        prepare(*m_sim);
        KnownHub hub;
        hub.hubID = u"hub-a11y"_s;
        hub.name = u"Maple House"_s;
        hub.host = u"127.0.0.1"_s;
        hub.port = m_sim->port();
        hub.memberName = u"Study Computer"_s;
        hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
        if (!m_rig->save(hub, u"sim-token-owner"_s))
            return false;
        QQmlComponent component(&m_engine);
        component.setData(R"(
            import Corvel.Design
            import Corvel.HubPage
            import QtQuick
            Window {
                width: 1000
                height: 900
                title: "Maple House"
                color: CorvelPalette.canvas
                HubDetailView { objectName: "hubPageView"; anchors.fill: parent }
            })",
                          QUrl(u"qrc:/radioszigbee-accessibility.qml"_s));
        // beginCreate leaves the object unfinished, so the view receives its sessions, store and
        // hub ID before completeCreate runs the completion handlers.
        m_window.reset(qobject_cast<QQuickWindow *>(component.beginCreate(m_engine.rootContext())));
        if (!m_window) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        auto *view = m_window->findChild<QQuickItem *>(u"hubPageView"_s);
        view->setProperty("sessions", QVariant::fromValue(m_rig->sessions.get()));
        view->setProperty("hubStore", QVariant::fromValue<QObject *>(m_rig->store.get()));
        view->setProperty("hubID", hub.hubID);
        component.completeCreate();
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return false;
        m_page = view->property("model").value<HubPageModel *>();
        // An exposed window is not yet a loaded page. The tests start once the model has hub info
        // and is idle, or fail after 15 seconds.
        return m_page && QTest::qWaitFor([&] { return m_page->info() && !m_page->isBusy(); }, 15000);
    }

    void closePage()
    {
        // The window goes first because its view holds plain pointers into the rig. Queued work
        // then settles while the simulator and rig still exist, and they are released after it.
        m_window.reset();
        m_page = nullptr;
        settleQueuedWork();
        m_sim.reset();
        m_rig.reset();
        // The token lives in the keyring, outside the rig, and both tests use the same hub ID, so
        // it is removed explicitly.
        awaitTask(TokenStore().remove(u"hub-a11y"_s));
    }

    bool shows(const QString &name) const
    {
        QQuickItem *item = itemNamed(m_window->contentItem(), name);
        // isVisible also takes the parents into account, so an item on a hidden tab does not count
        // as shown.
        return item && item->isVisible();
    }

    // Declared first and so destroyed last, after any window created from it.
    QQmlEngine m_engine;
    std::unique_ptr<HubStoreRig> m_rig;
    std::unique_ptr<HubSim> m_sim;
    std::unique_ptr<QQuickWindow> m_window;
    // Not owned: it is read from the view, and closePage clears it once the window is gone.
    HubPageModel *m_page = nullptr;
};

QTEST_MAIN(TestRadiosZigbeeAccessibility)
#include "tst_radioszigbee_accessibility.moc"
