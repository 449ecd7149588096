// The hub page as a screen reader reads it over AT-SPI, in the real HubDetailView over the hub
// simulator with a real hub store (its tokens in a private keyring): the People & access tab for
// an owner and for a guest, with the removal confirmation open, with this computer's name
// editor and with an invitation's and a sign-in code; the roles grid (every cell a check box with
// its state, changeable or not), its naming row and its removal question; and on every tab,
// controls that repeat a label say what they act on. Runs under
// tests/support/accessibility/with-atspi.sh --keyring in an X server.
#include "design/typeface.h"
#include "hubpage/hubmembersmodel.h"
#include "hubpage/hubpagemodel.h"
#include "hubtabs/hubapikeyscardmodel.h"
#include "hubtabs/hubrolescardmodel.h"
#include "accessibilitywalk.h"
#include "hubsim.h"
#include "hubstorerig.h"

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

using namespace Qt::StringLiterals;

namespace {

const QString kHubID = u"hub-a11y-1"_s;

// The tree of `window` as a screen reader reads it now.
std::optional<accessibility::Node> readWindow(QQuickWindow *window)
{
    QTest::qWait(50);
    QString error;
    const std::optional<accessibility::Node> app = accessibility::readTree(&error);
    if (!app) {
        qWarning().noquote() << error;
        return std::nullopt;
    }
    const accessibility::Node *node = accessibility::windowNode(*app, window);
    return node ? std::optional(*node) : std::nullopt;
}

// Every cell of the roles grid reads as a check box named by its role and permission, checked
// when the role has the permission (the owner has all); one that can't be changed says so.
QStringList gridFaults(const accessibility::Node &tree, const HubRolesCardModel &roles)
{
    QHash<QString, const accessibility::Node *> boxes;
    for (const accessibility::Node *n : tree.all()) {
        if (n->role == u"check box"_s)
            boxes.insert(n->name, n);
    }
    QStringList found;
    for (const QVariant &c : roles.columns()) {
        const QVariantMap column = c.toMap();
        const bool owner = column.value(u"owner"_s).toBool();
        const QStringList granted = column.value(u"permissions"_s).toStringList();
        const bool changeable = roles.canManage() && !owner;
        for (const QVariant &s : roles.sections()) {
            for (const QVariant &p : s.toMap().value(u"permissions"_s).toList()) {
                const QVariantMap permission = p.toMap();
                const QString name = column.value(u"name"_s).toString() + u": "_s + permission.value(u"title"_s).toString();
                const accessibility::Node *box = boxes.value(name);
                if (!box) {
                    found.append(u"no check box \"%1\""_s.arg(name));
                    continue;
                }
                const bool on = owner || granted.contains(permission.value(u"key"_s).toString());
                if (box->has(u"checked"_s) != on || box->description != (on ? u"on"_s : u"off"_s))
                    found.append(u"\"%1\" reads %2 [%3]"_s.arg(name, box->description, box->states.join(u',')));
                if (box->has(u"read only"_s) == changeable)
                    found.append(u"\"%1\" says wrongly whether it can be changed [%2]"_s.arg(name, box->states.join(u',')));
            }
        }
    }
    return found;
}

} // namespace

class TestHubPageAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void peopleTab_data();
    void peopleTab();
    void repeatedLabels_data();
    void repeatedLabels();

private:
    // The hub page of kHubID over the rig's store, in a window of its own (not yet shown); null,
    // with the component's error in `error`, when it can't be made.
    std::unique_ptr<QObject> makePageWindow(HubStoreRig &rig, QString *error);

    QQmlEngine m_engine;
};

std::unique_ptr<QObject> TestHubPageAccessibility::makePageWindow(HubStoreRig &rig, QString *error)
{
    QQmlComponent component(&m_engine);
    component.setData(R"(
        import Corvel.Design
        import Corvel.HubPage
        import QtQuick
        Window {
            width: 1000
            height: 760
            title: "Maple House"
            color: CorvelPalette.panel
            HubDetailView { objectName: "hubPage"; anchors.fill: parent }
        })",
                      QUrl(u"qrc:/hubpage-accessibility.qml"_s));
    std::unique_ptr<QObject> created(component.beginCreate(m_engine.rootContext()));
    auto *view = created ? created->findChild<QQuickItem *>(u"hubPage"_s) : nullptr;
    if (!view) {
        *error = component.errorString();
        return nullptr;
    }
    view->setProperty("sessions", QVariant::fromValue(rig.sessions.get()));
    view->setProperty("hubStore", QVariant::fromValue<QObject *>(rig.store.get()));
    view->setProperty("hubID", kHubID);
    component.completeCreate();
    return created;
}

void TestHubPageAccessibility::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == 1,
             "run under tests/support/accessibility/with-atspi.sh");
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    m_engine.addImportPath(u"qrc:/"_s);
}

void TestHubPageAccessibility::peopleTab_data()
{
    QTest::addColumn<QString>("token");
    QTest::addRow("owner") << u"sim-token-owner"_s;
    QTest::addRow("guest") << u"sim-token-guest"_s;
}

void TestHubPageAccessibility::peopleTab()
{
    QFETCH(QString, token);
    HubStoreRig rig;
    auto sim = startSimulatedHub(kHubID);
    QVERIFY(sim);
    QVERIFY(rig.save(claimedMapleHouse(kHubID, sim->port()), token));
    const auto forget = qScopeGuard([&] { awaitTask(TokenStore().remove(kHubID)); });

    QString error;
    std::unique_ptr<QObject> created = makePageWindow(rig, &error);
    auto *window = qobject_cast<QQuickWindow *>(created.get());
    QVERIFY2(window, qPrintable(error));
    auto *view = window->findChild<QQuickItem *>(u"hubPage"_s);
    // The window and its page go before the store and the simulator, however the test ends.
    const auto close = qScopeGuard([&] { created.reset(); });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    auto *page = view->property("model").value<HubPageModel *>();
    QVERIFY(page);
    page->setTab(HubTab::People);
    QQuickItem *cardItem = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((cardItem = view->findChild<QQuickItem *>(u"membersCard"_s)), 15000);
    auto *card = cardItem->property("members").value<HubMembersModel *>();
    QVERIFY(card);
    QTRY_COMPARE_WITH_TIMEOUT(card->rows()->count(), 4, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!card->roleOptions().isEmpty() && !page->isBusy(), 15000);
    // The roles grid drawn: headers, groups and every cell.
    QQuickItem *rolesItem = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((rolesItem = view->findChild<QQuickItem *>(u"rolesCard"_s)), 15000);
    auto *roles = rolesItem->property("model").value<HubRolesCardModel *>();
    QVERIFY(roles);
    QTRY_VERIFY_WITH_TIMEOUT(roles->hasCatalog() && !roles->roles().isEmpty(), 15000);
    CORVEL_VERIFY_ACCESSIBLE(window);
    const std::optional<accessibility::Node> tree = readWindow(window);
    QVERIFY(tree);
    const QStringList grid = gridFaults(*tree, *roles);
    QVERIFY2(grid.isEmpty(), qPrintable(grid.join(u'\n')));

    // This computer's name editor in place of its row.
    const QString self = token == u"sim-token-owner" ? u"m-owner"_s : u"m-ben"_s;
    card->startRename(self);
    QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->objectName() != u"hubPage"_s);
    CORVEL_VERIFY_ACCESSIBLE(window);
    card->cancelRename();

    if (token != u"sim-token-owner")
        return;
    // An invitation's code and a member's sign-in code, each read with its label.
    card->createInvite();
    QTRY_VERIFY_WITH_TIMEOUT(card->hasInvite(), 15000);
    card->giveSignInCode(u"m-anna"_s);
    QTRY_VERIFY_WITH_TIMEOUT(card->hasSignInCode(), 15000);
    CORVEL_VERIFY_ACCESSIBLE(window);

    // The API keys card's form, then the new key's secret panel.
    QQuickItem *keysItem = view->findChild<QQuickItem *>(u"apiKeysCard"_s);
    QVERIFY(keysItem);
    auto *keys = keysItem->property("model").value<HubApiKeysCardModel *>();
    QVERIFY(keys);
    QTRY_COMPARE_WITH_TIMEOUT(keys->listState(), HubApiKeysCardModel::Grouped, 15000);
    keys->openForm();
    CORVEL_VERIFY_ACCESSIBLE(window);
    keys->setNameDraft(u"Porch light"_s);
    keys->create();
    QTRY_COMPARE_WITH_TIMEOUT(keys->bottom(), HubApiKeysCardModel::SecretPanel, 10000);
    CORVEL_VERIFY_ACCESSIBLE(window);
    keys->dismissCreated();

    // A role menu open: every role is a named item.
    QList<QQuickItem *> menus;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == u"roleMenu" && item->isVisible())
            menus.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(cardItem);
    QVERIFY(!menus.isEmpty());
    QVERIFY(QMetaObject::invokeMethod(menus.first(), "clicked"));
    auto *menu = menus.first()->findChild<QObject *>(u"roleMenuPopup"_s);
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    CORVEL_VERIFY_ACCESSIBLE(window);
    QMetaObject::invokeMethod(menu, "close");
    QTRY_VERIFY(!menu->property("visible").toBool());

    // The removal confirmation.
    card->askToRemove(u"m-anna"_s);
    QQuickItem *cancel = nullptr;
    QTRY_VERIFY((cancel = window->activeFocusItem()) && cancel->objectName() == u"confirmationCancel"_s);
    CORVEL_VERIFY_ACCESSIBLE(window);
    card->dismissRemoval();
    QTRY_VERIFY(!window->activeFocusItem() || window->activeFocusItem()->objectName() != u"confirmationCancel"_s);

    // The roles card's naming row, then its removal question.
    roles->startNaming();
    const auto inNameField = [window] {
        for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem()) {
            if (item->objectName() == u"roleNameField")
                return true;
        }
        return false;
    };
    QTRY_VERIFY(inNameField());
    CORVEL_VERIFY_ACCESSIBLE(window);
    roles->cancelNaming();
    roles->askRemoval(u"r-sitter"_s);
    QTRY_VERIFY((cancel = window->activeFocusItem()) && cancel->objectName() == u"confirmationCancel"_s);
    CORVEL_VERIFY_ACCESSIBLE(window);
    roles->dismissRemoval();
}

// A label shown more than once on a tab ("Remove" on every member, the header's and the Software
// card's "Check again", every device's "How this device was recognised") reads with what it acts
// on.
void TestHubPageAccessibility::repeatedLabels_data()
{
    QTest::addColumn<HubTab::Tab>("tab");
    QTest::addColumn<QString>("repeated"); // the object name of the repeated control
    QTest::addRow("overview") << HubTab::Overview << u"checkAgain"_s;
    QTest::addRow("devices") << HubTab::Devices << u"recognitionDisclosure"_s;
    QTest::addRow("people") << HubTab::People << u"removeMember"_s;
}

void TestHubPageAccessibility::repeatedLabels()
{
    QFETCH(HubTab::Tab, tab);
    QFETCH(QString, repeated);
    HubStoreRig rig;
    auto sim = startSimulatedHub(kHubID);
    QVERIFY(sim);
    QVERIFY(rig.save(claimedMapleHouse(kHubID, sim->port()), u"sim-token-owner"_s));
    const auto forget = qScopeGuard([&] { awaitTask(TokenStore().remove(kHubID)); });

    QString error;
    std::unique_ptr<QObject> created = makePageWindow(rig, &error);
    auto *window = qobject_cast<QQuickWindow *>(created.get());
    QVERIFY2(window, qPrintable(error));
    auto *view = window->findChild<QQuickItem *>(u"hubPage"_s);
    const auto close = qScopeGuard([&] { created.reset(); });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    auto *page = view->property("model").value<HubPageModel *>();
    QVERIFY(page);
    page->setTab(tab);
    // Delegates of lists are children of their list only as items.
    const std::function<int(QQuickItem *)> shownCopies = [&](QQuickItem *item) {
        int n = item->objectName() == repeated && item->isVisible() ? 1 : 0;
        for (QQuickItem *child : item->childItems())
            n += shownCopies(child);
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownCopies(view) >= 2 && !page->isBusy(), 15000);

    const std::optional<accessibility::Node> tree = readWindow(window);
    QVERIFY(tree);
    const QStringList alike = accessibility::sameReadings(*tree);
    QVERIFY2(alike.isEmpty(), qPrintable(alike.join(u'\n')));
}

QTEST_MAIN(TestHubPageAccessibility)
#include "tst_hubpage_accessibility.moc"
