/*
 * Turns hub requests for API keys and MQTT credentials into state that cards can read and
 * sentences they can show. Each operation first waits for the session's client, then sends one
 * request and looks at the answer as dropped, failed or answered. Key changes finish by reading
 * the list again through the shared resource, whose change signal is passed on; the MQTT read
 * fills members of its own. Every operation is a coroutine on an object that may be destroyed
 * while it waits, so members are touched after a wait only once a guarded pointer has been
 * checked.
 */
#include "hubpage/hubapikeyrequests.h"

#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsession.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

// ---- wording ------------------------------------------------------------------------------------

namespace apikeywording {

Refusal parseRefusal(const QString &body)
{
    Refusal refusal;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    // Text that is not JSON parses to a null document, which is not an object either, so this one
    // test covers both cases.
    if (!document.isObject())
        return refusal;
    const QJsonObject object = document.object();
    // The two members are judged separately: {"error":"not_owner","permission":5} gives the code
    // and no permission.
    if (const QJsonValue code = object.value("error"_L1); code.isString())
        refusal.code = code.toString();
    if (const QJsonValue permission = object.value("permission"_L1); permission.isString())
        refusal.permission = permission.toString();
    return refusal;
}

QString permissionTitle(const QList<HubPermission> &catalog, const QString &key)
{
    for (const HubPermission &permission : catalog) {
        if (permission.key == key)
            return permission.title;
    }
    return key;
}

QString makeAction() { return u"make that key"_s; }
QString renewAction(const QString &keyName) { return u"renew “"_s + keyName + u"”"_s; }
QString revokeAction(const QString &keyName) { return u"revoke “"_s + keyName + u"”"_s; }
QString noAccessSentence() { return u"Corvel has no access saved for this hub."_s; }
QString readKeysLeadIn() { return u"Corvel couldn't read this hub's API keys. "_s; }
QString readMqttLeadIn() { return u"Corvel couldn't read this hub's MQTT credentials. "_s; }

namespace {

// Gives no value when the status or its code has no wording here, which sends failureMessage to
// its general sentence. An absent code or permission compares unequal to every text below, so a
// body without them falls through to the last line of its case.
std::optional<QString> statusSentence(int status, const Refusal &refusal, const QString &action,
                                      const QList<HubPermission> &catalog)
{
    const std::optional<QString> &code = refusal.code;
    const std::optional<QString> &permission = refusal.permission;
    switch (status) {
    // Order matters here: the codes come first, then the two permissions with a wording of their
    // own, then any other permission. Testing `permission` earlier would word a missing
    // "hub.apikeys" as a permission that can't be given to a key.
    case 403:
        if (code == u"not_owner"_s)
            return u"Only an owner can revoke another owner's key."_s;
        if (code == u"not_your_key"_s)
            return u"Only the person who made a key can change it."_s;
        if (permission == u"hub.apikeys"_s)
            return u"Your role in this home doesn't allow API keys."_s;
        if (permission == u"member.remove"_s)
            return u"Revoking somebody else's key takes the permission to remove people from this home."_s;
        if (permission)
            return u"You can't give a key “"_s + permissionTitle(catalog, *permission)
                + u"”: your role in this home doesn't have it."_s;
        return u"This home's roles don't let this computer "_s + action + u"."_s;
    // The permission may be missing from this refusal, so a neutral phrase stands in for its title
    // instead of dereferencing an empty optional.
    case 400:
        if (code == u"not_grantable"_s)
            return u"This hub doesn't let a key be given “"_s
                + (permission ? permissionTitle(catalog, *permission) : u"that permission"_s) + u"”."_s;
        if (code == u"needs_control"_s)
            return u"A key that writes rules has to be able to work the home too — choose Read & control."_s;
        return std::nullopt;
    case 404:
        return u"This hub doesn't have API keys any more — it may have gone back to an older build."_s;
    case 409:
        if (code == u"too_many_keys"_s)
            return u"You already have as many keys on this hub as it keeps for one person. Revoke one you no longer use, then try again."_s;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

QString failureMessage(const std::exception &error, const QString &action, const QList<HubPermission> &catalog)
{
    // Only an answer with a bad HTTP status has a body worth parsing. Other errors skip to the
    // general form, for example "Corvel couldn't make that key: " followed by the error's own
    // sentence.
    if (const auto *client = dynamic_cast<const HubAPIClient::ClientError *>(&error); client && client->isBadStatus()) {
        if (std::optional<QString> sentence = statusSentence(client->status(), parseRefusal(client->body()), action, catalog))
            return *sentence;
    }
    return u"Corvel couldn't "_s + action + u": "_s + hubErrorSentence(error);
}

QString failureMessage(std::exception_ptr error, const QString &action, const QList<HubPermission> &catalog)
{
    // Rethrowing is the way to reach the exception behind the pointer, which must not be null. The
    // sentence is built inside the handler, while the exception is still alive.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return failureMessage(e, action, catalog);
    } catch (...) {
        return u"Corvel couldn't "_s + action + u": "_s + hubErrorSentence(error);
    }
}

} // namespace apikeywording

// ---- HubApiKeyRequests -------------------------------------------------------------------------

HubApiKeyRequests *HubApiKeyRequests::of(HubPageModel *page)
{
    if (!page)
        return nullptr;
    // The lookup goes by type among direct children, with any object name. The constructor parents
    // the new instance to the page, so the next call finds it here and the page deletes it.
    if (auto *existing = page->findChild<HubApiKeyRequests *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new HubApiKeyRequests(page);
}

HubApiKeyRequests::HubApiKeyRequests(HubPageModel *page)
    : QObject(page), m_page(page), m_keys(this, [](const HubAPIClient &c) { return c.apiKeys(); }), m_mqttReads(this)
{
    m_keys.setWording({apikeywording::readKeysLeadIn(), {}});
    m_keys.setSession(page->session());
    // The page can change its session, so the resource is pointed at the current one each time.
    connect(page, &HubPageModel::sessionChanged, this, [this] { m_keys.setSession(m_page ? m_page->session() : nullptr); });
    connect(&m_keys, &HubResourceBase::changed, this, [this] {
        // A change can also come from a failed first read, so the page is told only once a list
        // has really been loaded.
        if (m_keys.isLoaded() && m_page)
            m_page->setApiKeysLoaded(true);
        emit apiKeysChanged();
    });
    connect(page, &HubPageModel::apiKeysOutdated, this, [this] { loadApiKeys(); });
    // The broker passwords stay only while the viewer passes the credentials card's gate.
    connect(page, &HubPageModel::gatesChanged, this, [this] {
        if (m_page && !m_page->showsMqttCredentials())
            forgetMqttAccess();
    });
}

std::optional<QList<HubApiKey>> HubApiKeyRequests::apiKeys() const
{
    // A hub without the list (404) has no keys.
    const std::optional<std::optional<QList<HubApiKey>>> &read = m_keys.value();
    // Two layers of optional: the outer one is empty until a read has been answered, the inner one
    // when the hub has no list. Only the outer one reaches the caller as "none"; an empty inner
    // one becomes an empty list.
    return read ? std::optional(read->value_or(QList<HubApiKey>())) : std::nullopt;
}

QList<HubPermission> HubApiKeyRequests::catalog() const
{
    return m_page ? m_page->permissionCatalog() : QList<HubPermission>();
}

QString HubApiKeyRequests::permissionTitle(const QString &key) const
{
    return apikeywording::permissionTitle(catalog(), key);
}

QCoro::Task<std::optional<HubAPIClient>> HubApiKeyRequests::client()
{
    QPointer<HubSession> session = m_page ? m_page->session() : nullptr;
    if (!session)
        co_return std::nullopt;
    co_return co_await session->awaitClient(this);
}

bool HubApiKeyRequests::offersApiKeys() const
{
    // Until the hub's info has been read this is false, so loadApiKeys() ends without a request.
    if (!m_page)
        return false;
    const std::optional<HubInfo> info = m_page->info();
    return info && info->apiKeys.has_value();
}

QCoro::Task<> HubApiKeyRequests::loadApiKeys()
{
    if (!offersApiKeys())
        co_return;
    // A newer read overtakes this one: its answer is the one shown.
    co_await m_keys.load();
}

HubFailureWording HubApiKeyRequests::wordingFor(const QString &action) const
{
    const QList<HubPermission> permissions = catalog();
    // The action and catalog are captured by value, so the wording still works after this object
    // has gone and uses the catalog as it was when the request was prepared.
    return {{}, [action, permissions](const std::exception_ptr &error) {
                return apikeywording::failureMessage(error, action, permissions);
            }};
}

// The draft is taken by value because the coroutine outlives the call; a reference could dangle
// after the first wait.
QCoro::Task<HubApiKeyCreation> HubApiKeyRequests::createApiKey(HubApiKeyDraft draft)
{
    QPointer<HubApiKeyRequests> self(this);
    const std::optional<HubAPIClient> client = co_await this->client();
    if (!self || !client)
        co_return HubApiKeyFailure{apikeywording::noAccessSentence()};
    const auto send = [draft](const HubAPIClient &c) {
        return c.createApiKey(draft.name, draft.control, draft.permissions, draft.expiresInDays);
    };
    const HubFailureWording wording = wordingFor(apikeywording::makeAction());
    auto answer = co_await sendHubChange(this, *client, send, wording);
    // Dropped and failed answers are ruled out first, since only then is there a value to move out
    // at the end.
    if (!self || answer.dropped())
        co_return HubApiKeyFailure{apikeywording::noAccessSentence()};
    if (answer.failed())
        co_return HubApiKeyFailure{answer.sentence};
    // The key exists now: the caller gets it before the list is read again.
    loadApiKeys();
    co_return std::move(*answer.value);
}

QCoro::Task<std::optional<QString>> HubApiKeyRequests::renewApiKey(HubApiKey key)
{
    QPointer<HubApiKeyRequests> self(this);
    const std::optional<HubAPIClient> client = co_await this->client();
    if (!self || !client)
        co_return apikeywording::noAccessSentence();
    const QString id = key.id;
    const auto send = [id](const HubAPIClient &c) {
        // The three empty arguments leave the other properties of the key out of the change; only
        // the expiry of 365 days is sent.
        return c.updateApiKey(id, std::nullopt, std::nullopt, std::nullopt, std::optional<qint64>(365));
    };
    const HubFailureWording wording = wordingFor(apikeywording::renewAction(key.name));
    const auto answer = co_await sendHubChange(this, *client, send, wording);
    if (!self || answer.dropped())
        co_return std::nullopt;
    if (answer.failed())
        co_return answer.sentence;
    // Unlike creation, this waits for the new list, so the caller resumes after the read has
    // ended.
    co_await loadApiKeys();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> HubApiKeyRequests::revokeApiKey(HubApiKey key)
{
    QPointer<HubApiKeyRequests> self(this);
    const std::optional<HubAPIClient> client = co_await this->client();
    if (!self || !client)
        co_return apikeywording::noAccessSentence();
    const QString id = key.id;
    const auto send = [id](const HubAPIClient &c) { return c.deleteApiKey(id); };
    const HubFailureWording wording = wordingFor(apikeywording::revokeAction(key.name));
    const auto answer = co_await sendHubChange(this, *client, send, wording);
    if (!self || answer.dropped())
        co_return std::nullopt;
    // A key the hub no longer has is revoked.
    if (answer.failed() && answer.status() != 404)
        co_return answer.sentence;
    co_await loadApiKeys();
    co_return std::nullopt;
}

QCoro::Task<> HubApiKeyRequests::loadMqttAccess()
{
    QPointer<HubApiKeyRequests> self(this);
    if (m_mqttAccessLoading)
        co_return;
    // Set before the first wait, so a second call made meanwhile returns at once.
    m_mqttAccessLoading = true;
    m_mqttAccessError.clear();
    emit mqttAccessChanged();
    const HubRequestTicket read = m_mqttReads.next();
    const std::optional<HubAPIClient> client = co_await this->client();
    if (!self)
        co_return;
    if (client) {
        const HubFailureWording wording{apikeywording::readMqttLeadIn(), {}};
        const auto answer = co_await read.run(*client, &HubAPIClient::mqttAccess, wording);
        if (!self)
            co_return;
        if (answer.answered()) {
            // An answer without accounts only sets the unsupported flag. A later answer with
            // accounts clears it.
            if (*answer.value) {
                m_mqttAccess = **answer.value;
                m_mqttAccessUnsupported = false;
            } else {
                m_mqttAccessUnsupported = true;
            }
        } else if (answer.failed()) {
            m_mqttAccessError = answer.sentence;
        }
    }
    // Every path on which this object survives must get here; a flag left set would block all
    // later reads.
    m_mqttAccessLoading = false;
    emit mqttAccessChanged();
}

void HubApiKeyRequests::forgetMqttAccess()
{
    // The gates can change repeatedly, so the signal is sent only when there were accounts to
    // drop.
    if (!m_mqttAccess)
        return;
    m_mqttAccess.reset();
    emit mqttAccessChanged();
}
