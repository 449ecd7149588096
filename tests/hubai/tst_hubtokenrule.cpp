// The rule that the token goes only to the saved hub, for every kind of request the hub page and
// its cards send, against the hub simulator over real HTTP and WebSocket with a real hub store
// whose token lives in a private keyring (run under with-keyring.sh). Each request is made three
// times: with the saved hub answering at its address (the request goes, with the token), with
// another hub answering there, and with nothing saying who answers (no request carries the token).

#include "hubai/hubairunscardmodel.h"
#include "hubai/hubaisettingsmodel.h"
#include "hubpage/hubapikeyrequests.h"
#include "hubpage/hubmembersmodel.h"
#include "hubpage/hubupdatecardmodel.h"
#include "hubpage/radioscardmodel.h"
#include "hubtabs/hubdevicestabmodel.h"
#include "hubtabs/hubrolessection.h"
#include "hubtabs/hubwifinetworkscardmodel.h"
#include "hubtabs/zigbeepairingcardmodel.h"

#include "cardpagerig.h"
#include "eventstream.h"

#include <QtTest>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One kind of request: how a card (or the page) makes it, and where it goes when it goes.
struct Request
{
    // Together with the path this is what the test looks up in the simulator's log, so both must
    // be written just as the simulator records them.
    QByteArray method;
    QString path;
    // Starts the request and returns its task, which the test awaits before it reads the log.
    std::function<QCoro::Task<>(HubPageModel &page)> send;
};

// Sets the ID and the name only. The ID is what the request is addressed by, as in members/m-ben.
HubMember memberNamed(const QString &id, const QString &name)
{
    HubMember m;
    m.id = id;
    m.name = name;
    return m;
}

// The same for a role: r-sitter ends up in the path as roles/r-sitter.
HubRole roleNamed(const QString &id, const QString &name)
{
    HubRole r;
    r.id = id;
    r.name = name;
    return r;
}

// The same for an API key, whose path ends in k-dash.
HubApiKey keyNamed(const QString &id, const QString &name)
{
    HubApiKey k;
    k.id = id;
    k.name = name;
    return k;
}

// Subscribes the Zigbee & MQTT tab's streams; returns once the stream is live, or at once when it
// was not opened.
QCoro::Task<> openTheStream(HubPageModel &page)
{
    page.setTab(HubTab::Zigbee);
    HubSocket *socket = page.session()->socket();
    // Idle ends the wait as well as Live. A stream that was refused stays Idle, and waiting for
    // Live alone would use up the full 10 seconds. The result is not checked, because the test
    // judges by the requests the simulator saw.
    QTest::qWaitFor([&] { return socket->stateKind() == HubSocket::StateKind::Idle || socket->stateKind() == HubSocket::StateKind::Live; }, 10000);
    // Nothing is awaited here, but co_return makes the function a coroutine, so that it returns a
    // task like the other senders.
    co_return;
}

// Built at the first call and kept until the program ends, so references into it stay valid, and
// so do the lambdas whose coroutines are still running. A map is sorted by key, so the rows run in
// the order of their names and not in the order written here.
const std::map<QString, Request> &requests()
{
    static const std::map<QString, Request> table{
        {u"page load"_s, {"GET", u"api/v1/devices"_s, [](HubPageModel &page) { return page.load(); }}},
        {u"device list"_s, {"GET", u"api/v1/devices"_s, [](HubPageModel &page) { return page.reloadDevices(); }}},
        {u"member list"_s, {"GET", u"api/v1/members"_s, [](HubPageModel &page) { return page.reloadMembers(); }}},
        {u"permission catalog"_s,
         {"GET", u"api/v1/permissions"_s, [](HubPageModel &page) { return page.loadPermissionCatalog(); }}},
        {u"event stream"_s, {"GET", u"api/v1/ws"_s, openTheStream}},
        {u"role change"_s,
         {"PATCH", u"api/v1/roles/r-member"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              // Locals of a coroutine live in its frame, so these are still there when it resumes
              // after the co_await.
              const HubRole role = roleNamed(u"r-member"_s, u"Member"_s);
              const std::optional<QStringList> permissions = QStringList{u"device.read"_s};
              // Left empty, it passes no new name, and the permission list is the only change
              // handed over.
              const std::optional<QString> sameName;
              co_await HubRolesSection::saveRole(&page, role, sameName, permissions);
          }}},
        {u"new role"_s,
         {"POST", u"api/v1/roles"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              const QString name = u"Cleaners"_s;
              co_await HubRolesSection::addRole(&page, name);
          }}},
        {u"role removal"_s,
         {"DELETE", u"api/v1/roles/r-sitter"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              const HubRole role = roleNamed(u"r-sitter"_s, u"Pet sitter"_s);
              co_await HubRolesSection::removeRole(&page, role);
          }}},
        {u"API key list"_s,
         {"GET", u"api/v1/api-keys"_s, [](HubPageModel &page) { return HubApiKeyRequests::of(&page)->loadApiKeys(); }}},
        {u"new API key"_s,
         {"POST", u"api/v1/api-keys"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              // Only the name is set; the other fields of the draft keep their defaults.
              HubApiKeyDraft draft;
              draft.name = u"Porch light"_s;
              co_await HubApiKeyRequests::of(&page)->createApiKey(draft);
          }}},
        {u"API key renewal"_s,
         {"PATCH", u"api/v1/api-keys/k-dash"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              const HubApiKey key = keyNamed(u"k-dash"_s, u"Kitchen dashboard"_s);
              co_await HubApiKeyRequests::of(&page)->renewApiKey(key);
          }}},
        {u"API key revocation"_s,
         {"DELETE", u"api/v1/api-keys/k-dash"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              const HubApiKey key = keyNamed(u"k-dash"_s, u"Kitchen dashboard"_s);
              co_await HubApiKeyRequests::of(&page)->revokeApiKey(key);
          }}},
        {u"broker accounts"_s,
         {"GET", u"api/v1/settings/mqtt"_s,
          [](HubPageModel &page) { return HubApiKeyRequests::of(&page)->loadMqttAccess(); }}},
        {u"invite"_s, {"POST", u"api/v1/invites"_s, [](HubPageModel &page) { return page.membersCard()->sendInvite(); }}},
        {u"sign-in code"_s,
         {"POST", u"api/v1/invites"_s,
          [](HubPageModel &page) { return page.membersCard()->createSignInCode(memberNamed(u"m-anna"_s, u"Anna"_s)); }}},
        {u"member removal"_s,
         {"DELETE", u"api/v1/members/m-ben"_s,
          [](HubPageModel &page) { return page.membersCard()->removeMember(memberNamed(u"m-ben"_s, u"Ben's Phone"_s)); }}},
        {u"member role"_s,
         {"PATCH", u"api/v1/members/m-anna"_s,
          [](HubPageModel &page) {
              return page.membersCard()->changeMemberRole(memberNamed(u"m-anna"_s, u"Anna"_s), u"r-guest"_s);
          }}},
        {u"hub name"_s,
         {"PATCH", u"api/v1/home"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              // Goes through the editor step by step, since save() takes no name and has to work
              // from the draft set before it.
              page.nameEditor()->begin();
              page.nameEditor()->setDraftName(u"Oak House"_s);
              co_await page.nameEditor()->save();
          }}},
        {u"automatic updates"_s,
         {"PUT", u"api/v1/system/update/automatic"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              HubUpdateCardModel::Services services;
              const std::shared_ptr<HubUpdater> updater = HubUpdater::create();
              // The callback holds its own reference to the updater, which keeps it alive for as
              // long as the services are, and it returns the same one whatever it is asked for.
              services.updater = [updater](const QString &) { return updater; };
              const HubUpdateCardModel::Options options;
              HubUpdateCardModel *card = HubUpdateCardModel::forPage(&page, services, options);
              co_await card->changeAutomaticUpdates(false);
          }}},
        {u"radio mode"_s,
         {"PUT", u"api/v1/settings/radio"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              HubRadioSwitch *radios = HubRadioSwitch::of(&page);
              // The row is about the request, so no time is spent on the wait.
              radios->setSettleWait(0ms);
              radios->choose(u"matter"_s);
              co_await radios->apply();
          }}},
        {u"Zigbee network"_s,
         {"POST", u"api/v1/zigbee/permit-join"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              // The card lives in the coroutine's frame: it lasts through the co_await and is gone
              // before the test reads the log.
              ZigbeePairingCardModel card;
              card.setPage(&page);
              co_await card.setPermitJoin();
          }}},
        {u"devices tab"_s,
         {"GET", u"api/v1/rooms"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              HubDevicesTabModel tab;
              tab.setPage(&page);
              // One path is enough to show that the load went out. Whatever else load() sends is
              // not looked at when the saved hub answers, but the token check covers it in the
              // other two cases.
              co_await tab.load();
          }}},
        {u"device rename"_s,
         {"PATCH", u"api/v1/devices/d-lamp"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              HubDevicesTabModel tab;
              tab.setPage(&page);
              HubDeviceSummary lamp;
              lamp.id = u"d-lamp"_s;
              // The old name differs from the one committed below, so there is a change to send.
              lamp.name = u"Reading lamp"_s;
              co_await tab.commitRename(lamp, u"Desk lamp"_s);
          }}},
        {u"schema forget"_s,
         {"DELETE", u"api/v1/device-mappings/3f9a0c7e5b1d48a2c6e9f0b3a7d5e1c48b2f6a9d0e3c7b5a1f4d8e2c6b9a0f3e"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              HubDevicesTabModel tab;
              tab.setPage(&page);
              // Must be the same text as the end of the path above, or the request would not be
              // found in the log.
              co_await tab.runForget(u"3f9a0c7e5b1d48a2c6e9f0b3a7d5e1c48b2f6a9d0e3c7b5a1f4d8e2c6b9a0f3e"_s);
          }}},
        {u"Wi-Fi settings"_s,
         {"GET", u"api/v1/settings/wifi"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              HubWiFiNetworksCardModel card;
              card.setPage(&page);
              co_await card.load();
          }}},
        {u"Wi-Fi removal"_s,
         {"DELETE", u"api/v1/settings/wifi/networks/w-cabin"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              HubWiFiNetworksCardModel card;
              card.setPage(&page);
              HubWiFiNetwork cabin;
              // The path is made with this ID; the SSID is not part of it.
              cabin.id = u"w-cabin"_s;
              cabin.ssid = u"Cabin 5G"_s;
              co_await card.remove(cabin);
          }}},
        {u"AI runs"_s,
         {"GET", u"api/v1/ai/runs"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              HubAIRunsCardModel card;
              card.setPage(&page);
              co_await card.load();
          }}},
        {u"AI run texts"_s,
         {"GET", u"api/v1/ai/runs/run-0005/exchanges"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              HubAIRunsCardModel card;
              card.setPage(&page);
              // Asks for the texts directly, with no load() before it, by an ID the simulator has
              // to know.
              co_await card.loadRounds(u"run-0005"_s);
          }}},
        {u"AI settings"_s,
         {"PATCH", u"api/v1/settings/ai"_s,
          [](HubPageModel &page) -> QCoro::Task<> {
              HubAISettingsModel::Patch patch;
              // One field is set, and the rest of the patch keeps its defaults.
              patch.enabled = true;
              co_await HubAISettingsModel::of(&page)->changeAISettings(patch, HubAICard::Recognition);
          }}},
    };
    return table;
}

// Whether any request reached the simulator with a token.
QStringList withToken(const HubSim &sim)
{
    // Collects method and path instead of a plain yes or no, so that a failed comparison names the
    // request that carried the token.
    QStringList out;
    for (const SimRequest &r : sim.requests()) {
        // A missing header reads as empty, so requests without a token are passed over.
        if (!r.header("authorization").isEmpty())
            out.append(QString::fromLatin1(r.method) + u' ' + r.path);
    }
    return out;
}

} // namespace

class TestHubTokenRule : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each row, failed ones included, so no row starts with the token of the one before
    // it.
    void cleanup() { awaitTask(TokenStore().remove(CardPageRig::kHubID)); }

    void tokenGoesOnlyToTheSavedHub_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("answering"); // itself | another hub | nobody says
        for (const auto &[name, request] : requests()) {
            // Each kind of request gets three rows, tagged for instance "page load, another hub".
            // A new entry in the table is therefore tested in all three cases without further
            // work.
            for (const char *answering : {"itself", "another hub", "nobody says"})
                QTest::addRow("%s, %s", qPrintable(name), answering) << name << QString::fromLatin1(answering);
        }
    }

    void tokenGoesOnlyToTheSavedHub()
    {
        QFETCH(QString, request);
        QFETCH(QString, answering);
        // The rows are made from the same table, so at() finds the name.
        const Request &r = requests().at(request);
        CardPageRig rig;
        QVERIFY(rig.open([&](HubSim &sim) {
            if (answering == u"another hub"_s) {
                // Only the ID is replaced and the rest of the answer stays, as if a different hub
                // had taken over the saved one's address.
                QJsonObject info = sim.hubInfo();
                info.insert(u"hubId"_s, u"hub-somebody-else"_s);
                sim.setHubInfo(info);
            } else if (answering == u"nobody says"_s) {
                // With status 500 on the hub's own description, the page learns no ID at all,
                // neither the right one nor a wrong one.
                SimScript refused;
                refused.status = 500;
                sim.script("GET", u"api/v1/hub"_s, refused);
            }
        }));
        // Opening the page may send requests of its own. They are cleared, so that a match found
        // below comes from this row's request.
        rig.sim->clearRequests();

        awaitTask(r.send(*rig.page));
        // The task can end while work it queued is still waiting. That work runs here, so that a
        // late request is in the log before it is read.
        settleQueuedWork();

        if (answering == u"itself"_s) {
            const QList<SimRequest> sent = rig.sim->requestsTo(r.method, r.path);
            // Without this check the row would fail on an empty list; here the message says which
            // request never went out.
            QVERIFY2(!sent.isEmpty(), qPrintable(QString::fromLatin1(r.method) + u' ' + r.path));
            // The whole header is compared, so a different token fails as well as a missing one.
            QCOMPARE(sent.first().header("authorization"), "Bearer " + rig.token.toUtf8());
        } else {
            // Requests without a token are allowed here, because the page has to ask who is
            // answering. One that carries an authorization header fails the row, whatever its
            // path.
            QCOMPARE(withToken(*rig.sim), QStringList());
        }
    }
};

QTEST_MAIN(TestHubTokenRule)
#include "tst_hubtokenrule.moc"
