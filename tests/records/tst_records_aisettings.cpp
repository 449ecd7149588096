/*
 * Checks how AI settings decode, and how the model choices and switches are worked out from them.
 * Most rows hold a JSON text and the expected reading; the test body decodes the text, asks the
 * record, and compares. Model options are first flattened into one line by a helper, so a row can
 * state vendors, usability and the running model together. The settings come in an older flat form
 * and a newer one with providers and jobs, and several rows fix which of the two wins when both
 * are present.
 */
#include "records/aisettings.h"

#include "recordcheck.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Options in one line: vendors as "id[model,model]" ("!" after an unusable one), then
// "-> vendor/model" with " bare" for a model record the hub did not list (every listed model in
// these fixtures has a label). "none" when there are no options.
QString describe(const std::optional<HubAIModelOptions> &options)
{
    // No options at all must read differently from options with no vendors, which would give an
    // empty text.
    if (!options)
        return u"none"_s;
    QStringList parts;
    for (const auto &v : options->vendors) {
        QStringList ids;
        for (const auto &m : v.models)
            ids << m.id;
        // The mark follows the bracket. With anthropic in use and no free choice, the parts are
        // "anthropic[a1,a2]" and "openai[o1]!".
        parts << v.id + u'[' + ids.join(u',') + u']' + (v.usable ? QString() : u"!"_s);
    }
    QString text = parts.join(u' ');
    // The arrow is left out when nothing is known to be running, so a row without one also checks
    // that no model was guessed.
    if (options->running)
        text += u" -> "_s + options->running->vendor + u'/' + options->running->model.id
                + (options->running->model.label ? QString() : u" bare"_s);
    return text;
}

} // namespace

class TestAISettingsRecords : public QObject
{
    Q_OBJECT

    const QHash<QString, DecodeCheck> checks{
        {u"HubAISettings"_s, checkDecode<HubAISettings>},
        {u"HubAIAgent"_s, checkDecode<HubAIAgent>},
        {u"HubAIModel"_s, checkDecode<HubAIModel>},
    };

private slots:
    void decode_data()
    {
        addDecodeColumns();

        // The flat form, with the provider and model at the top level, has to stay readable next
        // to the nested one below.
        QTest::newRow("one-provider form") << u"HubAISettings"_s
                                           << QByteArray(R"({"provider":"anthropic","model":"m","hasKey":true,"enabled":false})")
                                           << QString() << QByteArray(R"({"provider":"anthropic","model":"m","hasKey":true,"enabled":false})");
        QTest::newRow("in full")
            << u"HubAISettings"_s
            << QByteArray(R"({"hasKey":false,"legacySubscriptionToken":true,"recordExchanges":false,"providers":{"anthropic":{"hasKey":true,"model":"a1","models":[{"id":"a1","label":"A1","note":"fast","recommended":true}]},"openai":{"hasKey":false}},"mapping":{"provider":"anthropic","choosable":false,"enabled":true},"assistant":{"model":"a1","provider":"anthropic","choices":{"anthropic":[{"id":"a1"}],"openai":[]},"choosable":true,"effort":"low","efforts":["low","high"]},"automations":{"provider":"openai","models":[{"id":"o1"}]},"portraits":{"model":"p","maxPerDevice":3,"budgetBytes":1048576},"status":{"lastError":{"kind":"rate_limited","message":"m","at":"t","resetAt":"t2"},"lastRun":{"at":"t","ok":true,"costUsd":0.02,"model":"a1"}}})")
            << QString() << QByteArray();
        QTest::newRow("without hasKey") << u"HubAISettings"_s << QByteArray(R"({"provider":"openai"})") << u"HubAISettings.hasKey"_s
                                        << QByteArray();
        // The path runs through the map by its key and through the list by its index, so the
        // message points at one model of one provider.
        QTest::newRow("model without id") << u"HubAISettings"_s
                                          << QByteArray(R"({"hasKey":true,"providers":{"openai":{"models":[{"label":"x"}]}}})")
                                          << u"HubAISettings.providers.openai.models[0].id"_s << QByteArray();
        // The entry under "openai" is a single object where a list is needed. The error names the
        // key itself, and doesn't go on to the id inside.
        QTest::newRow("choices with a list that is not one")
            << u"HubAIAgent"_s << QByteArray(R"({"provider":"openai","choices":{"openai":{"id":"o1"}}})")
            << u"HubAIAgent.choices.openai"_s << QByteArray();
        // An error is reported without a reset time in some cases, but kind, message and time
        // belong together; this row leaves out just the time.
        QTest::newRow("error without at") << u"HubAISettings"_s
                                          << QByteArray(R"({"hasKey":true,"status":{"lastError":{"kind":"k","message":"m"}}})")
                                          << u"HubAISettings.status.lastError.at"_s << QByteArray();
        QTest::newRow("recommended as text") << u"HubAIModel"_s << QByteArray(R"({"id":"m","recommended":"yes"})")
                                             << u"HubAIModel.recommended"_s << QByteArray();
    }

    void decode()
    {
        CORVEL_FETCH_AND_VERIFY_DECODE(checks);
    }

    void recognitionOptions_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("options");

        // A fragment without outer braces, so that each row can put its own mapping in front of
        // it. The model in use for anthropic is a2 while a1 is the recommended one: a row ending
        // in a2 therefore proves that the configured model comes first.
        const QByteArray both = R"("providers":{"anthropic":{"model":"a2","models":[{"id":"a1","label":"A1","recommended":true},{"id":"a2","label":"A2"}]},"openai":{"model":"o1","models":[{"id":"o1","label":"O1"}]}})";
        // A mapping alone gives nothing to choose from: the models are listed under the providers.
        QTest::newRow("no providers") << QByteArray(R"({"hasKey":true,"mapping":{"provider":"anthropic"}})") << u"none"_s;
        QTest::newRow("no mapping") << QByteArray(R"({"hasKey":true,)" + both + "}") << u"none"_s;
        QTest::newRow("mapping without provider") << QByteArray(R"({"hasKey":true,"mapping":{"choosable":true},)" + both + "}")
                                                  << u"none"_s;
        // Without "choosable", only the vendor that the mapping names is usable. The other one is
        // still listed, but marked.
        QTest::newRow("both vendors, only the mapping's usable")
            << QByteArray(R"({"hasKey":true,"mapping":{"provider":"anthropic"},)" + both + "}") << u"anthropic[a1,a2] openai[o1]! -> anthropic/a2"_s;
        // An explicit false gives the same result as leaving it out, here with openai as the
        // mapping's vendor.
        QTest::newRow("choosable false") << QByteArray(R"({"hasKey":true,"mapping":{"provider":"openai","choosable":false},)" + both + "}")
                                         << u"anthropic[a1,a2]! openai[o1] -> openai/o1"_s;
        QTest::newRow("choosable makes both usable")
            << QByteArray(R"({"hasKey":true,"mapping":{"provider":"openai","choosable":true},)" + both + "}")
            << u"anthropic[a1,a2] openai[o1] -> openai/o1"_s;
        // A vendor with an empty list is not listed, yet its configured model still counts as
        // running. There is no record to take a label from, so a bare one is made from the id a9.
        QTest::newRow("empty anthropic list, model set")
            << QByteArray(R"({"hasKey":true,"mapping":{"provider":"anthropic"},"providers":{"anthropic":{"model":"a9","models":[]},"openai":{"models":[{"id":"o1","label":"O1"}]}}})")
            << u"openai[o1]! -> anthropic/a9 bare"_s;
        // The recommended o1 belongs to openai, while the mapping uses anthropic. A recommendation
        // is looked for only in the vendor in use, so nothing is shown as running.
        QTest::newRow("empty anthropic list, no model")
            << QByteArray(R"({"hasKey":true,"mapping":{"provider":"anthropic"},"providers":{"anthropic":{"models":[]},"openai":{"models":[{"id":"o1","label":"O1","recommended":true}]}}})")
            << u"openai[o1]!"_s;
        // An empty id counts as not set. Of the two recommended models the first in the list wins:
        // a2, not a3, and not a1, which merely comes first.
        QTest::newRow("empty model id falls back to recommended")
            << QByteArray(R"({"hasKey":true,"mapping":{"provider":"anthropic"},"providers":{"anthropic":{"model":"","models":[{"id":"a1","label":"A1"},{"id":"a2","label":"A2","recommended":true},{"id":"a3","label":"A3","recommended":true}]}}})")
            << u"anthropic[a1,a2,a3] -> anthropic/a2"_s;
        // The flag being present isn't enough, its value has to be true; and a list of one model
        // is no reason to assume that this one is running.
        QTest::newRow("recommended false never counts")
            << QByteArray(R"({"hasKey":true,"mapping":{"provider":"anthropic"},"providers":{"anthropic":{"models":[{"id":"a1","label":"A1","recommended":false}]}}})")
            << u"anthropic[a1]"_s;
        // Neither listed vendor is the one named, so both are unusable and no model is running,
        // although each has one configured.
        QTest::newRow("unknown provider id")
            << QByteArray(R"({"hasKey":true,"mapping":{"provider":"mistral"},)" + both + "}") << u"anthropic[a1,a2]! openai[o1]!"_s;
        // Compare the row with a9 above: there openai still had a model to list. Here no vendor
        // has any, so the configured a1 isn't enough to give options.
        QTest::newRow("no models anywhere")
            << QByteArray(R"({"hasKey":true,"mapping":{"provider":"anthropic"},"providers":{"anthropic":{"model":"a1"}}})") << u"none"_s;
    }

    void recognitionOptions()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, options);
        const auto s = json::decode<HubAISettings>(settings);
        QCOMPARE(describe(s.recognitionModelOptions()), options);
        // The general call has to give the same answer for this job as the one made for it.
        QCOMPARE(describe(s.modelOptions(HubAIJob::recognition)), options);
    }

    void agentOptions_data()
    {
        QTest::addColumn<QByteArray>("agent");
        QTest::addColumn<QString>("options");

        // A plain list of models says nothing about whose they are, so without a provider it can't
        // be used.
        QTest::newRow("no provider") << QByteArray(R"({"models":[{"id":"m","label":"M"}]})") << u"none"_s;
        // Beside the two known vendors, another id is listed only if the agent runs on it, as in
        // the next row.
        QTest::newRow("third id among choices ignored")
            << QByteArray(R"({"provider":"openai","model":"o1","choices":{"openai":[{"id":"o1","label":"O1"}],"mistral":[{"id":"x","label":"X"},{"id":"y","label":"Y"}]}})")
            << u"openai[o1] -> openai/o1"_s;
        // The agent's own provider is added after the known ones, whatever its place in the JSON.
        // No model is set, so the recommended x is the running one.
        QTest::newRow("provider is a third id")
            << QByteArray(R"({"provider":"mistral","choices":{"mistral":[{"id":"x","label":"X","recommended":true}],"anthropic":[{"id":"a1","label":"A1"}]}})")
            << u"anthropic[a1]! mistral[x] -> mistral/x"_s;
        // Now both are usable, but x is neither configured nor recommended, so there is no arrow.
        QTest::newRow("provider is a third id, choosable")
            << QByteArray(R"({"provider":"mistral","choosable":true,"choices":{"mistral":[{"id":"x","label":"X"}],"anthropic":[{"id":"a1","label":"A1"}]}})")
            << u"anthropic[a1] mistral[x]"_s;
        // The presence of "choices" decides, not its content: an empty map isn't replaced by the
        // "models" list.
        QTest::newRow("empty choices ignore models")
            << QByteArray(R"({"provider":"openai","choices":{},"models":[{"id":"o1","label":"O1"}]})") << u"none"_s;
        QTest::newRow("choices with only empty lists")
            << QByteArray(R"({"provider":"openai","choices":{"openai":[],"anthropic":[]}})") << u"none"_s;
        // With no "choices" at all, the plain list belongs to the agent's provider. That vendor
        // stays usable even when choosing is off.
        QTest::newRow("models without choices, not choosable")
            << QByteArray(R"({"provider":"openai","choosable":false,"model":"o2","models":[{"id":"o1","label":"O1"},{"id":"o2","label":"O2"}]})")
            << u"openai[o1,o2] -> openai/o2"_s;
        QTest::newRow("no choices, no models") << QByteArray(R"({"provider":"openai","model":"o1"})") << u"none"_s;
        // A configured model outranks a recommended one even when it isn't listed: o9 is reported
        // as running, without a label, and is not added to the list.
        QTest::newRow("model not among the vendor's")
            << QByteArray(R"({"provider":"openai","model":"o9","models":[{"id":"o1","label":"O1","recommended":true}]})")
            << u"openai[o1] -> openai/o9 bare"_s;
        // The running model may belong to a vendor that isn't listed; the one that is listed is
        // marked unusable, as the agent doesn't run on it.
        QTest::newRow("provider without a list of its own")
            << QByteArray(R"({"provider":"openai","model":"o1","choices":{"anthropic":[{"id":"a1","label":"A1"}]}})")
            << u"anthropic[a1]! -> openai/o1 bare"_s;
    }

    void agentOptions()
    {
        QFETCH(QByteArray, agent);
        QFETCH(QString, options);
        QCOMPARE(describe(HubAIModelOptions::fromAgent(json::decode<HubAIAgent>(agent))), options);
    }

    void offersChoice_data()
    {
        QTest::addColumn<QList<int>>("modelsPerVendor");
        QTest::addColumn<bool>("choice");
        QTest::newRow("one vendor, one model") << QList<int>{1} << false;
        QTest::newRow("one vendor, two models") << QList<int>{2} << true;
        // The second vendor is built as unusable in the test, so this row shows that it counts as
        // a choice to offer all the same.
        QTest::newRow("two vendors, one model each") << QList<int>{1, 1} << true;
    }

    void offersChoice()
    {
        QFETCH(QList<int>, modelsPerVendor);
        QFETCH(bool, choice);
        HubAIModelOptions options;
        for (int i = 0; i < modelsPerVendor.size(); ++i) {
            HubAIModelOptions::Vendor v{QString::number(i), {}, i == 0}; // the second vendor is not usable
            // Ids repeat between vendors, as each starts again at 0. The vendors stay distinct by
            // their own ids.
            for (int m = 0; m < modelsPerVendor.at(i); ++m)
                v.models << HubAIModel{QString::number(m), std::nullopt, std::nullopt, std::nullopt};
            options.vendors << v;
        }
        QCOMPARE(options.offersChoice(), choice);
    }

    void settingsReadings_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("recognitionOn");
        QTest::addColumn<bool>("keySaved");
        // Recognition is on unless something turns it off, while a key counts as saved only when
        // that is said.
        QTest::newRow("nothing said") << QByteArray(R"({"hasKey":false})") << true << false;
        QTest::newRow("older form off") << QByteArray(R"({"hasKey":true,"enabled":false})") << false << true;
        // The two switches disagree on purpose, so the result shows which one was read.
        QTest::newRow("mapping outranks older form") << QByteArray(R"({"hasKey":true,"enabled":false,"mapping":{"enabled":true}})") << true
                                                     << true;
        // It takes a value to outrank the older switch: an empty mapping falls back to it, and it
        // says off.
        QTest::newRow("mapping without enabled") << QByteArray(R"({"hasKey":true,"enabled":false,"mapping":{}})") << false << true;
        // Here presence is enough: once "providers" is there, even empty, the top-level hasKey is
        // no longer consulted.
        QTest::newRow("providers outrank hasKey") << QByteArray(R"({"hasKey":true,"providers":{}})") << true << false;
        QTest::newRow("an OpenAI key") << QByteArray(R"({"hasKey":false,"providers":{"openai":{"hasKey":true}}})") << true << true;
    }

    void settingsReadings()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, recognitionOn);
        QFETCH(bool, keySaved);
        const auto s = json::decode<HubAISettings>(settings);
        QCOMPARE(s.recognitionEnabled(), recognitionOn);
        QCOMPARE(s.providerKeySaved(), keySaved);
    }

    void agentReadings()
    {
        auto agent = json::decode<HubAIAgent>(R"({"effort":"medium"})");
        // An effort alone offers nothing, as there is no list to pick from. With a list and an
        // effort a choice is offered, even though "medium" isn't among the entries; without the
        // effort, the list alone isn't enough.
        QVERIFY(!agent.offersEffortChoice());
        agent.efforts = QStringList{u"low"_s};
        QVERIFY(agent.offersEffortChoice());
        agent.effort.reset();
        QVERIFY(!agent.offersEffortChoice());

        // An unknown kind is made readable by turning its underscores into spaces, so new kinds
        // need no entry of their own.
        const auto error = json::decode<HubAIStatusError>(R"({"kind":"quota_exceeded_now","message":"m","at":"t"})");
        QCOMPARE(error.kindText(), u"quota exceeded now"_s);

        const HubAIModel bare{u"m1"_s, std::nullopt, std::nullopt, std::nullopt};
        QCOMPARE(bare.displayName(), u"m1"_s);
        const HubAIModel pick{u"m1"_s, u"Model One"_s, std::nullopt, std::nullopt};
        QCOMPARE(pick.displayName(), u"Model One"_s);
        // A pick is matched by vendor and model id; the label is ignored, or a bare running model
        // would never match its listed counterpart. The extra parentheses keep the macro from
        // splitting its argument at the commas inside the braces.
        QVERIFY((HubAIModelOptions::Pick{u"openai"_s, bare}.matches(u"openai"_s, pick)));
        QVERIFY(!(HubAIModelOptions::Pick{u"openai"_s, bare}.matches(u"anthropic"_s, pick)));
    }
};

QTEST_GUILESS_MAIN(TestAISettingsRecords)
#include "tst_records_aisettings.moc"
