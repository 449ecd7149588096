// The AI settings cards' model over a real hub page, against the hub simulator over real HTTP
// and WebSocket with a real hub store whose tokens live in a private keyring (run under
// with-keyring.sh): the body of every change, keys saved and removed, failures on their own card,
// answers that arrive in the other order, a hub without access, and no key anywhere it could leak.

#include "hubai/hubaisettingsmodel.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsessions.h"

#include "eventstream.h"
#include "hubsim.h"
#include "outputcapture.h"
#include "hubstorerig.h"
#include "simfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kHubID = u"hub-ai-1"_s;
const QString kAIPath = u"api/v1/settings/ai"_s;
const QString kAnthropicKey = u"sk-ant-api03-canary-7f3e9b2c"_s;
const QString kOpenAIKey = u"sk-proj-canary-41d8a6f0"_s;

HubPageModel::Options pageOptions()
{
    HubPageModel::Options o;
    o.monitorTiming.probeTimeout = 3000ms;
    o.monitorTiming.retryDelay = 10ms;
    o.monitorTiming.sweepInterval = 1h;
    o.locale = QLocale(u"en_GB"_s);
    o.zone = QTimeZone("UTC");
    return o;
}

SimScript slowPass(int ms)
{
    SimScript s;
    s.fault = SimScript::Fault::Pass;
    s.delayMs = ms;
    s.times = 1;
    return s;
}

SimScript refusal(int status)
{
    SimScript s;
    s.status = status;
    s.body = "{\"error\":\"refused\"}";
    s.times = 1;
    return s;
}

} // namespace

class TestHubAISettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HubStoreRig> m_rig;
    std::unique_ptr<HubSim> m_sim;
    std::unique_ptr<HubPageModel> m_page;

    // A simulator saved as the page's hub (with `token`), the page open, loaded and streaming.
    HubAISettingsModel *openPage(const QString &token = u"sim-token-owner"_s, const QString &aiVariant = QString())
    {
        m_sim = startSimulatedHub(kHubID);
        if (!m_sim || (!aiVariant.isEmpty() && !SimFixture::setAIVariant(*m_sim, aiVariant)))
            return nullptr;
        KnownHub hub;
        hub.hubID = kHubID;
        hub.name = u"Maple House"_s;
        hub.host = u"127.0.0.1"_s;
        hub.port = m_sim->port();
        hub.memberName = u"Study computer"_s;
        hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
        if (!m_rig->save(hub, token))
            return nullptr;
        return openSavedPage();
    }
    // A new page over the saved simulator.
    HubAISettingsModel *openSavedPage()
    {
        m_page = std::make_unique<HubPageModel>();
        m_page->setOptions(pageOptions());
        m_page->setSessions(m_rig->sessions.get());
        m_page->setHubStore(m_rig->store.get());
        m_page->setHubID(kHubID);
        QSignalSpy finished(m_page.get(), &HubPageModel::loadFinished);
        m_page->open();
        if (!QTest::qWaitFor([&] { return finished.size() > 0 && !m_page->isReloading(); }, 15000))
            return nullptr;
        if (!QTest::qWaitFor([&] { return SimEventStream::of(*m_sim)->subscribes().size() >= 1; }, 10000))
            return nullptr;
        // The access record of the stream decides the gates.
        QTest::qWaitFor([&] { return m_page->session()->gateInputs().access.has_value(); }, 5000);
        HubAISettingsModel *model = HubAISettingsModel::of(m_page.get());
        model->setOptions({QLocale(u"en_GB"_s), QTimeZone("UTC")});
        return model;
    }
    QList<QJsonObject> patchBodies() const
    {
        QList<QJsonObject> out;
        for (const SimRequest &r : m_sim->requestsTo("PATCH", kAIPath))
            out.append(r.jsonBody());
        return out;
    }
    // Waits for `count` answered changes (the settings in the session are then the last answer's).
    bool waitForPatches(int count)
    {
        return QTest::qWaitFor([&] { return m_sim->requestsTo("PATCH", kAIPath).size() >= count; }, 10000)
               && (settleQueuedWork(), QTest::qWait(50), true);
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

    void hubSetUps_data();
    void hubSetUps();
    void everyChangeSendsItsKeys_data();
    void everyChangeSendsItsKeys();
    void keysSavedAndRemoved();
    void failureOnItsOwnCard();
    void laterAnswerIsShown();
    void withoutAHubAIRight();
    void withoutAccess();
    void changeOutlivesThePage();
};

// What the cards show for the hub's AI set-ups, as the hub reports them.
void TestHubAISettings::hubSetUps_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("hasAIKey");
    QTest::addColumn<bool>("anthropicSaved");
    QTest::addColumn<bool>("openAISaved");
    QTest::addColumn<QStringList>("jobs");
    QTest::addColumn<QString>("pausedLine");

    const QStringList both{u"Assistant"_s, u"Automations agent"_s};
    QTest::addRow("keys") << QString() << true << true << false << both << QString();
    QTest::addRow("no key") << u"none"_s << false << false << false << both << QString();
    QTest::addRow("one-provider hub") << u"single"_s << true << true << false << both << QString();
    QTest::addRow("OpenAI and portraits") << u"portraits"_s << true << true << true << both << QString();
    QTest::addRow("agent without provider") << u"agent-without-provider"_s << true << true << false
                                            << QStringList{u"Automations agent"_s} << QString();
    QTest::addRow("paused") << u"paused"_s << true << true << false << both
                            << u"AI paused: invalid key — the hub retries automatically"_s;
    QTest::addRow("paused until") << u"paused-until"_s << true << true << false << both
                                  << u"AI paused: rate limited — resumes 08:30"_s;
}

void TestHubAISettings::hubSetUps()
{
    QFETCH(QString, variant);
    QFETCH(QStringList, jobs);
    HubAISettingsModel *ai = openPage(u"sim-token-owner"_s, variant);
    QVERIFY(ai);
    QTRY_VERIFY(ai->holdsAI());
    QTEST(ai->hasAIKey(), "hasAIKey");
    QTEST(ai->keyBlocks().at(1).saved, "anthropicSaved");
    QTEST(ai->keyBlocks().at(0).saved, "openAISaved");
    QStringList titles;
    for (const HubAIJobRow &row : ai->aiJobRows())
        titles << row.title;
    QCOMPARE(titles, jobs);
    QCOMPARE(ai->showsJobsCard(), ai->hasAIKey());
    QTEST(ai->aiPausedLine(), "pausedLine");
    QVERIFY(ai->aiPrivacyNotes().endsWith(u"Keys are stored encrypted here and never sent back."_s));
}

void TestHubAISettings::everyChangeSendsItsKeys_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("body");

    QTest::addRow("save the Anthropic key") << u"key anthropic"_s << u"{\"anthropicApiKey\":\"sk-ant-api03-abcdef\"}"_s;
    QTest::addRow("save the OpenAI key") << u"key openai"_s << u"{\"openaiApiKey\":\"sk-ant-api03-abcdef\"}"_s;
    QTest::addRow("remove a key") << u"remove openai"_s << u"{\"clear\":\"openai\"}"_s;
    QTest::addRow("assistant model") << u"model 1 claude-haiku anthropic"_s << u"{\"assistantModel\":\"claude-haiku\"}"_s;
    QTest::addRow("automations model") << u"model 2 claude-sonnet anthropic"_s << u"{\"automationsModel\":\"claude-sonnet\"}"_s;
    QTest::addRow("assistant effort") << u"effort 1 high"_s << u"{\"assistantEffort\":\"high\"}"_s;
    QTest::addRow("automations effort") << u"effort 2 high"_s << u"{\"automationsEffort\":\"high\"}"_s;
    QTest::addRow("recognition model, same vendor") << u"model 0 claude-haiku anthropic"_s
                                                    << u"{\"anthropicModel\":\"claude-haiku\"}"_s;
    QTest::addRow("recognition model, other vendor") << u"model 0 gpt-mini openai"_s
                                                     << u"{\"openaiModel\":\"gpt-mini\",\"mappingProvider\":\"openai\"}"_s;
    QTest::addRow("recognition off") << u"recognition off"_s << u"{\"enabled\":false}"_s;
    QTest::addRow("request logging on") << u"logging on"_s << u"{\"recordExchanges\":true}"_s;
}

void TestHubAISettings::everyChangeSendsItsKeys()
{
    QFETCH(QString, change);
    QFETCH(QString, body);
    HubAISettingsModel *ai = openPage();
    QVERIFY(ai);
    QVERIFY(ai->showsJobsCard());
    QVERIFY(ai->showsRecognitionCard());

    const QStringList words = change.split(u' ');
    if (words[0] == u"key") {
        (words[1] == u"openai" ? ai->setOpenAIKey(u"  sk-ant-api03-abcdef\n"_s) : ai->setAIKey(u"  sk-ant-api03-abcdef\n"_s));
        QVERIFY(ai->submitKey(words[1]));
    } else if (words[0] == u"remove") {
        ai->askToRemoveKey(words[1]);
        ai->confirmKeyRemoval();
    } else if (words[0] == u"model") {
        ai->setJobModel(words[1].toInt(), words[2], words[3]);
    } else if (words[0] == u"effort") {
        ai->setJobEffort(words[1].toInt(), words[2]);
    } else if (words[0] == u"recognition") {
        ai->setRecognitionEnabled(words[1] == u"on");
    } else {
        ai->setRecordExchanges(words[1] == u"on");
    }
    QVERIFY(waitForPatches(1));
    QCOMPARE(patchBodies(), QList<QJsonObject>{QJsonDocument::fromJson(body.toUtf8()).object()});
    QCOMPARE(m_sim->requestsTo("PATCH", kAIPath).first().header("content-type"), QByteArray("application/json"));
    QVERIFY2(ai->keysError().isEmpty() && ai->jobsError().isEmpty() && ai->recognitionError().isEmpty(),
             qPrintable(ai->keysError() + ai->jobsError() + ai->recognitionError()));
}

// Keys are saved and removed, each showing only what the hub answered; no key is left anywhere.
void TestHubAISettings::keysSavedAndRemoved()
{
    OutputCapture output;
    HubAISettingsModel *ai = openPage();
    QVERIFY(ai);
    QCOMPARE(ai->keyBlocks().at(0).saved, false); // OpenAI
    QCOMPARE(ai->keyBlocks().at(1).saved, true);  // Anthropic

    // Seven characters between spaces: no Save.
    ai->setOpenAIKey(u"   sk-1234  "_s);
    QVERIFY(!ai->canSaveOpenAIKey());
    QVERIFY(!ai->submitKey(u"openai"_s));
    QCOMPARE(ai->openAIKey(), u"   sk-1234  "_s);

    // The field is empty at once, before the (delayed) answer.
    m_sim->script("PATCH", kAIPath, slowPass(150));
    ai->setOpenAIKey(u" "_s + kOpenAIKey + u" "_s);
    QVERIFY(ai->canSaveOpenAIKey());
    QVERIFY(ai->submitKey(u"openai"_s));
    QCOMPARE(ai->openAIKey(), QString());
    QCOMPARE(ai->keyBlocks().at(0).saved, false);
    QTRY_VERIFY(ai->keyBlocks().at(0).saved);
    QCOMPARE(ai->keyBlocks().at(0).prompt, u"Enter a new key to replace it"_s);
    QCOMPARE(patchBodies().last().value(u"openaiApiKey"_s).toString(), kOpenAIKey);

    // A refused key: the field stays empty and the failure shows on the keys card.
    m_sim->script("PATCH", kAIPath, refusal(422));
    ai->setAIKey(kAnthropicKey);
    QVERIFY(ai->submitKey(u"anthropic"_s));
    QCOMPARE(ai->aiKey(), QString());
    QTRY_VERIFY(!ai->keysError().isEmpty());
    QVERIFY(ai->keysError().contains(u"422"_s));

    // Removal asks first; "Cancel" sends nothing.
    ai->askToRemoveKey(u"openai"_s);
    QVERIFY(ai->hasKeyPendingRemoval());
    QCOMPARE(ai->keyRemovalTitle(), u"Remove the OpenAI key?"_s);
    QVERIFY(ai->keyRemovalMessage().startsWith(u"Everyone in this home stops"_s));
    ai->dismissKeyRemoval();
    QVERIFY(!ai->hasKeyPendingRemoval());
    const auto sent = m_sim->requestsTo("PATCH", kAIPath).size();
    ai->askToRemoveKey(u"anthropic"_s);
    QVERIFY(ai->keyRemovalMessage().startsWith(u"Anything running on a Claude model"_s));
    ai->confirmKeyRemoval();
    QVERIFY(!ai->hasKeyPendingRemoval());
    QVERIFY(ai->keysError().isEmpty()); // a change that starts clears the failure
    QTRY_VERIFY(!ai->keyBlocks().at(1).saved);
    QCOMPARE(m_sim->requestsTo("PATCH", kAIPath).size(), sent + 1);

    // The canary: the keys were sent, and are nowhere else.
    settleQueuedWork();
    for (const QString &key : {kOpenAIKey, kAnthropicKey}) {
        QVERIFY2(!OutputCapture::text().contains(key), "a key was printed");
        QVERIFY(!json::encode(*m_page->aiSettings()).contains(key.toUtf8()));
        for (int i = 0; i < ai->metaObject()->propertyCount(); ++i) {
            const QVariant value = ai->metaObject()->property(i).read(ai);
            QVERIFY2(!value.toString().contains(key), ai->metaObject()->property(i).name());
        }
    }
}

// A failure shows on the card of its change only, and any change that starts clears it.
void TestHubAISettings::failureOnItsOwnCard()
{
    HubAISettingsModel *ai = openPage();
    QVERIFY(ai);
    const std::optional<HubAISettings> before = m_page->aiSettings();

    m_sim->script("PATCH", kAIPath, refusal(403));
    ai->setJobEffort(HubAIJobKind::Assistant, u"high"_s);
    QTRY_VERIFY(!ai->jobsError().isEmpty());
    QCOMPARE(ai->jobsError(), hubErrorSentence(HubAPIClient::ClientError::badStatus(403, u"refused"_s)));
    QCOMPARE(ai->keysError(), QString());
    QCOMPARE(ai->recognitionError(), QString());
    QCOMPARE(m_page->aiSettings(), before); // the rows keep the hub's choice
    QCOMPARE(ai->aiJobRows().first().effortText(), u"medium"_s);

    m_sim->script("PATCH", kAIPath, refusal(500));
    ai->setRecordExchanges(true);
    QCOMPARE(ai->jobsError(), QString()); // cleared as the change starts
    QTRY_VERIFY(!ai->recognitionError().isEmpty());
    QCOMPARE(ai->jobsError(), QString());
    QVERIFY(!ai->recordExchanges()); // the switch did not move

    // An unreadable answer is a failure too.
    SimScript nonsense;
    nonsense.body = "{\"providers\":[]}";
    nonsense.times = 1;
    m_sim->script("PATCH", kAIPath, nonsense);
    ai->setRecognitionEnabled(false);
    QCOMPARE(ai->recognitionError(), QString());
    QTRY_VERIFY(!ai->recognitionError().isEmpty());
    QVERIFY(ai->recognitionEnabled());
}

// Two changes in flight: the answer that arrives last is shown, whichever was sent first.
void TestHubAISettings::laterAnswerIsShown()
{
    HubAISettingsModel *ai = openPage();
    QVERIFY(ai);
    m_sim->script("PATCH", kAIPath, slowPass(300));
    ai->setJobEffort(HubAIJobKind::Assistant, u"high"_s); // answered late
    ai->setJobEffort(HubAIJobKind::Assistant, u"low"_s);  // answered at once
    QTRY_COMPARE(ai->aiJobRows().first().effortText(), u"low"_s);
    QTRY_COMPARE(ai->aiJobRows().first().effortText(), u"high"_s);
    QCOMPARE(patchBodies().size(), 2);
}

// A member whose role lacks "hub.ai": only the header, and the hub refuses a change.
void TestHubAISettings::withoutAHubAIRight()
{
    HubAISettingsModel *ai = openPage(u"sim-token-admin"_s);
    QVERIFY(ai);
    QTRY_VERIFY(!ai->holdsAI());
    QVERIFY(!ai->showsJobsCard());
    QVERIFY(!ai->showsRecognitionCard());
    QCOMPARE(ai->keysHeader(), u"The keys this home's AI runs on are stored on the hub. Not every role can change them."_s);
    ai->setRecognitionEnabled(false);
    QTRY_VERIFY(!ai->recognitionError().isEmpty());
    QCOMPARE(ai->recognitionError(), hubErrorSentence(HubAPIClient::ClientError::badStatus(403, QString())));
}

// Without a client nothing is sent; a typed key stays in its field and the card says why.
void TestHubAISettings::withoutAccess()
{
    KnownHub hub;
    hub.hubID = kHubID;
    hub.name = u"Maple House"_s;
    hub.host = u"127.0.0.1"_s;
    hub.port = 1;
    HubSession session(hub, std::nullopt, HubSession::Options{m_rig->journal.get(), fastSocketTiming()});
    HubPageModel page;
    page.setOptions(pageOptions());
    page.open(&session);
    HubAISettingsModel *ai = HubAISettingsModel::of(&page);
    QCOMPARE(HubAISettingsModel::of(&page), ai); // one per page

    ai->setAIKey(kAnthropicKey);
    QVERIFY(!ai->submitKey(u"anthropic"_s));
    QCOMPARE(ai->aiKey(), kAnthropicKey);
    QCOMPARE(ai->keysError(), u"Corvel has no access saved for this hub."_s);

    // Other changes are dropped without a word (and clear nothing).
    ai->setJobEffort(HubAIJobKind::Assistant, u"high"_s);
    ai->setRecognitionEnabled(false);
    settleQueuedWork();
    QCOMPARE(ai->keysError(), u"Corvel has no access saved for this hub."_s);

    // Not read yet: nothing saved, the first role texts, the prefix prompts, recognition on.
    QVERIFY(!ai->hasAIKey());
    QVERIFY(ai->keyBlocks().at(0).prompt.endsWith(u"…"_s));
    QVERIFY(!ai->keyBlocks().at(1).saved);
    QVERIFY(ai->recognitionEnabled());
    QVERIFY(ai->aiJobRows().isEmpty());
}

// A change still in flight when the page goes: while another card holds the hub's session the
// answer lands there; once nobody holds it the request ends with it, touching nothing.
void TestHubAISettings::changeOutlivesThePage()
{
    HubAISettingsModel *ai = openPage();
    QVERIFY(ai);
    QObject holder;
    QPointer<HubSession> session = m_rig->sessions->open(kHubID, &holder);
    QCOMPARE(session.data(), m_page->session());
    m_sim->script("PATCH", kAIPath, slowPass(200));
    ai->setJobEffort(HubAIJobKind::Automations, u"high"_s);
    m_page.reset();
    QVERIFY(session);
    QTRY_VERIFY(session->gateInputs().aiSettings && session->gateInputs().aiSettings->automations->effort == u"high"_s);

    ai = openSavedPage();
    QVERIFY(ai);
    m_sim->script("PATCH", kAIPath, slowPass(200));
    ai->setJobEffort(HubAIJobKind::Automations, u"low"_s);
    m_rig->sessions->release(kHubID, &holder);
    m_page.reset();
    QTest::qWait(400);
    settleQueuedWork();
}

QTEST_GUILESS_MAIN(TestHubAISettings)
#include "tst_hubaisettings.moc"
