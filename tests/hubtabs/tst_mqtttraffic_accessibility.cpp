// The hub page's Zigbee & MQTT tab with the traffic inspector as a screen reader reads it over
// AT-SPI: live traffic from the hub simulator with one row open, the sentence of a hub without
// the MQTT adapter, and the broker accounts shown. The hub's token lives in a private keyring.
// Runs under tests/support/accessibility/with-atspi.sh --keyring in an X server.
#include "design/typeface.h"
#include "hubtabs/hubmqttcredentialscardmodel.h"
#include "hubtabs/hubmqtttabmodel.h"
#include "../hubpage/hubstorerig.h"
#include "accessibilitywalk.h"
#include "eventstream.h"
#include "itemnamed.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Statically linked QML modules have to be imported by name, or the linker may leave their plugins
// out and the imports in the scene below fail. The macro belongs at global scope, outside any
// namespace.
Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)

using namespace Qt::StringLiterals;

// One test body runs per row of inspector_data(). The engine serves all rows, while the rig and
// the simulator are made anew in inspector() and taken down in cleanup().
class TestMqttTrafficAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void inspector_data();
    void inspector();

private:
    std::unique_ptr<HubStoreRig> m_rig;
    std::unique_ptr<HubSim> m_sim;
    QQmlEngine m_engine;
    // Counts the rows run, so each gets its own hub ID (hub-a11y-1, hub-a11y-2 and so on) and does
    // not share a stored hub or token with an earlier one.
    int m_count = 0;
};

void TestMqttTrafficAccessibility::initTestCase()
{
    // With this variable set to 1, Qt exposes its accessibility tree although no screen reader is
    // running. A failure here keeps the rows from running at all.
    QVERIFY2(qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == 1,
             "run under tests/support/accessibility/with-atspi.sh");
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded; later calls
    // have no effect.
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    m_engine.addImportPath(u"qrc:/"_s);
}

// Qt Test calls this after a failed row as well. The window, local to inspector(), is already
// gone; queued work then runs while rig and simulator still exist, and the rig goes before the
// simulator its sessions talk to.
void TestMqttTrafficAccessibility::cleanup()
{
    settleQueuedWork();
    m_rig.reset();
    m_sim.reset();
}

void TestMqttTrafficAccessibility::inspector_data()
{
    QTest::addColumn<QString>("hello");
    QTest::addRow("live traffic, one row open") << u"all"_s;
    QTest::addRow("no MQTT adapter") << u"no-mqtt"_s;
    // This value is the test's own: the simulator is given "all" for it, and the name only picks
    // the branch that reveals the accounts.
    QTest::addRow("broker credentials") << u"credentials"_s;
}

void TestMqttTrafficAccessibility::inspector()
{
    QFETCH(QString, hello);
    m_rig = std::make_unique<HubStoreRig>();
    const QString id = u"hub-a11y-"_s + QString::number(++m_count);
    m_sim = startSimulatedHub(id);
    QVERIFY(m_sim);
    auto *events = SimEventStream::of(*m_sim);
    const bool credentials = hello == u"credentials"_s;
    QVERIFY(events->setHelloVariant(credentials ? u"all"_s : hello));
    KnownHub hub;
    hub.hubID = id;
    hub.name = u"Maple House"_s;
    hub.host = m_sim->address().toString();
    hub.port = m_sim->port();
    hub.memberName = u"Study Computer"_s;
    hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
    QVERIFY(m_rig->save(hub, u"sim-token-owner"_s));

    QQmlComponent component(&m_engine);
    component.setData(R"(
        import QtQuick
        import Corvel.Design
        import Corvel.HubPage
        Window {
            id: window
            required property HubSessions sessions
            required property QtObject store
            required property string hubID
            property alias view: page
            width: 1000; height: 1000; visible: true
            title: "Maple House"
            color: CorvelPalette.panel
            HubDetailView {
                id: page
                anchors.fill: parent
                sessions: window.sessions
                hubStore: window.store
                hubID: window.hubID
            }
        })", QUrl(u"qrc:/mqtttraffic-a11y.qml"_s));
    // The scene's required properties must be given at creation, or no object is made. A failed
    // creation gives a null window, and the component's error string then says why.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
        {{u"sessions"_s, QVariant::fromValue(m_rig->sessions.get())},
         {u"store"_s, QVariant::fromValue<QObject *>(m_rig->store.get())},
         {u"hubID"_s, id}})));
    QVERIFY2(window, qPrintable(component.errorString()));
    auto *view = window->property("view").value<QQuickItem *>();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QObject *page = view->property("model").value<QObject *>();
    QVERIFY(page);
    // The session appears only some time after the window does, so it is awaited before the tab is
    // switched.
    QTRY_VERIFY_WITH_TIMEOUT(page->property("session").value<QObject *>() != nullptr, 15000);
    page->setProperty("tab", 2); // HubTab::Zigbee
    QQuickItem *card = nullptr;
    // The lookup is repeated on each poll, because the tab's items do not exist until it is built;
    // the assignment leaves the found item in card.
    QTRY_VERIFY_WITH_TIMEOUT((card = itemNamed(window->contentItem(), u"mqttTraffic"_s)), 15000);
    auto *model = card->property("model").value<HubMqttTabModel *>();
    QVERIFY(model);

    if (credentials) {
        // The broker accounts shown, their password hidden (read as hidden, never its bullets).
        QTRY_VERIFY_WITH_TIMEOUT((card = itemNamed(window->contentItem(), u"mqttCredentialsCard"_s)), 15000);
        // From here card is the credentials card, so the scrolling below brings that one into view
        // instead of the traffic card.
        QObject *accounts = card->property("model").value<QObject *>();
        QVERIFY(accounts);
        QTRY_VERIFY_WITH_TIMEOUT(!accounts->property("loading").toBool(), 15000);
        QVERIFY(QMetaObject::invokeMethod(accounts, "reveal"));
        // Revealing is not immediate: the tree may be checked only once the card has moved on to
        // its accounts section.
        QTRY_COMPARE_WITH_TIMEOUT(accounts->property("section").toInt(), int(HubMqttCredentialsCardModel::Accounts), 15000);
    } else if (hello == u"all") {
        QTRY_VERIFY_WITH_TIMEOUT(model->showsTraffic(), 15000);
        events->startMqtt(24, 1000, 0);
        // Waiting for all 24 settles which row is last. Opened any sooner, the row could have
        // others after it, and the later checks on last() would look at the wrong one.
        QTRY_COMPARE_WITH_TIMEOUT(model->visibleCount(), 24, 15000);
        model->stream()->toggleExpanded(model->stream()->rows().last().id);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!model->unavailableText().isEmpty(), 15000);
    }
    // The page scrolled so that the inspector is in view.
    auto *scroller = itemNamed(window->contentItem(), u"pageScroller"_s);
    QVERIFY(scroller);
    // Mapped to the scroller's content, the position does not depend on how far the page is
    // scrolled. A card at 840 scrolls to 740, leaving 100 pixels above it; one at 60 stays at 0.
    const qreal y = card->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), QPointF()).y();
    scroller->setProperty("contentY", std::max<qreal>(0, y - 100));
    QTest::qWait(300);
    CORVEL_VERIFY_ACCESSIBLE(window.get());
    if (hello != u"all")
        return;

    // The keyboard in the list, on the open row: the focused node (besides the list, which holds
    // the row) is that row, a list item that says what the message is (never its whole payload)
    // and that it is open.
    auto *list = itemNamed(window->contentItem(), u"mqttRows"_s);
    QVERIFY(list);
    // The Tab reason makes this count as focus from the keyboard, as it would for someone moving
    // through the page.
    list->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasActiveFocus());
    // Taken by value, so the checks below compare with this one message.
    const HubMqttFrame open = model->stream()->rows().last();
    QCOMPARE(list->property("currentIndex").toInt(), model->stream()->rowCount() - 1);
    QString error;
    const std::optional<accessibility::Node> tree = accessibility::readTree(&error);
    QVERIFY2(tree, qPrintable(error));
    const accessibility::Node *node = accessibility::windowNode(*tree, window.get());
    QVERIFY(node);
    QList<const accessibility::Node *> focused;
    for (const accessibility::Node *n : node->all()) {
        if (n->has(u"focused"_s) && n->role != u"list"_s)
            focused.append(n);
    }
    QCOMPARE(focused.size(), 1);
    QCOMPARE(focused.first()->role, u"list item"_s);
    QVERIFY2(focused.first()->name.contains(open.topic), qPrintable(focused.first()->name));
    // The commas are part of what is looked for, so a topic that merely contains the word
    // "incoming" does not satisfy the check.
    QVERIFY2(focused.first()->name.contains(open.isOutgoing() ? u", outgoing, "_s : u", incoming, "_s),
             qPrintable(focused.first()->name));
    QVERIFY(focused.first()->name.size() < 160);
    QCOMPARE(focused.first()->description, u"Open"_s);
}

QTEST_MAIN(TestMqttTrafficAccessibility)
#include "tst_mqtttraffic_accessibility.moc"
