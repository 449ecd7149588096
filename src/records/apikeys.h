#pragma once

// Access for outside software: the hub's API keys with their last refusal and the answer to
// making one, and the hub's MQTT broker with its accounts.
//
// Secrets: `HubApiKeyCreated::secret` and `HubMqttAccount::password` live in memory only while a
// card shows them. None of these records has debug output; QML reaches a secret only through a
// method called by name (never a property, so JSON.stringify() leaves it out), and toString()
// describes the record without it, so a console.log cannot print it.

#include "records/json.h"
#include "records/recordsupport.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// Refusal codes (in `reason`, or else `error`) that the app explains.
namespace hubrefusal {
inline constexpr auto keyExpired = "key_expired";
inline constexpr auto keySuspended = "key_suspended";
inline constexpr auto keyInQuery = "key_in_query";
inline constexpr auto keyReadOnly = "key_read_only";
inline constexpr auto keyNotAllowed = "key_not_allowed";
inline constexpr auto rateLimited = "rate_limited";
inline constexpr auto tooManyConnections = "too_many_connections";
} // namespace hubrefusal

// The last request of a key that the hub refused. Every field is optional.
struct HubApiKeyRefusal
{
    Q_GADGET
    Q_PROPERTY(QVariant at READ atValue)
    Q_PROPERTY(QVariant permission READ permissionValue)
    Q_PROPERTY(QVariant code READ codeValue)
public:
    static constexpr auto jsonName = "HubApiKeyRefusal";
    std::optional<QString> at;
    std::optional<qint64> status;
    std::optional<QString> error;
    std::optional<QString> permission; // when present, it explains the refusal
    std::optional<QString> reason;     // read in place of `error` when present
    std::optional<QString> method;
    std::optional<QString> path;

    // The code to explain: `reason`, else `error`, else absent (simply refused).
    std::optional<QString> code() const { return reason ? reason : error; }
    QVariant atValue() const { return records::optionalValue(at); }
    QVariant permissionValue() const { return records::optionalValue(permission); }
    QVariant codeValue() const { return records::optionalValue(code()); }

    static HubApiKeyRefusal decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubApiKeyRefusal &, const HubApiKeyRefusal &) = default;
};

// One API key as the hub lists it; never its full text. Identity: `id`.
struct HubApiKey
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant hint READ hintValue)
    Q_PROPERTY(QVariant memberName READ memberNameValue)
    Q_PROPERTY(bool mine READ mine)
    Q_PROPERTY(QVariant state READ stateValue)
    Q_PROPERTY(bool control READ controls)
    Q_PROPERTY(QStringList permissions READ grantedPermissions)
    Q_PROPERTY(QStringList effective READ effectivePermissions)
    Q_PROPERTY(QVariant createdAt READ createdAtValue)
    Q_PROPERTY(QVariant expiresAt READ expiresAtValue)
    Q_PROPERTY(QVariant lastUsedAt READ lastUsedAtValue)
    Q_PROPERTY(QVariant lastUsedFrom READ lastUsedFromValue)
    Q_PROPERTY(bool connected READ isConnected)
public:
    static constexpr auto jsonName = "HubApiKey";
    QString id;
    QString name;
    std::optional<QString> hint;
    std::optional<QString> memberId;
    std::optional<QString> memberName;
    std::optional<bool> isMine;
    std::optional<QString> state; // "active", "suspended", "expired" or a word of the hub's
    std::optional<bool> control;
    std::optional<QStringList> permissions;
    std::optional<QStringList> effective;
    std::optional<QString> createdAt;
    std::optional<QString> expiresAt;  // absent: never expires
    std::optional<QString> lastUsedAt; // absent: never used
    std::optional<QString> lastUsedFrom;
    std::optional<qint64> connections;
    std::optional<HubApiKeyRefusal> lastRefusal;

    QString identity() const { return id; }
    bool mine() const { return isMine.value_or(false); }
    // May work the home; otherwise it only reads.
    bool controls() const { return control.value_or(false); }
    bool isActive() const { return state == QStringLiteral("active"); }
    // An active key holding one or more event streams open.
    bool isConnected() const { return isActive() && connections.value_or(0) >= 1; }
    QStringList grantedPermissions() const { return permissions.value_or(QStringList()); }
    QStringList effectivePermissions() const { return effective.value_or(QStringList()); }
    // Granted permissions that are not in force because the maker's role no longer allows them.
    // Without an `effective` list the hub says nothing held back.
    QStringList heldBackPermissions() const;

    QVariant hintValue() const { return records::optionalValue(hint); }
    QVariant memberNameValue() const { return records::optionalValue(memberName); }
    QVariant stateValue() const { return records::optionalValue(state); }
    QVariant createdAtValue() const { return records::optionalValue(createdAt); }
    QVariant expiresAtValue() const { return records::optionalValue(expiresAt); }
    QVariant lastUsedAtValue() const { return records::optionalValue(lastUsedAt); }
    QVariant lastUsedFromValue() const { return records::optionalValue(lastUsedFrom); }

    static HubApiKey decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubApiKey &, const HubApiKey &) = default;
};

// The answer to making a key: the key as listed and its full text, shown once and never kept.
struct HubApiKeyCreated
{
    Q_GADGET
    Q_PROPERTY(HubApiKey key MEMBER key)
public:
    static constexpr auto jsonName = "HubApiKeyCreated";
    HubApiKey key;
    QString secret;

    // The secret is no property, so that QML's JSON.stringify() and property listings leave it
    // out; the card that shows it once asks for it by name.
    Q_INVOKABLE QString secretText() const { return secret; }
    // What QML's toString() shows: the key's name, never the secret.
    Q_INVOKABLE QString toString() const;

    static HubApiKeyCreated decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubApiKeyCreated &, const HubApiKeyCreated &) = default;
};

// One account of the hub's MQTT broker. Every field is required. Identity: `id`.
struct HubMqttAccount
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(bool recommended MEMBER recommended)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString summary MEMBER summary)
    Q_PROPERTY(QStringList publish MEMBER publish)
    Q_PROPERTY(QStringList subscribe MEMBER subscribe)
public:
    static constexpr auto jsonName = "HubMqttAccount";
    QString id;
    QString username;
    QString password; // a broker credential
    bool recommended = false;
    QString title;
    QString summary;
    QStringList publish;
    QStringList subscribe;

    QString identity() const { return id; }
    // Not a property, for the same reason as HubApiKeyCreated::secretText().
    Q_INVOKABLE QString passwordText() const { return password; }
    // What QML's toString() shows: the account's title and user name, never the password.
    Q_INVOKABLE QString toString() const;

    static HubMqttAccount decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubMqttAccount &, const HubMqttAccount &) = default;
};

// How clients reach the hub's MQTT broker, and its accounts in the hub's order.
struct HubMqttAccess
{
    Q_GADGET
    Q_PROPERTY(bool requiresPassword MEMBER requiresPassword)
    Q_PROPERTY(QString host MEMBER host)
    Q_PROPERTY(qint64 port MEMBER port)
    Q_PROPERTY(QString baseTopic MEMBER baseTopic)
    Q_PROPERTY(QList<HubMqttAccount> accounts MEMBER accounts)
    Q_PROPERTY(QVariant recommendedAccount READ recommendedAccountValue)
    Q_PROPERTY(QList<HubMqttAccount> otherAccounts READ otherAccounts)
public:
    static constexpr auto jsonName = "HubMqttAccess";
    bool requiresPassword = false;
    QString host;
    qint64 port = 0;
    QString baseTopic;
    QList<HubMqttAccount> accounts;

    // The first account marked recommended, else the first account, else absent.
    std::optional<HubMqttAccount> recommendedAccount() const;
    // Every account, in order, whose id differs from the recommended one's.
    QList<HubMqttAccount> otherAccounts() const;
    QVariant recommendedAccountValue() const { return records::optionalValue(recommendedAccount()); }
    // What QML's toString() shows: where the broker is, never a password.
    Q_INVOKABLE QString toString() const;

    static HubMqttAccess decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubMqttAccess &, const HubMqttAccess &) = default;
};

CORVEL_JSON_HASH(HubApiKeyRefusal)
CORVEL_JSON_HASH(HubApiKey)
CORVEL_JSON_HASH(HubApiKeyCreated)
CORVEL_JSON_HASH(HubMqttAccount)
CORVEL_JSON_HASH(HubMqttAccess)

Q_DECLARE_METATYPE(HubApiKeyRefusal)
Q_DECLARE_METATYPE(HubApiKey)
Q_DECLARE_METATYPE(HubApiKeyCreated)
Q_DECLARE_METATYPE(HubMqttAccount)
Q_DECLARE_METATYPE(HubMqttAccess)
