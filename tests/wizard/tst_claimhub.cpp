// The claim page against the hub simulator on its own loopback address (real HTTP), a real hub
// store over a temporary folder and a private keyring, and scripted SSH services.

#include "wizard/claimhubmodel.h"

#include "connection/hubapi.h"
#include "connection/hubstore.h"
#include "connection/tokenstore.h"
#include "coroutines.h"
#include "hubsim.h"
#include "install/pendingpiinstall.h"
#include "wizard/wizardmodel.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The whole loopback block reaches this machine on Linux, so the hosts can differ by address and
// still share kPort. The simulator listens at kHub or kSavedPi; kNobody stays silent.
const QString kHub = u"127.25.0.1"_s;
const QString kSavedPi = u"127.25.0.2"_s;
const QString kNobody = u"127.25.0.3"_s;
// installed() hands the page a host but no port, so the simulator has to listen on the port the
// page picks by itself.
constexpr quint16 kPort = 8420;
const QString kCode = u"48291357"_s;
const QString kDevice = u"Test computer"_s;

// The SSH side, scripted: answers in order (the last one repeats), calls recorded.
struct Scripted
{
    // The dry run of the lookup takes the first answer and the real claim the next one, as in
    // ssh().
    QList<HubClaimer::Outcome> claims;
    QList<PairingCodeReader::Outcome> reads;
    // Read at each call through the shared pointer, so a test can set it after the Page is built.
    QStringList savedPis;
    std::function<void()> duringRead;
    std::function<QCoro::Task<HubStore::AddOutcome>(KnownHub, QString)> save;

    QStringList claimHosts;
    QList<bool> checkOnly;
    QList<std::optional<QString>> claimHubIDs;
    QStringList readHosts;
    QList<std::optional<QString>> readHubIDs;
    QStringList forgotten;
};

// Hands out the front answer while more than one is left and then keeps giving the last. With
// {dry, outcome} the first call takes dry; the second finds one left and returns outcome without
// removing it.
template <typename T>
T next(QList<T> &answers)
{
    // A test that scripts nothing gets a default outcome. In pairing() that means SSH neither
    // claims the hub nor names a problem, so the page has to use a code.
    if (answers.isEmpty())
        return T{};
    return answers.size() > 1 ? answers.takeFirst() : answers.first();
}

// The shared_ptr is a parameter, so its copy lives in the coroutine frame and keeps the script
// alive until the task ends, even if the Page goes first.
QCoro::Task<HubClaimer::Outcome> fakeClaim(std::shared_ptr<Scripted> s, QString host, bool checkOnly, std::optional<QString> id)
{
    s->claimHosts << host;
    s->checkOnly << checkOnly;
    s->claimHubIDs << id;
    co_return next(s->claims);
}

QCoro::Task<PairingCodeReader::Outcome> fakeRead(std::shared_ptr<Scripted> s, QString host, std::optional<QString> id)
{
    s->readHosts << host;
    s->readHubIDs << id;
    // Runs while the page is still waiting for the reader, which is how lookup() types a code at
    // just that moment.
    if (s->duringRead)
        s->duringRead();
    co_return next(s->reads);
}

QCoro::Task<void> fakeForget(std::shared_ptr<Scripted> s, QStringList hosts)
{
    s->forgotten << hosts;
    co_return;
}

// The token is what marks a claim as done. ssh_data() leaves hubID empty, since the simulator that
// owns the id does not exist yet when the rows are built.
HubClaimer::Outcome claimedOutcome(const QString &hubID, const QString &host)
{
    HubClaimer::Outcome o;
    o.token = u"ssh-token-1"_s;
    o.hubID = hubID;
    o.host = host;
    return o;
}

// With neither code nor problem this stands for a reader that found nothing and has nothing to say
// about it.
PairingCodeReader::Outcome readOutcome(const std::optional<QString> &code, const std::optional<QString> &problem = {})
{
    PairingCodeReader::Outcome o;
    o.code = code;
    o.problem = problem;
    return o;
}

// Compared word for word with failureMessage(), so a change to the page's wording has to be made
// here too.
const QString kWrongCode = u"The hub didn't accept that pairing code. If it has been reinstalled since you last looked, its code changed with it."_s;

} // namespace

// The usual path of a test is startSim(), a Page, the lookup through appearAndLookUp(), then
// claimTask(). After that the test looks at the wizard's stage, the store, the simulator's request
// log and the calls recorded in Scripted. The simulator starts first because both the lookup and
// the pairing talk to it.
class TestClaimHub : public QObject
{
    Q_OBJECT

    // One claim page on a fresh wizard, with the SSH side scripted.
    struct Page
    {
        WizardModel wizard;
        // Held by pointer so that backDuringClaimStillSaves() can destroy the page while the
        // wizard and the script live on.
        std::unique_ptr<ClaimHubModel> model = std::make_unique<ClaimHubModel>();
        std::shared_ptr<Scripted> ssh = std::make_shared<Scripted>();

        // With `journey` the page is reached as after an SSH install, with an optional code
        // already read. Without it the page is reached from a hub found on the network, which
        // brings its own port, and `prefilled` is not used.
        Page(const QString &host, const std::optional<QString> &prefilled, HubStore *store, bool journey = true)
        {
            if (journey) {
                wizard.callbacks()->pickPi();
                wizard.callbacks()->installed(host, prefilled);
            } else {
                DiscoveredHub found;
                found.serviceName = u"Hub"_s;
                found.host = host;
                found.port = kPort;
                wizard.callbacks()->claimDiscovered(found);
            }
            model->setCallbacks(wizard.callbacks());
            model->setHubStore(store);
            model->setDeviceName(kDevice);
            // Waits well under a second, so that the rows with a silent hub or a second try still
            // end quickly.
            model->setTiming({300ms, 20ms, 300ms, 700ms});
            ClaimHubServices services;
            auto s = ssh;
            // A plain lambda that passes its arguments on to a coroutine function. The function's
            // frame owns copies of them, so the running task does not depend on this closure or on
            // the Page.
            services.claim = [s](QString host, QString, QString, bool checkOnly, std::optional<QString> id, QPointer<QObject>) {
                return fakeClaim(s, host, checkOnly, id);
            };
            services.readCode = [s](QString host, std::optional<QString> id, QPointer<QObject>) { return fakeRead(s, host, id); };
            services.forgetHostKeys = [s](QStringList hosts) { return fakeForget(s, hosts); };
            services.savedPiHosts = [s] { return s->savedPis; };
            if (ssh->save)
                services.save = [s](KnownHub hub, QString token) { return s->save(std::move(hub), std::move(token)); };
            model->setServices(services);
        }
    };

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HubStore> m_store;
    std::unique_ptr<HubSim> m_sim;

    // Sets up an unclaimed hub that accepts kCode. Both are in place before it listens, so that
    // the first request already sees them.
    void startSim(const QString &address)
    {
        m_sim = std::make_unique<HubSim>();
        // Starts from the simulator's own answer, so that only `claimed` changes and the id and
        // the name stay.
        QJsonObject info = m_sim->hubInfo();
        info.insert(u"claimed"_s, false);
        m_sim->setHubInfo(info);
        m_sim->state().insert(u"pairingCode"_s, kCode);
        QVERIFY2(m_sim->start(QHostAddress(address), kPort), "the hub simulator could not listen");
    }

    // Counts the pairing requests that reached the hub, the refused and the unanswered ones too;
    // zero when no simulator was started.
    int pairRequests() const { return m_sim ? int(m_sim->requestsTo("POST", u"api/v1/pair"_s).size()) : 0; }

private slots:
    void init()
    {
        // Qt Test calls this before each data row, so no row sees a hub that an earlier one saved.
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<HubStore>(m_dir->path(), TokenStore());
    }
    void cleanup()
    {
        // The store works in the folder, so it goes before the folder is deleted.
        m_sim.reset();
        m_store.reset();
        m_dir.reset();
    }

    void enablement_data();
    void enablement();
    void nameIsClampedOnEveryEdit();
    void badAddress_data();
    void badAddress();
    void pairing_data();
    void pairing();
    void ssh_data();
    void ssh();
    void lookup_data();
    void lookup();
    void forgetKeysAndRetry();
    void backDuringClaimStillSaves();
    void refusedSaveIsRetriedWithoutPairing();
    void pendingRecordGoesOnlyWithSuccess_data();
    void pendingRecordGoesOnlyWithSuccess();
    void hubNotWrittenReachesDoneWithSentence();
};

// A typed code of 7 is too short and one of 8 is enough, with the whitespace around it not
// counted. A code that was read passes with 6. Over SSH no code is needed at all.
void TestClaimHub::enablement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<std::optional<QString>>("prefilled");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("overSSH");
    QTest::addColumn<bool>("enabled");

    const std::optional<QString> none;
    QTest::addRow("SSH") << u"Ann"_s << kHub << none << QString() << true << true;
    QTest::addRow("typed code of 7") << u"Ann"_s << kHub << none << u"1234567"_s << false << false;
    QTest::addRow("8 in spaces") << u"Ann"_s << kHub << none << u" \t12345678\t "_s << false << true;
    QTest::addRow("read code of 6") << u"Ann"_s << kHub << std::optional(u"482913"_s) << QString() << false << true;
    // Spaces and tabs alone count as no name, so a good code does not help here.
    QTest::addRow("blank name") << u" \t "_s << kHub << none << u"12345678"_s << false << false;
    QTest::addRow("empty address") << u"Ann"_s << QString() << none << u"12345678"_s << false << false;
}

void TestClaimHub::enablement()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(std::optional<QString>, prefilled);
    QFETCH(QString, typed);
    QFETCH(bool, overSSH);
    QFETCH(bool, enabled);

    startSim(kHub);
    Page page(host, prefilled, m_store.get());
    HubClaimer::Outcome dry;
    dry.canClaim = overSSH;
    // A single answer, so the dry run gets it whenever it is asked. Its canClaim decides whether
    // the page offers to claim without a code.
    page.ssh->claims = {dry};
    awaitTask(page.model->appearAndLookUp());
    QCOMPARE(page.model->isLooking(), false);
    QCOMPARE(page.model->canClaimOverSSH(), overSSH);
    if (prefilled) {
        QCOMPARE(page.model->codeArea(), int(ClaimCodeArea::CodeRead));
        // A code handed over at the start makes the lookup needless, so not even the dry run may
        // happen.
        QVERIFY(page.ssh->claimHosts.isEmpty());
    }
    page.model->setMemberName(name);
    // An empty column stands for a user who typed nothing, so setCode() is left out instead of
    // being called with an empty string.
    if (!typed.isEmpty())
        page.model->setCode(typed);
    QCOMPARE(page.model->canClaim(), enabled);
}

void TestClaimHub::nameIsClampedOnEveryEdit()
{
    Page page(kHub, u"12345678"_s, m_store.get());
    QSignalSpy changed(page.model.get(), &ClaimHubModel::memberNameChanged);
    // Each of these letters is one UTF-16 unit, so 100 units are cut to 80.
    page.model->setMemberName(QString(100, u'é'));
    QCOMPARE(page.model->memberName().size(), 80);
    // 79 letters and an emoji of two units make 81. A cut at 80 would leave half of the emoji, so
    // the whole of it goes and 79 remain.
    page.model->setMemberName(QString(79, u'a') + u"😀"_s); // a surrogate pair is not split
    QCOMPARE(page.model->memberName(), QString(79, u'a'));
    QVERIFY(changed.count() >= 2);
}

void TestClaimHub::badAddress_data()
{
    QTest::addColumn<QString>("host");
    // Pasted raw into a URL, the slash would end the host and the question mark would turn the
    // rest, the port and API path, into a query.
    QTest::addRow("path and query") << u"evil.example/x?"_s;
    // In a URL the part before the @ is a user name, so the request would go to the host "b".
    QTest::addRow("user part") << u"a@b"_s;
    // A host that starts with a dash can be taken for an option on a command line.
    QTest::addRow("option") << u"-oX=y"_s;
}

// An address that forms no URL is refused before any request or SSH run.
void TestClaimHub::badAddress()
{
    QFETCH(QString, host);
    // Runs only for its request log, which has to be empty at the end.
    startSim(kHub);
    Page page(host, std::nullopt, m_store.get());
    page.ssh->savedPis = {};
    awaitTask(page.model->appearAndLookUp());
    page.model->setCode(kCode);
    // The button looks at the name, the code and whether an address is there; whether that address
    // is usable comes out only on the claim.
    QVERIFY(page.model->canClaim());
    awaitTask(page.model->claimTask());
    QCOMPARE(page.model->phase(), int(ClaimHubPhase::Failed));
    QCOMPARE(page.model->failureMessage(), ClaimHubModel::badAddressText());
    QVERIFY(page.ssh->claimHosts.isEmpty());
    QVERIFY(page.ssh->readHosts.isEmpty());
    QVERIFY(m_sim->requests().isEmpty());
}

// Each row gives the code typed, the reader's answers at the lookup and after a refusal, and the
// hub's reply. The expected counts are the pairing requests in all and the reads beyond the first.
void TestClaimHub::pairing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("readAtLookup");
    QTest::addColumn<QString>("reread");
    QTest::addColumn<int>("scriptedStatus"); // 0: the simulator's own answer; -1: silence
    QTest::addColumn<QByteArray>("scriptedBody");
    QTest::addColumn<QString>("message");    // empty: claimed
    QTest::addColumn<int>("pairs");
    QTest::addColumn<int>("rereads");
    QTest::addColumn<bool>("fieldShown");

    const QByteArray none;
    QTest::addRow("200") << kCode << QString() << QString() << 0 << none << QString() << 1 << 0 << false;
    // A typed code that is refused does not send the page back to the reader, hence no reread.
    QTest::addRow("401 typed") << u"11112222"_s << QString() << QString() << 0 << none << kWrongCode << 1 << 0 << true;
    // The hub refuses 999999, the second read brings kCode, and the page pairs again by itself:
    // two requests, one reread, and the user sees no error.
    QTest::addRow("401 read, new code") << QString() << u"999999"_s << kCode << 0 << none << QString() << 2 << 1 << false;
    // The second read brings the code that was just refused. Sending it again could only fail, so
    // there is one request and the user gets the field.
    QTest::addRow("401 read, same code") << QString() << u"999999"_s << u"999999"_s << 0 << none << kWrongCode << 1 << 1
                                         << true;
    QTest::addRow("429") << kCode << QString() << QString() << 429 << QByteArray(R"({"error":"too_many_attempts"})")
                         << u"Too many wrong pairing codes in a row, so the hub has stopped accepting them for a few minutes. It does that to stop someone else on the network guessing its code. Wait a moment and try again."_s
                         << 1 << 0 << true;
    QTest::addRow("403") << kCode << QString() << QString() << 403 << QByteArray(R"({"error":"forbidden"})")
                         << u"The hub allowed this computer in, but this home's roles don't let it do this."_s << 1 << 0
                         << true;
    // The body is not the JSON the hub would send, so the sentence carries the status and the raw
    // text.
    QTest::addRow("HTML 500") << kCode << QString() << QString() << 500 << QByteArray("<html><body>Oops</body></html>")
                              << u"The hub answered 500. <html><body>Oops</body></html>"_s << 1 << 0 << true;
    // "*" accepts whatever sentence the page shows, as long as there is one.
    QTest::addRow("silence") << kCode << QString() << QString() << -1 << none << u"*"_s << 1 << 0 << true;
}

void TestClaimHub::pairing()
{
    QFETCH(QString, typed);
    QFETCH(QString, readAtLookup);
    QFETCH(QString, reread);
    QFETCH(int, scriptedStatus);
    QFETCH(QByteArray, scriptedBody);
    QFETCH(QString, message);
    QFETCH(int, pairs);
    QFETCH(int, rereads);
    QFETCH(bool, fieldShown);

    startSim(kHub);
    Page page(kHub, std::nullopt, m_store.get());
    // The first answer serves the lookup and the second the reread after a refusal. An empty
    // column becomes a reader without a code.
    page.ssh->reads = {readOutcome(readAtLookup.isEmpty() ? std::nullopt : std::optional(readAtLookup)),
                       readOutcome(reread.isEmpty() ? std::nullopt : std::optional(reread))};
    awaitTask(page.model->appearAndLookUp());
    QCOMPARE(page.ssh->readHosts.size(), 1);
    QCOMPARE(page.ssh->readHubIDs.value(0), std::optional(m_sim->hubId()));
    // The padding must be gone from the request, which is compared with the bare code below.
    if (!typed.isEmpty())
        page.model->setCode(u"  "_s + typed + u"\t"_s);
    // Checks both rules for the name: the ends are trimmed and the space, tab, space in the middle
    // becomes one space, so "Ann Lee" is sent.
    page.model->setMemberName(u"  Ann \t Lee "_s);
    QVERIFY(page.model->canClaim());
    if (scriptedStatus > 0) {
        SimScript script;
        script.status = scriptedStatus;
        script.body = scriptedBody;
        if (scriptedBody.startsWith('<'))
            script.contentType = "text/html";
        m_sim->script("POST", u"api/v1/pair"_s, script);
    } else if (scriptedStatus < 0) {
        SimScript stall;
        // The hub takes the request and never answers, so only the page's own time limit can end
        // the claim.
        stall.fault = SimScript::Fault::Stall;
        m_sim->script("POST", u"api/v1/pair"_s, stall);
    }
    // Kept now because a claim that moves on to a second code also changes the model's id.
    const QUuid firstClaimID = page.model->claimID();

    awaitTask(page.model->claimTask());

    QCOMPARE(pairRequests(), pairs);
    QCOMPARE(page.ssh->readHosts.size(), 1 + rereads);
    const QList<SimRequest> sent = m_sim->requestsTo("POST", u"api/v1/pair"_s);
    const QJsonObject first = sent.first().jsonBody();
    QCOMPARE(first.value(u"memberName"_s).toString(), u"Ann Lee"_s);
    QCOMPARE(first.value(u"deviceName"_s).toString(), kDevice);
    QCOMPARE(first.value(u"claimId"_s).toString(), firstClaimID.toString(QUuid::WithoutBraces));
    QCOMPARE(first.value(u"code"_s).toString(), typed.isEmpty() ? readAtLookup : typed);
    // The retry with another code counts as a new claim, so it carries a new id, and the model
    // holds the one sent last.
    if (pairs == 2) {
        const QJsonObject second = sent.at(1).jsonBody();
        QCOMPARE(second.value(u"code"_s).toString(), reread);
        QVERIFY(second.value(u"claimId"_s).toString() != first.value(u"claimId"_s).toString());
        QCOMPARE(second.value(u"claimId"_s).toString(), page.model->claimID().toString(QUuid::WithoutBraces));
    }

    if (message.isEmpty()) {
        QCOMPARE(page.wizard.stageKind(), int(WizardStageKind::Done));
        QCOMPARE(page.wizard.stage().hubID, m_sim->hubId());
        QCOMPARE(page.wizard.stage().journey, std::optional(SetupJourney::Ssh));
        QCOMPARE(m_store->hubs().size(), 1);
        const KnownHub saved = m_store->hubs().first();
        QCOMPARE(saved.hubID, m_sim->hubId());
        QCOMPARE(saved.host, kHub);
        QCOMPARE(saved.port, int(kPort));
        QCOMPARE(saved.memberName, u"Ann Lee"_s); // as the hub answered
        // The saved token reaches the hub.
        const std::optional<HubAPIClient> client = awaitTask(m_store->client(saved));
        QVERIFY(client && client->token);
        QVERIFY(m_sim->tokens().contains(*client->token));
        // Goes through the client the store built, so the saved token is used in a real request.
        awaitTask(client->members());
        return;
    }
    QCOMPARE(page.wizard.stageKind(), int(WizardStageKind::Claim));
    QCOMPARE(page.model->phase(), int(ClaimHubPhase::Failed));
    if (message != u"*"_s)
        QCOMPARE(page.model->failureMessage(), message);
    else
        QVERIFY(!page.model->failureMessage().isEmpty());
    QVERIFY(m_store->hubs().isEmpty());
    QCOMPARE(page.model->codeArea() == int(ClaimCodeArea::Entry), fieldShown);
    // A code that was read and then refused must not stay behind the field, or the next try would
    // send it again.
    if (!readAtLookup.isEmpty() && fieldShown) {
        QCOMPARE(page.model->code(), QString()); // the refused code is dropped
        QCOMPARE(page.model->hasCode(), false);
    }
}

// The outcome is what the real claim returns after a dry run that promised success. `pairs` tells
// whether the page then fell back to a pairing code.
void TestClaimHub::ssh_data()
{
    QTest::addColumn<HubClaimer::Outcome>("outcome");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<QString>>("readable");
    QTest::addColumn<QString>("message"); // empty: claimed
    QTest::addColumn<int>("pairs");
    QTest::addColumn<QString>("savedName");

    HubClaimer::Outcome owned;
    // A hub that has an owner is a final answer: no code is tried, hence zero pairing requests.
    owned.alreadyClaimed = true;
    HubClaimer::Outcome problem;
    problem.problem = u"The Pi said no."_s;
    const std::optional<QString> none;
    // The hub id is filled in by the test (the simulator's).
    QTest::addRow("claimed") << claimedOutcome(QString(), kHub) << QString() << none << QString() << 0 << u"Maple House"_s;
    // The claim names kNobody as the hub's host. Nothing answers there, so the name cannot be
    // fetched and the hub is saved as "My Home".
    QTest::addRow("claimed, name unreadable") << claimedOutcome(QString(), kNobody) << QString() << none << QString() << 0
                                              << u"My Home"_s;
    QTest::addRow("already claimed") << owned << QString() << none << ClaimHubModel::alreadyOwnedText() << 0 << QString();
    QTest::addRow("problem, typed code") << problem << kCode << none << QString() << 1 << u"Maple House"_s;
    // The user typed nothing, but the reader can supply a code, so the failed SSH claim still ends
    // in a pairing.
    QTest::addRow("problem, code readable") << problem << QString() << std::optional(kCode) << QString() << 1
                                            << u"Maple House"_s;
    // With no code to fall back on, the Pi's own sentence is what the user sees. The next row has
    // no such sentence and gets the general one.
    QTest::addRow("problem, nothing") << problem << QString() << none << u"The Pi said no."_s << 0 << QString();
    QTest::addRow("nothing at all") << HubClaimer::Outcome{} << QString() << none << ClaimHubModel::couldNotClaimText() << 0
                                    << QString();
}

void TestClaimHub::ssh()
{
    QFETCH(HubClaimer::Outcome, outcome);
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, readable);
    QFETCH(QString, message);
    QFETCH(int, pairs);
    QFETCH(QString, savedName);

    startSim(kHub);
    m_sim->setHubInfo([&] { QJsonObject i = m_sim->hubInfo(); i.insert(u"name"_s, u"Maple House"_s); return i; }());
    Page page(kHub, std::nullopt, m_store.get(), /*journey=*/false);
    HubClaimer::Outcome dry;
    dry.canClaim = true;
    // Only a claim that went through carries a hub id, and the simulator's id is known only here.
    if (outcome.token)
        outcome.hubID = m_sim->hubId();
    page.ssh->claims = {dry, outcome};
    // One answer that repeats, so the reader says the same at whatever point the page asks it.
    page.ssh->reads = {readOutcome(readable)};
    awaitTask(page.model->appearAndLookUp());
    QCOMPARE(page.model->codeArea(), int(ClaimCodeArea::OverSSH));
    QVERIFY(page.model->canClaim());
    page.model->setMemberName(u"Ann"_s);
    if (!typed.isEmpty())
        page.model->setCode(typed);

    awaitTask(page.model->claimTask());

    // One dry run from the lookup and one real claim. A second real claim would make this list
    // longer.
    QCOMPARE(page.ssh->checkOnly, (QList<bool>{true, false}));
    // The hub the probe saw is the one meant, for the dry run and the claim.
    QCOMPARE(page.ssh->claimHubIDs, (QList<std::optional<QString>>{m_sim->hubId(), m_sim->hubId()}));
    QCOMPARE(pairRequests(), pairs);
    if (message.isEmpty()) {
        QCOMPARE(page.wizard.stageKind(), int(WizardStageKind::Done));
        QCOMPARE(m_store->hubs().size(), 1);
        const KnownHub saved = m_store->hubs().first();
        QCOMPARE(saved.name, savedName);
        QCOMPARE(saved.hubID, m_sim->hubId());
        // Without a pairing the hub has sent no member record back, so the host and the token come
        // from the SSH outcome and the member name from the page.
        if (pairs == 0) {
            QCOMPARE(saved.host, *outcome.host);
            QCOMPARE(saved.memberName, u"Ann"_s);
            QCOMPARE(awaitTask(TokenStore().read(saved.hubID)), std::optional(u"ssh-token-1"_s));
        }
        return;
    }
    QCOMPARE(page.model->phase(), int(ClaimHubPhase::Failed));
    QCOMPARE(page.model->failureMessage(), message);
    QVERIFY(m_store->hubs().isEmpty());
    // After a failed SSH claim the page withdraws that way, so the user is led to the code. A hub
    // that is already owned is the exception, and the row leaves it unchecked.
    if (!outcome.alreadyClaimed)
        QCOMPARE(page.model->canClaimOverSSH(), false);
}

// `simAt` is where the hub really listens, `reads` how often the code reader is asked, and `found`
// whether a read code is on offer at the end.
void TestClaimHub::lookup_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<std::optional<QString>>("prefilled");
    QTest::addColumn<QStringList>("savedPis");
    QTest::addColumn<QString>("simAt");
    QTest::addColumn<bool>("firstGetFails");
    QTest::addColumn<bool>("typeDuringRead");
    QTest::addColumn<bool>("editAddressDuringProbe");
    QTest::addColumn<int>("reads");
    QTest::addColumn<QString>("hostAfter");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("problem"); // "*": the no-hub text for the trimmed host

    const std::optional<QString> none;
    QTest::addRow("prefilled: nothing asked") << kHub << std::optional(u"12345678"_s) << QStringList{} << kHub << false
                                              << false << false << 0 << kHub << false << QString();
    // The name is recognised despite the spaces and capitals, and the saved Pi is not tried
    // although a hub listens there. The field keeps the text exactly as it was typed.
    QTest::addRow("localhost") << u" LocalHost "_s << none << QStringList{kSavedPi} << kSavedPi << false << false << false
                               << 0 << u" LocalHost "_s << false << QString();
    QTest::addRow("hub at h") << kHub << none << QStringList{} << kHub << false << false << false << 1 << kHub << true
                              << QString();
    // The first host is silent and appears among the saved Pis again. The hub answers at the next
    // one, and the field moves to that address.
    QTest::addRow("hub only at a saved Pi") << kNobody << none << QStringList{kNobody, kSavedPi} << kSavedPi << false
                                            << false << false << 1 << kSavedPi << true << QString();
    // The hub is found at the saved Pi and its code is read, but the address the user typed in the
    // meantime stays in the field.
    QTest::addRow("address edited meanwhile") << kNobody << none << QStringList{kSavedPi} << kSavedPi << false << false
                                              << true << 1 << u"typed.example"_s << true << QString();
    // Three saved Pis are probed at most. The hub sits at the fourth, so nothing is found and the
    // reader is never asked.
    QTest::addRow("fourth Pi not probed") << kNobody << none << QStringList{u"127.25.0.4"_s, u"127.25.0.5"_s,
                                                                            u"127.25.0.6"_s, kSavedPi}
                                          << kSavedPi << false << false << false << 0 << kNobody << false << u"*"_s;
    // One failed answer does not rule a host out: the first GET gets a 503 and the second finds
    // the hub.
    QTest::addRow("second GET answers") << kHub << none << QStringList{} << kHub << true << false << false << 1 << kHub
                                        << true << QString();
    // The reader does bring a code, but the user was quicker, so it is not offered.
    QTest::addRow("code typed meanwhile") << kHub << none << QStringList{} << kHub << false << true << false << 1 << kHub
                                          << false << QString();
}

void TestClaimHub::lookup()
{
    QFETCH(QString, host);
    QFETCH(std::optional<QString>, prefilled);
    QFETCH(QStringList, savedPis);
    QFETCH(QString, simAt);
    QFETCH(bool, firstGetFails);
    QFETCH(bool, typeDuringRead);
    QFETCH(bool, editAddressDuringProbe);
    QFETCH(int, reads);
    QFETCH(QString, hostAfter);
    QFETCH(bool, found);
    QFETCH(QString, problem);

    startSim(simAt);
    Page page(host, prefilled, m_store.get());
    page.ssh->savedPis = savedPis;
    page.ssh->reads = {readOutcome(u"123456"_s)};
    if (typeDuringRead)
        page.ssh->duringRead = [&page] { page.model->setCode(u"87654321"_s); };
    if (firstGetFails) {
        SimScript fail;
        fail.status = 503;
        // Only the first GET gets the 503; after it the simulator answers by itself again.
        fail.times = 1;
        m_sim->script("GET", u"api/v1/hub"_s, fail);
    }
    if (editAddressDuringProbe) {
        // Fires on the first request alone, which is the moment the hub has the probe and the page
        // is still waiting for the reply.
        connect(m_sim.get(), &HubSim::requestReceived, page.model.get(),
                [&page] { page.model->setHostField(u"typed.example"_s); }, Qt::SingleShotConnection);
    }

    awaitTask(page.model->appearAndLookUp());

    QCOMPARE(page.model->isLooking(), false);
    QCOMPARE(page.ssh->readHosts.size(), reads);
    QCOMPARE(page.model->hostField(), hostAfter);
    QCOMPARE(page.model->foundCode().has_value(), found);
    if (problem == u"*"_s)
        QCOMPARE(page.model->lookupProblem(), ClaimHubModel::noHubText(host));
    else
        QCOMPARE(page.model->hasLookupProblem(), false);
    if (reads > 0) {
        // The dry run and the reader go to the host that answered, for the hub it answered as.
        const QString answered = simAt;
        QCOMPARE(page.ssh->claimHosts, QStringList{answered});
        QCOMPARE(page.ssh->readHosts.first(), answered);
        QCOMPARE(page.ssh->readHubIDs.first(), std::optional(m_sim->hubId()));
    } else {
        QVERIFY(page.ssh->claimHosts.isEmpty());
    }
    if (prefilled || host.trimmed().toLower() == u"localhost"_s)
        QVERIFY(m_sim->requests().isEmpty());
    // Exactly two: the probe that failed and the one that found the hub.
    if (firstGetFails)
        QCOMPARE(m_sim->requestsTo("GET", u"api/v1/hub"_s).size(), 2);
    if (typeDuringRead) {
        QCOMPARE(page.model->code(), u"87654321"_s);
        QCOMPARE(page.model->codeArea(), int(ClaimCodeArea::Entry));
    }
}

void TestClaimHub::forgetKeysAndRetry()
{
    startSim(kHub);
    Page page(kHub, std::nullopt, m_store.get());
    HubClaimer::Outcome dry;
    dry.changedHostKeys.hosts = {u"dry.host"_s};
    // The only answer, so a dry run in the retry would name dry.host again. The offer to forget
    // keys still has to be gone once a code has been read.
    page.ssh->claims = {dry};
    PairingCodeReader::Outcome unread = readOutcome(std::nullopt, u"The Pi's identity key changed."_s);
    unread.changedHostKeys.hosts = {u"reader.host"_s};
    page.ssh->reads = {unread, readOutcome(u"24681357"_s)};
    awaitTask(page.model->appearAndLookUp());
    QCOMPARE(page.model->changedHostKeys(), QStringList{u"dry.host"_s}); // the dry run's win
    QCOMPARE(page.model->lookupProblem(), u"The Pi's identity key changed."_s);
    QVERIFY(page.model->showsForgetKeys());

    awaitTask(page.model->forgetChangedKeysAndRetryTask());
    // Only the hosts that were shown to the user are forgotten; reader.host, which lost to the dry
    // run's, is left alone.
    QCOMPARE(page.ssh->forgotten, QStringList{u"dry.host"_s});
    QCOMPARE(page.model->hasLookupProblem(), false);
    QCOMPARE(page.model->showsForgetKeys(), false);
    // The retry is a new lookup, so the reader is asked a second time and gives its second answer.
    QCOMPARE(page.ssh->readHosts.size(), 2);
    QCOMPARE(page.model->foundCode(), std::optional(u"24681357"_s));
}

// Back during a claim: the page goes, the claim goes on and saves the hub, the wizard stays where
// the user went.
void TestClaimHub::backDuringClaimStillSaves()
{
    startSim(kHub);
    Page page(kHub, std::nullopt, m_store.get());
    awaitTask(page.model->appearAndLookUp());
    page.model->setCode(kCode);
    SimScript slow;
    slow.status = 200;
    slow.body = QJsonDocument(m_sim->hubInfo()).toJson();
    // The delay keeps the claim open long enough for the user to go back and for the page to be
    // destroyed.
    slow.delayMs = 150;
    slow.times = 1;
    // Scripted only after the lookup, which asks for the same path and would use up the single
    // slow answer.
    m_sim->script("GET", u"api/v1/hub"_s, slow);
    // The model will be gone by the time the hub is saved, so the store's signal is what tells the
    // test.
    QSignalSpy saved(m_store.get(), &HubStore::hubsChanged);

    // claim() starts the work and returns at once, where awaiting claimTask() would hold the test
    // until the claim was over.
    page.model->claim();
    QCOMPARE(page.model->phase(), int(ClaimHubPhase::Claiming));
    page.model->back();
    QCOMPARE(page.wizard.stageKind(), int(WizardStageKind::ChooseTarget));
    // From here on the claim can rely only on what its own task holds.
    page.model.reset();

    QVERIFY(saved.wait(5000));
    QCOMPARE(m_store->hubs().size(), 1);
    QCOMPARE(m_store->hubs().first().hubID, m_sim->hubId());
    // A claim that ends late must not pull the wizard to the Done stage.
    QCOMPARE(page.wizard.stageKind(), int(WizardStageKind::ChooseTarget));
}

// A store that cannot keep the token: the sentence shows, hub and token stay in memory, and the
// next Claim Hub saves without pairing again.
void TestClaimHub::refusedSaveIsRetriedWithoutPairing()
{
    startSim(kHub);
    // Shared between the test and the save service, so the calls can be counted from outside.
    auto attempts = std::make_shared<QList<QString>>();
    HubStore *store = m_store.get();
    Page page(kHub, std::nullopt, store);
    // Replaces the services the Page constructor set, so the ones this test needs are given again
    // here.
    ClaimHubServices services;
    auto s = page.ssh;
    services.claim = [s](QString host, QString, QString, bool checkOnly, std::optional<QString> id, QPointer<QObject>) {
        return fakeClaim(s, host, checkOnly, id);
    };
    services.readCode = [s](QString host, std::optional<QString> id, QPointer<QObject>) { return fakeRead(s, host, id); };
    services.savedPiHosts = [] { return QStringList(); };
    // A coroutine lambda keeps its captures in the closure and not in the coroutine frame, so the
    // closure has to outlive the task. Here each claim is awaited to its end while the page is
    // alive.
    services.save = [attempts, store](KnownHub hub, QString token) -> QCoro::Task<HubStore::AddOutcome> {
        attempts->append(hub.hubID);
        // The first save is refused like a missing keyring, and later ones go to the real store.
        if (attempts->size() == 1) {
            HubStore::AddOutcome refused;
            refused.problem = u"No keyring answered, so Corvel could not keep this hub's access."_s;
            co_return refused;
        }
        co_return co_await store->add(hub, token);
    };
    page.model->setServices(services);
    awaitTask(page.model->appearAndLookUp());
    page.model->setCode(kCode);

    awaitTask(page.model->claimTask());
    QCOMPARE(page.model->phase(), int(ClaimHubPhase::Failed));
    QCOMPARE(page.model->failureMessage(), u"No keyring answered, so Corvel could not keep this hub's access."_s);
    QVERIFY(page.model->hasUnsavedHub());
    QCOMPARE(page.wizard.stageKind(), int(WizardStageKind::Claim));
    // The token is nowhere on the model's surface.
    for (int i = 0; i < page.model->metaObject()->propertyCount(); ++i) {
        // Goes through the meta-object, so a property added later is checked as well. A value that
        // has no text form reads as an empty string.
        const QVariant value = page.model->metaObject()->property(i).read(page.model.get());
        QVERIFY(!m_sim->tokens().contains(value.toString()));
    }

    awaitTask(page.model->claimTask());
    QCOMPARE(attempts->size(), 2);
    // Still the one request from the first try: the second claim only saved the hub and the token
    // kept in memory.
    QCOMPARE(pairRequests(), 1);
    QCOMPARE(page.wizard.stageKind(), int(WizardStageKind::Done));
    QCOMPARE(m_store->hubs().size(), 1);
}

// The record is what lets an unfinished install be resumed. It goes once the hub on that same host
// is claimed, however the page came by it; a record for another host stays.
void TestClaimHub::pendingRecordGoesOnlyWithSuccess_data()
{
    QTest::addColumn<QString>("recordHost");
    QTest::addColumn<bool>("handedOver"); // set on the model, else read from its file
    QTest::addColumn<bool>("deleted");

    QTest::addRow("handed over") << kHub << true << true;
    QTest::addRow("from its file") << kHub << false << true;
    QTest::addRow("another install's") << kSavedPi << false << false;
}

void TestClaimHub::pendingRecordGoesOnlyWithSuccess()
{
    QFETCH(QString, recordHost);
    QFETCH(bool, handedOver);
    QFETCH(bool, deleted);

    startSim(kHub);
    PendingPiInstall record;
    record.host = recordHost;
    record.user = u"pi"_s;
    record.installID = u"install-1"_s;
    // Cut to whole seconds, so that comparing the loaded record does not depend on how finely the
    // file keeps the time.
    record.startedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 60, Qt::UTC);
    record.save();
    // Proves the round trip first; otherwise a record that was never written would pass for a
    // deleted one below.
    QCOMPARE(PendingPiInstall::load(), std::optional(record));

    Page page(kHub, std::nullopt, m_store.get());
    if (handedOver)
        page.model->setPendingInstall(record);
    awaitTask(page.model->appearAndLookUp());
    // Not the simulator's code, so the hub refuses this claim.
    page.model->setCode(u"00000000"_s);
    awaitTask(page.model->claimTask());
    QCOMPARE(page.model->phase(), int(ClaimHubPhase::Failed));
    QCOMPARE(PendingPiInstall::load(), std::optional(record)); // a failed claim keeps the resume offer

    page.model->setCode(kCode);
    awaitTask(page.model->claimTask());
    QCOMPARE(page.wizard.stageKind(), int(WizardStageKind::Done));
    // Where it must stay, the record has to come back unchanged, not merely exist.
    QCOMPARE(PendingPiInstall::load(), deleted ? std::nullopt : std::optional(record));
    // The record is not tied to m_dir, so cleanup() does not take it away and the next row would
    // find it.
    PendingPiInstall::clear();
}

// A hub the store keeps but could not write to "hubs.json" reaches done with the store's sentence.
void TestClaimHub::hubNotWrittenReachesDoneWithSentence()
{
    startSim(kHub);
    Page page(kHub, std::nullopt, m_store.get());
    const QString sentence = HubStore::kSaveFailedSentence;
    ClaimHubServices services;
    services.claim = [](QString, QString, QString, bool, std::optional<QString>, QPointer<QObject>) -> QCoro::Task<HubClaimer::Outcome> {
        // Neither a token nor a problem, so the page goes on to pair with the typed code against
        // the simulator.
        co_return HubClaimer::Outcome{};
    };
    services.readCode = [](QString, std::optional<QString>, QPointer<QObject>) -> QCoro::Task<PairingCodeReader::Outcome> {
        co_return PairingCodeReader::Outcome{};
    };
    services.savedPiHosts = [] { return QStringList(); };
    services.save = [sentence](KnownHub, QString) -> QCoro::Task<HubStore::AddOutcome> {
        HubStore::AddOutcome kept;
        // Added but not remembered means the hub is usable now and may be missing after a restart.
        // That counts as success with a notice, unlike the refused save above, which keeps the
        // wizard on the claim page.
        kept.added = true;
        kept.remembered = false;
        kept.problem = sentence;
        co_return kept;
    };
    page.model->setServices(services);
    awaitTask(page.model->appearAndLookUp());
    page.model->setCode(kCode);
    awaitTask(page.model->claimTask());
    QCOMPARE(page.wizard.stageKind(), int(WizardStageKind::Done));
    QCOMPARE(page.wizard.stage().notice, sentence);
}

// Runs with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(TestClaimHub)
#include "tst_claimhub.moc"
