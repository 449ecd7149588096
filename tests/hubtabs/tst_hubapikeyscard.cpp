// The API keys card and the key requests over a real page, against the hub simulator over HTTP
// with a real hub store and keyring: the list read and grouped, a key made from the form (the
// bodies sent), its secret copied once, renewed and revoked, refusals worded, the refresh loop,
// the broker accounts on request, and no secret in any output with every debug category on.

#include "hubtabs/hubapikeyscardmodel.h"
#include "hubtabs/hubmqttcredentialscardmodel.h"

#include "cardpagerig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Keeps the model's row order, so a comparison with a list checks the order as well as the names.
QStringList names(const HubApiKeyRowsModel &rows)
{
    QStringList out;
    for (const HubApiKeyRowsModel::Row &row : rows.rows())
        out << row.key.name;
    return out;
}

// Every message Qt or the app prints while it lives.
struct OutputCapture
{
    // Static because the message handler is a plain function pointer and cannot carry an object.
    // The lines also outlive the capture, so a test can search them after it has ended; the next
    // capture starts by clearing them.
    static inline QStringList lines;
    QtMessageHandler previous;
    OutputCapture()
    {
        lines.clear();
        // The lambda captures nothing, which lets it convert to Qt's handler type. While it is
        // installed, messages go into the list and are not passed on to the previous handler. The
        // category goes in front of the text, with a null category taken as empty.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            lines << QString::fromUtf8(context.category ? context.category : "") + u" "_s + text;
        });
        // Debug output of a category that is switched off never reaches the handler, so without
        // this rule a secret logged there would go unnoticed.
        QLoggingCategory::setFilterRules(u"*.debug=true"_s);
    }
    ~OutputCapture()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
    }
    static QString all() { return lines.join(u'\n'); }
};

} // namespace

// Runs the card model against a simulated hub that records the requests it takes, so a test can
// check both what the card shows and what was sent. A test calls openCard() first, since the other
// helpers reach through m_rig and m_card; listed() and submit() then drive the card and wait for
// the hub's answer. The simulator can be scripted to refuse, delay or replace an answer. cleanup()
// takes everything down between tests.
class TestHubApiKeysCard : public QObject
{
    Q_OBJECT

    std::unique_ptr<CardPageRig> m_rig;
    // Declared after m_rig so that it is destroyed first: the card holds the rig's page, and its
    // clock reads the rig's time.
    std::unique_ptr<HubApiKeysCardModel> m_card;
    // What the card handed to its copier, oldest first. A text is recorded before the copier
    // answers, so a refused one is in here too.
    QStringList m_copies;

    // Returns null when the rig does not open, so callers check the pointer before using it. The
    // card is set up but not yet shown: no test sees a list until appear() or a direct
    // loadApiKeys(). The default refresh of one hour keeps the loop's repeated reads out of tests
    // that count requests.
    HubApiKeysCardModel *openCard(const QString &token = u"sim-token-owner"_s, const std::function<void(HubSim &)> &prepare = {},
                                  std::chrono::milliseconds refresh = 1h)
    {
        m_rig = std::make_unique<CardPageRig>();
        m_rig->token = token;
        if (!m_rig->open(prepare))
            return nullptr;
        // Waited for here so that no test begins with the catalog's load still under way.
        awaitTask(m_rig->page->loadPermissionCatalog());
        m_card = std::make_unique<HubApiKeysCardModel>();
        HubApiKeysCardModel::Options o;
        o.refreshInterval = refresh;
        // Short enough for a test to see the mark appear and then wait for it to go.
        o.copiedMarkDuration = 20ms;
        // Texts such as "Last used 9 hours ago" depend on the time, so the clock is the rig's. The
        // locale and zone below are fixed for the same reason: the wording must not change with
        // the machine.
        o.clock = [this] { return m_rig->now; };
        o.copier = [this](const QString &text) {
            m_copies << text;
            return !text.contains(u"refuse-me"_s);
        };
        o.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        o.zone = QTimeZone::utc();
        m_card->setOptions(o);
        // Comes after setOptions(), so the card has its clock, copier and interval when the page
        // arrives.
        m_card->setPage(m_rig->page.get());
        return m_card.get();
    }

    // Looked up from the page on each call rather than kept, so no pointer is left over from an
    // earlier test's page. Needs an open rig.
    HubApiKeyRequests *requests() const { return HubApiKeyRequests::of(m_rig->page.get()); }

    // True as soon as the read has ended either way, with a list or with an error. It does not
    // show that the read succeeded; tests check the list or its state afterwards.
    bool listed()
    {
        m_card->appear();
        return QTest::qWaitFor([&] { return requests()->apiKeys().has_value() || !requests()->apiKeysError().isEmpty(); }, 10000);
    }

    QList<QJsonObject> bodiesTo(const QByteArray &method, const QString &path) const
    {
        QList<QJsonObject> out;
        for (const SimRequest &r : m_rig->sim->requestsTo(method, path))
            out << r.jsonBody();
        return out;
    }

    // Creates through the form and waits for the answer.
    bool submit()
    {
        // The wait ends when nothing is in flight. That is also the case at once when create()
        // sends nothing, so a true result means "no request pending", not "key made".
        m_card->create();
        return QTest::qWaitFor([&] { return !m_card->inFlight(); }, 10000);
    }

private slots:
    // QtTest runs this after each test and each data row, including one that stopped at a failed
    // check. The card goes before the rig because it uses the rig's page.
    void cleanup()
    {
        m_card.reset();
        m_rig.reset();
        m_copies.clear();
        // The keyring is a real one and outlives the rig, so the hub's token is taken out to leave
        // the next test a fresh start.
        awaitTask(TokenStore().remove(CardPageRig::kHubID));
    }

    void listGroupsAndRows()
    {
        HubApiKeysCardModel *card = openCard();
        QVERIFY(card);
        // The card reports Reading even before appear() has asked for the list, so it does not
        // claim to be empty while nothing is known.
        QCOMPARE(card->listState(), HubApiKeysCardModel::Reading);
        QVERIFY(listed());
        QCOMPARE(card->listState(), HubApiKeysCardModel::Grouped);
        QCOMPARE(names(*card->mine()), QStringList{u"Kitchen dashboard"_s});
        QCOMPARE(names(*card->others()), QStringList{u"Garden agent"_s});
        const HubApiKeyRowsModel::Row dash = card->mine()->rows().at(0);
        QCOMPARE(dash.badge->text, u"Connected"_s);
        QCOMPARE(dash.datesLine, u"Last used 9 hours ago from 192.168.1.40 · Never expires"_s);
        QVERIFY(dash.actions.revoke);
        const HubApiKeyRowsModel::Row agent = card->others()->rows().at(0);
        QCOMPARE(agent.badge->text, u"Paused"_s);
        QVERIFY(agent.accessLine.startsWith(u"Anna’s · Read & control + "_s));
        QVERIFY(agent.note.startsWith(u"Anna’s role no longer allows API keys"_s));
        QCOMPARE(agent.refusalLine, u"Last refused yesterday: its maker's role no longer allows keys (POST /api/v1/devices/d-lamp/state)"_s);
        QCOMPARE(card->bottom(), HubApiKeysCardModel::NewKeyButton);
    }

    void makeCopyRenewRevoke()
    {
        HubApiKeysCardModel *card = openCard();
        QVERIFY(card);
        QVERIFY(listed());
        card->openForm();
        QCOMPARE(card->bottom(), HubApiKeysCardModel::Form);
        // Spaces at the ends are dropped and the run of space, line break and spaces inside
        // becomes one space: the hub is sent "Porch light".
        card->setNameDraft(u"  Porch \n  light  "_s);
        card->setExpiry(HubApiKeysCardModel::Never);
        QVERIFY(submit());
        QCOMPARE(card->formError(), QString());
        QCOMPARE(card->bottom(), HubApiKeysCardModel::SecretPanel);
        QCOMPARE(card->createdHeading(), u"“Porch light” is ready. Copy the key now."_s);
        const QList<QJsonObject> bodies = bodiesTo("POST", u"api/v1/api-keys"_s);
        QCOMPARE(bodies.size(), 1);
        // The whole object is compared, so an extra field fails too. Never is expressed by leaving
        // expiresInDays out, not by sending a zero or a null.
        QCOMPARE(bodies.at(0),
                 (QJsonObject{{u"name"_s, u"Porch light"_s}, {u"control"_s, false}, {u"permissions"_s, QJsonArray()}}));
        // Kept now because dismissCreated() wipes the secret from the card, and the copies below
        // are compared with it.
        const QString secret = card->secretText();
        QVERIFY(secret.startsWith(u"vk_"_s));
        // The list is read again after the key reached the card.
        QVERIFY(QTest::qWaitFor([&] { return names(*card->mine()).contains(u"Porch light"_s); }, 10000));

        card->copySecret();
        QCOMPARE(card->copied(), u"key"_s);
        card->copyEnvText();
        QCOMPARE(card->copied(), u"env"_s);
        QCOMPARE(m_copies.at(0), secret);
        // The environment text is two lines, the hub's address with the simulator's port and then
        // the key, and ends with a line break.
        QCOMPARE(m_copies.at(1).toUtf8(),
                 (u"VANTORY_HUB_URL=http://127.0.0.1:"_s + QString::number(m_rig->sim->port()) + u"\nVANTORY_API_KEY="_s + secret + u"\n"_s).toUtf8());
        // The first mark's timer does not clear the second one; its own does.
        card->clearCopiedMark(u"key"_s);
        QCOMPARE(card->copied(), u"env"_s);
        QTRY_COMPARE(card->copied(), QString());
        card->dismissCreated();
        QCOMPARE(card->secretText(), QString());
        QCOMPARE(card->bottom(), HubApiKeysCardModel::NewKeyButton);

        // The hub chooses the id, so it is found by name in the list that was read again after the
        // creation.
        QString id;
        for (const HubApiKeyRowsModel::Row &row : card->mine()->rows()) {
            if (row.key.name == u"Porch light"_s)
                id = row.key.id;
        }
        card->renew(id);
        QTRY_COMPARE(bodiesTo("PATCH", u"api/v1/api-keys/"_s + id).size(), 1);
        // Compared as raw bytes: renewing sends the new lifetime and nothing else, even for a key
        // made without an expiry.
        QCOMPARE(m_rig->sim->requestsTo("PATCH", u"api/v1/api-keys/"_s + id).at(0).body, QByteArray(R"({"expiresInDays":365})"));

        // Asking just opens the question. Dismissing it must send no DELETE, which the count of
        // zero below checks before the question is opened a second time and confirmed.
        card->askToRevoke(id);
        QVERIFY(card->revocation().shown);
        QCOMPARE(card->revocation().title, u"Revoke “Porch light”?"_s);
        card->dismissRevoke();
        QVERIFY(!card->revocation().shown);
        QCOMPARE(m_rig->sim->requestsTo("DELETE", u"api/v1/api-keys/"_s + id).size(), 0);
        card->askToRevoke(id);
        card->confirmRevoke();
        QVERIFY(!card->revocation().shown); // closed before the hub answers
        QTRY_VERIFY(!names(*card->mine()).contains(u"Porch light"_s));
        QCOMPARE(card->errorLine(), QString());
    }

    void formBodies_data()
    {
        // The expiry travels as an int because that is the column's type; Day, Month and Year
        // become 1, 30 and 365 days in the body.
        QTest::addColumn<int>("expiry");
        QTest::addColumn<bool>("control");
        QTest::addColumn<QJsonObject>("body");
        const QJsonArray automation{u"automation.manage"_s};
        QTest::addRow("one day, read only: no automation")
            << int(HubApiKeysCardModel::Day) << false
            << QJsonObject{{u"name"_s, u"K"_s}, {u"control"_s, false}, {u"permissions"_s, QJsonArray()}, {u"expiresInDays"_s, 1}};
        QTest::addRow("a year, control: automation")
            << int(HubApiKeysCardModel::Year) << true
            << QJsonObject{{u"name"_s, u"K"_s}, {u"control"_s, true}, {u"permissions"_s, automation}, {u"expiresInDays"_s, 365}};
        QTest::addRow("30 days") << int(HubApiKeysCardModel::Month) << false
                                 << QJsonObject{{u"name"_s, u"K"_s}, {u"control"_s, false}, {u"permissions"_s, QJsonArray()}, {u"expiresInDays"_s, 30}};
    }
    void formBodies()
    {
        QFETCH(int, expiry);
        QFETCH(bool, control);
        QFETCH(QJsonObject, body);
        HubApiKeysCardModel *card = openCard();
        QVERIFY(card);
        card->openForm();
        card->setNameDraft(u"K"_s);
        // Switched on in all rows, but it counts only together with control. With control on, the
        // label says "1 on" and the body lists automation.manage; with control off, the label is
        // bare and the permissions are an empty array.
        card->setExtra(u"automation.manage"_s, true);
        card->setControl(control);
        card->setExpiry(expiry);
        QCOMPARE(card->extrasLabel(), control ? u"More permissions · 1 on"_s : u"More permissions"_s);
        // Two presses make one request.
        card->create();
        // submit() presses a second time while the first request is in flight, then waits for that
        // one. Comparing with a list of one body checks that the second press sent nothing.
        QVERIFY(submit());
        QCOMPARE(bodiesTo("POST", u"api/v1/api-keys"_s), QList<QJsonObject>{body});
    }

    void formKeepsTypingOnRefusal()
    {
        HubApiKeysCardModel *card = openCard();
        QVERIFY(card);
        SimScript refused;
        refused.status = 409;
        refused.body = R"({"error":"too_many_keys"})";
        m_rig->sim->script("POST", u"api/v1/api-keys"_s, refused);
        card->openForm();
        card->setNameDraft(u"Spare"_s);
        QVERIFY(submit());
        QCOMPARE(card->formError(),
                 u"You already have as many keys on this hub as it keeps for one person. Revoke one you no longer use, then try again."_s);
        QCOMPARE(card->bottom(), HubApiKeysCardModel::Form);
        QCOMPARE(card->nameDraft(), u"Spare"_s);
        // Changing the access leaves the refusal in place, while typing a new name clears it.
        card->setControl(true);
        QVERIFY(!card->formError().isEmpty());
        card->setNameDraft(u"Spare 2"_s);
        QCOMPARE(card->formError(), QString());
        // An empty name sends nothing.
        card->setNameDraft(u" \n "_s);
        QVERIFY(!card->canSubmit());
        // Returns true at once because nothing was sent. The count below stays at 1, which is the
        // refused request from before.
        QVERIFY(submit());
        QCOMPARE(m_rig->sim->requestsTo("POST", u"api/v1/api-keys"_s).size(), 1);
    }

    void refusalsOverHttp()
    {
        // A member may not revoke the owner's key: the hub's own check answers.
        HubApiKeysCardModel *card = openCard(u"sim-token-member"_s);
        QVERIFY(card);
        QVERIFY(listed());
        // Built by hand and given straight to the requests object, so the answer comes from the
        // hub and not from whichever actions the card offers a member.
        HubApiKey ownersKey;
        ownersKey.id = u"k-dash"_s;
        ownersKey.name = u"Kitchen dashboard"_s;
        const std::optional<QString> sentence = awaitTask(requests()->revokeApiKey(ownersKey));
        // revokeApiKey() answers with no value when the key is gone and with a sentence when it
        // was refused.
        QVERIFY(sentence.has_value());
        QVERIFY2(sentence->startsWith(u"Revoking somebody else's key"_s) || sentence->startsWith(u"Your role in this home"_s)
                     || sentence->startsWith(u"Only an owner"_s),
                 qPrintable(*sentence));

        // A refusal without JSON carries no error code to read, so the message has to be worded
        // without one, and the body's "Forbidden" must not appear in it.
        SimScript notJson;
        notJson.status = 403;
        notJson.contentType = "text/plain";
        notJson.body = "Forbidden";
        m_rig->sim->script("POST", u"api/v1/api-keys"_s, notJson);
        const HubApiKeyCreation made = awaitTask(requests()->createApiKey({u"K"_s, false, {}, std::nullopt}));
        // std::get throws if the creation succeeded, so this line also checks that it failed.
        QCOMPARE(std::get<HubApiKeyFailure>(made).message, u"This home's roles don't let this computer make that key."_s);
    }

    void revokeOfAForgottenKeyIsDone()
    {
        HubApiKeysCardModel *card = openCard();
        QVERIFY(card);
        QVERIFY(listed());
        HubApiKey gone;
        gone.id = u"k-gone"_s;
        gone.name = u"Gone"_s;
        const int reads = int(m_rig->sim->requestsTo("GET", u"api/v1/api-keys"_s).size());
        // The hub does not know k-gone. What the user wanted already holds, so this counts as
        // success, and the list is read once more to drop a row that may be out of date.
        QCOMPARE(awaitTask(requests()->revokeApiKey(gone)), std::optional<QString>());
        QCOMPARE(m_rig->sim->requestsTo("GET", u"api/v1/api-keys"_s).size(), reads + 1);
    }

    void failedReadKeepsTheList()
    {
        HubApiKeysCardModel *card = openCard();
        QVERIFY(card);
        QVERIFY(listed());
        SimScript broken;
        broken.status = 500;
        broken.body = R"({"error":"internal"})";
        m_rig->sim->script("GET", u"api/v1/api-keys"_s, broken);
        // The task ends without throwing on a failed read. The failure shows up as apiKeysError(),
        // while the list from listed() stays in place and the card remains Grouped.
        awaitTask(requests()->loadApiKeys());
        QVERIFY(requests()->apiKeysError().startsWith(u"Corvel couldn't read this hub's API keys. "_s));
        QCOMPARE(card->errorLine(), requests()->apiKeysError());
        QCOMPARE(card->listState(), HubApiKeysCardModel::Grouped);
        QCOMPARE(names(*card->mine()), QStringList{u"Kitchen dashboard"_s});
    }

    void hubWithoutKeys()
    {
        // The hub's description loses its apiKeys entry. Loading then ends without a request, as
        // the count of zero shows.
        HubApiKeysCardModel *card = openCard(u"sim-token-owner"_s, [](HubSim &sim) {
            QJsonObject info = sim.hubInfo();
            info.remove(u"apiKeys"_s);
            sim.setHubInfo(info);
        });
        QVERIFY(card);
        awaitTask(requests()->loadApiKeys());
        QCOMPARE(m_rig->sim->requestsTo("GET", u"api/v1/api-keys"_s).size(), 0);
    }

    void hubAnswering404ListsNoKeys()
    {
        HubApiKeysCardModel *card = openCard();
        QVERIFY(card);
        SimScript absent;
        absent.status = 404;
        absent.body = R"({"error":"not_found"})";
        m_rig->sim->script("GET", u"api/v1/api-keys"_s, absent);
        awaitTask(requests()->loadApiKeys());
        // A list that is present but empty differs from no list at all: the card shows Empty
        // rather than Reading. Unlike the 500 above, a 404 is not reported as an error.
        QCOMPARE(requests()->apiKeys(), std::optional<QList<HubApiKey>>(QList<HubApiKey>()));
        QCOMPARE(requests()->apiKeysError(), QString());
        QCOMPARE(card->listState(), HubApiKeysCardModel::Empty);
    }

    // Reads of the key list overlap: the refresh loop's read, the read after a creation, the page's
    // activity reaction. The refresh loop's read answers last, with the list as it was before the
    // key was made; the newer list stays.
    void aNewerListOvertakesAnOlderOne()
    {
        HubApiKeysCardModel *card = openCard();
        QVERIFY(card);
        SimScript late;
        late.body = "[]";
        late.delayMs = 300;
        // The delayed, empty answer is used up by the first read; the read after the creation gets
        // the simulator's real list.
        late.times = 1;
        m_rig->sim->script("GET", u"api/v1/api-keys"_s, late);
        auto refresh = requests()->loadApiKeys();
        // Waits until the first read has reached the hub and taken the scripted answer. Otherwise
        // the read after the creation could take it, and the two would not overlap as intended.
        QTRY_COMPARE(m_rig->sim->requestsTo("GET", u"api/v1/api-keys"_s).size(), 1);
        card->openForm();
        card->setNameDraft(u"Porch light"_s);
        QVERIFY(submit());
        QVERIFY(QTest::qWaitFor([&] { return names(*card->mine()).contains(u"Porch light"_s); }, 10000));
        awaitTask(std::move(refresh));
        settleQueuedWork();
        // Exactly two reads: the new key is still listed because the late answer was ignored, not
        // because a third read put it back.
        QCOMPARE(m_rig->sim->requestsTo("GET", u"api/v1/api-keys"_s).size(), 2);
        QVERIFY(names(*card->mine()).contains(u"Porch light"_s));
        QCOMPARE(card->listState(), HubApiKeysCardModel::Grouped);
    }

    void refreshLoopReadsAndStopsWithTheCard()
    {
        HubApiKeysCardModel *card = openCard(u"sim-token-owner"_s, {}, 30ms);
        QVERIFY(card);
        const auto reads = [&] { return m_rig->sim->requestsTo("GET", u"api/v1/api-keys"_s).size(); };
        card->appear();
        QTRY_VERIFY(reads() >= 1);
        // The first read could come from appear() alone; reaching three takes the loop.
        QTRY_VERIFY(reads() >= 3);
        m_card.reset();
        const qsizetype after = reads();
        // Five intervals of 30 ms, time enough for a loop that outlived the card to show itself.
        // The rig stays open so that the simulator can still count.
        QTest::qWait(150);
        QVERIFY(reads() <= after + 1); // at most the read under way when the card went
    }

    void brokerAccounts()
    {
        HubApiKeysCardModel *card = openCard();
        QVERIFY(card);
        HubApiKeyRequests *r = requests();
        QCOMPARE(r->mqttAccessLoading(), false);
        auto first = r->loadMqttAccess();
        // The flag is up as soon as the call returns, before any answer, which is what lets the
        // second call see that a load is running.
        QVERIFY(r->mqttAccessLoading());
        awaitTask(r->loadMqttAccess()); // a second reveal while one runs sends nothing
        awaitTask(std::move(first));
        QCOMPARE(m_rig->sim->requestsTo("GET", u"api/v1/settings/mqtt"_s).size(), 1);
        QVERIFY(r->mqttAccess().has_value());
        QCOMPARE(r->mqttAccess()->recommendedAccount()->username, u"devices"_s);

        SimScript absent;
        absent.status = 404;
        absent.body = R"({"error":"not_found"})";
        // Limited to one answer so that the next read gets the 403 scripted below.
        absent.times = 1;
        m_rig->sim->script("GET", u"api/v1/settings/mqtt"_s, absent);
        awaitTask(r->loadMqttAccess());
        QVERIFY(r->mqttAccessUnsupported());
        // A 404 marks the accounts as unsupported but does not discard those already read.
        // Forgetting them is a separate step, checked at the end.
        QVERIFY(r->mqttAccess().has_value());

        SimScript refused;
        refused.status = 403;
        refused.body = R"({"error":"forbidden","permission":"hub.mqtt"})";
        m_rig->sim->script("GET", u"api/v1/settings/mqtt"_s, refused);
        awaitTask(r->loadMqttAccess());
        QVERIFY(r->mqttAccessError().startsWith(u"Corvel couldn't read this hub's MQTT credentials. "_s));
        r->forgetMqttAccess();
        QVERIFY(!r->mqttAccess().has_value());
    }

    void credentialsCard()
    {
        // Opened for its rig and page; the credentials card below is a second model on the same
        // page.
        QVERIFY(openCard());
        HubMqttCredentialsCardModel credentials;
        QStringList copies;
        bool clipboardTakes = true;
        // The copier holds clipboardTakes by reference, so the test can make the clipboard refuse
        // later on without setting the options again.
        credentials.setOptions({20ms, [&](const QString &text) {
                                    copies << text;
                                    return clipboardTakes;
                                }});
        credentials.setPage(m_rig->page.get());
        QCOMPARE(credentials.section(), mqttcredentials::Section::RevealPrompt);
        QCOMPARE(credentials.revealTitle(), u"Show the credentials"_s);
        credentials.reveal();
        QCOMPARE(credentials.revealTitle(), u"Fetching…"_s);
        QTRY_COMPARE(credentials.section(), mqttcredentials::Section::Accounts);
        QCOMPARE(credentials.accounts().size(), 2);
        QCOMPARE(credentials.accounts().at(0).toMap().value(u"id"_s).toString(), u"acc-devices"_s);
        // Masked on screen, copied for real.
        QCOMPARE(credentials.passwordText(u"acc-devices"_s), QString(16, QChar(0x2022)));
        credentials.copyValue(u"Password"_s, u"acc-devices"_s);
        QCOMPARE(copies, QStringList{u"sim-devices-pass"_s});
        QCOMPARE(credentials.copied(), u"Password"_s);
        QTRY_COMPARE(credentials.copied(), QString());
        // A refused copy shows no mark.
        clipboardTakes = false;
        credentials.copyValue(u"Username"_s, u"acc-devices"_s);
        QCOMPARE(credentials.copied(), QString());
        credentials.toggleShown(u"acc-devices"_s);
        QCOMPARE(credentials.passwordText(u"acc-devices"_s), u"sim-devices-pass"_s);
        // Showing one account's password leaves the other's masked.
        QCOMPARE(credentials.passwordText(u"acc-bridge"_s), QString(15, QChar(0x2022)));
        credentials.toggleShown(u"acc-devices"_s);
        QCOMPARE(credentials.passwordText(u"acc-devices"_s), QString(16, QChar(0x2022)));
        QVERIFY(credentials.showsApiKeyHint());
    }

    // The broker passwords leave the page as soon as the viewer's role no longer passes the gate.
    void brokerAccountsGoWithTheGate()
    {
        QVERIFY(openCard(u"sim-token-admin"_s));
        // The viewer's access arrives on its own after the page opens, and the gate checked next
        // depends on it.
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->page->session()->access().has_value(), 10000);
        QVERIFY(m_rig->page->showsMqttCredentials());
        awaitTask(requests()->loadMqttAccess());
        QVERIFY(requests()->mqttAccess().has_value());
        // Qt's JSON values are copies, so the changed member has to be put back into the array and
        // the array back into the simulator's state.
        QJsonArray members = m_rig->sim->state().value(u"members"_s).toArray();
        for (qsizetype i = 0; i < members.size(); ++i) {
            QJsonObject member = members.at(i).toObject();
            if (member.value(u"id"_s).toString() == u"m-chris"_s) {
                member.insert(u"roleId"_s, u"r-guest"_s);
                members.replace(i, member);
            }
        }
        m_rig->sim->state().insert(u"members"_s, members);
        // Sent after the state has changed, so that whoever reads the access on this notice finds
        // the guest role.
        m_rig->sim->notifyAccessChanged();
        QTRY_VERIFY_WITH_TIMEOUT(!m_rig->page->showsMqttCredentials(), 10000);
        // Checked without waiting: once the gate reads as closed, the passwords must already be
        // gone.
        QVERIFY(!requests()->mqttAccess().has_value());
    }

    void noSecretInAnyOutput()
    {
        QString secret;
        {
            // Starts before the rig opens, so the output of connecting is searched as well.
            OutputCapture capture;
            HubApiKeysCardModel *card = openCard();
            QVERIFY(card);
            QVERIFY(listed());
            card->openForm();
            card->setNameDraft(u"Canary"_s);
            QVERIFY(submit());
            secret = card->secretText();
            QVERIFY(secret.startsWith(u"vk_"_s));
            card->copySecret();
            card->copyEnvText();
            card->dismissCreated();
            awaitTask(requests()->loadMqttAccess());
            QVERIFY(requests()->mqttAccess().has_value());
            // Both go while the capture is still alive, so that whatever they print on the way out
            // is caught too.
            m_card.reset();
            m_rig.reset();
        }
        const QString out = OutputCapture::all();
        // Guards the checks below: with nothing captured they would pass without proving anything.
        QVERIFY(!OutputCapture::lines.isEmpty());
        QVERIFY(!out.contains(secret));
        // The tail alone is searched for as well, to catch a key printed with its beginning cut
        // off or masked.
        QVERIFY(!out.contains(secret.right(20)));
        QVERIFY(!out.contains(u"sim-bridge-pass"_s));
        QVERIFY(!out.contains(u"sim-devices-pass"_s));
    }
};

QTEST_MAIN(TestHubApiKeysCard)
#include "tst_hubapikeyscard.moc"
