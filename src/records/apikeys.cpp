/*
 * Reads the API key and MQTT broker records from JSON, writes them back, and computes the answers
 * that need more than one field. Each decodeJson fills a fresh record key by key and returns it,
 * and the matching encodeJson writes the same keys in the same order, so a field added to one
 * belongs in the other too. Records nest: a key carries its last refusal, a created key carries
 * the key, and the broker carries its accounts. The toString methods leave secret and password
 * out, but encodeJson writes both in full.
 */
#include "records/apikeys.h"

using namespace Qt::StringLiterals;

// Keeps both `reason` and `error` as they came. The choice between them is made later in code(),
// so encoding the record again loses neither.
HubApiKeyRefusal HubApiKeyRefusal::decodeJson(json::Reader &r)
{
    HubApiKeyRefusal f;
    r.optional("at"_L1, f.at);
    r.optional("status"_L1, f.status);
    r.optional("error"_L1, f.error);
    r.optional("permission"_L1, f.permission);
    r.optional("reason"_L1, f.reason);
    r.optional("method"_L1, f.method);
    r.optional("path"_L1, f.path);
    return f;
}

void HubApiKeyRefusal::encodeJson(json::Writer &w) const
{
    w.put("at"_L1, at);
    w.put("status"_L1, status);
    w.put("error"_L1, error);
    w.put("permission"_L1, permission);
    w.put("reason"_L1, reason);
    w.put("method"_L1, method);
    w.put("path"_L1, path);
}

QStringList HubApiKey::heldBackPermissions() const
{
    // The optional itself is tested here, because effectivePermissions() turns an absent list into
    // an empty one, and then every granted permission would count as held back. A list that is
    // present but empty does mean that.
    if (!effective)
        return {};
    QStringList held;
    // With permissions a, b, c and effective a, c this gives b. The result keeps the granted
    // order, and absent permissions give an empty result.
    for (const QString &p : grantedPermissions()) {
        if (!effective->contains(p))
            held << p;
    }
    return held;
}

HubApiKey HubApiKey::decodeJson(json::Reader &r)
{
    HubApiKey k;
    r.required("id"_L1, k.id);
    r.required("name"_L1, k.name);
    r.optional("hint"_L1, k.hint);
    r.optional("memberId"_L1, k.memberId);
    r.optional("memberName"_L1, k.memberName);
    r.optional("isMine"_L1, k.isMine);
    r.optional("state"_L1, k.state);
    r.optional("control"_L1, k.control);
    r.optional("permissions"_L1, k.permissions);
    r.optional("effective"_L1, k.effective);
    r.optional("createdAt"_L1, k.createdAt);
    r.optional("expiresAt"_L1, k.expiresAt);
    r.optional("lastUsedAt"_L1, k.lastUsedAt);
    r.optional("lastUsedFrom"_L1, k.lastUsedFrom);
    r.optional("connections"_L1, k.connections);
    r.optional("lastRefusal"_L1, k.lastRefusal);
    return k;
}

void HubApiKey::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("name"_L1, name);
    w.put("hint"_L1, hint);
    w.put("memberId"_L1, memberId);
    w.put("memberName"_L1, memberName);
    w.put("isMine"_L1, isMine);
    w.put("state"_L1, state);
    w.put("control"_L1, control);
    w.put("permissions"_L1, permissions);
    w.put("effective"_L1, effective);
    w.put("createdAt"_L1, createdAt);
    w.put("expiresAt"_L1, expiresAt);
    w.put("lastUsedAt"_L1, lastUsedAt);
    w.put("lastUsedFrom"_L1, lastUsedFrom);
    w.put("connections"_L1, connections);
    w.put("lastRefusal"_L1, lastRefusal);
}

QString HubApiKeyCreated::toString() const
{
    return u"HubApiKeyCreated(%1)"_s.arg(key.name);
}

HubApiKeyCreated HubApiKeyCreated::decodeJson(json::Reader &r)
{
    HubApiKeyCreated c;
    r.required("key"_L1, c.key);
    r.required("secret"_L1, c.secret);
    return c;
}

void HubApiKeyCreated::encodeJson(json::Writer &w) const
{
    w.put("key"_L1, key);
    w.put("secret"_L1, secret);
}

QString HubMqttAccount::toString() const
{
    // The two-argument arg() fills both places in one pass, so a title that itself contains "%2"
    // is not filled in again.
    return u"HubMqttAccount(%1, %2)"_s.arg(title, username);
}

HubMqttAccount HubMqttAccount::decodeJson(json::Reader &r)
{
    HubMqttAccount a;
    r.required("id"_L1, a.id);
    r.required("username"_L1, a.username);
    r.required("password"_L1, a.password);
    r.required("recommended"_L1, a.recommended);
    r.required("title"_L1, a.title);
    r.required("summary"_L1, a.summary);
    r.required("publish"_L1, a.publish);
    r.required("subscribe"_L1, a.subscribe);
    return a;
}

void HubMqttAccount::encodeJson(json::Writer &w) const
{
    w.put("id"_L1, id);
    w.put("username"_L1, username);
    w.put("password"_L1, password);
    w.put("recommended"_L1, recommended);
    w.put("title"_L1, title);
    w.put("summary"_L1, summary);
    w.put("publish"_L1, publish);
    w.put("subscribe"_L1, subscribe);
}

std::optional<HubMqttAccount> HubMqttAccess::recommendedAccount() const
{
    for (const HubMqttAccount &a : accounts) {
        if (a.recommended)
            return a;
    }
    // first() needs a non-empty list, so the empty case must return before it.
    if (accounts.isEmpty())
        return std::nullopt;
    return accounts.first();
}

QList<HubMqttAccount> HubMqttAccess::otherAccounts() const
{
    // Uses the same choice as recommendedAccount(), fallback included, so the two never disagree.
    // With A, B, C and B marked the rest is A, C; with none marked it is B, C.
    const auto first = recommendedAccount();
    if (!first)
        return {};
    QList<HubMqttAccount> others;
    for (const HubMqttAccount &a : accounts) {
        // Compares ids rather than positions, so another account with the chosen one's id is left
        // out as well.
        if (a.id != first->id)
            others << a;
    }
    return others;
}

QString HubMqttAccess::toString() const
{
    return u"HubMqttAccess(%1:%2, %3 accounts)"_s.arg(host).arg(port).arg(accounts.size());
}

HubMqttAccess HubMqttAccess::decodeJson(json::Reader &r)
{
    HubMqttAccess m;
    r.required("requiresPassword"_L1, m.requiresPassword);
    r.required("host"_L1, m.host);
    r.required("port"_L1, m.port);
    r.required("baseTopic"_L1, m.baseTopic);
    r.required("accounts"_L1, m.accounts);
    return m;
}

void HubMqttAccess::encodeJson(json::Writer &w) const
{
    w.put("requiresPassword"_L1, requiresPassword);
    w.put("host"_L1, host);
    w.put("port"_L1, port);
    w.put("baseTopic"_L1, baseTopic);
    w.put("accounts"_L1, accounts);
}
