#pragma once

// HubApiKeyRequests: the requests behind the API keys card and the MQTT credentials card, and
// what they last brought back. The cards never call the hub: they call these operations, which
// send one request each over the page's session and keep the answers here, for the life of the
// page (HubApiKeyRequests::of(page) makes it a child of the page on first use, so a key list read
// on the People tab is still there when the tab comes back).
//
//   - loadApiKeys(): GET "api/v1/api-keys" (only when the hub's info offers API keys), through one
//     HubResource, so a newer read overtakes an older one: the refresh loop, the page's activity
//     reaction and the read after a change never show an older list over a newer one. A 404 is an
//     empty list. A failed read keeps the earlier list and sets `apiKeysError`.
//   - createApiKey(draft): POST "api/v1/api-keys". The created key (with its one-time secret) is
//     handed back at once and the list is read again afterwards, so a card that goes away during
//     that read has already received a key that exists. The secret is kept nowhere here.
//   - renewApiKey(key): PATCH with the single member {"expiresInDays":365}; revokeApiKey(key):
//     DELETE, where a 404 counts as done. Both read the list again after success and give a
//     sentence on failure. Without a client both say so instead of reporting success.
//   - loadMqttAccess(): GET "api/v1/settings/mqtt", one fetch at a time; 404 marks the hub
//     unsupported and keeps earlier accounts. The accounts (with their passwords) are dropped by
//     forgetMqttAccess(), which the page calls when the viewer stops passing the card's gate.
//
// Refusals of the key requests are worded by apikeywording::failureMessage: by HTTP status first,
// then by the hub's refusal code and permission ({"error": code, "permission": key}).
//
// The page's activity reaction (HubPageModel::apiKeysOutdated) reads the keys again once they have
// been read at all.

#include "connection/hubapiclient.h"
#include "hubpage/hubread.h"
#include "hubpage/hubresource.h"
#include "records/apikeys.h"
#include "records/people.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <variant>

class HubPageModel;

namespace apikeywording {

// The hub's refusal body: a JSON object with "error" (a snake_case code) and "permission" (the
// permission key that was missing or cannot be given). Each member is taken only when it is a
// text; anything else (no JSON, not an object) gives neither.
struct Refusal
{
    std::optional<QString> code;
    std::optional<QString> permission;
    friend bool operator==(const Refusal &, const Refusal &) = default;
};
Refusal parseRefusal(const QString &body);

// The catalog title of `key`, or the key itself when the catalog has no entry for it.
QString permissionTitle(const QList<HubPermission> &catalog, const QString &key);

// The actions as the sentences name them.
QString makeAction();
QString renewAction(const QString &keyName);
QString revokeAction(const QString &keyName);

// One sentence for a failed key request, by status, refusal code and permission.
QString failureMessage(const std::exception &error, const QString &action, const QList<HubPermission> &catalog);
QString failureMessage(std::exception_ptr error, const QString &action, const QList<HubPermission> &catalog);

QString noAccessSentence();
QString readKeysLeadIn();
QString readMqttLeadIn();

} // namespace apikeywording

// What the card asks to be made; `expiresInDays` absent for a key that never expires.
struct HubApiKeyDraft
{
    QString name;
    bool control = false;
    QStringList permissions;
    std::optional<qint64> expiresInDays;
    friend bool operator==(const HubApiKeyDraft &, const HubApiKeyDraft &) = default;
};

// A key that was not made, with the whole sentence to show.
struct HubApiKeyFailure
{
    QString message;
};

using HubApiKeyCreation = std::variant<HubApiKeyCreated, HubApiKeyFailure>;

class HubApiKeyRequests : public QObject
{
    Q_OBJECT
public:
    // The page's instance, made on first use; null without a page.
    static HubApiKeyRequests *of(HubPageModel *page);

    // The key list as last read; none before the first answer.
    std::optional<QList<HubApiKey>> apiKeys() const;
    QString apiKeysError() const { return m_keys.error(); }

    const std::optional<HubMqttAccess> &mqttAccess() const { return m_mqttAccess; }
    QString mqttAccessError() const { return m_mqttAccessError; }
    bool mqttAccessUnsupported() const { return m_mqttAccessUnsupported; }
    bool mqttAccessLoading() const { return m_mqttAccessLoading; }

    QList<HubPermission> catalog() const;
    QString permissionTitle(const QString &key) const;

    QCoro::Task<> loadApiKeys();
    QCoro::Task<HubApiKeyCreation> createApiKey(HubApiKeyDraft draft);
    // No value: done. A value: the sentence saying why not.
    QCoro::Task<std::optional<QString>> renewApiKey(HubApiKey key);
    QCoro::Task<std::optional<QString>> revokeApiKey(HubApiKey key);
    QCoro::Task<> loadMqttAccess();
    // Drops the broker accounts and their passwords (the viewer no longer passes the card's gate).
    void forgetMqttAccess();

signals:
    void apiKeysChanged();
    void mqttAccessChanged();

private:
    explicit HubApiKeyRequests(HubPageModel *page);
    QCoro::Task<std::optional<HubAPIClient>> client();
    bool offersApiKeys() const;
    // A refusal of a key request, worded for `action`.
    HubFailureWording wordingFor(const QString &action) const;

    QPointer<HubPageModel> m_page;
    HubResource<std::optional<QList<HubApiKey>>> m_keys;
    HubRequestSeries m_mqttReads;
    std::optional<HubMqttAccess> m_mqttAccess;
    QString m_mqttAccessError;
    bool m_mqttAccessUnsupported = false;
    bool m_mqttAccessLoading = false;
};
