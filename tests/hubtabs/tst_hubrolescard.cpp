// The roles card over a real page, against the hub simulator over HTTP and WebSocket with a real
// hub store and keyring: clicks that show at once and settle on the hub's access reports, a
// refused save rolled back, the optimistic lists against real reports, adding, renaming and
// removing roles (and their refusals), a viewer, and a card that goes while its save runs.

#include "hubtabs/hubrolessection.h"

#include "eventstream.h"
#include "cardpagerig.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Gives one entry per PATCH sent to the role, its permissions joined by commas, so a single
// comparison checks how many saves went out and what each carried. A PATCH without permissions,
// such as a rename, gives an empty string.
QStringList patchedPermissions(HubSim &sim, const QString &roleID)
{
    QStringList out;
    for (const SimRequest &r : sim.requestsTo("PATCH", u"api/v1/roles/"_s + roleID))
        out.append(r.jsonBody().value(u"permissions"_s).toVariant().toStringList().join(u','));
    return out;
}

// Returns a copy, so an id taken from it stays usable after the card's role list changes. Empty
// when no role has the name, which lets the tests wait for a role to appear or go.
std::optional<HubRole> roleNamed(const HubRolesCardModel &card, const QString &name)
{
    for (const HubRole &r : card.roles()) {
        if (r.name == name)
            return r;
    }
    return std::nullopt;
}

// The simulator's stored role `id`, changed by `change`, and every stream told.
void changeSimRole(HubSim &sim, const QString &id, const std::function<void(QJsonObject &)> &change)
{
    // This is a copy of the stored array, so edits to it reach the simulator only through the
    // insert after the loop.
    QJsonArray roles = sim.state().value(u"roles"_s).toArray();
    for (qsizetype i = 0; i < roles.size(); ++i) {
        QJsonObject role = roles.at(i).toObject();
        if (role.value(u"id"_s).toString() != id)
            continue;
        // The callback edits the role in place. Leaving the object empty means the role is to be
        // removed.
        change(role);
        if (role.isEmpty())
            roles.removeAt(i);
        else
            roles.replace(i, role);
        // Stopping here also keeps the index valid, since a removal shifts the later roles down by
        // one.
        break;
    }
    sim.state().insert(u"roles"_s, roles);
    // Comes after the new array is stored, so the reports carry the changed roles. It also runs
    // when no role had the id.
    sim.notifyAccessChanged();
}

// An answer to PATCH that leaves the hub's roles as they are.
SimScript answeredWithoutChange()
{
    // The scripted body replaces the simulator's own handling, so the save succeeds while no
    // access report follows from it. A test can then choose which report comes next.
    SimScript s;
    s.body = R"({"id":"r-member","key":"member","name":"Member","builtin":true,"permissions":["device.read"]})";
    return s;
}

} // namespace

class TestHubRolesCard : public QObject
{
    Q_OBJECT

    std::unique_ptr<CardPageRig> m_rig;
    // Holds a plain pointer to the rig's page, so it has to go before the rig. Being declared
    // after it gives that order in the destructor too.
    std::unique_ptr<HubRolesSection> m_section;

    // The page open with its stream's access record and the catalog, and the card over it.
    HubRolesCardModel *openCard(const std::function<void(HubSim &)> &prepare = {})
    {
        // A null return means the setup failed, and each test checks for it before using the card.
        // On success the pointer is good only until m_section is reset.
        m_rig = std::make_unique<CardPageRig>();
        if (!m_rig->open(prepare))
            return nullptr;
        awaitTask(m_rig->page->loadPermissionCatalog());
        // The stream's access record and the catalog come separately, so both have to be there,
        // with at least one role, before a card is built over them.
        const auto live = [&] {
            const std::optional<HubAccess> access = m_rig->page->session()->access();
            return access && !access->allRoles().isEmpty() && !m_rig->page->permissionCatalog().isEmpty();
        };
        if (!QTest::qWaitFor(live, 10000))
            return nullptr;
        m_section = std::make_unique<HubRolesSection>();
        m_section->setPage(m_rig->page.get());
        return m_section->card();
    }

private slots:
    // Runs after each test function and each data row, also after a failed one. The section goes
    // first because it points into the rig's page.
    void cleanup()
    {
        m_section.reset();
        m_rig.reset();
        // The saved token outlives the rig, so it is removed by hub id to keep one test's token
        // from reaching the next.
        awaitTask(TokenStore().remove(CardPageRig::kHubID));
    }

    void clicksShowAtOnceAndSettleOnTheReport()
    {
        HubRolesCardModel *card = openCard();
        QVERIFY(card);
        QVERIFY(card->canManage());
        QCOMPARE(card->permissions(u"r-member"_s), (QStringList{u"device.control"_s, u"device.read"_s}));
        SimScript slow;
        // Lets the simulator handle the request as usual, only later. Two uses cover the two saves
        // below, leaving time to see the card before either is answered.
        slow.fault = SimScript::Fault::Pass;
        slow.delayMs = 150;
        slow.times = 2;
        m_rig->sim->script("PATCH", u"api/v1/roles/r-member"_s, slow);

        // setPermission toggles. The second click builds on the first one's optimistic list:
        // control and read, then control, read and wifi, then read and wifi.
        card->setPermission(u"hub.wifi"_s, u"r-member"_s);
        card->setPermission(u"device.control"_s, u"r-member"_s);
        // Both show before any answer.
        QCOMPARE(card->permissions(u"r-member"_s), (QStringList{u"device.read"_s, u"hub.wifi"_s}));
        // Each save carries the role's whole list, not just the difference, and they arrive in
        // click order. The last one therefore decides what the hub keeps.
        QTRY_COMPARE_WITH_TIMEOUT(patchedPermissions(*m_rig->sim, u"r-member"_s),
                                  (QStringList{u"device.control,device.read,hub.wifi"_s, u"device.read,hub.wifi"_s}), 10000);
        // The hub's report brings the edit: the optimistic list goes, the grid stays as it was.
        QTRY_VERIFY_WITH_TIMEOUT(card->optimistic().isEmpty(), 10000);
        QCOMPARE(card->permissions(u"r-member"_s), (QStringList{u"device.read"_s, u"hub.wifi"_s}));
        QVERIFY(card->errorMessage().isEmpty());
        // The owner's column is never a button.
        card->setPermission(u"hub.wifi"_s, u"r-owner"_s);
        QVERIFY(card->optimistic().isEmpty());
        QVERIFY(m_rig->sim->requestsTo("PATCH", u"api/v1/roles/r-owner"_s).isEmpty());
    }

    void delayedRefusalRollsBack()
    {
        HubRolesCardModel *card = openCard();
        QVERIFY(card);
        SimScript refused;
        refused.status = 403;
        refused.body = R"({"error":"forbidden","detail":"Not allowed."})";
        refused.delayMs = 150;
        m_rig->sim->script("PATCH", u"api/v1/roles/r-member"_s, refused);
        card->setPermission(u"hub.mqtt"_s, u"r-member"_s);
        QVERIFY(card->permissions(u"r-member"_s).contains(u"hub.mqtt"_s));
        // Only the sentence is waited for. The checks after it don't wait, so the optimistic list
        // must already be gone when the sentence appears.
        QTRY_VERIFY_WITH_TIMEOUT(!card->errorMessage().isEmpty(), 10000);
        QVERIFY2(card->errorMessage().startsWith(u"Corvel couldn't change Member. "_s), qPrintable(card->errorMessage()));
        QVERIFY(card->optimistic().isEmpty());
        QCOMPARE(card->permissions(u"r-member"_s), (QStringList{u"device.control"_s, u"device.read"_s}));
        // The next save clears the sentence as it starts.
        card->setPermission(u"hub.mqtt"_s, u"r-member"_s);
        QVERIFY(card->errorMessage().isEmpty());
    }

    // Each row names a report that follows a save, and whether the optimistic list survives it.
    // The role starts with control and read and the edit adds wifi, so only a report still showing
    // control and read keeps the list.
    void reportsReconcileTheEdit_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("kept");
        QTest::newRow("equal to the edit") << u"edit"_s << false;
        QTest::newRow("unchanged") << u"unchanged"_s << true;
        QTest::newRow("changed another way") << u"other"_s << false;
        QTest::newRow("role gone") << u"gone"_s << false;
    }
    void reportsReconcileTheEdit()
    {
        QFETCH(QString, report);
        QFETCH(bool, kept);
        HubRolesCardModel *card = openCard();
        QVERIFY(card);
        m_rig->sim->script("PATCH", u"api/v1/roles/r-member"_s, answeredWithoutChange());
        card->setPermission(u"hub.wifi"_s, u"r-member"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->sim->requestsTo("PATCH", u"api/v1/roles/r-member"_s).size(), 1, 10000);
        // Lets pending events run once. The edit must still be held afterwards, because no report
        // has spoken of it yet.
        QTest::qWait(0);
        QVERIFY(card->optimistic().contains(u"r-member"_s));

        // Made after the click, so the click's own signals don't count, and before the change, so
        // the report's signal can't be missed.
        QSignalSpy reported(card, &HubRolesCardModel::inputsChanged);
        if (report == u"edit") {
            changeSimRole(*m_rig->sim, u"r-member"_s, [](QJsonObject &r) {
                // The same three permissions the edit asked for, in another order.
                r.insert(u"permissions"_s, QJsonArray{u"hub.wifi"_s, u"device.read"_s, u"device.control"_s});
            });
        } else if (report == u"unchanged") {
            // Changing a different role makes the hub send a report in which r-member is just as
            // it was before the edit.
            changeSimRole(*m_rig->sim, u"r-sitter"_s, [](QJsonObject &r) { r.insert(u"name"_s, u"Dog sitter"_s); });
        } else if (report == u"other") {
            changeSimRole(*m_rig->sim, u"r-member"_s, [](QJsonObject &r) {
                r.insert(u"permissions"_s, QJsonArray{u"device.read"_s});
            });
        } else {
            changeSimRole(*m_rig->sim, u"r-member"_s, [](QJsonObject &r) { r = QJsonObject(); });
        }
        // Without this wait the "unchanged" row would pass before the report had arrived.
        QTRY_VERIFY_WITH_TIMEOUT(reported.size() > 0, 10000);
        QCOMPARE(card->optimistic().contains(u"r-member"_s), kept);
    }

    void rolesAreAddedRenamedAndRemoved()
    {
        HubRolesCardModel *card = openCard();
        QVERIFY(card);
        card->startNaming();
        QVERIFY(card->isNaming());
        QCOMPARE(card->namePrompt(), u"New role name"_s);
        card->setNameDraft(u"  Night \t  shift "_s);
        // The task is empty when there is nothing to send. Otherwise the row has closed by the
        // time the call returns, and the task ends once the save is answered.
        std::optional<QCoro::Task<>> created = card->commitNameTask();
        QVERIFY(created);
        QVERIFY(!card->isNaming()); // the row closes at once
        awaitTask(std::move(*created));
        const QList<SimRequest> posts = m_rig->sim->requestsTo("POST", u"api/v1/roles"_s);
        QCOMPARE(posts.size(), 1);
        // Outer blanks are cut and inner runs become one space, so "  Night \t  shift " is sent as
        // "Night shift". A new role starts with no permissions.
        QCOMPARE(posts.first().jsonBody(), (QJsonObject{{u"name"_s, u"Night shift"_s}, {u"permissions"_s, QJsonArray()}}));
        // The finished task doesn't promise that the card lists the role yet, so this waits for it
        // to show up.
        QTRY_VERIFY_WITH_TIMEOUT(roleNamed(*card, u"Night shift"_s), 10000);
        const QString id = roleNamed(*card, u"Night shift"_s)->id;

        // An unchanged name is still sent.
        card->startRenaming(id);
        QCOMPARE(card->nameDraft(), u"Night shift"_s);
        QCOMPARE(card->namePrompt(), u"Role name"_s);
        awaitTask(std::move(*card->commitNameTask()));
        card->startRenaming(id);
        card->setNameDraft(u"Late shift"_s);
        awaitTask(std::move(*card->commitNameTask()));
        const QList<SimRequest> patches = m_rig->sim->requestsTo("PATCH", u"api/v1/roles/"_s + id);
        QCOMPARE(patches.size(), 2);
        // A rename sends the name alone, so it can't overwrite permissions changed elsewhere in
        // the meantime.
        QCOMPARE(patches.at(0).jsonBody(), (QJsonObject{{u"name"_s, u"Night shift"_s}}));
        QCOMPARE(patches.at(1).jsonBody(), (QJsonObject{{u"name"_s, u"Late shift"_s}}));
        QTRY_VERIFY_WITH_TIMEOUT(roleNamed(*card, u"Late shift"_s), 10000);
        QVERIFY(card->errorMessage().isEmpty());

        card->askRemoval(id);
        QCOMPARE(card->removal().title, u"Remove the role “Late shift”?"_s);
        QCOMPARE(card->removal().confirmLabel, u"Remove"_s);
        QVERIFY(card->removal().destructive);
        std::optional<QCoro::Task<>> removed = card->confirmRemovalTask();
        QVERIFY(removed);
        QVERIFY(!card->removal().shown); // closes without waiting
        awaitTask(std::move(*removed));
        QCOMPARE(m_rig->sim->requestsTo("DELETE", u"api/v1/roles/"_s + id).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!roleNamed(*card, u"Late shift"_s), 10000);
    }

    void refusedNamesKeepWhatWasTyped()
    {
        HubRolesCardModel *card = openCard();
        QVERIFY(card);
        // A name another role has: the row opens again with the name that was sent.
        card->startNaming();
        card->setNameDraft(u"Admin "_s);
        awaitTask(std::move(*card->commitNameTask()));
        QVERIFY2(card->errorMessage().startsWith(u"Corvel couldn't add that role. "_s), qPrintable(card->errorMessage()));
        QVERIFY(card->isNaming());
        QCOMPARE(card->nameDraft(), u"Admin"_s);
        // Tells that the reopened row still adds a role, so committing again would not rename an
        // existing one.
        QVERIFY(!card->renaming());

        // A failed rename names the role's old name.
        card->startRenaming(u"r-sitter"_s);
        card->setNameDraft(u"Admin"_s);
        awaitTask(std::move(*card->commitNameTask()));
        QVERIFY2(card->errorMessage().startsWith(u"Corvel couldn't change Pet sitter. "_s), qPrintable(card->errorMessage()));
        QVERIFY(card->isNaming());
        QCOMPARE(card->renaming()->id, u"r-sitter"_s);

        // Escape: closes, sends nothing, keeps the sentence.
        const qsizetype sent = m_rig->sim->requests().size();
        card->cancelNaming();
        QVERIFY(!card->isNaming());
        QVERIFY(!card->errorMessage().isEmpty());
        // Counts requests of every kind, so any traffic caused by closing the row would show.
        QCOMPARE(m_rig->sim->requests().size(), sent);

        // A blank name is never sent.
        card->startNaming();
        card->setNameDraft(u" \t "_s);
        QVERIFY(!card->canSaveName());
        // No task comes back for a blank draft, and unlike a sent name it leaves the row open.
        QVERIFY(!card->commitNameTask());
        QVERIFY(card->isNaming());
    }

    void roleWithPeopleIsNotSent()
    {
        HubRolesCardModel *card = openCard();
        QVERIFY(card);
        card->askRemoval(u"r-admin"_s);
        const HubConfirmation c = card->removal();
        QCOMPARE(c.title, u"“Admin” can’t be removed yet"_s);
        QVERIFY(c.message.startsWith(u"One person is in this role."_s));
        // With no confirm label there is nothing to agree to. Confirming anyway only closes the
        // question: it gives no task and sends no DELETE.
        QVERIFY(c.confirmLabel.isEmpty());
        QCOMPARE(c.cancelLabel, u"OK"_s);
        QVERIFY(!card->confirmRemovalTask());
        QVERIFY(!card->removal().shown);
        QVERIFY(m_rig->sim->requestsTo("DELETE", u"api/v1/roles/r-admin"_s).isEmpty());

        // Built-in roles take no name and stay; the hub's refusal of a stale count is shown.
        card->askRemoval(u"r-member"_s);
        QVERIFY(!card->removal().shown);
        card->startRenaming(u"r-owner"_s);
        QVERIFY(!card->isNaming());
        // Changed in the simulator without telling the streams, so the hub counts one person in
        // r-sitter while the card still counts none. That is what lets the removal be sent and
        // then refused.
        m_rig->sim->state()["members"] = m_rig->sim->state().value(u"members"_s).toArray() + QJsonObject{
            {u"id"_s, u"m-new"_s}, {u"name"_s, u"Kim"_s}, {u"roleId"_s, u"r-sitter"_s}};
        card->askRemoval(u"r-sitter"_s); // the card still counts nobody
        awaitTask(std::move(*card->confirmRemovalTask()));
        QVERIFY2(card->errorMessage().startsWith(u"Corvel couldn't remove Pet sitter. "_s), qPrintable(card->errorMessage()));
    }

    void viewerSeesNoControls()
    {
        // The token stays the same but now stands for the guest. This is set up while the rig
        // opens, so the first access record already belongs to a viewer.
        HubRolesCardModel *card = openCard([](HubSim &sim) {
            QJsonObject tokens = sim.state().value(u"tokenMembers"_s).toObject();
            tokens.insert(u"sim-token-owner"_s, u"m-ben"_s); // the guest
            sim.state().insert(u"tokenMembers"_s, tokens);
        });
        QVERIFY(card);
        QVERIFY(!card->canManage());
        QVERIFY(!card->hasEditableRoles());
        // The calls are made directly, without any button, so the model itself has to ignore them.
        card->setPermission(u"device.read"_s, u"r-member"_s);
        card->startNaming();
        card->askRemoval(u"r-sitter"_s);
        QVERIFY(card->optimistic().isEmpty());
        QVERIFY(!card->isNaming());
        QVERIFY(!card->removal().shown);
        for (const QVariant &column : card->columns())
            QVERIFY(!column.toMap().value(u"editable"_s).toBool());
    }

    void cardThatGoesIsLeftAlone()
    {
        HubRolesCardModel *card = openCard();
        QVERIFY(card);
        SimScript slow;
        slow.fault = SimScript::Fault::Pass;
        slow.delayMs = 100;
        m_rig->sim->script("PATCH", u"api/v1/roles/r-member"_s, slow);
        card->setPermission(u"hub.wifi"_s, u"r-member"_s);
        // From here the card pointer is dangling, so the remaining checks look only at the
        // simulator. The delay keeps the save unanswered at this moment.
        m_section.reset(); // the card goes; its save still reaches the hub
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->sim->requestsTo("PATCH", u"api/v1/roles/r-member"_s).size(), 1, 10000);
        // The request can be recorded before its delayed handling is done, so the stored result is
        // waited for separately. Index 2 has to be r-member in the simulator's role order.
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->sim->state().value(u"roles"_s).toArray().at(2)["permissions"].toArray().contains(u"hub.wifi"_s), 10000);
    }

    void withoutAClientNothingLooksSaved()
    {
        HubPageModel page; // never opened: no session, no client
        HubRole role;
        role.id = u"r-member"_s;
        role.name = u"Member"_s;
        const QString none = u"Corvel has no access saved for this hub."_s;
        // These calls return the sentence to show when a save fails, so getting one back here
        // means the missing client is reported, not passed over as success.
        QCOMPARE(awaitTask(HubRolesSection::saveRole(&page, role, std::nullopt, QStringList())), std::optional<QString>(none));
        QCOMPARE(awaitTask(HubRolesSection::addRole(&page, u"Cleaners"_s)), std::optional<QString>(none));
        QCOMPARE(awaitTask(HubRolesSection::removeRole(&page, role)), std::optional<QString>(none));
    }
};

// Supplies main, which runs the private slots as tests. The moc file is included after the class
// because Q_OBJECT is used in a source file, not a header.
QTEST_MAIN(TestHubRolesCard)
#include "tst_hubrolescard.moc"
