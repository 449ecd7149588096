/*
 * Turns the page's AI settings into the texts, flags and rows of the settings cards, and each
 * control's action into one partial update. Readers call settings() afresh and hand the optional
 * result to hubairules. Writers build a Patch and pass it through start() to changeAISettings(),
 * which stores the answer in the session or a failure in m_error. The typed keys, the pending
 * removal and the latest failure are kept here, each with its own signal.
 */
#include "hubai/hubaisettingsmodel.h"

#include "hubpage/hubgates.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsession.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {

const QString kAnthropic = QString::fromLatin1(hubaiprovider::anthropic);
const QString kOpenAI = QString::fromLatin1(hubaiprovider::openai);

// Overwrites a key's characters before the text is let go, so no copy lingers in freed memory.
void wipe(QString &text)
{
    text.fill(QLatin1Char(' '));
    text.clear();
}

} // namespace

// The constructor makes the page its parent, so a later call finds the same model among the page's
// direct children; the empty name matches by type alone. Two models on one page would split the
// typed keys and the pending removal between them.
HubAISettingsModel *HubAISettingsModel::of(HubPageModel *page)
{
    if (!page)
        return nullptr;
    if (auto *existing = page->findChild<HubAISettingsModel *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new HubAISettingsModel(page);
}

HubAISettingsModel::HubAISettingsModel(HubPageModel *page) : QObject(page), m_page(page)
{
    // The page deletes this object as its parent, so the QML engine must not claim it when
    // HubAi.settings() returns it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // The getters cache nothing, so relaying these page signals is enough to make bindings read
    // again. The braces deduce one pointer type, so a signal added here needs the same signature.
    for (auto signal : {&HubPageModel::gatesChanged, &HubPageModel::infoChanged, &HubPageModel::sessionChanged})
        connect(page, signal, this, &HubAISettingsModel::changed);
}

HubAISettingsModel::~HubAISettingsModel()
{
    wipe(m_aiKey);
    wipe(m_openAIKey);
}

void HubAISettingsModel::setServices(Services services)
{
    m_services = std::move(services);
}

void HubAISettingsModel::setOptions(Options options)
{
    m_options = std::move(options);
    emit changed();
}

HubPageModel *HubAISettingsModel::page() const
{
    return m_page;
}

std::optional<HubAISettings> HubAISettingsModel::settings() const
{
    return m_page ? m_page->aiSettings() : std::nullopt;
}

bool HubAISettingsModel::holdsAI() const
{
    return m_page && hubgates::holds(m_page->gateInputs(), QString::fromLatin1(hubpermission::ai));
}

bool HubAISettingsModel::hasAIKey() const
{
    return hubairules::hasAIKey(settings());
}

bool HubAISettingsModel::showsJobsCard() const
{
    return holdsAI() && hasAIKey() && !aiJobRows().isEmpty();
}

bool HubAISettingsModel::showsRecognitionCard() const
{
    return holdsAI() && hasAIKey();
}

// ---- the keys card

QString HubAISettingsModel::keysHeader() const
{
    return hubairules::aiKeysHeader(settings(), holdsAI());
}

QList<HubAIKeyBlock> HubAISettingsModel::keyBlocks() const
{
    const auto s = settings();
    const auto block = [](const QString &provider, bool saved) {
        HubAIKeyBlock b;
        b.provider = provider;
        b.saved = saved;
        b.prompt = hubairules::keyPrompt(provider, saved);
        const QUrl console = consoleURL(provider);
        b.linkLabel = u"Open "_s + console.host();
        // The link goes to the system only as https (the shell's opener would take http too).
        if (console.scheme() == u"https" && !console.host().isEmpty())
            b.linkUrl = console.toString();
        return b;
    };
    const QString openAIHost = consoleURL(kOpenAI).host();
    HubAIKeyBlock openAI = block(kOpenAI, hubairules::openAISaved(s));
    openAI.title = u"OpenAI API key"_s;
    openAI.roleText = hubairules::openAIRoleText(s);
    openAI.helpQuestion = u"Where do I get an OpenAI key?"_s;
    openAI.helpParagraphs = {u"1. Sign in at "_s + openAIHost + u" and open API keys."_s,
                             u"2. Create new secret key, then copy it — it is shown only once."_s,
                             u"3. Add a little credit under Billing. A key with no balance is refused."_s};

    const QString anthropicHost = consoleURL(kAnthropic).host();
    HubAIKeyBlock anthropic = block(kAnthropic, hubairules::anthropicSaved(s));
    anthropic.title = u"Anthropic API key"_s;
    anthropic.roleText = hubairules::anthropicRoleText(s);
    anthropic.helpQuestion = u"Where do I get an Anthropic key?"_s;
    // keyPrompt is asked with false whatever is saved, so the help shows the same key hint before
    // and after a key is stored.
    anthropic.helpParagraphs = {
        u"1. Sign in at "_s + anthropicHost + u" and open Settings → API keys."_s,
        u"2. Create key, then copy it — it is shown only once."_s,
        u"3. Buy some credit under Billing. A key with no balance is refused."_s,
        u"This is an API key ("_s + hubairules::keyPrompt(kAnthropic, false) + u"), not a Claude subscription."_s};
    return {openAI, anthropic};
}

void HubAISettingsModel::setAIKey(const QString &text)
{
    // Stops a field bound both ways from signalling its own text back. The text is kept as typed
    // and trimmed only in submitKey().
    if (text == m_aiKey)
        return;
    m_aiKey = text;
    emit keyFieldsChanged();
}

void HubAISettingsModel::setOpenAIKey(const QString &text)
{
    if (text == m_openAIKey)
        return;
    m_openAIKey = text;
    emit keyFieldsChanged();
}

QString HubAISettingsModel::aiPausedLine() const
{
    return hubairules::aiPausedLine(settings(), m_options.locale, m_options.zone);
}

QString HubAISettingsModel::aiPrivacyNotes() const
{
    return hubairules::aiPrivacyNotes(m_page ? m_page->info() : std::nullopt, settings());
}

// The checks run before the field is touched, so a false return leaves it as typed. True means the
// request was started, not that the hub accepted the key; a failure arrives later through
// keysError.
bool HubAISettingsModel::submitKey(const QString &provider)
{
    // A reference, so the wipe below empties the member itself. Any id but OpenAI's selects the
    // Anthropic field, here and in the patch.
    QString &field = provider == kOpenAI ? m_openAIKey : m_aiKey;
    if (!hubairules::canSaveKey(field))
        return false;
    HubSession *session = m_page ? m_page->session() : nullptr;
    if (!session || !session->hasClient()) {
        // The key stays where it was typed: emptying the field here would lose it unsent.
        setError(HubAIFailure{HubAICard::Keys, u"Corvel has no access saved for this hub."_s});
        return false;
    }
    Patch patch;
    (provider == kOpenAI ? patch.openaiApiKey : patch.anthropicApiKey) = hubairules::trimmedKey(field);
    // Wiped after the patch has taken the trimmed text; the other way round an empty key would be
    // sent.
    wipe(field);
    emit keyFieldsChanged();
    start(std::move(patch), HubAICard::Keys);
    return true;
}

void HubAISettingsModel::askToRemoveKey(const QString &provider)
{
    // Asking again for the same provider is silent; another provider replaces the one pending, and
    // an empty id withdraws it.
    if (provider == m_pendingRemoval)
        return;
    m_pendingRemoval = provider;
    emit removalChanged();
}

void HubAISettingsModel::confirmKeyRemoval()
{
    if (m_pendingRemoval.isEmpty())
        return;
    Patch patch;
    patch.clear = m_pendingRemoval;
    // Comes after the id is copied, since this empties m_pendingRemoval, and before the request,
    // so a second confirm finds nothing pending and sends nothing.
    dismissKeyRemoval();
    start(std::move(patch), HubAICard::Keys);
}

void HubAISettingsModel::dismissKeyRemoval()
{
    if (m_pendingRemoval.isEmpty())
        return;
    m_pendingRemoval.clear();
    emit removalChanged();
}

QString HubAISettingsModel::keyRemovalTitle() const
{
    if (m_pendingRemoval.isEmpty())
        return {};
    return u"Remove the "_s + hubairules::providerName(m_pendingRemoval) + u" key?"_s;
}

QString HubAISettingsModel::keyRemovalMessage() const
{
    return m_pendingRemoval.isEmpty() ? QString() : hubairules::keyRemovalMessage(m_pendingRemoval);
}

QUrl HubAISettingsModel::consoleURL(const QString &provider)
{
    QUrl url(provider == kOpenAI ? QStringLiteral(CORVEL_OPENAI_CONSOLE_URL) : QStringLiteral(CORVEL_ANTHROPIC_CONSOLE_URL));
    url.setPath(provider == kOpenAI ? u"/api-keys"_s : u"/settings/keys"_s);
    return url;
}

// ---- failures

QString HubAISettingsModel::errorOn(HubAICard::Card card) const
{
    // One failure is held at a time, tagged with its card. With one on Jobs, jobsError() gives its
    // text while keysError() and recognitionError() give an empty string.
    return m_error && m_error->card == card ? m_error->text : QString();
}

void HubAISettingsModel::setError(std::optional<HubAIFailure> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

// ---- the jobs card

QList<HubAIJobRow> HubAISettingsModel::aiJobRows() const
{
    return hubairules::aiJobRows(settings());
}

QVariant HubAISettingsModel::jobRow(HubAIJob job) const
{
    for (const HubAIJobRow &row : aiJobRows())
        if (row.job == job)
            return QVariant::fromValue(row);
    return {};
}

bool HubAISettingsModel::showsEffortNote() const
{
    return hubairules::showsEffortNote(aiJobRows());
}

QString HubAISettingsModel::effortNote()
{
    return u"A chat in the Vantory app can choose its own thinking, and the assistant always answers out loud at "
           u"Quick."_s;
}

void HubAISettingsModel::setJobModel(int job, const QString &modelID, const QString &vendor)
{
    // QML passes a plain int, so the range is checked before the cast; both ends are allowed, and
    // a number outside them is dropped without an error.
    if (job < HubAIJobKind::Recognition || job > HubAIJobKind::Automations)
        return;
    const auto kind = HubAIJob(job);
    start(hubairules::jobModelPatch(settings(), kind, modelID, vendor), hubairules::cardOf(kind));
}

void HubAISettingsModel::setJobEffort(int job, const QString &effort)
{
    if (job < HubAIJobKind::Recognition || job > HubAIJobKind::Automations)
        return;
    // An empty result sends nothing and leaves a shown error in place.
    if (std::optional<Patch> patch = hubairules::jobEffortPatch(HubAIJob(job), effort))
        start(std::move(*patch), HubAICard::Jobs);
}

// ---- the recognition card

bool HubAISettingsModel::recognitionEnabled() const
{
    return hubairules::recognitionEnabled(settings());
}

bool HubAISettingsModel::showsRecognitionModelRow() const
{
    return hubairules::showsRecognitionModelRow(settings());
}

QVariant HubAISettingsModel::recognitionModelOptionsValue() const
{
    const auto s = settings();
    // Either step can be empty: no settings, or settings without model options. Both give an
    // invalid QVariant, which QML sees as undefined.
    const auto options = s ? s->recognitionModelOptions() : std::nullopt;
    return options ? QVariant::fromValue(*options) : QVariant();
}

bool HubAISettingsModel::showsRequestLoggingRow() const
{
    return hubairules::showsRequestLoggingRow(settings());
}

bool HubAISettingsModel::recordExchanges() const
{
    return hubairules::recordExchanges(settings());
}

QString HubAISettingsModel::requestLoggingExplanation() const
{
    return hubairules::requestLoggingExplanation(settings());
}

// Nothing is flipped here: recognitionEnabled() keeps reporting the page's settings until the
// hub's answer is stored. The same goes for setRecordExchanges().
void HubAISettingsModel::setRecognitionEnabled(bool on)
{
    Patch patch;
    patch.enabled = on;
    start(std::move(patch), HubAICard::Recognition);
}

void HubAISettingsModel::setRecordExchanges(bool on)
{
    Patch patch;
    patch.recordExchanges = on;
    start(std::move(patch), HubAICard::Recognition);
}

// ---- the change

void HubAISettingsModel::start(Patch patch, HubAICard::Card card)
{
    // The task runs on by itself (nobody awaits it); its frame holds all it touches after a wait.
    changeAISettings(std::move(patch), card);
}

// Runs in the caller up to the first wait, so with a client the old error is cleared before
// start() returns. After co_await the model, page and session may be gone, which is why everything
// used later is a local or a guarded pointer.
QCoro::Task<> HubAISettingsModel::changeAISettings(Patch patch, HubAICard::Card card)
{
    HubSession *session = m_page ? m_page->session() : nullptr;
    const std::optional<HubAPIClient> client = session ? session->client() : std::nullopt;
    if (!client)
        co_return; // no access to this hub: nothing is sent and nothing changes
    setError(std::nullopt);

    // The request belongs to the session, so it runs on when the card goes; the answer is
    // written only through these.
    const QPointer<HubAISettingsModel> self(this);
    const QPointer<HubSession> guardedSession(session);
    const auto update = m_services.updateAISettings;
    // The keys stay in this frame alone, so they can be wiped after the request.
    const Patch *sent = &patch;
    // Captures the patch by pointer, so it may be called only while this frame lives. Capturing by
    // value would make another holder of the keys that the wipes below don't reach.
    const auto send = [update, sent](const HubAPIClient &c) { return update(c, *sent); };
    const HubFailureWording wording;
    const auto answer = co_await sendHubChange(session, *client, send, wording);
    // Done before the answer is looked at, so success and failure alike pass through the wipe. A
    // patch without a key, such as a changed effort, skips both.
    if (patch.anthropicApiKey)
        wipe(*patch.anthropicApiKey);
    if (patch.openaiApiKey)
        wipe(*patch.openaiApiKey);
    // An answer goes to the session even when the model is gone, while a failure needs the model
    // to show it. An outcome that is neither changes nothing.
    if (answer.answered()) {
        if (guardedSession)
            guardedSession->setAISettings(*answer.value);
    } else if (answer.failed() && self) {
        self->setError(HubAIFailure{card, answer.sentence});
    }
}

// ---- wording

QString HubAISettingsModel::vendorLabel(const QString &vendor, bool usable)
{
    return hubairules::vendorLabel(vendor, usable);
}

QString HubAISettingsModel::runningName(const QVariant &options)
{
    return hubairules::runningName(options.value<HubAIModelOptions>());
}

QString HubAISettingsModel::modelSubtitle(const QVariant &options, const QString &summary)
{
    return hubairules::modelSubtitle(options.value<HubAIModelOptions>(), summary);
}

QString HubAISettingsModel::effortLabel(const QString &effort)
{
    return hubairules::effortLabel(effort);
}

QString HubAISettingsModel::effortSentence(const QString &effort)
{
    return hubairules::effortSentence(effort);
}

QList<HubAIEffortOption> HubAISettingsModel::effortOptions(const QStringList &efforts)
{
    return hubairules::effortOptions(efforts);
}

// A null page yields null and creates no model.
HubAISettingsModel *HubAiModels::settings(HubPageModel *page) const
{
    return HubAISettingsModel::of(page);
}
