// The Members card's model against the hub simulator over real HTTP and WebSocket, with a real
// hub store whose tokens live in a private keyring (run under with-keyring.sh): the rows an owner
// and a guest see, invites and sign-in codes with their bodies and the activity that clears them,
// removals and role changes with the hub's refusals, and renaming this computer on the hub.

#include "hubpage/hubmembersmodel.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsessions.h"

#include "hubsim.h"
#include "hubstorerig.h"
#include "simfixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kHubID = u"hub-members-1"_s;
const QString kOwnerToken = u"sim-token-owner"_s;
const QString kGuestToken = u"sim-token-guest"_s;

SimScript answer(int status, const QByteArray &body, int times = 1)
{
    SimScript s;
    s.status = status;
    s.body = body;
    s.times = times;
    return s;
}

// What the rows offer, as "id:controls" with S (sign-in code), R (Remove), M (role menu).
QStringList controls(const HubMemberRowsModel &rows)
{
    QStringList out;
    for (const auto &row : rows.rows()) {
        QString c;
        if (row.showsSignIn)
            c += u'S';
        if (row.showsRemove)
            c += u'R';
        if (row.roleMenu)
            c += u'M';
        out.append(row.member.id + u':' + c);
    }
    return out;
}

QJsonObject lastBody(const HubSim &sim, const QByteArray &method, const QString &path)
{
    const auto requests = sim.requestsTo(method, path);
    return requests.isEmpty() ? QJsonObject() : requests.last().jsonBody();
}

HubActivityEntry entry(qint64 id, const QString &kind)
{
    HubActivityEntry e;
    e.id = id;
    e.at = u"2026-12-16T07:00:00Z"_s;
    e.kind = kind;
    e.message = kind;
    return e;
}

} // namespace

class TestHubMembersModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HubStoreRig> m_rig;
    std::unique_ptr<HubSim> m_sim;
    std::unique_ptr<HubPageModel> m_page;

    // A simulator saved as the page's hub with `token`, the page loaded and the stream's access
    // record in; the card over it.
    HubMembersModel *open(const QString &token, const std::function<void(HubSim &)> &prepare = {})
    {
        m_sim = startSimulatedHub(kHubID);
        if (!m_sim)
            return nullptr;
        if (prepare)
            prepare(*m_sim);
        if (!m_rig->save(claimedMapleHouse(kHubID, m_sim->port()), token))
            return nullptr;
        m_page = std::make_unique<HubPageModel>();
        HubPageModel::Options o;
        o.monitorTiming.probeTimeout = 3000ms;
        o.monitorTiming.retryDelay = 10ms;
        o.monitorTiming.sweepInterval = 1h;
        m_page->setOptions(o);
        m_page->setSessions(m_rig->sessions.get());
        m_page->setHubStore(m_rig->store.get());
        m_page->setHubID(kHubID);
        QSignalSpy finished(m_page.get(), &HubPageModel::loadFinished);
        m_page->open();
        const auto settled = [&] {
            return finished.size() > 0 && !m_page->isReloading() && m_page->session()
                   && m_page->session()->access().has_value();
        };
        if (!m_page->session() || !QTest::qWaitFor(settled, 15000))
            return nullptr;
        return m_page->membersCard();
    }

private slots:
    void init() { m_rig = std::make_unique<HubStoreRig>(); }
    void cleanup()
    {
        m_page.reset();
        m_sim.reset();
        m_rig.reset();
        awaitTask(TokenStore().remove(kHubID));
    }

    // The home of the default hub: this computer's owner, Chris (admin), Anna (member) and Ben
    // (guest); one owner.
    void rowsByViewer_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("invites");
        QTest::addColumn<int>("inviteControl");
        QTest::addRow("owner") << kOwnerToken
                               << QStringList{u"m-owner:S"_s, u"m-chris:SRM"_s, u"m-anna:SRM"_s, u"m-ben:SRM"_s} << true
                               << int(hubmembers::InviteRoleControl::Menu);
        QTest::addRow("guest") << kGuestToken << QStringList{u"m-owner:"_s, u"m-chris:"_s, u"m-anna:"_s, u"m-ben:S"_s}
                               << false << int(hubmembers::InviteRoleControl::Pills);
    }
    void rowsByViewer()
    {
        QFETCH(QString, token);
        QFETCH(QStringList, rows);
        QFETCH(bool, invites);
        QFETCH(int, inviteControl);
        HubMembersModel *card = open(token);
        QVERIFY(card);
        QCOMPARE(controls(*card->rows()), rows);
        QCOMPARE(card->offersInvite(), invites);
        QCOMPARE(card->inviteRoleControlValue(), inviteControl);
        QCOMPARE(card->inviteRoleSelection(), u"r-member"_s);
    }

    // A hub that does not offer sign-in codes: no row offers one.
    void noSignInCodesOnOldHubs()
    {
        HubMembersModel *card = open(kOwnerToken, [](HubSim &sim) { SimFixture::oldHub(sim); });
        QVERIFY(card);
        QCOMPARE(controls(*card->rows()), (QStringList{u"m-owner:"_s, u"m-chris:RM"_s, u"m-anna:RM"_s, u"m-ben:RM"_s}));
    }

    void invites()
    {
        HubMembersModel *card = open(kOwnerToken);
        QVERIFY(card);
        awaitTask(card->sendInvite());
        QCOMPARE(lastBody(*m_sim, "POST", u"api/v1/invites"_s), (QJsonObject{{u"roleId"_s, u"r-member"_s}}));
        QVERIFY(card->hasInvite());
        QCOMPARE(card->inviteValidity(), u"joins as Member · valid 15 minutes"_s);

        card->setInviteRoleSelection(u"r-guest"_s);
        QCOMPARE(card->inviteRoleMenuLabel(), u"as Guest"_s);
        awaitTask(card->sendInvite());
        QCOMPARE(lastBody(*m_sim, "POST", u"api/v1/invites"_s), (QJsonObject{{u"roleId"_s, u"r-guest"_s}}));
        const QString code = card->inviteCode();

        // Somebody joined: the code goes.
        m_page->absorbActivity({entry(900, u"member.joined"_s)});
        QVERIFY(!card->hasInvite());

        // A failed invite clears the code on show and says why.
        awaitTask(card->sendInvite());
        QVERIFY(card->hasInvite());
        m_sim->script("POST", u"api/v1/invites"_s, answer(500, "{\"error\":\"internal\"}"));
        awaitTask(card->sendInvite());
        QVERIFY(!card->hasInvite());
        QCOMPARE(card->errorLines(), QStringList{u"Corvel couldn\u2019t create an invite code. The hub answered 500. {\"error\":\"internal\"}"_s});
        awaitTask(card->sendInvite());
        QVERIFY(card->errorLines().isEmpty());
        QVERIFY(card->inviteCode() != code);
    }

    void signInCodes()
    {
        HubMembersModel *card = open(kOwnerToken);
        QVERIFY(card);
        // This computer's own row asks for "me".
        auto mine = card->createSignInCode(m_page->members().at(0));
        QVERIFY(card->signInBusy()); // set before the first wait
        awaitTask(std::move(mine));
        QVERIFY(!card->signInBusy());
        QCOMPARE(lastBody(*m_sim, "POST", u"api/v1/invites"_s), (QJsonObject{{u"memberId"_s, u"me"_s}}));
        QCOMPARE(card->signInCodeLabel(), u"Sign-in code for Study Computer:"_s);

        card->giveSignInCode(u"m-anna"_s);
        QTRY_COMPARE(card->signInCodeLabel(), u"Sign-in code for Anna:"_s);
        QCOMPARE(lastBody(*m_sim, "POST", u"api/v1/invites"_s), (QJsonObject{{u"memberId"_s, u"m-anna"_s}}));

        // A refusal keeps the code on show and says so.
        m_sim->script("POST", u"api/v1/invites"_s, answer(500, "{\"error\":\"internal\"}"));
        awaitTask(card->createSignInCode(m_page->members().at(3)));
        QCOMPARE(card->errorLines(),
                 QStringList{u"Corvel couldn\u2019t create a sign-in code for Ben's Phone. The hub answered 500. {\"error\":\"internal\"}"_s});
        QCOMPARE(card->signInCodeLabel(), u"Sign-in code for Anna:"_s);

        // The person signed in: the code goes.
        m_page->absorbActivity({entry(901, u"member.signed-in"_s)});
        QVERIFY(!card->hasSignInCode());
    }

    // A guest may not invite, but brings itself back on another device.
    void guestAddsADevice()
    {
        HubMembersModel *card = open(kGuestToken);
        QVERIFY(card);
        card->giveSignInCode(u"m-ben"_s);
        QTRY_COMPARE_WITH_TIMEOUT(card->signInCodeLabel(), u"Sign-in code for Ben's Phone:"_s, 10000);
        QCOMPARE(lastBody(*m_sim, "POST", u"api/v1/invites"_s), (QJsonObject{{u"memberId"_s, u"me"_s}}));
        QVERIFY(card->errorLines().isEmpty());
    }

    // A hub from before sign-in codes answers with an ordinary invite.
    void signInCodeOnAnOldHub()
    {
        HubMembersModel *card = open(kOwnerToken);
        QVERIFY(card);
        awaitTask(card->createSignInCode(m_page->members().at(2)));
        QVERIFY(card->hasSignInCode());
        SimFixture::oldHub(*m_sim);
        awaitTask(card->createSignInCode(m_page->members().at(1)));
        QCOMPARE(card->errorLines(), QStringList{hubmembers::kOldHubSignInCodes});
        QCOMPARE(card->signInCodeLabel(), u"Sign-in code for Anna:"_s);
    }

    void removal()
    {
        HubMembersModel *card = open(kOwnerToken);
        QVERIFY(card);
        card->askToRemove(u"m-anna"_s);
        QVERIFY(card->removal().shown);
        QCOMPARE(card->removal().title, u"Remove Anna from this home?"_s);
        QVERIFY(card->removal().destructive);
        card->dismissRemoval();
        QVERIFY(!card->removal().shown);
        QVERIFY(m_sim->requestsTo("DELETE", u"api/v1/members/m-anna"_s).isEmpty());

        card->askToRemove(u"m-anna"_s);
        card->confirmRemoval();
        QVERIFY(!card->removal().shown);
        QVERIFY(card->removeBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!card->removeBusy(), 10000);
        QCOMPARE(m_sim->requestsTo("DELETE", u"api/v1/members/m-anna"_s).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(card->rows()->count(), 3, 10000); // the stream's activity may read the list last
        QVERIFY(card->errorLines().isEmpty());
    }

    void removalRefusals_data()
    {
        QTest::addColumn<QString>("memberID");
        QTest::addColumn<int>("status"); // 0: the hub's own answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence");
        QTest::addRow("gone") << u"m-chris"_s << 404 << QByteArray("{\"error\":\"not_found\"}")
                              << u"Chris isn't in this home any more."_s;
        QTest::addRow("the last owner") << u"m-owner"_s << 0 << QByteArray()
                                        << u"Study Computer is the only owner this home has, and a home always keeps one. "
                                           u"Make somebody else an owner first."_s;
        QTest::addRow("not an owner") << u"m-chris"_s << 403 << QByteArray("{\"error\":\"not_owner\"}")
                                      << u"Only an owner can remove another owner. Ask somebody who already has that role."_s;
        QTest::addRow("no right") << u"m-chris"_s << 403 << QByteArray("{\"error\":\"forbidden\",\"permission\":\"member.remove\"}")
                                  << u"This home doesn't let your role remove members."_s;
    }
    void removalRefusals()
    {
        QFETCH(QString, memberID);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        HubMembersModel *card = open(kOwnerToken);
        QVERIFY(card);
        if (status)
            m_sim->script("DELETE", u"api/v1/members/"_s + memberID, answer(status, body));
        const auto reads = m_sim->requestsTo("GET", u"api/v1/members"_s).size();
        HubMember member;
        for (const HubMember &m : m_page->members()) {
            if (m.id == memberID)
                member = m;
        }
        awaitTask(card->removeMember(member));
        QCOMPARE(card->errorLines(), QStringList{sentence});
        QVERIFY(!card->removeBusy());
        QCOMPARE(m_sim->requestsTo("GET", u"api/v1/members"_s).size(), reads); // no reload
    }

    void roleChanges()
    {
        HubMembersModel *card = open(kOwnerToken);
        QVERIFY(card);
        // The same role: nothing.
        card->chooseRole(u"m-anna"_s, u"r-member"_s);
        QTest::qWait(50);
        QVERIFY(m_sim->requestsTo("PATCH", u"api/v1/members/m-anna"_s).isEmpty());

        // A plain change goes at once; the list is read again.
        card->chooseRole(u"m-anna"_s, u"r-guest"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_page->members().at(2).roleText(), u"Guest"_s, 10000);
        QCOMPARE(lastBody(*m_sim, "PATCH", u"api/v1/members/m-anna"_s), (QJsonObject{{u"roleId"_s, u"r-guest"_s}}));

        // The owner role given: asked first; Cancel sends nothing.
        card->chooseRole(u"m-chris"_s, u"r-owner"_s);
        QCOMPARE(card->ownerChangeConfirmation().title, u"Make Chris an owner of this home?"_s);
        QCOMPARE(card->ownerChangeConfirmation().confirmLabel, u"Make Owner"_s);
        QVERIFY(!card->ownerChangeConfirmation().destructive);
        card->dismissOwnerChange();
        QVERIFY(!card->ownerChangeConfirmation().shown);
        QVERIFY(m_sim->requestsTo("PATCH", u"api/v1/members/m-chris"_s).isEmpty());
        card->chooseRole(u"m-chris"_s, u"r-owner"_s);
        card->confirmOwnerChange();
        QTRY_VERIFY_WITH_TIMEOUT(m_page->members().at(1).isOwner(), 10000);
        // Two owners now (the stream's access record says so): owners' rows may be changed.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->ownerCount(), 2, 10000);
        QCOMPARE(controls(*card->rows()).at(0), u"m-owner:SRM"_s);

        // The owner role taken: a destructive confirmation.
        card->chooseRole(u"m-chris"_s, u"r-admin"_s);
        QCOMPARE(card->ownerChangeConfirmation().title, u"Take the owner's role from Chris?"_s);
        QCOMPARE(card->ownerChangeConfirmation().confirmLabel, u"Change to Admin"_s);
        QVERIFY(card->ownerChangeConfirmation().destructive);
        m_sim->script("PATCH", u"api/v1/members/m-chris"_s,
                      answer(409, "{\"error\":\"cannot_change_owner\",\"message\":\"A home always keeps one owner.\"}"));
        card->confirmOwnerChange();
        QTRY_COMPARE_WITH_TIMEOUT(card->errorLines(),
                                  QStringList{u"Chris is the only owner this home has, and a home always keeps one. Make "
                                              u"somebody else an owner first."_s},
                                  10000);
        m_sim->script("PATCH", u"api/v1/members/m-ben"_s, answer(500, "{\"error\":\"internal\"}"));
        awaitTask(card->changeMemberRole(m_page->members().at(3), u"r-member"_s));
        QCOMPARE(card->errorLines(),
                 QStringList{u"Corvel couldn't change Ben's Phone's role. The hub answered 500. {\"error\":\"internal\"}"_s});
    }

    void renameThisComputer()
    {
        HubMembersModel *card = open(kOwnerToken);
        QVERIFY(card);
        QSignalSpy started(card, &HubMembersModel::renameStarted);
        m_page->nameEditor()->begin();
        card->startRename(u"m-owner"_s);
        QVERIFY(!m_page->nameEditor()->isRenaming()); // one name editor at a time
        QCOMPARE(started.size(), 1);
        QCOMPARE(card->renamingMemberID(), u"m-owner"_s);
        QCOMPARE(card->nameDraft(), u"Study Computer"_s);
        QVERIFY(card->rows()->rows().at(0).renaming);

        // A paste of 100 units keeps 80; blanks only cannot be saved.
        card->setNameDraft(QString(100, u'x'));
        QCOMPARE(card->nameDraft().size(), 80);
        card->setNameDraft(u"   "_s);
        QVERIFY(!card->canSaveName());

        // The same name closes the editor without a request.
        card->setNameDraft(u" Study  Computer "_s);
        awaitTask(card->saveMemberName());
        QVERIFY(card->renamingMemberID().isEmpty());
        QVERIFY(m_sim->requestsTo("PATCH", u"api/v1/members/me"_s).isEmpty());

        // The hub-name editor opening closes this one.
        card->startRename(u"m-owner"_s);
        m_page->nameEditor()->begin();
        QVERIFY(card->renamingMemberID().isEmpty());

        card->startRename(u"m-owner"_s);
        card->setNameDraft(u"  Study\n  PC "_s);
        awaitTask(card->saveMemberName());
        QCOMPARE(lastBody(*m_sim, "PATCH", u"api/v1/members/me"_s), (QJsonObject{{u"name"_s, u"Study PC"_s}}));
        QVERIFY(card->renamingMemberID().isEmpty());
        QCOMPARE(m_page->members().at(0).name, u"Study PC"_s);
        // This computer's record of the hub has the name, on disk.
        HubStore fresh(m_rig->dir.path(), TokenStore());
        QCOMPARE(fresh.hub(kHubID)->memberName, u"Study PC"_s);
    }

    void renameOnAnOldHub()
    {
        HubMembersModel *card = open(kOwnerToken);
        QVERIFY(card);
        SimFixture::oldHub(*m_sim);
        card->startRename(u"m-owner"_s);
        card->setNameDraft(u"Study PC"_s);
        awaitTask(card->saveMemberName());
        QCOMPARE(card->renameError(),
                 u"This hub is running a build from before this name could be changed. Updating the hub adds it."_s);
        QCOMPARE(card->renamingMemberID(), u"m-owner"_s); // still open with the typed name
        QCOMPARE(card->nameDraft(), u"Study PC"_s);
        card->cancelRename();
        QVERIFY(card->renamingMemberID().isEmpty());
        QVERIFY(card->renameError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHubMembersModel)
#include "tst_hubmembersmodel.moc"
