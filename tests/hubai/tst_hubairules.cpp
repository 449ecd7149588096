// The AI settings cards' rules as tables: the saved flags and the key gate, the header and role
// texts, the paused line, Save's threshold, the removal message, the privacy note, the job rows,
// the body of every change, the model and effort wording and the recognition card's rows.

#include "hubai/hubairules.h"

#include "records/json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace hubairules;

namespace {

// Settings from a JSON object's text; "" for none read yet. `hasKey` is required by the record,
// so it is added as false when the text leaves it out.
Settings settings(const QString &text)
{
    // Blank text stands for settings that have not arrived, which is a different case from "{}".
    // That one decodes to a record with nothing set but `hasKey` false.
    if (text.isEmpty())
        return std::nullopt;
    // Text that doesn't parse gives an empty object here and no error, so a typo in a row's JSON
    // behaves like "{}". Check the quoting first when a row fails for no clear reason.
    QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!object.contains(u"hasKey"_s))
        object.insert(u"hasKey"_s, false);
    return json::decode<HubAISettings>(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A HubInfo that differs between rows just in its capabilities. Null stands for no info at all,
// while "{}" gives a hub that was read and offers nothing extra.
std::optional<HubInfo> hubInfo(const QString &capabilities)
{
    if (capabilities.isNull())
        return std::nullopt;
    // The identity fields go in after the row's text is parsed, so they replace keys of the same
    // name in it. Rows can leave them out and list just `chat`, `photos` or `roomPictures`.
    QJsonObject object = QJsonDocument::fromJson(capabilities.toUtf8()).object();
    object.insert(u"hubId"_s, u"hub-1"_s);
    object.insert(u"name"_s, u"Maple House"_s);
    object.insert(u"version"_s, u"1.4.0"_s);
    object.insert(u"apiVersion"_s, 1);
    object.insert(u"claimed"_s, true);
    return json::decode<HubInfo>(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The privacy note's sentences, one constant each, so that a row can list the ones it expects in
// order. They must match the shown wording to the character, including the curly apostrophes and
// the long dashes.
const QString kAgents = u"The assistant and the automations agent send what people type or say to them, with the names of your rooms, devices and scenes."_s;
const QString kAgentsKept = u"The assistant and the automations agent send what people type, say or add as a photo, with the names of your rooms, devices and scenes — a photo for that one answer and never again. The hub keeps a chat photo only for somebody who chose to keep their own, for the two weeks it keeps the conversation, and shows it to nobody else."_s;
const QString kAgentsNotKept = u"The assistant and the automations agent send what people type, say or add as a photo, with the names of your rooms, devices and scenes — a photo for that one answer, and never kept on the hub."_s;
const QString kPortraitsRooms = u"A portrait or a room’s picture sends the photos it is drawn from, and a drawn room is sent again, with its devices’ names, to find where each one stands."_s;
const QString kRooms = u"A room’s picture sends the photos it is drawn from, and the drawn room is sent again, with its devices’ names, to find where each one stands."_s;
const QString kPortraits = u"A portrait sends the photo it is drawn from."_s;
const QString kDrawingsKept = u"The photos a drawing is made from are kept on the hub only where this home has chosen to keep them, for as long as the drawing."_s;
const QString kRecognition = u"Recognition sends a device’s own description and recent readings, never your hub’s traffic."_s;
const QString kKeys = u"Keys are stored encrypted here and never sent back."_s;
// Ends in a space, unlike the sentences above. Rows add `kKeys` straight onto it within one list
// entry, so the join in `privacyNotes` puts no space between the two.
const QString kRecognitionOnly = u"Only a device’s own description and its recent readings are sent — never your hub’s traffic. "_s;

// A fragment and not a whole object: rows splice it in as the last member and close the braces
// themselves. "s" has a label and "h" has none, which `modelRowTexts` needs to see the id used as
// the name.
const QString kModels = u"\"choices\":{\"anthropic\":[{\"id\":\"s\",\"label\":\"Sonnet\"},{\"id\":\"h\"}],"
                        u"\"openai\":[{\"id\":\"g\"}]}"_s;

} // namespace

// QtTest pairs the slots by name: `x_data` fills a table, then `x` runs once for each row of it. A
// slot without a `_data` partner runs once. QFETCH and QTEST find columns by their name string, so
// renaming a column means changing both halves, and the type given to QFETCH must match the one in
// `addColumn`.
class TestHubAIRules : public QObject
{
    Q_OBJECT

private slots:
    void savedFlags_data();
    void savedFlags();
    void headerAndRoleTexts_data();
    void headerAndRoleTexts();
    void pausedLine_data();
    void pausedLine();
    void saveThreshold_data();
    void saveThreshold();
    void removalMessages();
    void privacyNotes_data();
    void privacyNotes();
    void jobRows_data();
    void jobRows();
    void changeBodies_data();
    void changeBodies();
    void vendorLabels_data();
    void vendorLabels();
    void modelRowTexts();
    void efforts_data();
    void efforts();
    void recognitionRows_data();
    void recognitionRows();
};

void TestHubAIRules::savedFlags_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("anthropic");
    QTest::addColumn<bool>("openai");
    QTest::addColumn<bool>("hasKey");

    QTest::addRow("not read yet") << u""_s << false << false << false;
    // With no `providers` at all, the top-level `hasKey` speaks for Anthropic and also opens the
    // key gate.
    QTest::addRow("no providers, own flag") << u"{\"hasKey\":true}"_s << true << false << true;
    QTest::addRow("no providers, no key") << u"{}"_s << false << false << false;
    // The two answers part here. `anthropicSaved` falls back to the top-level flag when the
    // provider's record has none, but `hasAIKey` ignores that flag once `providers` is present.
    // The same settings therefore give saved true and gate false, and the last row shows it again
    // with an empty `providers`.
    QTest::addRow("anthropic record without flag, own flag true")
        << u"{\"hasKey\":true,\"providers\":{\"anthropic\":{}}}"_s << true << false << false;
    QTest::addRow("anthropic flag false beats own flag")
        << u"{\"hasKey\":true,\"providers\":{\"anthropic\":{\"hasKey\":false}}}"_s << false << false << false;
    QTest::addRow("openai only") << u"{\"providers\":{\"openai\":{\"hasKey\":true}}}"_s << false << true << true;
    QTest::addRow("both") << u"{\"hasKey\":true,\"providers\":{\"anthropic\":{\"hasKey\":true},\"openai\":{\"hasKey\":true}}}"_s
                          << true << true << true;
    QTest::addRow("empty providers, own flag true") << u"{\"hasKey\":true,\"providers\":{}}"_s << true << false << false;
}

void TestHubAIRules::savedFlags()
{
    QFETCH(QString, settings);
    // The fetched column is a local named `settings` and hides the helper function, so the call
    // needs the leading `::`. The other data-driven tests that fetch this column do the same.
    const Settings s = ::settings(settings);
    QTEST(anthropicSaved(s), "anthropic");
    QTEST(openAISaved(s), "openai");
    QTEST(hasAIKey(s), "hasKey");
}

void TestHubAIRules::headerAndRoleTexts_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("holdsAI");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("openAIRole");
    QTest::addColumn<QString>("anthropicRole");

    const QString legacy = u"This hub still has a Claude subscription token saved, which no longer works — the mapping agent now runs on Anthropic's Messages API. Save an Anthropic API key below to turn device recognition back on."_s;
    const QString noRight = u"The keys this home's AI runs on are stored on the hub. Not every role can change them."_s;
    const QString openAIPlain = u"Recognises unknown Zigbee devices, as an alternative to Anthropic."_s;
    const QString openAIAgents = u"Draws device portraits — the picture on each device's page in the Vantory app, the same one for everybody here — and lets people talk to the assistant out loud. Can also run recognition, the assistant and automations on GPT models."_s;
    const QString openAIPortraits = u"Draws device portraits — the picture on each device's page in the Vantory app, the same one for everybody here. Can also recognise unknown Zigbee devices, instead of Anthropic."_s;
    const QString claudeAgents = u"Runs recognition, the assistant and automations on Claude models."_s;
    const QString claudePlain = u"Recognises unknown Zigbee devices, so they arrive with real controls rather than generic ones."_s;

    // Settings that have not been read get the plain role texts, the same as settings that name no
    // portraits or agents.
    QTest::addRow("not read") << u""_s << true << QString() << openAIPlain << claudePlain;
    // The same missing right as in the next row, yet a different header: the leftover token
    // message comes before the one about roles.
    QTest::addRow("legacy, without the right") << u"{\"legacySubscriptionToken\":true}"_s << false << legacy
                                               << openAIPlain << claudePlain;
    QTest::addRow("without the right") << u"{}"_s << false << noRight << openAIPlain << claudePlain;
    // An empty object is enough: what counts is that `portraits` or `assistant` is there, not what
    // it holds.
    QTest::addRow("portraits and agents") << u"{\"portraits\":{},\"assistant\":{}}"_s << true << QString()
                                          << openAIAgents << claudeAgents;
    QTest::addRow("portraits, no agents") << u"{\"portraits\":{}}"_s << true << QString() << openAIPortraits << claudePlain;
    // One agent is enough for the longer Claude text, but the OpenAI text stays plain without
    // `portraits`. So agents alone change one card, and portraits alone change the other.
    QTest::addRow("automations only") << u"{\"automations\":{}}"_s << true << QString() << openAIPlain << claudeAgents;
}

void TestHubAIRules::headerAndRoleTexts()
{
    QFETCH(QString, settings);
    QFETCH(bool, holdsAI);
    const Settings s = ::settings(settings);
    QTEST(aiKeysHeader(s, holdsAI), "header");
    QTEST(openAIRoleText(s), "openAIRole");
    QTEST(anthropicRoleText(s), "anthropicRole");
}

void TestHubAIRules::pausedLine_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("line");

    QTest::addRow("no status") << u"{}"_s << QString();
    QTest::addRow("status without error") << u"{\"status\":{}}"_s << QString();
    // The kind is shown as words with its underscores turned into spaces: "rate_limit_hit" becomes
    // "rate limit hit". The error's own `message` does not appear in the line.
    QTest::addRow("no reset time")
        << u"{\"status\":{\"lastError\":{\"kind\":\"rate_limit_hit\",\"message\":\"m\",\"at\":\"2026-12-16T05:00:00Z\"}}}"_s
        << u"AI paused: rate limit hit — the hub retries automatically"_s;
    // A reset time that can't be parsed is treated like a missing one, so the line still appears
    // and promises a retry in place of a time.
    QTest::addRow("unreadable reset time")
        << u"{\"status\":{\"lastError\":{\"kind\":\"invalid_key\",\"message\":\"m\",\"at\":\"x\",\"resetAt\":\"soon\"}}}"_s
        << u"AI paused: invalid key — the hub retries automatically"_s;
    // 17:05 UTC is 18:05 in Berlin in winter, one hour ahead. A summer time in a new row would
    // come out two hours ahead.
    QTest::addRow("reset time, shown in the zone")
        << u"{\"status\":{\"lastError\":{\"kind\":\"out_of_credit\",\"message\":\"m\",\"at\":\"x\",\"resetAt\":\"2026-12-16T17:05:00Z\"}}}"_s
        << u"AI paused: out of credit — resumes 18:05"_s;
    QTest::addRow("reset time already past") // shown all the same
        << u"{\"status\":{\"lastError\":{\"kind\":\"overloaded\",\"message\":\"m\",\"at\":\"x\",\"resetAt\":\"2020-01-01T00:30:00+00:00\"}}}"_s
        << u"AI paused: overloaded — resumes 01:30"_s;
}

void TestHubAIRules::pausedLine()
{
    QFETCH(QString, settings);
    // Locale and zone are passed in, so the expected clock times hold on any machine whatever its
    // own settings. British English gives the 24-hour form.
    QTEST(aiPausedLine(::settings(settings), QLocale(u"en_GB"_s), QTimeZone("Europe/Berlin")), "line");
}

void TestHubAIRules::saveThreshold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("canSave");
    QTest::addColumn<QString>("sent");

    QTest::addRow("empty") << QString() << false << QString();
    // The cutoff is eight characters, counted after trimming: this text is ten or more with its
    // spaces but "sk-1234" is seven, so Save stays off. `trimmedKey` still returns the short text,
    // as it applies no minimum itself.
    QTest::addRow("seven between spaces") << u"  sk-1234 \n"_s << false << u"sk-1234"_s;
    QTest::addRow("eight between spaces") << u" \tsk-12345\n "_s << true << u"sk-12345"_s;
    // Only the ends are trimmed. The space inside stays in what is sent and counts towards the
    // length, nine here.
    QTest::addRow("inner space kept") << u"sk-12 345"_s << true << u"sk-12 345"_s;
}

void TestHubAIRules::saveThreshold()
{
    QFETCH(QString, text);
    QTEST(canSaveKey(text), "canSave");
    QTEST(trimmedKey(text), "sent");
}

// Plain checks with no table. The OpenAI message is held to its opening words only, so its ending
// can be reworded without touching this test, while the Anthropic one is compared whole.
void TestHubAIRules::removalMessages()
{
    QVERIFY(keyRemovalMessage(u"openai"_s).startsWith(u"Everyone in this home stops being able to draw device portraits"_s));
    const QString claude = u"Anything running on a Claude model moves to GPT if this home has an OpenAI key, and stops if not. Devices the hub has already worked out keep their controls."_s;
    QCOMPARE(keyRemovalMessage(u"anthropic"_s), claude);
    // A provider the rules don't know gets the Anthropic message: that text is the fallback, and
    // "openai" is the special case.
    QCOMPARE(keyRemovalMessage(u"mistral"_s), claude);
    QCOMPARE(providerName(u"openai"_s), u"OpenAI"_s);
    QCOMPARE(providerName(u"anthropic"_s), u"Anthropic"_s);
    QCOMPARE(keyPrompt(u"openai"_s, true), u"Enter a new key to replace it"_s);
    // The ending must be the single ellipsis character. Three full stops would fail.
    QVERIFY(keyPrompt(u"anthropic"_s, false).endsWith(u"…"_s));
}

// The sentences come in a fixed order: recognition, agents, drawings, photos kept, keys. What the
// hub can do comes from `info` and what the home has set up from `settings`, so a sentence may
// need both.
void TestHubAIRules::privacyNotes_data()
{
    QTest::addColumn<QString>("info"); // null: no HubInfo
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("sentences");

    QTest::addRow("nothing read") << QString() << u""_s << QStringList{kRecognitionOnly + kKeys};
    // Being able to keep photos adds nothing by itself. With no agent, portraits or rooms to send
    // one, the note stays the short one about recognition.
    QTest::addRow("no agents, portraits or rooms") << u"{\"photos\":{}}"_s << u"{}"_s
                                                   << QStringList{kRecognitionOnly + kKeys};
    // `photos` without `kinds` counts as keeping every kind, chat included, so the "kept" wording
    // is used. No sentence about drawings follows, since neither portraits nor room pictures are
    // on offer.
    QTest::addRow("assistant, chat images, photos without kinds")
        << u"{\"chat\":{\"images\":{}},\"photos\":{}}"_s << u"{\"assistant\":{}}"_s
        << QStringList{kRecognition, kAgentsKept, kKeys};
    // Once `kinds` is given, it is the whole list. Chat is not in it, so photos can be added to a
    // chat but the note says they are not kept.
    QTest::addRow("photo kinds without chat")
        << u"{\"chat\":{\"images\":{}},\"photos\":{\"kinds\":[\"room\",\"portrait\"]}}"_s << u"{\"assistant\":{}}"_s
        << QStringList{kRecognition, kAgentsNotKept, kKeys};
    QTest::addRow("portraits, kinds without portrait")
        << u"{\"photos\":{\"kinds\":[\"chat\"]}}"_s << u"{\"portraits\":{}}"_s
        << QStringList{kRecognition, kPortraits, kKeys};
    QTest::addRow("portraits, portrait kept")
        << u"{\"photos\":{\"kinds\":[\"portrait\"]}}"_s << u"{\"portraits\":{}}"_s
        << QStringList{kRecognition, kPortraits, kDrawingsKept, kKeys};
    QTest::addRow("rooms, no portraits, no photos") << u"{\"roomPictures\":{}}"_s << u"{}"_s
                                                    << QStringList{kRecognition, kRooms, kKeys};
    // Portraits and room pictures together share one sentence in place of the two separate ones.
    // The agent sentence leaves photos out because this hub has no `chat.images`, even though
    // `photos` covers every kind.
    QTest::addRow("agent without chat, portraits and rooms, all kinds")
        << u"{\"roomPictures\":{},\"photos\":{}}"_s << u"{\"automations\":{},\"portraits\":{}}"_s
        << QStringList{kRecognition, kAgents, kPortraitsRooms, kDrawingsKept, kKeys};
    QTest::addRow("chat without images") << u"{\"chat\":{}}"_s << u"{\"assistant\":{}}"_s
                                         << QStringList{kRecognition, kAgents, kKeys};
}

void TestHubAIRules::privacyNotes()
{
    QFETCH(QString, info);
    QFETCH(QString, settings);
    QFETCH(QStringList, sentences);
    QCOMPARE(aiPrivacyNotes(hubInfo(info), ::settings(settings)), sentences.join(u' '));
}

void TestHubAIRules::jobRows_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<bool>>("thinking");
    QTest::addColumn<bool>("effortNote");

    QTest::addRow("not read") << u""_s << QStringList() << QList<bool>() << false;
    QTest::addRow("no agents") << u"{}"_s << QStringList() << QList<bool>() << false;
    // An agent's row needs both a provider and models. Here the assistant has models but no
    // provider and is dropped without affecting the automations row; the next case drops one that
    // has a provider but no models.
    QTest::addRow("agent without provider left out")
        << u"{\"assistant\":{\"models\":[{\"id\":\"s\"}]},\"automations\":{\"provider\":\"anthropic\",\"models\":[{\"id\":\"h\"}]}}"_s
        << QStringList{u"Automations agent"_s} << QList<bool>{false} << false;
    QTest::addRow("agent without models left out")
        << u"{\"assistant\":{\"provider\":\"anthropic\"}}"_s << QStringList() << QList<bool>() << false;
    // The JSON names automations first, yet the assistant's row must come first, so the order is
    // fixed by the rules. The assistant gets its models from `choices` here and the automations
    // agent from `models`: either will do. One row that shows thinking is enough to bring up the
    // effort note.
    QTest::addRow("both, assistant thinks")
        << (u"{\"automations\":{\"provider\":\"anthropic\",\"models\":[{\"id\":\"h\"}]},"
            u"\"assistant\":{\"provider\":\"anthropic\",\"model\":\"s\",\"effort\":\"medium\",\"efforts\":[\"low\",\"medium\",\"high\"],"_s
            + kModels + u"}}"_s)
        << QStringList{u"Assistant"_s, u"Automations agent"_s} << QList<bool>{true, false} << true;
    // Thinking shows only when there is both a current effort and a list to pick from. This case
    // lacks the first, and the next has an empty list.
    QTest::addRow("efforts without an effort")
        << u"{\"assistant\":{\"provider\":\"anthropic\",\"models\":[{\"id\":\"s\"}],\"efforts\":[\"low\"]}}"_s
        << QStringList{u"Assistant"_s} << QList<bool>{false} << false;
    QTest::addRow("an effort without efforts")
        << u"{\"assistant\":{\"provider\":\"anthropic\",\"models\":[{\"id\":\"s\"}],\"effort\":\"low\",\"efforts\":[]}}"_s
        << QStringList{u"Assistant"_s} << QList<bool>{false} << false;
}

void TestHubAIRules::jobRows()
{
    QFETCH(QString, settings);
    QFETCH(QStringList, titles);
    QFETCH(QList<bool>, thinking);
    const QList<HubAIJobRow> rows = aiJobRows(::settings(settings));
    QStringList gotTitles;
    QList<bool> gotThinking;
    for (const HubAIJobRow &row : rows) {
        gotTitles << row.title;
        gotThinking << row.showsThinking();
        // Only asks that there is a summary, so its wording can change freely.
        QVERIFY(!row.summary.isEmpty());
    }
    // Whole lists are compared, which checks the number of rows and their order as well as the
    // titles.
    QCOMPARE(gotTitles, titles);
    QCOMPARE(gotThinking, thinking);
    QTEST(showsEffortNote(rows), "effortNote");
}

void TestHubAIRules::changeBodies_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("job"); // -1: an effort pick for the assistant, -2 for the automations
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("body");

    const QString byAnthropic = u"{\"mapping\":{\"provider\":\"anthropic\"}}"_s;
    // The assistant's change carries the model alone. Its vendor is passed in but does not appear
    // in the body, even when it differs from the one recognition uses.
    QTest::addRow("assistant under openai") << byAnthropic << int(HubAIJob::assistant) << u"openai"_s
                                            << u"{\"assistantModel\":\"m\"}"_s;
    QTest::addRow("automations") << byAnthropic << int(HubAIJob::automations) << u"anthropic"_s
                                 << u"{\"automationsModel\":\"m\"}"_s;
    // Recognition puts the model in a field that belongs to the vendor, and names the provider
    // only if it changes. Anthropic to Anthropic sends `anthropicModel` alone; Anthropic to
    // OpenAI, in the next row, adds `mappingProvider`.
    QTest::addRow("recognition, same vendor") << byAnthropic << int(HubAIJob::recognition) << u"anthropic"_s
                                              << u"{\"anthropicModel\":\"m\"}"_s;
    QTest::addRow("recognition moves to openai") << byAnthropic << int(HubAIJob::recognition) << u"openai"_s
                                                 << u"{\"mappingProvider\":\"openai\",\"openaiModel\":\"m\"}"_s;
    // With no current provider to compare with, the pick counts as a change and the provider is
    // sent too. Settings not yet read behave the same.
    QTest::addRow("recognition, no mapping") << u"{}"_s << int(HubAIJob::recognition) << u"anthropic"_s
                                             << u"{\"anthropicModel\":\"m\",\"mappingProvider\":\"anthropic\"}"_s;
    QTest::addRow("recognition, not read") << u""_s << int(HubAIJob::recognition) << u"openai"_s
                                           << u"{\"mappingProvider\":\"openai\",\"openaiModel\":\"m\"}"_s;
    // The comparison is exact, so "OpenAI" and "openai" count as different providers and
    // `mappingProvider` is sent.
    QTest::addRow("recognition, provider differs in case") << u"{\"mapping\":{\"provider\":\"OpenAI\"}}"_s
                                                           << int(HubAIJob::recognition) << u"openai"_s
                                                           << u"{\"mappingProvider\":\"openai\",\"openaiModel\":\"m\"}"_s;
    // There is no model field for a vendor the rules don't know, so the body names the provider
    // and the picked model "m" is left out.
    QTest::addRow("recognition, unknown vendor") << byAnthropic << int(HubAIJob::recognition) << u"mistral"_s
                                                 << u"{\"mappingProvider\":\"mistral\"}"_s;
    QTest::addRow("assistant effort") << u""_s << -1 << QString() << u"{\"assistantEffort\":\"m\"}"_s;
    QTest::addRow("automations effort") << u""_s << -2 << QString() << u"{\"automationsEffort\":\"m\"}"_s;
}

void TestHubAIRules::changeBodies()
{
    QFETCH(QString, settings);
    QFETCH(int, job);
    QFETCH(QString, vendor);
    QFETCH(QString, body);
    Patch patch;
    // The negative markers must be handled before the cast below, as they are not values of
    // `HubAIJob`. Settings and vendor play no part in these two branches, which is why their rows
    // leave both blank.
    if (job == -1)
        patch = *jobEffortPatch(HubAIJob::assistant, u"m"_s);
    else if (job == -2)
        patch = *jobEffortPatch(HubAIJob::automations, u"m"_s);
    else
        patch = jobModelPatch(::settings(settings), HubAIJob(job), u"m"_s, vendor);
    // Both sides are parsed and compared as objects, so the order of keys doesn't matter, but an
    // extra or missing key fails. A change must carry nothing beyond the fields it means to set.
    QCOMPARE(QJsonDocument::fromJson(json::encode(patch)).object(), QJsonDocument::fromJson(body.toUtf8()).object());
    // Recognition has no effort to set, so there is no patch to send. Callers have to test the
    // result before dereferencing it, as the two branches above do not need to for the agents.
    QVERIFY(!jobEffortPatch(HubAIJob::recognition, u"low"_s));
}

void TestHubAIRules::vendorLabels_data()
{
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("label");

    QTest::addRow("anthropic") << u"anthropic"_s << true << u"Anthropic"_s;
    // A special spelling: the word rule used for other vendors would give "Openai".
    QTest::addRow("openai") << u"openai"_s << true << u"OpenAI"_s;
    QTest::addRow("openai unusable") << u"openai"_s << false << u"OpenAI · needs an API key"_s;
    // Each word gets a capital first letter and the rest in lower case, so capitals in the id are
    // lost: "mISTRAL" becomes "Mistral".
    QTest::addRow("other, word by word") << u"mISTRAL large"_s << true << u"Mistral Large"_s;
    QTest::addRow("other unusable") << u"google"_s << false << u"Google · needs an API key"_s;
}

void TestHubAIRules::vendorLabels()
{
    QFETCH(QString, vendor);
    QFETCH(bool, usable);
    QTEST(vendorLabel(vendor, usable), "label");
}

void TestHubAIRules::modelRowTexts()
{
    const Settings s = settings(u"{\"assistant\":{\"provider\":\"anthropic\",\"model\":\"h\","_s + kModels + u"}}"_s);
    // `first()` needs at least one row, which the provider and the spliced models ensure. The
    // options are copied out, so they outlive the temporary list, and they stay const as the
    // starting point for the two variants below.
    const HubAIModelOptions options = aiJobRows(s).first().options;
    QVERIFY(options.offersChoice());
    QCOMPARE(runningName(options), u"h"_s); // no label: the id
    QCOMPARE(modelSubtitle(options, u"Summary"_s), u"Summary"_s);

    HubAIModelOptions noted = options;
    // Writing through `running` relies on a running model being set. It is "h" here, picked out by
    // the `model` field of the JSON.
    noted.running->model.note = u"Fast and cheap"_s;
    QCOMPARE(modelSubtitle(noted, u"Summary"_s), u"Fast and cheap"_s);
    // A note that is present but blank must fall back to the summary, just as the missing one did
    // in the first check.
    noted.running->model.note = QString();
    QCOMPARE(modelSubtitle(noted, u"Summary"_s), u"Summary"_s);

    HubAIModelOptions none = options;
    // With no running model the name is a dash, and the subtitle still has the summary to show.
    none.running.reset();
    QCOMPARE(runningName(none), u"—"_s);
    QCOMPARE(modelSubtitle(none, u"Summary"_s), u"Summary"_s);
}

void TestHubAIRules::efforts_data()
{
    QTest::addColumn<QString>("effort");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("sentence");

    QTest::addRow("low") << u"low"_s << u"Quick"_s << u"answers fastest, and spends the least."_s;
    QTest::addRow("medium") << u"medium"_s << u"Balanced"_s << u"the usual balance of speed and thought."_s;
    QTest::addRow("high") << u"high"_s << u"Deep"_s << u"takes longest, and costs a little more."_s;
    // Only the exact lower-case words get the friendly names. "LOW" is treated as an unknown word,
    // so it is shown as "Low" and not "Quick", with the hub's own sentence.
    QTest::addRow("capitals") << u"LOW"_s << u"Low"_s << u"your hub’s own setting."_s;
    // Spaces are trimmed for display but not before matching: " low\n" is shown as "Low", yet it
    // does not count as "low".
    QTest::addRow("spaces around") << u" low\n"_s << u"Low"_s << u"your hub’s own setting."_s;
    // A blank effort borrows the label "Balanced" from medium but not its sentence, so the two can
    // still be told apart.
    QTest::addRow("empty") << QString() << u"Balanced"_s << u"your hub’s own setting."_s;
    QTest::addRow("only spaces") << u"   "_s << u"Balanced"_s << u"your hub’s own setting."_s;
    QTest::addRow("a word of the hub's") << u"extra high"_s << u"Extra High"_s << u"your hub’s own setting."_s;
}

void TestHubAIRules::efforts()
{
    QFETCH(QString, effort);
    QTEST(effortLabel(effort), "label");
    QFETCH(QString, label);
    QFETCH(QString, sentence);
    const HubAIEffortExplanation explanation = effortExplanation(effort);
    QCOMPARE(explanation.word, label + u" thinking"_s);
    // The sentence brings its own leading dash and spaces, so word and sentence can be set side by
    // side: "Quick thinking — answers fastest, and spends the least."
    QCOMPARE(explanation.sentence, u" — "_s + sentence);

    // The row's effort sits between two others to show that order is kept. Its value must come
    // back untouched while the label is tidied: " low\n" keeps its spaces as the value and reads
    // "Low".
    const QList<HubAIEffortOption> options = effortOptions({u"low"_s, effort, u"low"_s});
    QCOMPARE(options.size(), 3); // repeats stay
    QCOMPARE(options.at(1).value, effort);
    QCOMPARE(options.at(1).label, effortLabel(effort));
}

void TestHubAIRules::recognitionRows_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("modelRow");
    QTest::addColumn<bool>("loggingRow");
    QTest::addColumn<bool>("logging");

    const QString models = u"\"providers\":{\"anthropic\":{\"models\":[{\"id\":\"s\"},{\"id\":\"h\"}]}}"_s;
    // Recognition counts as on until settings say otherwise, but neither extra row shows before
    // they are read.
    QTest::addRow("not read") << u""_s << true << false << false << false;
    // The flag inside `mapping` wins over the older top-level one. With recognition off both rows
    // are hidden, though `recordExchanges` still reads as true: hiding the row does not change the
    // value.
    QTest::addRow("mapping off beats enabled") << u"{\"enabled\":true,\"mapping\":{\"enabled\":false,\"provider\":\"anthropic\"},"_s + models + u",\"recordExchanges\":true}"_s
                                               << false << false << false << true;
    // The logging row is missing because `recordExchanges` is absent, not because it is false. The
    // "logging off" row has it as false and does show the row.
    QTest::addRow("no flags: on") << u"{\"mapping\":{\"provider\":\"anthropic\"},"_s + models + u"}"_s << true << true << false << false;
    QTest::addRow("old flag off") << u"{\"enabled\":false,\"recordExchanges\":false}"_s << false << false << false << false;
    QTest::addRow("logging on") << u"{\"recordExchanges\":true}"_s << true << false << true << true;
    QTest::addRow("logging off") << u"{\"recordExchanges\":false,\"mapping\":{\"provider\":\"anthropic\"},"_s + models + u"}"_s
                                 << true << true << true << false;
    // Two models are listed under Anthropic, but `mapping` doesn't say which provider is in use,
    // so there is no list to offer.
    QTest::addRow("no provider named: no model row") << u"{\"mapping\":{},"_s + models + u"}"_s << true << false << false << false;
}

void TestHubAIRules::recognitionRows()
{
    QFETCH(QString, settings);
    const Settings s = ::settings(settings);
    QTEST(recognitionEnabled(s), "on");
    QTEST(showsRecognitionModelRow(s), "modelRow");
    QTEST(showsRequestLoggingRow(s), "loggingRow");
    QTEST(recordExchanges(s), "logging");
    QFETCH(bool, logging);
    // The text follows the logging value alone. In the "mapping off" row it is the "on" text, even
    // though the logging row itself is hidden.
    QCOMPARE(requestLoggingExplanation(s),
             logging ? u"Each run lists the requests it made under “What the AI did”. Kept for a week."_s
                     : u"Off. Runs still record what they searched for and submitted — this adds what was actually sent."_s);
}

// Runs with a core application only, so the tests need no display. The include after it brings in
// the generated meta-object code, which a `Q_OBJECT` class declared in a .cpp needs in order to
// link.
QTEST_GUILESS_MAIN(TestHubAIRules)
#include "tst_hubairules.moc"
