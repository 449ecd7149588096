#pragma once

// The one way Corvel talks HTTP to a hub.
//
// A HubAPIClient is a plain value (base URL, optional bearer token, time-out); copies are
// independent and nothing changes it. Every request is built by makeRequest() and sent by
// send(); answers decode into records through the strict JSON kit.
//
// Failures arrive as exceptions, all derived from HubRequestError except the decoder's
// json::DecodeError and json::EncodeError:
//   - HubAPIClient::ClientError: the hub answered outside 200-299 (badStatus), or the answer was
//     not HTTP (invalidResponse);
//   - HubTransportError: no answer (refused, unreachable, timed out, dropped, too large).
// The client never retries, logs or falls back to a default; that is the caller's business.
//
// Redirects are never followed: a 3xx is an answer like any other, so the token never travels
// to another host. Callers await the coroutines on the main thread.
//
// Cancelling: a client made with boundTo(context) ties every request it sends to that QObject.
// When the context is destroyed mid-request the reply is aborted (the hub sees the connection
// close) and the awaiting coroutine gets OperationCancelled (platform/cancellation.h), so no code
// after its co_await runs. A request sent for a context that is already gone throws at once.
// Destroying the awaiting task alone stops nothing.

#include "platform/cancellation.h"
#include "records/json.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// ---- Endpoint operations: answer records (defined in src/records/, included by connection/hubapi.h)
struct HubActivityEntry;
struct HubAiExchange;
struct HubAiRun;
struct HubAISettings;
struct HubApiKey;
struct HubApiKeyCreated;
struct HubAutoUpdate;
struct HubDeviceSummary;
struct HubHome;
struct HubInfo;
struct HubInvite;
struct HubMappingEntry;
struct HubMappingRepair;
struct HubMember;
struct HubMqttAccess;
struct HubPairResponse;
struct HubPermission;
struct HubRadio;
struct HubRole;
struct HubRoom;
struct HubSystemUpdate;
struct HubWiFiSettings;
struct HubZone;
// ---- end of endpoint operations

// Base of the failures of a hub request that carry a sentence for the screen.
class HubRequestError : public std::exception
{
public:
    virtual QString sentence() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// The request got no HTTP answer.
class HubTransportError : public HubRequestError
{
public:
    enum class Kind { TimedOut, Refused, Unreachable, Dropped, TooLarge, Other };

    HubTransportError(Kind kind, QNetworkReply::NetworkError code, QString detail);
    Kind kind() const { return m_kind; }
    QNetworkReply::NetworkError code() const { return m_code; }
    QString detail() const { return m_detail; }
    QString sentence() const override;

private:
    Kind m_kind;
    QNetworkReply::NetworkError m_code;
    QString m_detail;
};

// One sentence for any failure a hub request can throw.
QString hubErrorSentence(const std::exception &error);
QString hubErrorSentence(std::exception_ptr error);

class HubAPIClient
{
public:
    class ClientError : public HubRequestError
    {
    public:
        enum class Kind { BadStatus, InvalidResponse };

        static ClientError badStatus(int status, QString body) { return ClientError(Kind::BadStatus, status, std::move(body)); }
        static ClientError invalidResponse() { return ClientError(Kind::InvalidResponse, 0, {}); }

        Kind kind() const { return m_kind; }
        bool isBadStatus() const { return m_kind == Kind::BadStatus; }
        int status() const { return m_status; }
        QString body() const { return m_body; }
        QString sentence() const override;

        // How much of an answer body an error sentence carries at most.
        static constexpr qsizetype kMaxBodyInSentence = 2000;

    private:
        ClientError(Kind kind, int status, QString body) : m_kind(kind), m_status(status), m_body(std::move(body)) { }
        Kind m_kind;
        int m_status;
        QString m_body;
    };

    // A built request: URL, time-out and headers in `net`, plus the method and body.
    struct Request
    {
        QNetworkRequest net;
        QByteArray method;
        QByteArray body;
        // The request's owner (see boundTo); `bound` tells a gone owner from none.
        QPointer<QObject> context;
        bool bound = false;
    };

    static constexpr int kDefaultPort = 8420;
    // The largest answer body read; a bigger one ends the request as HubTransportError::TooLarge.
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024 * 1024;

    HubAPIClient() = default;
    HubAPIClient(QUrl baseURL, std::optional<QString> token, double timeout = 10.0)
        : baseURL(std::move(baseURL)), token(std::move(token)), timeout(timeout) { }

    // "http://" + host + ":" + port, built with QUrl (IPv6 literals bracketed). Gives nothing for a
    // host that is not a plain DNS name or an IP literal, or a port outside 1-65535, so no host
    // text can move a request elsewhere.
    static std::optional<QUrl> makeBaseURL(const QString &host, int port, const QString &scheme = QStringLiteral("http"));
    static bool isValidHost(const QString &host);

    // One path segment, percent-encoded outside the unreserved set ("a/b" -> "a%2Fb").
    static QString pathSegment(const QString &value);
    // A query value, percent-encoded outside the unreserved set.
    static QString queryValue(const QString &value);

    HubAPIClient withoutToken() const { return HubAPIClient(baseURL, std::nullopt, timeout).boundLike(*this); }
    HubAPIClient withTimeout(double seconds) const { return HubAPIClient(baseURL, token, seconds).boundLike(*this); }

    // A copy whose requests belong to `context` (see the opening comment). Page models bind the
    // client they are handed to themselves: `m_client = client.boundTo(this)`.
    HubAPIClient boundTo(QObject *context) const
    {
        HubAPIClient copy = *this;
        copy.m_context = context;
        copy.m_bound = true;
        return copy;
    }
    QObject *context() const { return m_context; }
    bool isBound() const { return m_bound; }

    // Builds the request for a path relative to the base URL, split once at its first "?".
    Request makeRequest(const QString &path, const QByteArray &method) const;
    // The same with a JSON body and its content type.
    Request makeJSONRequest(const QString &path, const QByteArray &method, const QByteArray &jsonBody) const;

    // Sends a request; the body of a 2xx answer, or throws (OperationCancelled when the
    // request's context is destroyed first).
    static QCoro::Task<QByteArray> send(Request request);

    // Sends a request and decodes the answer as T (std::optional<U>: JSON null gives absent).
    template <typename T>
    static QCoro::Task<T> sendDecoding(Request request)
    {
        const QByteArray body = co_await send(std::move(request));
        co_return decodeAnswer<T>(body);
    }

    // Encodes `body` as compact JSON, sends it with `method`, and decodes the answer as T.
    template <typename T, typename Body>
    QCoro::Task<T> sendJSON(const QString &path, const Body &body, const QByteArray &method) const
    {
        // Encoding happens before anything is sent; an encoding failure throws here.
        Request request = makeJSONRequest(path, method, json::encode(body));
        return sendDecoding<T>(std::move(request));
    }

    template <typename T>
    QCoro::Task<T> get(const QString &path) const
    {
        return sendDecoding<T>(makeRequest(path, "GET"));
    }

    // Like get(), but a 404 answer gives absent.
    template <typename T>
    QCoro::Task<std::optional<T>> getIfPresent(const QString &path) const
    {
        return getIfPresentImpl<T>(makeRequest(path, "GET"));
    }

    template <typename T>
    static T decodeAnswer(const QByteArray &body)
    {
        if constexpr (json::IsOptional<T>::value)
            return json::decodeOptional<typename T::value_type>(body);
        else
            return json::decode<T>(body);
    }

    // Asks the hub at this client's address to prove that it holds the key derived from `token`
    // for `hubID`. Sent without the token. True only for a valid proof; false on any failure.
    QCoro::Task<bool> verifyHubProof(const QString &hubID, const QString &token) const;

    // The shared network access manager of this thread: every HTTP request of the app goes
    // through it (its thread and its connections live as long as the app).
    static QNetworkAccessManager *network();
    // A reply of network() owned by the coroutine frame that waits for it: however the frame
    // ends, the reply is aborted if it still runs and deleted, and nothing connected to it
    // outlives the frame.
    struct ReplyEnd
    {
        void operator()(QNetworkReply *reply) const;
    };
    using OwnedReply = std::unique_ptr<QNetworkReply, ReplyEnd>;

    // ---- Endpoint operations (src/connection/hubapi_*.cpp; bodies and answers: connection/hubapi.h)
    //
    // Each builds its request at once from copies of its arguments and of this client, so the
    // task it returns does not refer to the client: a temporary client may go away while the
    // request is in flight. Ids from the hub travel as one percent-encoded path segment each.
    struct DevicePatch;
    struct RoleWrite;
    struct ApiKeyCreate;
    struct ApiKeyChange;
    struct PermitJoinAck;
    struct RemapAck;
    struct WiFiNetworkBody;
    struct AISettingsPatch;
    struct Answer;
    struct MappingUploadResult;

    // The Wi-Fi changes wait this long, whatever the client's own time-out.
    static constexpr double kWiFiTimeout = 30.0;

    // Pairing, people, devices and keys.
    QCoro::Task<HubPairResponse> pair(const QString &code, const QString &memberName, const QString &deviceName,
                                      const QUuid &claimID) const;
    QCoro::Task<QList<HubDeviceSummary>> devices() const;
    // `room`: absent leaves the room alone, an empty inner value takes the device out of every room.
    QCoro::Task<HubDeviceSummary> updateDevice(const QString &id, const std::optional<QString> &name,
                                               const std::optional<std::optional<QString>> &room) const;
    QCoro::Task<HubHome> renameHome(const QString &name) const;
    QCoro::Task<QList<HubMember>> members() const;
    QCoro::Task<HubMember> renameMe(const QString &name) const;
    QCoro::Task<> removeMember(const QString &id) const;
    QCoro::Task<QList<HubActivityEntry>> activity(int limit) const;
    // An invitation for a new member, with the given role or the hub's default one.
    QCoro::Task<HubInvite> invite(const std::optional<QString> &roleID) const;
    // A sign-in code for an existing member.
    QCoro::Task<HubInvite> inviteMember(const QString &memberID) const;
    QCoro::Task<HubRole> createRole(const QString &name, const QStringList &permissions) const;
    QCoro::Task<HubRole> updateRole(const QString &id, const std::optional<QString> &name,
                                    const std::optional<QStringList> &permissions) const;
    QCoro::Task<> deleteRole(const QString &id) const;
    QCoro::Task<HubMember> setRole(const QString &memberID, const QString &roleID) const;
    QCoro::Task<HubApiKeyCreated> createApiKey(const QString &name, bool control, const QStringList &permissions,
                                               const std::optional<qint64> &expiresInDays) const;
    // `expiresInDays`: absent leaves the expiry alone, an empty inner value means never expires.
    QCoro::Task<HubApiKey> updateApiKey(const QString &id, const std::optional<QString> &name, const std::optional<bool> &control,
                                        const std::optional<QStringList> &permissions,
                                        const std::optional<std::optional<qint64>> &expiresInDays) const;
    QCoro::Task<> deleteApiKey(const QString &id) const;
    // (network open now, seconds it stays open)
    QCoro::Task<std::pair<bool, qint64>> permitJoin(qint64 seconds) const;
    QCoro::Task<> remapDevice(const QString &id) const;

    // Reads. The optional ones give absent when the hub answers 404 (feature not offered) or null.
    QCoro::Task<HubInfo> hubInfo() const;
    QCoro::Task<HubAISettings> aiSettings() const;
    QCoro::Task<std::optional<QList<HubRoom>>> rooms() const;
    QCoro::Task<std::optional<QList<HubZone>>> zones() const;
    QCoro::Task<std::optional<QList<HubPermission>>> permissions() const;
    QCoro::Task<std::optional<QList<HubApiKey>>> apiKeys() const;
    QCoro::Task<std::optional<HubMqttAccess>> mqttAccess() const;
    QCoro::Task<std::optional<HubWiFiSettings>> wifiSettings() const;
    QCoro::Task<std::optional<HubSystemUpdate>> systemUpdate() const;

    // Settings, AI runs, device mappings and updates.
    QCoro::Task<HubWiFiSettings> addWiFiNetwork(const QString &ssid, const QString &passphrase, bool hidden) const;
    QCoro::Task<HubWiFiSettings> removeWiFiNetwork(const QString &id) const;
    QCoro::Task<HubRadio> setRadioMode(const QString &mode) const;
    QCoro::Task<HubAISettings> updateAISettings(const AISettingsPatch &patch) const;
    // One page of the run log; `before` is the id of the last run already shown.
    QCoro::Task<QList<HubAiRun>> aiRuns(int limit, const std::optional<QString> &before = std::nullopt) const;
    QCoro::Task<QList<HubAiExchange>> aiRunExchanges(const QString &id) const;
    QCoro::Task<QList<HubMappingEntry>> deviceMappings() const;
    // The mapping file exactly as the hub serves it.
    QCoro::Task<QByteArray> deviceMapping(const QString &id) const;
    // PUTs the caller's bytes unchanged; a 422 whose body lists the problems is a rejection.
    QCoro::Task<MappingUploadResult> uploadDeviceMapping(const QString &id, const QByteArray &data) const;
    QCoro::Task<> deleteDeviceMapping(const QString &id) const;
    QCoro::Task<HubMappingRepair> repairDeviceMapping(const QString &id) const;
    QCoro::Task<std::optional<HubAutoUpdate>> setAutomaticUpdates(bool enabled) const;
    // ---- end of endpoint operations

    QUrl baseURL;
    std::optional<QString> token;
    double timeout = 10.0;

private:
    HubAPIClient boundLike(const HubAPIClient &other) const
    {
        HubAPIClient copy = *this;
        copy.m_context = other.m_context;
        copy.m_bound = other.m_bound;
        return copy;
    }

    QPointer<QObject> m_context;
    bool m_bound = false;

    template <typename T>
    static QCoro::Task<std::optional<T>> getIfPresentImpl(Request request)
    {
        QByteArray body;
        try {
            body = co_await send(std::move(request));
        } catch (const ClientError &e) {
            if (e.isBadStatus() && e.status() == 404)
                co_return std::nullopt;
            throw;
        }
        // A body of JSON null is absent too.
        co_return json::decodeOptional<T>(body);
    }
};

// Lower-case hex, two digits per byte.
QString hexString(const QByteArray &bytes);
// Whole hex pairs (either case) back to bytes; nothing for an odd length or a bad pair.
std::optional<QByteArray> hexData(const QString &text);
