#include "hubpage/hubapikeyrequests.h"

#include "hubpage/hubpagemodel.h"
#include "hubpage/hubread.h"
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
    if (!document.isObject())
        return refusal;
    const QJsonObject object = document.object();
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

std::optional<QString> statusSentence(int status, const Refusal &refusal, const QString &action,
                                      const QList<HubPermission> &catalog)
{
    const std::optional<QString> &code = refusal.code;
    const std::optional<QString> &permission = refusal.permission;
    switch (status) {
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
    if (const auto *client = dynamic_cast<const HubAPIClient::ClientError *>(&error); client && client->isBadStatus()) {
        if (std::optional<QString> sentence = statusSentence(client->status(), parseRefusal(client->body()), action, catalog))
            return *sentence;
    }
    return u"Corvel couldn't "_s + action + u": "_s + hubErrorSentence(error);
}

QString failureMessage(std::exception_ptr error, const QString &action, const QList<HubPermission> &catalog)
{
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
    if (auto *existing = page->findChild<HubApiKeyRequests *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new HubApiKeyRequests(page);
}

HubApiKeyRequests::HubApiKeyRequests(HubPageModel *page) : QObject(page), m_page(page)
{
    connect(page, &HubPageModel::apiKeysOutdated, this, [this] { loadApiKeys(); });
    // The broker passwords stay only while the viewer passes the credentials card's gate.
    connect(page, &HubPageModel::gatesChanged, this, [this] {
        if (m_page && !m_page->showsMqttCredentials())
            forgetMqttAccess();
    });
}

QList<HubPermission> HubApiKeyRequests::catalog() const
{
    return m_page ? m_page->permissionCatalog() : QList<HubPermission>();
}

QString HubApiKeyRequests::permissionTitle(const QString &key) const
{
    return apikeywording::permissionTitle(catalog(), key);
}

QCoro::Task<std::optional<HubAPIClient>> HubApiKeyRequests::client() const
{
    // The token goes only to the saved hub: nothing is sent once another hub answers there.
    QPointer<HubPageModel> page = m_page;
    QPointer<HubSession> session = page ? page->session() : nullptr;
    if (!session || page->isReplaced())
        co_return std::nullopt;
    std::optional<HubAPIClient> client = co_await session->awaitClient();
    if (!page || page->isReplaced())
        co_return std::nullopt;
    co_return client;
}

bool HubApiKeyRequests::offersApiKeys() const
{
    if (!m_page)
        return false;
    const std::optional<HubInfo> info = m_page->info();
    return info && info->apiKeys.has_value();
}

QCoro::Task<> HubApiKeyRequests::loadApiKeys()
{
    QPointer<HubApiKeyRequests> self(this);
    if (!offersApiKeys())
        co_return;
    const std::optional<HubAPIClient> client = co_await this->client();
    if (!self || !client)
        co_return;
    const auto read = [](const HubAPIClient &c) { return c.apiKeys(); };
    HubReadResult<std::optional<QList<HubApiKey>>> answer =
        co_await sendHubRequest<std::optional<QList<HubApiKey>>>(client->boundTo(this), read);
    if (!self || answer.dropped())
        co_return;
    if (answer.answered()) {
        m_apiKeys = answer.value->value_or(QList<HubApiKey>());
        m_apiKeysError.clear();
        if (m_page)
            m_page->setApiKeysLoaded(true);
    } else {
        m_apiKeysError = apikeywording::readKeysLeadIn() + hubErrorSentence(answer.error);
    }
    emit apiKeysChanged();
}

QCoro::Task<HubApiKeyCreation> HubApiKeyRequests::createApiKey(HubApiKeyDraft draft)
{
    QPointer<HubApiKeyRequests> self(this);
    const std::optional<HubAPIClient> client = co_await this->client();
    if (!self || !client)
        co_return HubApiKeyFailure{apikeywording::noAccessSentence()};
    const auto send = [draft](const HubAPIClient &c) {
        return c.createApiKey(draft.name, draft.control, draft.permissions, draft.expiresInDays);
    };
    HubReadResult<HubApiKeyCreated> answer = co_await sendHubRequest<HubApiKeyCreated>(client->boundTo(this), send);
    if (!self)
        co_return HubApiKeyFailure{apikeywording::noAccessSentence()};
    if (!answer.answered())
        co_return HubApiKeyFailure{apikeywording::failureMessage(answer.error, apikeywording::makeAction(), catalog())};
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
        return c.updateApiKey(id, std::nullopt, std::nullopt, std::nullopt, std::optional<qint64>(365));
    };
    HubReadResult<HubApiKey> answer = co_await sendHubRequest<HubApiKey>(client->boundTo(this), send);
    if (!self || answer.dropped())
        co_return std::nullopt;
    if (!answer.answered())
        co_return apikeywording::failureMessage(answer.error, apikeywording::renewAction(key.name), catalog());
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
    HubReadResult<void> answer = co_await sendHubRequest<void>(client->boundTo(this), send);
    if (!self || answer.dropped())
        co_return std::nullopt;
    if (answer.failed() && answer.status() != 404)
        co_return apikeywording::failureMessage(answer.error, apikeywording::revokeAction(key.name), catalog());
    co_await loadApiKeys();
    co_return std::nullopt;
}

QCoro::Task<> HubApiKeyRequests::loadMqttAccess()
{
    QPointer<HubApiKeyRequests> self(this);
    if (m_mqttAccessLoading)
        co_return;
    m_mqttAccessLoading = true;
    m_mqttAccessError.clear();
    emit mqttAccessChanged();
    const std::optional<HubAPIClient> client = co_await this->client();
    if (!self)
        co_return;
    if (client) {
        const auto read = [](const HubAPIClient &c) { return c.mqttAccess(); };
        HubReadResult<std::optional<HubMqttAccess>> answer =
            co_await sendHubRequest<std::optional<HubMqttAccess>>(client->boundTo(this), read);
        if (!self)
            co_return;
        if (answer.answered()) {
            if (*answer.value) {
                m_mqttAccess = std::move(**answer.value);
                m_mqttAccessUnsupported = false;
            } else {
                m_mqttAccessUnsupported = true;
            }
        } else if (answer.failed()) {
            m_mqttAccessError = apikeywording::readMqttLeadIn() + hubErrorSentence(answer.error);
        }
    }
    m_mqttAccessLoading = false;
    emit mqttAccessChanged();
}

void HubApiKeyRequests::forgetMqttAccess()
{
    if (!m_mqttAccess)
        return;
    m_mqttAccess.reset();
    emit mqttAccessChanged();
}
