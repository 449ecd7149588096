// The hub identity proof: asks the machine at a client's address to show that it holds the key
// derived from the token this computer keeps for a hub, without ever sending the token.
//
// Request (no "Authorization" header):  {"nonce": 64 hex, "address": "host:port", "tokenId": 64 hex}
//   key      = SHA-256(token as UTF-8)
//   tokenId  = hex(SHA-256(key))
//   nonce    = 32 fresh bytes from the system's secure random source
// Answer:    {"hubId": "...", "proof": hex(HMAC-SHA256(key, message))}, hex in either case
//   message  = label | hubID | "\n" | nonce | "\n" | address        (no final line feed)
//
// The hub computes the same message with its own copy of the label, so the label's 18 bytes
// must never change.

#include "connection/hubapiclient.h"
#include "platform/constanttime.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcProof, "corvel.connection")

// Opens every proof message; 18 ASCII bytes ending in a line feed, identical on the hub.
constexpr QByteArrayView kProofLabel = "vantory-hub-proof\n";
static_assert(kProofLabel.size() == 18);

constexpr qsizetype kNonceBytes = 32;

struct ProofBody
{
    static constexpr auto jsonName = "ProofBody";
    QString nonce;
    QString address;
    QString tokenId;

    static ProofBody decodeJson(json::Reader &r)
    {
        ProofBody b;
        r.required("nonce"_L1, b.nonce);
        r.required("address"_L1, b.address);
        r.required("tokenId"_L1, b.tokenId);
        return b;
    }
    void encodeJson(json::Writer &w) const
    {
        w.put("nonce"_L1, nonce);
        w.put("address"_L1, address);
        w.put("tokenId"_L1, tokenId);
    }
    friend bool operator==(const ProofBody &, const ProofBody &) = default;
};

struct ProofAnswer
{
    static constexpr auto jsonName = "ProofAnswer";
    QString hubId;
    QString proof;

    static ProofAnswer decodeJson(json::Reader &r)
    {
        ProofAnswer a;
        r.required("hubId"_L1, a.hubId);
        r.required("proof"_L1, a.proof);
        return a;
    }
    void encodeJson(json::Writer &w) const
    {
        w.put("hubId"_L1, hubId);
        w.put("proof"_L1, proof);
    }
    friend bool operator==(const ProofAnswer &, const ProofAnswer &) = default;
};

QByteArray secureRandomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / qsizetype(sizeof(quint32)));
    return bytes;
}

} // namespace

QCoro::Task<bool> HubAPIClient::verifyHubProof(const QString &hubID, const QString &token) const
{
    // The address is part of what the hub signs: the host text and the explicit port.
    if (!baseURL.isValid() || baseURL.host().isEmpty() || baseURL.port() < 0)
        co_return false;
    const QString address = baseURL.host() + u':' + QString::number(baseURL.port());

    const QByteArray key = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
    static_assert(kNonceBytes % sizeof(quint32) == 0);
    ProofBody body;
    body.nonce = hexString(secureRandomBytes(kNonceBytes));
    body.address = address;
    body.tokenId = hexString(QCryptographicHash::hash(key, QCryptographicHash::Sha256));

    // The copy carries no token, whatever this client holds.
    const HubAPIClient anonymous = withoutToken();
    std::optional<ProofAnswer> answer;
    try {
        answer = co_await anonymous.sendJSON<std::optional<ProofAnswer>>(u"api/v1/hub/proof"_s, body, "POST");
    } catch (const std::exception &e) {
        qCDebug(lcProof) << "identity proof at" << address << "failed:" << hubErrorSentence(e);
        co_return false;
    } catch (...) {
        rethrowIfCancelled(std::current_exception());
        co_return false;
    }
    if (!answer || answer->hubId != hubID)
        co_return false;
    const std::optional<QByteArray> proof = hexData(answer->proof);
    if (!proof)
        co_return false;

    QByteArray message;
    message.append(kProofLabel.data(), kProofLabel.size());
    message.append(hubID.toUtf8());
    message.append('\n');
    message.append(body.nonce.toUtf8());
    message.append('\n');
    message.append(address.toUtf8());
    const QByteArray expected = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
    co_return equalInConstantTime(expected, *proof);
}
