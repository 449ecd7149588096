// POST api/v1/hub/proof: the hub proves that it holds the key derived from a token it issued,
// without the token being sent. Needs no token.
//
// Body {"nonce", "address", "tokenId"}; the answer is {"hubId", "proof"} where
//   key   = SHA-256(token), for the issued token whose SHA-256(key) in hex equals tokenId
//   proof = hex(HMAC-SHA256(key, "vantory-hub-proof\n" + hubId + "\n" + nonce + "\n" + address))
// An unknown tokenId answers 401 "unknown_token"; a body without the three strings answers 400.
//
// Tests can make the answer misbehave through state()["proof"]:
//   "hubId": "<id>"      answer under another hub id
//   "upperCase": true    write the proof in upper-case hex
//   "dropHex": n         leave the last n hex characters off
//   "appendHex": "ab"    add characters after the proof
//   "corrupt": true      flip the proof's last byte
//   "null": true         answer the JSON text null
#include "hubsim.h"

#include <QCryptographicHash>
#include <QJsonValue>
#include <QMessageAuthenticationCode>

namespace {

const QByteArray kProofLabel = QByteArrayLiteral("vantory-hub-proof\n");

QByteArray proofKey(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

SimResponse answerProof(HubSim &sim, const SimRequest &request, const QStringList &)
{
    const QJsonObject body = request.jsonBody();
    const QJsonValue nonce = body.value(QStringLiteral("nonce"));
    const QJsonValue address = body.value(QStringLiteral("address"));
    const QJsonValue tokenId = body.value(QStringLiteral("tokenId"));
    if (!nonce.isString() || !address.isString() || !tokenId.isString())
        return SimResponse::error(400, QStringLiteral("bad_request"), QStringLiteral("nonce, address and tokenId are required"));

    QByteArray key;
    for (const QString &token : sim.tokens()) {
        const QByteArray candidate = proofKey(token);
        if (QCryptographicHash::hash(candidate, QCryptographicHash::Sha256).toHex() == tokenId.toString().toLatin1()) {
            key = candidate;
            break;
        }
    }
    if (key.isEmpty())
        return SimResponse::error(401, QStringLiteral("unknown_token"));

    const QJsonObject knobs = sim.state().value(QStringLiteral("proof")).toObject();
    if (knobs.value(QStringLiteral("null")).toBool())
        return SimResponse::raw(200, "null");

    const QString hubId = sim.hubId();
    const QByteArray message = kProofLabel + hubId.toUtf8() + '\n' + nonce.toString().toUtf8() + '\n'
        + address.toString().toUtf8();
    QByteArray digest = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
    if (knobs.value(QStringLiteral("corrupt")).toBool())
        digest[digest.size() - 1] = char(digest.at(digest.size() - 1) ^ 0x01);
    QString proof = QString::fromLatin1(digest.toHex());
    if (knobs.value(QStringLiteral("upperCase")).toBool())
        proof = proof.toUpper();
    proof.chop(knobs.value(QStringLiteral("dropHex")).toInt());
    proof += knobs.value(QStringLiteral("appendHex")).toString();

    return SimResponse::json(QJsonObject{
        {QStringLiteral("hubId"), knobs.value(QStringLiteral("hubId")).toString(hubId)},
        {QStringLiteral("proof"), proof},
    });
}

} // namespace

void registerProofRoutes(HubSim &sim)
{
    sim.route("POST", QStringLiteral("api/v1/hub/proof"), answerProof, /*needsToken=*/false);
}
